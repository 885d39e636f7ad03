// The identifiers and lifetimes that the generated code declares or reads,
// and the spans they resolve at: shared by the attribute reader, the format
// strings, the expansions and the fallback impls.
#pragma once

#include "common/str.h"
#include "syntax/tree.h"
#include "tokens/tokens.h"

namespace vexor {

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

}  // namespace vexor
