// The libFuzzer entry shared by every harness.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "fuzz_util.h"
#include "tokens/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Token text is given back after each input, as the bridge does per call.
  const vexor::TextScope scope;
  try {
    vexor::fuzz::one(data, size);
  } catch (const std::exception& e) {
    // The core reports user errors as values; anything thrown is a broken
    // invariant (InternalError) or worse.
    vexor::fuzz::fail("exception escaped the core", e.what());
  }
  return 0;
}
