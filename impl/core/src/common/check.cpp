#include "common/check.h"

#include "common/optional.h"
#include "common/vec.h"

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

// The containers' broken invariants, defined here so that the containers
// themselves need not include this header (which includes them).
void detail::bad_vec_index() { internal_error(__FILE__, __LINE__, "an array index out of range"); }

void detail::bad_optional_access() { internal_error(__FILE__, __LINE__, "an empty Optional read"); }

}  // namespace vexor
