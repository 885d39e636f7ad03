// The expansion driver: model, validation, then the struct or enum impls;
// a failure becomes compile errors followed by the fallback impls.
#pragma once

#include "common/diagnostic.h"
#include "syntax/tree.h"
#include "tokens/tokens.h"

namespace vexor {

// The impls for `item`, or compile errors followed by the fallback impls.
// Never fails.
TokenStream derive(const ParsedItem& item);

// Builds the model, validates it and expands it, stopping at the first
// Diagnostic.
Result<TokenStream> try_expand(const ParsedItem& item);

// A copy of `ident` located where the user wrote it but resolving names at
// the call site, so that messages about an impl header point at the type's
// name as written.
Token call_site_ident(const Token& ident);

}  // namespace vexor
