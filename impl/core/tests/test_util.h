// Helpers shared by the core's unit tests: lex Rust written as text, compare
// token streams by their canonical text, and read back what a diagnostic
// points at.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/str_io.h"
#include "lex/lex.h"
#include "syntax/tree.h"
#include "tokens/diagnostic.h"

namespace vexor {

// Parses lexed tokens as one derive input; a parse error fails the current
// test (with the parser's message and the source) and gives an empty item.
ParsedItem parse_ok(const Lexed& lexed, std::string_view src = {});

// Lexes `src`; a lex error fails the current test (with its line:column)
// and the returned tokens are then the balanced part before the error.
Lexed lex_ok(std::string_view src);

// `tokens` with every `$( ... )` made an invisible group (no delimiters)
// around the same tokens, as a macro passes a fragment such as `$t:ty`.
TokenStream as_fragments(const TokenStream& tokens);

// The canonical text of `src`'s tokens, so that expected Rust can be written
// with any spacing.
std::string canon(std::string_view src);

// The source text that entry `entry` of `diag` covers, from the start of its
// first span to the end of its last; `lexed` is `src` lexed. Empty for
// call-site spans.
std::string covered(std::string_view src, const Lexed& lexed, const Diagnostic& diag,
                    size_t entry = 0);

}  // namespace vexor
