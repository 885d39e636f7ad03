// The bridge on raw bytes: the input decoder rejects or reads them; what it
// reads survives the test encoder unchanged, and the C ABI's output decodes
// to a balanced stream naming only handles the input's header allows.
#include <string>
#include <vector>

#include "bridge/entry.h"
#include "bridge/wire.h"
#include "common/vec.h"
#include "derive/lib.h"
#include "fuzz_util.h"

namespace vexor::fuzz {

namespace {

uint32_t header_u32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

std::string hex(const uint8_t* data, size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size && i < 1024; ++i) {
    out += kHex[data[i] >> 4];
    out += kHex[data[i] & 0xf];
  }
  return out;
}

}  // namespace

void one(const uint8_t* data, size_t size) {
  const Result<TokenStream> decoded = decode_input(data, size);
  Vec<uint8_t> out;
  VX_FUZZ_CHECK(derive_buffer(data, size, derive_error, out), hex(data, size));
  const Result<TokenStream> back = decode_output(out.data(), out.size());
  VX_FUZZ_CHECK(back.ok(), hex(data, size));
  VX_FUZZ_CHECK(balanced(back.value()), hex(data, size));
  // Even a rejection may point at a group (too deep), never past the table;
  // the call site (handle 0) is always there.
  uint32_t span_count = size >= wire::kHeaderSize ? header_u32(data) : 0;
  if (span_count == 0) span_count = 1;
  const uint32_t literal_count = size >= wire::kHeaderSize ? header_u32(data + 4) : 0;
  if (!decoded.ok()) {
    VX_FUZZ_CHECK(spans_below(back.value(), span_count), hex(data, size));
    return;
  }

  VX_FUZZ_CHECK(balanced(decoded.value()), hex(data, size));
  VX_FUZZ_CHECK(spans_below(decoded.value(), span_count), hex(data, size));

  const Vec<uint8_t> reencoded = encode_input(decoded.value());
  const Result<TokenStream> redecoded = decode_input(reencoded.data(), reencoded.size());
  VX_FUZZ_CHECK(redecoded.ok() && fingerprint(redecoded.value()) == fingerprint(decoded.value()),
                hex(data, size));

  VX_FUZZ_CHECK(spans_below(back.value(), span_count), hex(data, size));
  for (const Token& t : back.value().tokens()) {
    if (t.kind == TokenKind::Literal && t.lit_kind == LiteralKind::Input) {
      VX_FUZZ_CHECK(t.lit_handle >= 1 && t.lit_handle <= literal_count, hex(data, size));
    }
  }
}

}  // namespace vexor::fuzz
