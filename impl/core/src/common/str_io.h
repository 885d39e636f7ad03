// Writing the core's text to standard streams, for tests and tools (the
// core itself never includes <ostream>).
#pragma once

#include <ostream>

#include "common/str.h"

namespace vexor {

inline std::ostream& operator<<(std::ostream& out, Str s) {
  return out.write(s.data(), static_cast<std::streamsize>(s.size()));
}

}  // namespace vexor
