// Invariant checks. A broken invariant is a bug in the core, not a user
// error: it unwinds to the C ABI entry, which reports it as an internal
// compile error naming the derive. User-facing errors never use this path.
#pragma once

#include <stdexcept>
#include <string>

namespace vexor {

class InternalError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

[[noreturn]] void internal_error(const char* file, int line, const std::string& what);

}  // namespace vexor

#define VX_CHECK(cond, what)                                        \
  do {                                                              \
    if (!(cond)) ::vexor::internal_error(__FILE__, __LINE__, what); \
  } while (0)
