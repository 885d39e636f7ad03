// Bounds on recursion over user input. Everything that recurses over nested
// groups, types, generic arguments, expressions or patterns stops at this
// depth with a compile error instead of exhausting the compiler's stack.
#pragma once

#include <cstdint>

namespace vexor {

inline constexpr uint32_t kMaxNesting = 1024;

// The message every depth bound reports.
inline constexpr const char* kTooDeepMessage = "this item nests too deeply for #[derive(Error)]";

}  // namespace vexor
