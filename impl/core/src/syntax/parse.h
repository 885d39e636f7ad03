// Entry points of the syntax-tree parser.
#pragma once

#include <cstddef>

#include "common/diagnostic.h"
#include "syntax/tree.h"

namespace vexor {

// Parses the whole of `tokens` as one derive input: a struct, enum or union
// with its attributes, visibility, generics and where clause. Fails with the
// parser's messages ("expected one of: ...", "unexpected end of input, ...")
// when the tokens are not exactly one such item, or when they nest deeper
// than kMaxNesting.
Result<ParsedItem> parse_derive_input(TokenStream tokens);

// Parses one derive input that starts at token `begin` of `tokens` and lies
// within [begin, end) at one nesting level; returns the index just past it.
// The command-line tool uses it to find items inside a whole file.
Result<size_t> parse_derive_input_prefix(const TokenStream& tokens, size_t begin, size_t end);

// The impl header pieces of an item's generics.
struct SplitGenerics {
  TokenStream impl_params;   // `<'a, T: Clone, const N: usize>`, defaults dropped; empty if none
  TokenStream type_args;     // `<'a, T, N>`; empty if none
  TokenStream where_clause;  // the where clause as written; empty if absent or without predicates
};

// Lifetimes first, then type and const parameters, each group in written
// order. Parameters and predicates keep their input spans; the inserted
// `<`, `>` and `,` carry the call-site span.
SplitGenerics split_for_impl(const ParsedItem& item);

}  // namespace vexor
