// Format strings and their arguments: the reading of the explicit arguments
// and the shorthand rewriting on arbitrary input. Both end, consume what
// they must, keep their records well formed, name only spans they were
// given, and give the same result twice.
//
// Input: a selector byte, then the format string, a NUL, and the argument
// tokens as Rust text. The selector picks the fields, the container kind,
// and whether the format string is a value or a literal to lex.
#include <string>
#include <vector>

#include "../tests/test_inputs.h"
#include "common/optional.h"
#include "common/vec.h"
#include "derive/ast.h"
#include "derive/attr.h"
#include "derive/fmt.h"
#include "fuzz_util.h"
#include "lex/lex.h"
#include "syntax/literal.h"
#include "syntax/parse_stream.h"

namespace vexor::fuzz {

namespace {

Vec<MemberUnraw> make_members(unsigned which) {
  static constexpr const char* kSets[4][4] = {
      {nullptr},
      {"code", "msg", "r#type", "ptr"},
      {"0", "1", "2", nullptr},
      {"x", "r#match", "caf", "_"},
  };
  Vec<std::string_view> members;
  for (const char* m : kSets[which % 4]) {
    if (!m) break;
    members.push_back(m);
  }
  return ast::members_of(fields_with_members(members));
}

std::string display_fingerprint(const Display& d) {
  TokenStream ts;
  ts.push(d.format_literal);
  for (const LocalBinding& b : d.local_bindings) {
    ts.push(b.local);
    ts.append(b.value);
  }
  std::string s = fingerprint(ts);
  s += d.uses_write_macro ? 'w' : '-';
  s += d.needs_display_adapter ? 'a' : '-';
  s += d.recursive_self_display ? 's' : '-';
  for (const FieldBound& b : d.required_bounds) {
    s += std::to_string(b.field) + ":" + std::to_string(static_cast<int>(b.trait)) + ",";
  }
  return s;
}

std::string args_fingerprint(const FmtArguments& args) {
  std::string s;
  for (const IdentUnraw& n : args.explicit_names) s += n.to_string() + ",";
  if (args.first_positional) s += "|" + fingerprint(*args.first_positional);
  return s;
}

}  // namespace

void one(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const unsigned selector = data[0];
  const std::string_view rest = as_text(data + 1, size - 1);
  const size_t nul = rest.find('\0');
  const std::string_view format = rest.substr(0, nul);
  const std::string_view arg_text =
      nul == std::string_view::npos ? std::string_view{} : rest.substr(nul + 1);

  const Lexed args_lexed = lex(arg_text);
  if (args_lexed.error) return;
  const TokenStream& arguments = args_lexed.tokens;
  // The literal's span is one past the argument spans.
  const uint32_t literal_handle = static_cast<uint32_t>(args_lexed.map.size());
  const size_t span_count = args_lexed.map.size() + 1;

  Display d;
  if (selector & 0x80) {
    const Lexed lit = lex(format);
    if (lit.error || lit.tokens.empty() || lit.tokens[0].kind != TokenKind::Literal) return;
    d.format_literal = lit.tokens[0];
  } else {
    TokenStream ts;
    ts.push_str_literal(format, Span::input(literal_handle));
    d.format_literal = ts[0];
  }
  d.format_literal.span = Span::input(literal_handle);
  d.arguments = arguments;
  d.uses_write_macro = !arguments.empty();

  // The arguments alone.
  {
    ParseStream input(arguments);
    const FmtArguments args = explicit_named_args(input);
    VX_FUZZ_CHECK(input.is_empty(), arg_text);
    for (size_t i = 1; i < args.explicit_names.size(); ++i) {
      VX_FUZZ_CHECK(args.explicit_names[i - 1] < args.explicit_names[i], arg_text);
    }
    if (args.first_positional) {
      VX_FUZZ_CHECK(balanced(*args.first_positional), arg_text);
      VX_FUZZ_CHECK(spans_below(*args.first_positional, args_lexed.map.size()), arg_text);
    }
    ParseStream again(arguments);
    VX_FUZZ_CHECK(args_fingerprint(explicit_named_args(again)) == args_fingerprint(args), arg_text);
  }

  const Vec<MemberUnraw> fields = make_members(selector & 3);
  const Str kind = ast::to_string(static_cast<ast::ContainerKind>(((selector >> 2) & 7) % 6));
  const Optional<String> value = string_value(d.format_literal);
  const std::string detail = std::string(format) + "\n--\n" + std::string(arg_text);

  Display first = d;
  Status s1 = first.expand_shorthand(fields, kind);
  Display second = d;
  Status s2 = second.expand_shorthand(fields, kind);
  VX_FUZZ_CHECK(s1.ok() == s2.ok(), detail);
  VX_FUZZ_CHECK(first.arguments == d.arguments, detail);
  if (!s1.ok()) {
    const Diagnostic& e1 = s1.error();
    const Diagnostic& e2 = s2.error();
    VX_FUZZ_CHECK(e1.entries().size() == 1, detail);
    VX_FUZZ_CHECK(e1.entries()[0].message == e2.entries()[0].message, detail);
    VX_FUZZ_CHECK(e1.entries()[0].message.starts_with("ambiguous reference"), detail);
    return;
  }
  VX_FUZZ_CHECK(display_fingerprint(first) == display_fingerprint(second), detail);

  TokenStream out;
  out.push(first.format_literal);
  for (const LocalBinding& b : first.local_bindings) {
    out.push(b.local);
    out.append(b.value);
  }
  VX_FUZZ_CHECK(balanced(out), detail);
  VX_FUZZ_CHECK(spans_below(out, span_count), detail);
  VX_FUZZ_CHECK(first.format_literal.span == d.format_literal.span, detail);

  // Each local is bound once per field and prefix; bounds are sorted, unique
  // and name real fields.
  VX_FUZZ_CHECK(first.local_bindings.size() <= 3 * fields.size(), detail);
  for (size_t i = 0; i < first.required_bounds.size(); ++i) {
    VX_FUZZ_CHECK(first.required_bounds[i].field < fields.size(), detail);
    if (i > 0) VX_FUZZ_CHECK(first.required_bounds[i - 1] < first.required_bounds[i], detail);
  }
  if (value && value->view().find_first_of("{}") != Str::npos) {
    VX_FUZZ_CHECK(first.uses_write_macro, detail);
  }
  // A literal left as it was records nothing.
  if (first.format_literal.lit_kind == d.format_literal.lit_kind &&
      d.format_literal.lit_kind == LiteralKind::Input) {
    VX_FUZZ_CHECK(first.local_bindings.empty() && first.required_bounds.empty() &&
                      !first.needs_display_adapter && !first.recursive_self_display,
                  detail);
  }
}

}  // namespace vexor::fuzz
