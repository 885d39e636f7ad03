#include "derive/unraw.h"

#include "common/str.h"
#include "syntax/parse_stream.h"

namespace vexor {

IdentUnraw::IdentUnraw(Token ident) : ident_(std::move(ident)) {}

Result<IdentUnraw> IdentUnraw::parse(ParseStream& input) {
  const Token* t = input.peek_any_ident();
  if (!t) return input.error("expected ident");
  Token copy = *t;
  input.bump();
  return IdentUnraw(std::move(copy));
}

bool IdentUnraw::equals_str(Str s) const {
  if (!ident_.raw) return ident_.text() == s;
  return s.size() == ident_.text().size() + 2 && s.substr(0, 2) == "r#" &&
         s.substr(2) == ident_.text();
}

Token IdentUnraw::to_local() const {
  Token local = ident_;
  local.raw = false;
  // The parser's keyword list is exactly the set of words it refuses as
  // ordinary identifiers; of those, the path keywords and `_` have no raw
  // form and are written as they are. `gen` is an ordinary identifier to the
  // parser but reserved from edition 2024 on: written raw it compiles in
  // every edition, written plain it breaks a 2024 crate.
  const Str name = local.text();
  if ((is_keyword(name) && name != "_" && !is_path_keyword(name)) || name == "gen") {
    local.raw = true;
    local.span = Span::call_site();
  }
  return local;
}

String positional_local(uint32_t index) { return "_" + decimal(index); }

String MemberUnraw::to_string() const { return named_ ? ident_.to_string() : decimal(index_); }

size_t MemberUnraw::hash() const {
  if (!named_) return static_cast<size_t>(index_) * 0x9E3779B97F4A7C15ull;
  // FNV-1a over the unraw text.
  uint64_t h = 0xcbf29ce484222325ull;
  for (const char c : ident_.text()) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return static_cast<size_t>(h);
}

void MemberUnraw::to_tokens(TokenStream& out) const {
  if (named_) {
    out.push(ident_.to_local());
  } else {
    out.push_int_literal(index_, span_);
  }
}

}  // namespace vexor
