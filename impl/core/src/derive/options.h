// The derive's options, which the bridge passes to the entry (derive/lib.h)
// and the entry to the expansions.
#pragma once

#include <cstdint>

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

}  // namespace vexor
