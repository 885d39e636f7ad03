/*
 * Runs one table of digit strings through the 64-bit and the 32-bit decimal parser, checking the
 * returned success flag and what each leaves in its output variable.
 */
#include "common/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vexor {
namespace {

TEST(ParseDecimal, Table) {
  struct Case {
    const char* digits;
    bool separators;
    bool ok;  // within 64 bits
    uint64_t value;
    // 2^32 needs 33 bits, so 4294967296 is accepted at 64 bits and refused at 32.
    bool ok32;  // within 32 bits
  };
  const Case cases[] = {
      {"0", false, true, 0, true},
      {"007", false, true, 7, true},
      {"4294967295", false, true, UINT32_MAX, true},
      {"4294967296", false, true, 4294967296u, false},
      {"18446744073709551615", false, true, UINT64_MAX, false},
      {"18446744073709551616", false, false, 0, false},
      {"000000000000000000000000001", false, true, 1, true},
      {"", false, false, 0, false},
      {"1_0", false, false, 0, false},
      {"1_0", true, true, 10, true},
      {"1__0_", true, true, 10, true},
      {"_1", true, false, 0, false},
      {"_", true, false, 0, false},
      {"1a", false, false, 0, false},
      {"-1", false, false, 0, false},
      {"+1", false, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digits);
    // No row expects 99, so a parser that stored zero or a partial result before failing shows up
    // in the next checks.
    uint64_t v = 99;
    EXPECT_EQ(parse_decimal(c.digits, v, c.separators), c.ok);
    EXPECT_EQ(v, c.ok ? c.value : 99u);  // untouched on failure
    uint32_t v32 = 99;
    EXPECT_EQ(parse_decimal32(c.digits, v32, c.separators), c.ok32);
    EXPECT_EQ(v32, c.ok32 ? static_cast<uint32_t>(c.value) : 99u);
  }
}

}  // namespace
}  // namespace vexor
