// What the harnesses share: the per-input entry each one defines, and checks
// whose failure is a finding (reported, then abort so libFuzzer keeps the
// input).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tokens/tokens.h"

namespace vexor::fuzz {

// Defined by each harness: runs one input. An exception escaping it is a
// finding (fuzz_main.cpp reports it).
void one(const uint8_t* data, size_t size);

[[noreturn]] void fail(const char* what, std::string_view detail);

inline std::string_view as_text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Every field of every token, spans and literal kinds included, as bytes:
// two streams with equal fingerprints reach the compiler as the same tokens.
std::string fingerprint(const TokenStream& tokens);

// Whether every span handle of `tokens` (loc and res of each token's span,
// and of an Open's group and close spans) is below `count`, the mixed-site
// resolution aside.
bool spans_below(const TokenStream& tokens, size_t count);

bool balanced(const TokenStream& tokens);

}  // namespace vexor::fuzz

#define VX_FUZZ_CHECK(cond, detail)                                   \
  do {                                                                \
    if (!(cond)) ::vexor::fuzz::fail("check failed: " #cond, detail); \
  } while (0)
