// The expansion driver: model, validation, then the struct or enum impls;
// a failure becomes compile errors followed by the fallback impls. Also the
// pieces of the struct and enum expansions that the tests reach.
#pragma once

#include "common/str.h"
#include "common/vec.h"
#include "derive/options.h"
#include "syntax/tree.h"
#include "tokens/diagnostic.h"
#include "tokens/tokens.h"

namespace vexor {

namespace ast {
struct Field;
struct Struct;
struct Enum;
}  // namespace ast

// The impls for `item`, or compile errors followed by the fallback impls.
// Never fails.
TokenStream derive(const ParsedItem& item, const DeriveOptions& options = {});

// Builds the model, validates it and expands it, stopping at the first
// Diagnostic.
Result<TokenStream> try_expand(const ParsedItem& item, const DeriveOptions& options = {});

// The impls of a validated struct / enum model. Without `options.provide`
// no `provide` method is emitted.
TokenStream impl_struct(ast::Struct input, const DeriveOptions& options = {});
TokenStream impl_enum(ast::Enum input, const DeriveOptions& options = {});

// `{a, b}`, `(_0, _1)` or `{}`: binds every field under its local name.
TokenStream fields_pat(const Vec<ast::Field>& fields);
// `{from: source, backtrace: ..., location: ...,}`, the body of a
// generated `from`.
TokenStream from_initializer(const ast::Field& from_field, const ast::Field* backtrace_field,
                             const Token& source_var, const ast::Field* location_field = nullptr);
// The `T` of a path type ending in `Option<T>`, or kNoType. Here and in
// every test of a type's shape, a macro's fragment is what it holds.
TypeId type_parameter_of_option(const ParsedItem& item, TypeId ty);
bool type_is_option(const ParsedItem& item, TypeId ty);
// The tokens of `T` for `Option<T>`, else of `ty` itself.
TokenStream unoptional_type(const ParsedItem& item, TypeId ty);

}  // namespace vexor
