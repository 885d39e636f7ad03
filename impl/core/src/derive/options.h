// The derive's options, which the bridge passes to the entry (derive/lib.h)
// and the entry to the expansions.
#pragma once

namespace vexor {

// What the compiler that will build the derive's output supports.
struct DeriveOptions {
  // The generic member access API (`core::error::Request`) is usable, so
  // types with a backtrace get a `provide` method.
  bool provide = true;
};

}  // namespace vexor
