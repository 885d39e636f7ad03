// Invariant checks. A broken invariant is a bug in the core, not a user
// error: it unwinds to the C ABI entry, which reports it as an internal
// compile error naming the derive. User-facing errors never use this path.
#pragma once

#include <exception>

#include "common/str.h"

namespace vexor {

class InternalError : public std::exception {
 public:
  // `what` and where the check failed.
  explicit InternalError(Str what);
  const char* what() const noexcept override { return message_.data(); }

 private:
  Vec<char> message_;  // ends in a NUL
};

[[noreturn]] void internal_error(const char* file, int line, Str what);

}  // namespace vexor

#define VX_CHECK(cond, what)                                        \
  do {                                                              \
    if (!(cond)) ::vexor::internal_error(__FILE__, __LINE__, what); \
  } while (0)
