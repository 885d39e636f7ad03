// The C ABI the Rust proc-macro calls, and the exception-free driver behind it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/vec.h"
#include "tokens/tokens.h"

extern "C" {

// A byte buffer allocated by the core; release it with vexor_buffer_free.
struct VexorBuffer {
  uint8_t* data;
  size_t len;
};

// `flags` of vexor_derive_error: the output may use the generic member
// access API, so types with a backtrace get a `provide` method.
#define VEXOR_FLAG_PROVIDE 1u
// `flags >> VEXOR_FLAG_OLD_RUSTC_SHIFT`: rustc's minor version where it is
// too old for backtrace fields (below 1.65), else 0.
#define VEXOR_FLAG_OLD_RUSTC_SHIFT 8u

// Decodes `input` (the wire format of bridge/wire.h), runs the derive and
// stores the encoded output in `*out`. Every failure, internal ones included,
// becomes compile errors in the output; returns non-zero (and leaves `*out`
// empty) only when not even those could be built.
int vexor_derive_error(const uint8_t* input, size_t len, uint32_t flags, VexorBuffer* out) noexcept;

// Frees a buffer filled by vexor_derive_error; an empty one is fine.
void vexor_buffer_free(VexorBuffer* buffer) noexcept;
}

namespace vexor {

using DeriveFn = TokenStream (*)(TokenStream);

// The body of vexor_derive_error with the derive passed in, so that tests can
// make it throw. Returns false only when no output could be built at all.
bool derive_buffer(const uint8_t* input, size_t len, DeriveFn derive, Vec<uint8_t>& out) noexcept;

}  // namespace vexor
