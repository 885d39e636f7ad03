#include "bridge/wire.h"

#include <cstring>
#include <utility>

#include "common/check.h"
#include "common/decimal.h"
#include "common/limits.h"
#include "common/str.h"
#include "common/vec.h"

namespace vexor {

namespace {

// Bounds-checked little-endian reads; every read fails cleanly at the end.
class Reader {
 public:
  Reader(const uint8_t* data, size_t len) : data_(data), len_(len) {}

  VX_INLINE bool at_end() const { return pos_ == len_; }
  size_t pos() const { return pos_; }

  VX_INLINE bool u8(uint8_t& out) {
    if (len_ - pos_ < 1) return false;
    out = data_[pos_++];
    return true;
  }
  VX_INLINE bool u32(uint32_t& out) {
    if (len_ - pos_ < 4) return false;
    const uint8_t* p = data_ + pos_;
    out = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    pos_ += 4;
    return true;
  }
  bool u64(uint64_t& out) {
    uint32_t low = 0, high = 0;
    if (len_ - pos_ < 8) return false;
    u32(low);
    u32(high);
    out = uint64_t{low} | uint64_t{high} << 32;
    return true;
  }
  // A view of the next `u32 len, len bytes` into the buffer read.
  VX_INLINE bool bytes(Str& out) {
    uint32_t n = 0;
    if (!u32(n) || len_ - pos_ < n) return false;
    out = Str(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t len_;
  size_t pos_ = 0;
};

// The little-endian u32 `v` at `p`: a macro, since without optimisation a
// call per field written costs more than the write.
#define VX_PUT32(p, v)                        \
  do {                                        \
    (p)[0] = static_cast<uint8_t>(v);         \
    (p)[1] = static_cast<uint8_t>((v) >> 8);  \
    (p)[2] = static_cast<uint8_t>((v) >> 16); \
    (p)[3] = static_cast<uint8_t>((v) >> 24); \
  } while (0)

// Writes records through a raw pointer into a buffer sized up front: the
// encoder runs on every derive call, in builds without optimisation too,
// where each buffer call per field written would cost more than the write.
class Writer {
 public:
  // Every record of a token takes at most kMaxRecord bytes besides its text.
  static constexpr size_t kMaxRecord = 24;

  explicit Writer(size_t bound) : p_(out_.extend(bound)), end_(p_ + bound) {}

  // Checks, before a token's records, that they fit: `text` bytes of text
  // and at most kMaxRecord of the rest.
  VX_INLINE void room_for(size_t text) {
    VX_CHECK(text <= UINT32_MAX, "token text too long for the bridge");
    VX_CHECK(static_cast<size_t>(end_ - p_) >= kMaxRecord + text, "encoder buffer too small");
  }
  VX_INLINE void u8(uint8_t v) { *p_++ = v; }
  VX_INLINE void u32(uint32_t v) {
    VX_PUT32(p_, v);
    p_ += 4;
  }
  void u64(uint64_t v) {
    for (int i = 0; i < 8; ++i) p_[i] = static_cast<uint8_t>(v >> (8 * i));
    p_ += 8;
  }
  VX_INLINE void bytes(Str s) {
    const size_t n = s.size();
    VX_PUT32(p_, n);
    if (n != 0) std::memcpy(p_ + 4, s.data(), n);
    p_ += 4 + n;
  }
  VX_INLINE void span_pair(Span s) {
    VX_PUT32(p_, s.loc);
    VX_PUT32(p_ + 4, s.res);
    p_ += 8;
  }
  // The records written.
  Vec<uint8_t> finish() {
    out_.truncate(static_cast<size_t>(p_ - out_.data()));
    return std::move(out_);
  }

 private:
  Vec<uint8_t> out_;
  uint8_t* p_;
  uint8_t* end_;
};

#undef VX_PUT32

// The buffer bound for a stream's records: kMaxRecord per token and its text.
size_t record_bound(const TokenStream& tokens) {
  size_t bound = 0;
  for (const Token& t : tokens.tokens())
    bound += Writer::kMaxRecord + (t.is_leaf() ? t.text().size() : 0);
  return bound;
}

Diagnostic malformed(const Reader& r, const char* what) {
  String message = kInternalErrorPrefix;
  message += "malformed token input: ";
  message += what;
  message += " at byte ";
  message += decimal(r.pos());
  return Diagnostic(Span::call_site(), std::move(message));
}

// The Close token and the Open's group_len for the innermost open group.
void close_innermost(Vec<Token>& tokens, Vec<size_t>& open) {
  Token& o = tokens[open.back()];
  o.group_len = static_cast<uint32_t>(tokens.size() - open.back());
  Token close;
  close.kind = TokenKind::Close;
  close.delim = o.delim;
  close.span = o.group().close;
  close.group_mut().whole = o.group().whole;
  open.pop_back();
  tokens.push_back(std::move(close));
}

// Shared by both decoders: the records differ only in how spans, groups and
// literals are spelled, which the three readers handle (false: malformed).
template <typename ReadSpan, typename ReadOpen, typename ReadLiteral>
Result<TokenStream> decode_records(Reader& r, size_t max_nesting, ReadSpan read_span,
                                   ReadOpen read_open, ReadLiteral read_literal) {
  Vec<Token> tokens;
  Vec<size_t> open;
  while (!r.at_end()) {
    uint8_t tag = 0;
    r.u8(tag);
    Token t;
    switch (tag) {
      case wire::kOpen: {
        t.kind = TokenKind::Open;
        uint8_t delim = 0;
        if (!r.u8(delim) || delim > 3) return malformed(r, "truncated group or bad delimiter");
        t.delim = static_cast<Delimiter>(delim);
        if (!read_open(r, t)) return malformed(r, "truncated or bad group");
        if (open.size() >= max_nesting) return Diagnostic(t.span, kTooDeepMessage);
        open.push_back(tokens.size());
        break;
      }
      case wire::kClose:
        if (open.empty()) return malformed(r, "unbalanced close");
        close_innermost(tokens, open);
        continue;
      case wire::kIdent: {
        t.kind = TokenKind::Ident;
        uint8_t raw = 0;
        if (!r.u8(raw) || raw > 1) return malformed(r, "truncated identifier or bad raw flag");
        t.raw = raw == 1;
        if (!read_span(r, t.span) || !r.bytes(t.text_mut()) || t.text().empty()) {
          return malformed(r, "truncated or bad identifier");
        }
        break;
      }
      case wire::kPunct: {
        t.kind = TokenKind::Punct;
        uint8_t ch = 0, spacing = 0;
        if (!r.u8(ch) || !r.u8(spacing) || !read_span(r, t.span)) {
          return malformed(r, "truncated punctuation");
        }
        if (ch != '\'' && !is_operator_char(static_cast<char>(ch))) {
          return malformed(r, "bad punctuation character");
        }
        if (spacing > 1) return malformed(r, "bad spacing");
        t.ch = static_cast<char>(ch);
        t.spacing = static_cast<Spacing>(spacing);
        break;
      }
      case wire::kLiteral:
        t.kind = TokenKind::Literal;
        if (!read_span(r, t.span) || !read_literal(r, t)) {
          return malformed(r, "truncated or bad literal");
        }
        break;
      default:
        return malformed(r, "unknown record tag");
    }
    tokens.push_back(std::move(t));
  }
  if (!open.empty()) return malformed(r, "unclosed group");
  TokenStream out;
  VX_CHECK(out.assign(std::move(tokens)), "decoded groups are unbalanced");
  return out;
}

// Decimal digits without sign, suffix or leading zero, fitting in 64 bits.
bool parse_u64(Str s, uint64_t& value) {
  if (s.size() > 1 && s[0] == '0') return false;
  return parse_decimal(s, value);
}

// An input literal that has no bridge handle, re-expressed as a new literal:
// the lexer gives template literals their source text only.
bool unhandled_literal_as_new(Str s, Writer& w) {
  uint64_t value = 0;
  if (parse_u64(s, value)) {
    w.u8(wire::kIntLiteral);
    w.u64(value);
    return true;
  }
  if (s.size() >= 2 && s.front() == '"' && s.find_first_of("\\\"", 1) == s.size() - 1) {
    w.u8(wire::kStrLiteral);
    w.bytes(s.substr(1, s.size() - 2));
    return true;
  }
  return false;
}

// The decoded tokens' text points into a copy of the buffer in the thread's
// text arena, so they do not depend on the caller's buffer.
Reader kept_reader(const uint8_t* data, size_t len) {
  const Str kept = len == 0 ? Str() : keep_text({reinterpret_cast<const char*>(data), len});
  return Reader(reinterpret_cast<const uint8_t*>(kept.data()), kept.size());
}

}  // namespace

Result<TokenStream> decode_input(const uint8_t* data, size_t len) {
  Reader r = kept_reader(data, len);
  uint32_t span_count = 0, literal_count = 0;
  if (!r.u32(span_count) || !r.u32(literal_count)) return malformed(r, "truncated header");
  auto read_span = [&](Reader& rd, Span& span) {
    uint32_t h = 0;
    if (!rd.u32(h) || h >= span_count) return false;
    span = Span::input(h);
    return true;
  };
  auto read_open = [&](Reader& rd, Token& t) {
    GroupSpans& g = t.group_mut();
    return read_span(rd, t.span) && read_span(rd, g.close) && read_span(rd, g.whole);
  };
  auto read_literal = [&](Reader& rd, Token& t) {
    t.lit_kind = LiteralKind::Input;
    return rd.u32(t.lit_handle) && t.lit_handle != 0 && t.lit_handle <= literal_count &&
           rd.bytes(t.text_mut()) && !t.text().empty();
  };
  return decode_records(r, kMaxNesting, read_span, read_open, read_literal);
}

Result<TokenStream> decode_output(const uint8_t* data, size_t len) {
  Reader r = kept_reader(data, len);
  auto read_span = [](Reader& rd, Span& span) { return rd.u32(span.loc) && rd.u32(span.res); };
  auto read_open = [&](Reader& rd, Token& t) {
    GroupSpans& g = t.group_mut();
    if (!read_span(rd, g.whole)) return false;
    t.span = g.close = g.whole;
    return true;
  };
  auto read_literal = [](Reader& rd, Token& t) {
    uint8_t kind = 0;
    if (!rd.u8(kind)) return false;
    switch (kind) {
      case wire::kInputLiteral:
        t.lit_kind = LiteralKind::Input;
        return rd.u32(t.lit_handle) && t.lit_handle != 0;
      case wire::kStrLiteral:
        t.lit_kind = LiteralKind::Str;
        return rd.bytes(t.text_mut());
      case wire::kIntLiteral: {
        uint64_t value = 0;
        t.lit_kind = LiteralKind::Int;
        if (!rd.u64(value)) return false;
        t.set_text(keep_text(decimal(value)));
        return true;
      }
      default:
        return false;
    }
  };
  // As on the Rust side: the output nests pieces of the input inside a few
  // groups of its own.
  return decode_records(r, 2 * kMaxNesting, read_span, read_open, read_literal);
}

Vec<uint8_t> encode_input(const TokenStream& tokens) {
  Writer w(8 + record_bound(tokens));
  w.u32(0);
  w.u32(0);
  uint32_t max_span = 0, max_literal = 0;
  auto span = [&](Span s) {
    VX_CHECK(s.loc == s.res, "encode_input takes input spans only");
    if (s.loc > max_span) max_span = s.loc;
    w.u32(s.loc);
  };
  for (const Token& t : tokens.tokens()) {
    w.room_for(t.is_leaf() ? t.text().size() : 0);
    switch (t.kind) {
      case TokenKind::Open:
        w.u8(wire::kOpen);
        w.u8(static_cast<uint8_t>(t.delim));
        span(t.span);
        span(t.group().close);
        span(t.group().whole);
        break;
      case TokenKind::Close:
        w.u8(wire::kClose);
        break;
      case TokenKind::Ident:
        w.u8(wire::kIdent);
        w.u8(t.raw ? 1 : 0);
        span(t.span);
        w.bytes(t.text());
        break;
      case TokenKind::Punct:
        w.u8(wire::kPunct);
        w.u8(static_cast<uint8_t>(t.ch));
        w.u8(static_cast<uint8_t>(t.spacing));
        span(t.span);
        break;
      case TokenKind::Literal:
        VX_CHECK(t.lit_kind == LiteralKind::Input, "encode_input takes input literals only");
        w.u8(wire::kLiteral);
        span(t.span);
        if (t.lit_handle > max_literal) max_literal = t.lit_handle;
        w.u32(t.lit_handle);
        w.bytes(t.text());
        break;
    }
  }
  Vec<uint8_t> out = w.finish();
  const uint32_t counts[2] = {max_span + 1, max_literal};
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < 4; ++i) out[4 * c + i] = static_cast<uint8_t>(counts[c] >> (8 * i));
  }
  return out;
}

Vec<uint8_t> encode_output(const TokenStream& tokens) {
  Writer w(record_bound(tokens));
  for (const Token& t : tokens.tokens()) {
    w.room_for(t.is_leaf() ? t.text().size() : 0);
    switch (t.kind) {
      case TokenKind::Open:
        w.u8(wire::kOpen);
        w.u8(static_cast<uint8_t>(t.delim));
        w.span_pair(t.group().whole);
        break;
      case TokenKind::Close:
        w.u8(wire::kClose);
        break;
      case TokenKind::Ident:
        w.u8(wire::kIdent);
        w.u8(t.raw ? 1 : 0);
        w.span_pair(t.span);
        w.bytes(t.text());
        break;
      case TokenKind::Punct:
        w.u8(wire::kPunct);
        w.u8(static_cast<uint8_t>(t.ch));
        w.u8(static_cast<uint8_t>(t.spacing));
        w.span_pair(t.span);
        break;
      case TokenKind::Literal:
        w.u8(wire::kLiteral);
        w.span_pair(t.span);
        switch (t.lit_kind) {
          case LiteralKind::Input:
            if (t.lit_handle != 0) {
              w.u8(wire::kInputLiteral);
              w.u32(t.lit_handle);
            } else {
              VX_CHECK(unhandled_literal_as_new(t.text(), w),
                       "cannot pass the literal " + String(t.text()) + " to the compiler");
            }
            break;
          case LiteralKind::Str:
            w.u8(wire::kStrLiteral);
            w.bytes(t.text());
            break;
          case LiteralKind::Int: {
            uint64_t value = 0;
            VX_CHECK(parse_u64(t.text(), value), "bad integer literal " + String(t.text()));
            w.u8(wire::kIntLiteral);
            w.u64(value);
            break;
          }
        }
        break;
    }
  }
  return w.finish();
}

}  // namespace vexor
