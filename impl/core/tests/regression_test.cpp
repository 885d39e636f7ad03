// Inputs the fuzzers found that once made the derive crash or stall, each
// with the property it broke.
#include <gtest/gtest.h>

#include <string>

#include "common/str_io.h"
#include "derive/lib.h"
#include "lex/lex.h"

namespace vexor {
namespace {

// A run of `<` where an expression is skipped: every `<` once started a
// speculative qualified path that read to the end of the run (or to the
// nesting bound), so the work grew with the run's length times the bound: 5000
// took seconds, past the fuzzers' 10 s timeout under the sanitizers. The run
// below is long enough that the old behaviour would not finish within the
// test runner's timeout, while a linear pass takes well under a second.
struct StallCase {
  const char* name;
  const char* before;
  const char* after;
};

const StallCase kStalls[] = {
    {.name = "discriminant", .before = "enum E { A = ", .after = " }"},
    {.name = "field_default", .before = "struct S { a: u8 = ", .after = " }"},
    {.name = "discriminant_after_operand", .before = "enum E { A = a ", .after = " }"},
};

TEST(Regression, RunsOfAngleBracketsInSkippedExpressionsTakeLinearTime) {
  for (const StallCase& c : kStalls) {
    SCOPED_TRACE(c.name);
    const std::string src = c.before + std::string(100'000, '<') + c.after;
    const Lexed lexed = lex(src);
    ASSERT_FALSE(lexed.error);
    EXPECT_FALSE(derive_error(lexed.tokens).empty());
  }
}

}  // namespace
}  // namespace vexor
