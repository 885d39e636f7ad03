// Entry points of the syntax-tree parser.
#pragma once

#include <cstddef>

#include "common/optional.h"
#include "common/vec.h"
#include "syntax/parse_stream.h"
#include "syntax/tree.h"
#include "tokens/diagnostic.h"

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

// Grammar entry points for later stages. Each parses from `input`, a stream
// over any token buffer; the ranges in the result index that buffer, and
// the types parsed go into `arena` (a ParsedItem's `types`, or a scratch
// vector). Each fails with the parser's message and leaves `input` where the
// failure was found; run it on a fork to parse speculatively.

// How generic arguments may be written in a path: in a type (`Vec<T>`,
// `Fn(A) -> B`), in an expression (only the turbofish `f::<T>`), or not at
// all (attribute and `pub(in ...)` paths).
enum class PathStyle : uint8_t { Type, Expr, Mod };

// A type. Without `allow_plus`, `dyn A + B` stops before the `+` (as after
// `&`, `*const` or `as`).
Result<TypeId> parse_type(ParseStream& input, Vec<Type>& arena, bool allow_plus = true);

// A path, `self`, `Self`, `super` and `crate` segments included.
Result<Path> parse_path(ParseStream& input, Vec<Type>& arena, PathStyle style);

// A path with an optional qualified prefix: `<T as Trait>::f`, `<T>::f`.
struct QualifiedPath {
  Optional<QSelf> qself;
  Path path;
  TokenRange range;
};
Result<QualifiedPath> parse_qualified_path(ParseStream& input, Vec<Type>& arena, PathStyle style);

// Angle-bracketed generic arguments `<...>`, or `::<...>` (then `turbofish`).
struct GenericArgs {
  TokenRange range;
  bool turbofish = false;
  Vec<GenericArgument> args;
};
Result<GenericArgs> parse_generic_args(ParseStream& input, Vec<Type>& arena);

// What `parse_expr` made of an expression. This parser builds no
// expression trees: it finds where an expression ends and gives its tokens
// unparsed (Verbatim). A parser of full expression syntax would also give
// blocks (Block) and the other expression forms.
enum class ExprKind : uint8_t { Verbatim, Block };
struct ParsedExpr {
  ExprKind kind = ExprKind::Verbatim;
  TokenRange range;
};

// One expression, up to the end of `input` or the next `,` outside groups
// (commas inside turbofish and qualified-path generic arguments and types
// after `as` stay inside); "expected an expression" when there is none.
Result<ParsedExpr> parse_expr(ParseStream& input);

// Zero or more outer attributes `#[...]`.
Result<Vec<Attribute>> parse_outer_attributes(ParseStream& input);

// A visibility; Inherited (consuming nothing) when none is written.
Result<Visibility> parse_visibility(ParseStream& input);

// Generic parameters `<...>` (none, consuming nothing, when the next token
// is not `<`); the where clause is parsed apart, as it may stand later.
Result<Generics> parse_generics(ParseStream& input, Vec<Type>& arena);
// A where clause; `present` is false (and nothing consumed) without `where`.
Result<WhereClause> parse_where_clause(ParseStream& input, Vec<Type>& arena);
Result<WherePredicate> parse_where_predicate(ParseStream& input, Vec<Type>& arena);
// `A + B + 'a`: bounds separated by `+`, stopping before anything that
// cannot start a bound; possibly none.
Result<Vec<TypeParamBound>> parse_bounds(ParseStream& input, Vec<Type>& arena);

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

// Readies a `where_clause` of SplitGenerics for one more predicate: `where`
// when it is empty, else a `,` unless it already ends with one (either at
// the call site).
void open_where_clause(TokenStream& where_clause);

}  // namespace vexor
