#include "bridge/entry.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>

#include "bridge/wire.h"
#include "common/str.h"
#include "common/vec.h"
#include "derive/lib.h"
#include "tokens/diagnostic.h"
#include "tokens/text.h"

namespace vexor {

namespace {

// Called inside a handler: `what` lives only as long as the caught exception.
bool internal_error_output(const char* what, Vec<uint8_t>& out) noexcept {
  try {
    String message = kInternalErrorPrefix;
    message += what;
    out = encode_output(Diagnostic(Span::call_site(), std::move(message)).to_compile_errors());
    return true;
  } catch (...) {
    out.clear();
    return false;
  }
}

template <class Derive>
bool run_derive(const uint8_t* input, size_t len, const Derive& derive,
                Vec<uint8_t>& out) noexcept {
  // Every token of the call dies before the scope ends: what it kept is
  // given back for the next call on this thread.
  const TextScope scope;
  try {
    Result<TokenStream> decoded = decode_input(input, input ? len : 0);
    out = encode_output(decoded ? derive(std::move(decoded).value())
                                : decoded.error().to_compile_errors());
    return true;
  } catch (const std::exception& e) {
    return internal_error_output(e.what(), out);
  } catch (...) {
    return internal_error_output("unknown exception", out);
  }
}

}  // namespace

bool derive_buffer(const uint8_t* input, size_t len, DeriveFn derive, Vec<uint8_t>& out) noexcept {
  return run_derive(input, len, derive, out);
}

}  // namespace vexor

int vexor_derive_error(const uint8_t* input, size_t len, uint32_t flags,
                       VexorBuffer* out) noexcept {
  if (out == nullptr) return 2;
  *out = VexorBuffer{nullptr, 0};
  vexor::Vec<uint8_t> bytes;
  const vexor::DeriveOptions options{.provide = (flags & VEXOR_FLAG_PROVIDE) != 0,
                                     .old_rustc = flags >> VEXOR_FLAG_OLD_RUSTC_SHIFT};
  const auto derive = [&options](vexor::TokenStream in) {
    return vexor::derive_error(std::move(in), options);
  };
  if (!vexor::run_derive(input, len, derive, bytes)) return 1;
  // malloc, not new: the buffer crosses the ABI and must not throw.
  auto* data = static_cast<uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
  if (data == nullptr) return 1;
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  *out = VexorBuffer{data, bytes.size()};
  return 0;
}

void vexor_buffer_free(VexorBuffer* buffer) noexcept {
  if (buffer == nullptr) return;
  std::free(buffer->data);
  *buffer = VexorBuffer{nullptr, 0};
}
