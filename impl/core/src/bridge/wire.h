// The byte format that carries token streams across the C ABI between the
// Rust proc-macro (impl/src/lib.rs) and the core. Both directions are flat
// record sequences, so neither side recurses to read or write them.
//
// All integers are little-endian. Spans travel as handles into a table that
// the Rust side keeps: handle 0 is the call site, input spans are numbered
// from 1 in the order the Rust side meets them.
//
// Input (Rust to core):
//   header   u32 span_count (table size, call site included)
//            u32 literal_count (input literals are handles 1..=literal_count)
//   records  until the end of the buffer, each a u8 tag and its fields:
//     1 Open     u8 delim, u32 span_open, u32 span_close, u32 span_whole
//     2 Close    (closes the innermost open group)
//     3 Ident    u8 raw, u32 span, u32 len, len bytes (text without `r#`)
//     4 Punct    u8 ch, u8 spacing, u32 span
//     5 Literal  u32 span, u32 lit_handle, u32 len, len bytes (source text)
//
// Output (core to Rust): the same records without a header, where each span
// is a pair (u32 loc, u32 res) of handles: `loc == res` is that span itself,
// otherwise the span `res` located at `loc`. As `res` only, the handle
// 0xffffffff (Span::kMixedSite) stands for the compiler's mixed-site span.
//     1 Open     u8 delim, span (the whole group: the compiler's groups take
//                a single span, their delimiters follow from it)
//     2 Close
//     3 Ident    u8 raw, span, u32 len, len bytes
//     4 Punct    u8 ch, u8 spacing, span
//     5 Literal  span, u8 kind, then by kind:
//                  0 input literal   u32 lit_handle
//                  1 new string      u32 len, len bytes (the value)
//                  2 new integer     u64 value (unsuffixed)
//
// delim: 0 parenthesis, 1 brace, 2 bracket, 3 none. spacing: 0 alone,
// 1 joint. raw: 0 or 1. Input groups nest at most kMaxNesting deep, output
// groups at most twice that.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/vec.h"
#include "tokens/diagnostic.h"
#include "tokens/tokens.h"

namespace vexor {

namespace wire {
enum Tag : uint8_t { kOpen = 1, kClose = 2, kIdent = 3, kPunct = 4, kLiteral = 5 };
enum LiteralTag : uint8_t { kInputLiteral = 0, kStrLiteral = 1, kIntLiteral = 2 };
inline constexpr size_t kHeaderSize = 8;
}  // namespace wire

// Every internal failure reaches the user as a compile error with this prefix.
inline constexpr const char* kInternalErrorPrefix = "internal error in #[derive(Error)]: ";

// Reads an input buffer. Rejects every malformed buffer (truncated record,
// unknown tag, bad delimiter, spacing or flag, unbalanced groups, a span or
// literal handle outside the header's counts, an empty identifier, nesting
// deeper than kMaxNesting) with a Diagnostic at the call site, or at the
// group for nesting. Literals become `LiteralKind::Input` with their handle.
Result<TokenStream> decode_input(const uint8_t* data, size_t len);

// Writes `tokens` as an input buffer. Spans must be input spans (`loc ==
// res`); the header counts are one past the largest span and literal handle
// seen. For tests and fuzz seeds: the compiler's input is encoded in Rust.
Vec<uint8_t> encode_input(const TokenStream& tokens);

// Writes the derive's output. A group sends its whole span. An input literal
// without a handle (made by the lexer from template text) is sent as a new
// literal when it is an unsuffixed decimal integer or a string without
// escapes; anything else it cannot send is an InternalError.
Vec<uint8_t> encode_output(const TokenStream& tokens);

// Reads an output buffer back, for tests and the fuzzer, rejecting malformed
// ones as decode_input does (span handles unchecked: there is no table). Open
// tokens get the whole span for all three of their spans; new literals
// become `Str`/`Int`; input literals have their handle and no text.
Result<TokenStream> decode_output(const uint8_t* data, size_t len);

}  // namespace vexor
