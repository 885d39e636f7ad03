// Inputs built for the unit tests and the fuzzers alike, so header-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/vec.h"
#include "derive/ast.h"
#include "tokens/tokens.h"

namespace vexor {

// `$( ... )` in a test or fuzz input stands for a group without delimiters,
// which the lexer never produces but macro expansion does (around
// `$e:expr` and the like).
// `in` with every `$` followed by a parenthesis group turned into a group
// without delimiters, which keeps the spans of the `(`.
inline TokenStream with_invisible_groups(const TokenStream& in) {
  TokenStream out;
  Vec<size_t> opens;
  const Vec<Token>& t = in.tokens();
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].is_punct('$') && i + 1 < t.size() && t[i + 1].is_open(Delimiter::Parenthesis)) {
      ++i;
      opens.push_back(
          out.open_group(Delimiter::None, t[i].span, t[i].group().close, t[i].group().whole));
    } else if (t[i].kind == TokenKind::Open) {
      opens.push_back(
          out.open_group(t[i].delim, t[i].span, t[i].group().close, t[i].group().whole));
    } else if (t[i].kind == TokenKind::Close) {
      out.close_group(opens.back());
      opens.pop_back();
    } else {
      out.push(t[i]);
    }
  }
  return out;
}

// Model fields that carry only a member, as the format-string code reads
// them: a name (`r#` for a raw one) or a decimal position.
inline Vec<ast::Field> fields_with_members(const Vec<std::string_view>& members) {
  Vec<ast::Field> fields;
  for (const std::string_view m : members) {
    ast::Field f;
    if (m[0] >= '0' && m[0] <= '9') {
      f.member = MemberUnraw::positional(static_cast<uint32_t>(std::stoul(std::string(m))),
                                         Span::call_site());
    } else {
      Token t;
      t.kind = TokenKind::Ident;
      t.raw = m.starts_with("r#");
      t.set_text(keep_text(t.raw ? m.substr(2) : m));
      f.member = MemberUnraw::named(IdentUnraw(t));
    }
    fields.push_back(std::move(f));
  }
  return fields;
}

}  // namespace vexor
