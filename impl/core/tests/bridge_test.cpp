/*
 * Checks the token bridge by turning streams into bytes and back, and by feeding hand-built bytes
 * to the decoders. Streams that should survive are compared twice, once with stream equality and
 * once span by span, because equality ignores spans and literal handles. Output is first compared
 * with an adjusted copy of the input, since input literals lose their text on the way out. The
 * remaining tests run whole buffers through the entry points, where a failed derive still has to
 * produce output that decodes as a compile error.
 */
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "bridge/entry.h"
#include "bridge/wire.h"
#include "common/check.h"
#include "common/limits.h"
#include "common/str_io.h"
#include "common/vec.h"

namespace vexor {
namespace {

// Builds wire buffers byte by byte, including malformed ones.
struct Wire {
  Vec<uint8_t> b;

  Wire& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  // Low byte first: 0x01020304 is appended as 04 03 02 01.
  Wire& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  // The length prefix counts bytes and is derived from `s`, so a row that needs a wrong length has
  // to write the `u32` and the bytes itself.
  Wire& text(std::string_view s) {
    u32(static_cast<uint32_t>(s.size()));
    for (char c : s) u8(static_cast<uint8_t>(c));
    return *this;
  }
  // The span count is an exclusive bound: with a count of 2, span 1 is accepted and span 2 is
  // rejected.
  Wire& header(uint32_t spans, uint32_t literals) { return u32(spans).u32(literals); }
  // Input form only, with three spans of one u32 each, all set to the same value here. In output a
  // group has a single span, made of two u32s.
  Wire& open(uint8_t delim, uint32_t span) {
    return u8(wire::kOpen).u8(delim).u32(span).u32(span).u32(span);
  }
  Wire& close() { return u8(wire::kClose); }
  // Input form, with a single u32 for the span. The default of 1 fits the smallest table used
  // here, `header(2, 0)`.
  Wire& ident(std::string_view s, uint32_t span = 1) {
    return u8(wire::kIdent).u8(0).u32(span).text(s);
  }
};

// Spans and literal handles are not part of TokenStream equality. Output
// groups carry their whole span only.
void expect_same_spans(const TokenStream& a, const TokenStream& b, bool output = false) {
  // A fatal failure returns from this helper before the loop can index past the shorter stream.
  // The calling test keeps running.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a[i].lit_handle, b[i].lit_handle);
    if (a[i].kind != TokenKind::Open && a[i].kind != TokenKind::Close) {
      EXPECT_EQ(a[i].span, b[i].span);
      continue;
    }
    EXPECT_EQ(a[i].group().whole, b[i].group().whole);
    // Distance from an opening token to its close, so a wrong value would break skipping over a
    // group.
    EXPECT_EQ(a[i].group_len, b[i].group_len);
    if (!output) {
      EXPECT_EQ(a[i].span, b[i].span);
      EXPECT_EQ(a[i].group().close, b[i].group().close);
    }
  }
}

// What decode_output gives back for `ts`: input literals by handle alone.
TokenStream as_output(const TokenStream& ts) {
  // Works on a copy, so the caller can still compare spans against the untouched stream.
  Vec<Token> tokens = ts.tokens();
  for (Token& t : tokens) {
    // String and integer literals made by the derive keep their text, because output carries their
    // value and not a handle.
    if (t.kind == TokenKind::Literal && t.lit_kind == LiteralKind::Input) t.set_text({});
  }
  TokenStream out;
  EXPECT_TRUE(out.assign(std::move(tokens)));
  return out;
}

// `#[a] r#type ( 'x :: { [ "s" ] } ) « b »` with distinct spans everywhere.
TokenStream sample_input() {
  // `h` restarts at 1 on each call, so separately built samples can be compared with each other
  // span by span.
  TokenStream ts;
  uint32_t h = 1;
  auto next = [&] { return Span::input(h++); };
  ts.push_punct('#', Spacing::Alone, next());
  // C++ leaves the order of the three `next()` calls open, so no test may rely on which group span
  // gets which number, only on them being different. The returned index has to go back to
  // `close_group`, innermost group first.
  size_t attr = ts.open_group(Delimiter::Bracket, next(), next(), next());
  ts.push_ident("a", next());
  ts.close_group(attr);
  ts.push_ident("type", next(), /*raw=*/true);
  size_t paren = ts.open_group(Delimiter::Parenthesis, next(), next(), next());
  // Joint spacing ties the quote to the identifier after it, so the pair prints as `'x`.
  ts.push_punct('\'', Spacing::Joint, next());
  ts.push_ident("x", next());
  ts.push_op("::", next());
  size_t brace = ts.open_group(Delimiter::Brace, next(), next(), next());
  size_t bracket = ts.open_group(Delimiter::Bracket, next(), next(), next());
  // Handle 1 lets this literal be sent as output. With handle 0 its escape would make
  // `encode_output` throw.
  ts.push_input_literal("\"s\\n\"", 1, next());
  ts.close_group(bracket);
  ts.close_group(brace);
  ts.close_group(paren);
  size_t none = ts.open_group(Delimiter::None, next(), next(), next());
  ts.push_ident("b", next());
  ts.close_group(none);
  return ts;
}

TEST(BridgeWire, InputRoundTripKeepsTokensAndSpans) {
  const TokenStream in = sample_input();
  const Vec<uint8_t> bytes = encode_input(in);
  Result<TokenStream> out = decode_input(bytes.data(), bytes.size());
  // The streamed part is evaluated on failure only, so `error()` is not called on a good result.
  ASSERT_TRUE(out.ok()) << out.error().entries()[0].message;
  EXPECT_EQ(out->to_string(), "# [a] r#type ('x :: { [\"s\\n\"] }) b");
  // The string above shows no trace of the None group around `b`; comparing the tokens does.
  EXPECT_TRUE(*out == in);
  expect_same_spans(*out, in);
}

TEST(BridgeWire, OutputRoundTripKeepsSpanPairsAndNewLiterals) {
  TokenStream in;
  // A span made of two input spans, to prove that both halves survive in output.
  const Span located = Span::input(3).located_at(Span::input(7));
  in.push_op("::", Span::call_site());
  in.push_ident("x", located, /*raw=*/true);
  size_t g = in.open_group(Delimiter::Brace, Span::input(2), Span::input(4), located);
  // The explicit length of 5 keeps the NUL and the 0xff byte; without it the string would end
  // after three characters.
  in.push_str_literal(std::string("a\"b\0\xff", 5), Span::input(5));
  in.push_int_literal(UINT64_MAX, Span::input(6));
  // Comes back with handle 9 and empty text, which is why the comparison goes through `as_output`.
  in.push_input_literal("1u8", 9, Span::input(8));
  in.close_group(g);
  const Vec<uint8_t> bytes = encode_output(in);
  Result<TokenStream> out = decode_output(bytes.data(), bytes.size());
  ASSERT_TRUE(out.ok()) << out.error().entries()[0].message;
  EXPECT_TRUE(*out == as_output(in));
  expect_same_spans(*out, in, /*output=*/true);
  EXPECT_EQ((*out)[3].group().whole, located);  // a group sends its whole span
  // `::` takes indexes 0 and 1, the identifier 2 and the opening brace 3, so the string is at 4
  // and the integer at 5.
  EXPECT_EQ((*out)[4].text(), std::string("a\"b\0\xff", 5));
  EXPECT_EQ((*out)[5].text(), "18446744073709551615");
}

TEST(BridgeWire, OutputSendsUnhandledLiteralsAsNewOnes) {
  struct Row {
    const char* text;
    LiteralKind kind;  // Input: cannot be sent
    // Stays null in rows that are expected to throw, where it is never read.
    const char* value = nullptr;
  };
  // Accepted texts are those a plain value reproduces exactly. 18446744073709551616 is one above
  // the 64-bit maximum, and 007 would come back as 7.
  const Row rows[] = {
      {.text = "0", .kind = LiteralKind::Int, .value = "0"},
      {.text = "42", .kind = LiteralKind::Int, .value = "42"},
      {.text = "\"\"", .kind = LiteralKind::Str, .value = ""},
      {.text = "\"a b\"", .kind = LiteralKind::Str, .value = "a b"},
      {.text = "18446744073709551616", .kind = LiteralKind::Input},
      {.text = "007", .kind = LiteralKind::Input},
      {.text = "1u8", .kind = LiteralKind::Input},
      {.text = "\"a\\n\"", .kind = LiteralKind::Input},
      {.text = "\"a\"b\"", .kind = LiteralKind::Input},
      {.text = "'c'", .kind = LiteralKind::Input},
      {.text = "r\"a\"", .kind = LiteralKind::Input},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    TokenStream in;
    // Handle 0 refers to no input literal, so the encoder has only the text to work from.
    in.push_input_literal(row.text, 0, Span::input(1));
    if (row.kind == LiteralKind::Input) {
      EXPECT_THROW(encode_output(in), InternalError);
      continue;
    }
    const Vec<uint8_t> bytes = encode_output(in);
    Result<TokenStream> out = decode_output(bytes.data(), bytes.size());
    ASSERT_TRUE(out.ok());
    EXPECT_EQ((*out)[0].lit_kind, row.kind);
    EXPECT_EQ((*out)[0].text(), row.value);
  }
}

TEST(BridgeWire, DecodersRejectMalformedBuffers) {
  // Designated initializers must follow the declaration order, so `output` comes before `message`
  // in the rows.
  struct Row {
    const char* name;
    Vec<uint8_t> bytes;
    bool output = false;  // decode_output instead of decode_input
    const char* message;
  };
  // Input rows need a header of eight bytes before their records; "short header" has five. Output
  // rows start directly with a record. In "output truncated span" the identifier is in input form,
  // so its length is read as the second half of the span, and the one byte left is too short for a
  // length.
  const Row rows[] = {
      {.name = "empty", .bytes = {}, .message = "truncated header"},
      {.name = "short header", .bytes = Wire().u32(1).u8(0).b, .message = "truncated header"},
      {.name = "bad tag", .bytes = Wire().header(2, 0).u8(9).b, .message = "unknown record tag"},
      {.name = "zero tag", .bytes = Wire().header(2, 0).u8(0).b, .message = "unknown record tag"},
      {.name = "bad delimiter",
       .bytes = Wire().header(2, 0).u8(wire::kOpen).u8(4).u32(1).u32(1).u32(1).b,
       .message = "bad delimiter"},
      {.name = "truncated open",
       .bytes = Wire().header(2, 0).u8(wire::kOpen).u8(0).u32(1).u32(1).b,
       .message = "truncated or bad group"},
      {.name = "unclosed", .bytes = Wire().header(2, 0).open(1, 1).b, .message = "unclosed group"},
      {.name = "stray close",
       .bytes = Wire().header(2, 0).close().b,
       .message = "unbalanced close"},
      {.name = "close after balanced",
       .bytes = Wire().header(2, 0).open(0, 1).close().close().b,
       .message = "unbalanced close"},
      {.name = "span past table",
       .bytes = Wire().header(2, 0).ident("a", 2).b,
       .message = "bad identifier"},
      {.name = "group span past table",
       .bytes = Wire().header(2, 0).u8(wire::kOpen).u8(0).u32(1).u32(1).u32(5).close().b,
       .message = "bad group"},
      {.name = "empty identifier",
       .bytes = Wire().header(2, 0).ident("").b,
       .message = "bad identifier"},
      {.name = "bad raw flag",
       .bytes = Wire().header(2, 0).u8(wire::kIdent).u8(2).u32(1).text("a").b,
       .message = "bad raw flag"},
      {.name = "text past end",
       .bytes = Wire().header(2, 0).u8(wire::kIdent).u8(0).u32(1).u32(5).u8('a').b,
       .message = "truncated or bad identifier"},
      {.name = "huge length",
       .bytes = Wire().header(2, 0).u8(wire::kIdent).u8(0).u32(1).u32(0xffffffff).u8('a').b,
       .message = "truncated or bad identifier"},
      {.name = "bad punct",
       .bytes = Wire().header(2, 0).u8(wire::kPunct).u8('a').u8(0).u32(1).b,
       .message = "bad punctuation character"},
      {.name = "nul punct",
       .bytes = Wire().header(2, 0).u8(wire::kPunct).u8(0).u8(0).u32(1).b,
       .message = "bad punctuation character"},
      {.name = "bad spacing",
       .bytes = Wire().header(2, 0).u8(wire::kPunct).u8('+').u8(2).u32(1).b,
       .message = "bad spacing"},
      {.name = "truncated punct",
       .bytes = Wire().header(2, 0).u8(wire::kPunct).u8('+').u8(0).b,
       .message = "truncated punctuation"},
      {.name = "literal handle zero",
       .bytes = Wire().header(2, 1).u8(wire::kLiteral).u32(1).u32(0).text("1").b,
       .message = "bad literal"},
      {.name = "literal handle past table",
       .bytes = Wire().header(2, 1).u8(wire::kLiteral).u32(1).u32(2).text("1").b,
       .message = "bad literal"},
      {.name = "empty literal text",
       .bytes = Wire().header(2, 1).u8(wire::kLiteral).u32(1).u32(1).text("").b,
       .message = "bad literal"},
      {.name = "output truncated span",
       .bytes = Wire().ident("a").b,
       .output = true,
       .message = "truncated or bad identifier"},
      {.name = "output bad literal kind",
       .bytes = Wire().u8(wire::kLiteral).u32(0).u32(0).u8(3).b,
       .output = true,
       .message = "bad literal"},
      {.name = "output truncated integer",
       .bytes = Wire().u8(wire::kLiteral).u32(0).u32(0).u8(wire::kIntLiteral).u32(1).b,
       .output = true,
       .message = "bad literal"},
      {.name = "output unclosed",
       .bytes = Wire().u8(wire::kOpen).u8(0).u32(0).u32(0).b,
       .output = true,
       .message = "unclosed group"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Result<TokenStream> out = row.output ? decode_output(row.bytes.data(), row.bytes.size())
                                         : decode_input(row.bytes.data(), row.bytes.size());
    ASSERT_FALSE(out.ok());
    // Decoding stops at the first fault, so a bad buffer gives one entry and not a chain of
    // follow-up errors.
    ASSERT_EQ(out.error().entries().size(), 1u);
    const Diagnostic::Entry& e = out.error().entries()[0];
    EXPECT_TRUE(Str(e.message).starts_with(kInternalErrorPrefix)) << e.message;
    // A substring match, so "bad group" also accepts "truncated or bad group".
    EXPECT_NE(e.message.find(row.message), Str::npos) << e.message;
    // Holds even for rows whose records contain a valid span.
    EXPECT_EQ(e.first, Span::call_site());
  }
}

TEST(BridgeWire, NestingIsBoundedAtTheGroupThatGoesTooDeep) {
  // Tests both sides of the limit: the deepest nesting accepted and one level more.
  for (uint32_t depth : {kMaxNesting, kMaxNesting + 1}) {
    SCOPED_TRACE(depth);
    Wire w;
    // Spans 1 to `depth` are used, and the count is exclusive, so it must be at least `depth + 1`.
    w.header(depth + 2, 0);
    // The span number equals the nesting level, so the reported span tells which group was
    // refused.
    for (uint32_t i = 1; i <= depth; ++i) w.open(0, i);
    for (uint32_t i = 0; i < depth; ++i) w.close();
    Result<TokenStream> out = decode_input(w.b.data(), w.b.size());
    if (depth == kMaxNesting) {
      ASSERT_TRUE(out.ok());
      EXPECT_EQ(out->size(), 2 * depth);
      // With depth 3 the opens are at 0 to 2 and the closes at 3 to 5, so the outermost group
      // closes 5 tokens after it opens.
      EXPECT_EQ((*out)[0].group_len, 2 * depth - 1);
      continue;
    }
    ASSERT_FALSE(out.ok());
    // Compared in full, unlike the malformed-buffer messages, which are matched by prefix and
    // substring.
    EXPECT_EQ(out.error().entries()[0].message, kTooDeepMessage);
    EXPECT_EQ(out.error().entries()[0].first, Span::input(depth));
  }
}

TokenStream echo(TokenStream in) { return in; }
TokenStream throw_internal(TokenStream) { VX_CHECK(false, "broken invariant"); }
TokenStream throw_bad_alloc(TokenStream) { throw std::bad_alloc(); }
// An int does not derive from `std::exception`, so only a catch-all handler can turn it into an
// error.
TokenStream throw_int(TokenStream) { throw 7; }
// Returns normally; the failure comes later, when the result is encoded, because 1.5 has handle 0
// and is neither a plain integer nor a string.
TokenStream unsendable(TokenStream) {
  TokenStream out;
  out.push_input_literal("1.5", 0, Span::call_site());
  return out;
}

TEST(BridgeEntry, EveryFailureBecomesACompileErrorAtTheCallSite) {
  struct Row {
    const char* name;
    DeriveFn derive;
    Vec<uint8_t> input;
    const char* message;  // nullptr: the output is the input, echoed
  };
  const Vec<uint8_t> good = encode_input(sample_input());
  const Row rows[] = {
      {.name = "echo", .derive = echo, .input = good, .message = nullptr},
      {.name = "malformed input",
       .derive = echo,
       .input = {1, 2, 3},
       .message = "malformed token input: truncated header"},
      {.name = "internal error",
       .derive = throw_internal,
       .input = good,
       .message = "broken invariant"},
      {.name = "bad_alloc", .derive = throw_bad_alloc, .input = good, .message = "bad_alloc"},
      {.name = "non-standard exception",
       .derive = throw_int,
       .input = good,
       .message = "unknown exception"},
      {.name = "output it cannot encode",
       .derive = unsendable,
       .input = good,
       .message = "cannot pass the literal 1.5"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Vec<uint8_t> bytes;
    // Returns true for failing rows too: the result says that `bytes` was filled, not that the
    // derive succeeded.
    ASSERT_TRUE(derive_buffer(row.input.data(), row.input.size(), row.derive, bytes));
    Result<TokenStream> out = decode_output(bytes.data(), bytes.size());
    ASSERT_TRUE(out.ok());
    if (row.message == nullptr) {
      EXPECT_TRUE(*out == as_output(sample_input()));
      expect_same_spans(*out, sample_input(), /*output=*/true);
      continue;
    }
    const std::string text = out->to_string();
    // `rfind` with position 0 can match at index 0 only, which makes this a starts-with test.
    EXPECT_EQ(text.rfind(":: core :: compile_error ! { \"internal error in #[derive(Error)]: ", 0),
              0u)
        << text;
    EXPECT_NE(text.find(row.message), std::string::npos) << text;
    for (const Token& t : out->tokens()) EXPECT_EQ(t.span, Span::call_site());
  }
}

TEST(BridgeEntry, CAbiFillsAndFreesTheBuffer) {
  // One byte is shorter than the header, so this input takes the error path.
  const Vec<uint8_t> bad = {9};
  VexorBuffer buffer{nullptr, 0};
  // Status 0 with malformed input: the error travels inside the buffer as tokens.
  ASSERT_EQ(vexor_derive_error(bad.data(), bad.size(), VEXOR_FLAG_PROVIDE, &buffer), 0);
  ASSERT_NE(buffer.data, nullptr);
  Result<TokenStream> out = decode_output(buffer.data, buffer.len);
  ASSERT_TRUE(out.ok());
  EXPECT_NE(out->to_string().find("truncated header"), std::string::npos);
  vexor_buffer_free(&buffer);
  // Freeing clears the pointer, and the same struct is filled again below.
  EXPECT_EQ(buffer.data, nullptr);
  // With nowhere to put the output, the failure can be reported through the status alone.
  EXPECT_EQ(vexor_derive_error(bad.data(), bad.size(), VEXOR_FLAG_PROVIDE, nullptr), 2);
  EXPECT_EQ(vexor_derive_error(nullptr, 0, 0, &buffer), 0);  // an empty input is malformed, not UB
  // The call before this one filled the buffer anew, so it needs its own free.
  vexor_buffer_free(&buffer);
}

}  // namespace
}  // namespace vexor
