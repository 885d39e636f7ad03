#include "common/check.h"

namespace vexor {

void internal_error(const char* file, int line, const std::string& what) {
  std::string message = what;
  message += " (";
  message += file;
  message += ':';
  message += std::to_string(line);
  message += ')';
  throw InternalError(message);
}

}  // namespace vexor
