// Decimal digits read as a number: the inverse of decimal() (common/str.h).
//
// The integers written in the wire format, in format strings (`{0}`,
// `{:1$}`) and in the pieces of a float literal (`.0.1`, which may hold `_`)
// are all read here, each caller adding its own rule (no leading zero on
// the wire, 32 bits for an index). Integer literals in source, with their
// bases and suffixes, follow the language's rules and are read by
// int_value (syntax/literal.h).
#pragma once

#include <cstdint>

#include "common/str.h"

namespace vexor {

// `digits` as a number: one or more ASCII digits, and `_` after the first
// when `separators`; false when anything else is in it or it does not fit
// in 64 bits.
inline bool parse_decimal(Str digits, uint64_t& value, bool separators = false) {
  if (digits.empty() || digits[0] < '0' || digits[0] > '9') return false;
  uint64_t v = 0;
  for (const char c : digits) {
    if (c == '_' && separators) continue;
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (v > (UINT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  value = v;
  return true;
}

// The same within 32 bits: an index.
inline bool parse_decimal32(Str digits, uint32_t& value, bool separators = false) {
  uint64_t v = 0;
  if (!parse_decimal(digits, v, separators) || v > UINT32_MAX) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

}  // namespace vexor
