// The derive's entry, as the bridge calls it.
#pragma once

#include <utility>

#include "derive/options.h"
#include "tokens/tokens.h"

namespace vexor {

// One annotated item's tokens in, the tokens of the new items out. A parse
// failure gives the parser's compile errors alone; a rejected item gives
// compile errors followed by the fallback impls. Never returns an error:
// every failure is already turned into tokens. Broken invariants throw
// InternalError, which the bridge turns into a compile error.
TokenStream derive_error(TokenStream input, const DeriveOptions& options);
inline TokenStream derive_error(TokenStream input) { return derive_error(std::move(input), {}); }

}  // namespace vexor
