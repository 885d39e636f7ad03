// `$( ... )` in a test or fuzz input stands for a group without delimiters,
// which the lexer never produces but macro expansion does (around
// `$e:expr` and the like). Shared by the unit tests and the fuzzers, so
// header-only.
#pragma once

#include <cstddef>
#include <vector>

#include "tokens/tokens.h"

namespace vexor {

// `in` with every `$` followed by a parenthesis group turned into a group
// without delimiters, which keeps the spans of the `(`.
inline TokenStream with_invisible_groups(const TokenStream& in) {
  TokenStream out;
  std::vector<size_t> opens;
  const std::vector<Token>& t = in.tokens();
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].is_punct('$') && i + 1 < t.size() && t[i + 1].is_open(Delimiter::Parenthesis)) {
      ++i;
      opens.push_back(out.open_group(Delimiter::None, t[i].span, t[i].close_span, t[i].group_span));
    } else if (t[i].kind == TokenKind::Open) {
      opens.push_back(out.open_group(t[i].delim, t[i].span, t[i].close_span, t[i].group_span));
    } else if (t[i].kind == TokenKind::Close) {
      out.close_group(opens.back());
      opens.pop_back();
    } else {
      out.push(t[i]);
    }
  }
  return out;
}

}  // namespace vexor
