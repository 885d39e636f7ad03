// The derive's entry, as the bridge calls it.
#pragma once

#include <utility>

#include "tokens/tokens.h"

namespace vexor {

// What the compiler that will build the derive's output supports.
struct DeriveOptions {
  // The generic member access API (`core::error::Request`) is usable, so
  // types with a backtrace get a `provide` method.
  bool provide = true;
  // rustc's minor version where it is below 1.65, whose std has no
  // `Backtrace`, so that a backtrace field is an error; 0 for a newer one.
  uint32_t old_rustc = 0;
};

// One annotated item's tokens in, the tokens of the new items out. A parse
// failure gives the parser's compile errors alone; a rejected item gives
// compile errors followed by the fallback impls. Never returns an error:
// every failure is already turned into tokens. Broken invariants throw
// InternalError, which the bridge turns into a compile error.
TokenStream derive_error(TokenStream input, const DeriveOptions& options);
inline TokenStream derive_error(TokenStream input) { return derive_error(std::move(input), {}); }

}  // namespace vexor
