// The minimal impls emitted when an item is rejected: an empty error-trait
// impl and a `Display` impl whose body is unreachable, so that the rest of
// the user's program still type-checks while the errors are shown. Only the
// item's name and generics are read, so any parsed item will do.
#pragma once

#include "syntax/tree.h"
#include "tokens/diagnostic.h"
#include "tokens/tokens.h"

namespace vexor::fallback {

// The compile errors of `diagnostic`, in order, then the two impls.
TokenStream expand(const ParsedItem& item, const Diagnostic& diagnostic);

// The two impls alone, appended to `out`.
void impls(const ParsedItem& item, TokenStream& out);
inline TokenStream impls(const ParsedItem& item) {
  TokenStream out;
  impls(item, out);
  return out;
}

}  // namespace vexor::fallback
