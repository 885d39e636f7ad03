// The values of literal tokens.
#pragma once

#include <cstdint>

#include "common/optional.h"
#include "common/str.h"
#include "tokens/tokens.h"

namespace vexor {

// The suffix written after a literal (`u8` of `1u8`, `x` of `"a"x`); empty
// when there is none, or for a literal made from a value.
Str literal_suffix(const Token& literal);

// The value of a string literal (`"..."` with its escapes, or a raw
// `r#"..."#`), or of a literal made from a string value; nullopt for any
// other token, or for an escape the language does not allow.
Optional<String> string_value(const Token& literal);

struct IntValue {
  uint64_t value = 0;
  Str suffix;
};

// The value of an integer literal in any base, `_` separators allowed;
// nullopt for any other token, or when the value does not fit 64 bits.
Optional<IntValue> int_value(const Token& literal);

}  // namespace vexor
