#include "common/check.h"

namespace vexor {

InternalError::InternalError(Str what) {
  message_.append(what.begin(), what.end());
  message_.push_back('\0');
}

void internal_error(const char* file, int line, Str what) {
  String message = what;
  message += " (";
  message += file;
  message += ':';
  message += decimal(static_cast<uint64_t>(line));
  message += ')';
  throw InternalError(message);
}

}  // namespace vexor
