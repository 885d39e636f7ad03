// The expansion driver: model, validation, then the struct or enum impls;
// a failure becomes compile errors followed by the fallback impls. Also the
// helpers the expansions and the fallback share.
#pragma once

#include "common/diagnostic.h"
#include "common/str.h"
#include "common/vec.h"
#include "derive/lib.h"
#include "syntax/tree.h"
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

// A copy of `ident` located where the user wrote it but resolving names at
// the call site, so that messages about an impl header point at the type's
// name as written.
Token call_site_ident(const Token& ident);

// A local variable or `self` that the expansions declare or read, located at
// `span` but resolving names at the call site. Locals are hygienic in
// `macro_rules!`: a binding and its uses must resolve alike whether the
// macro's body or its caller wrote the tokens whose spans they borrow.
Token local_ident(Str name, Span span);

// `__formatter`, the parameter of every generated `fmt`, at the call site.
// It resolves in the derive's own context: only the derive writes and reads
// it, so a field or argument of that name neither hides it nor is hidden.
Token formatter_ident();

// The lifetime `'name` (two tokens, at the call site), with `_` put in
// front of the name while the item already declares a lifetime of that
// name: lifetimes know no hygiene, and one the impl declares must not
// shadow the item's.
TokenStream fresh_lifetime(const ParsedItem& item, Str name);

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
