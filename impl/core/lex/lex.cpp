/*
 * Turns Rust source text into a token stream plus a map from span handles to byte ranges, or
 * reports an error with the tokens before it. Size and UTF-8 are checked first, since the scanners
 * decode without checking; then the run alternates between skipping trivia and reading one token.
 * Scanners look ahead, push what they read and move the position; on bad input they record the
 * error and return false, which ends the loop. Open groups wait on a stack for their closing
 * delimiter, and an error inside one cuts the stream back to a balanced prefix.
 */
#include "lex/lex.h"

#include <cstdint>

#include "common/check.h"
#include "common/limits.h"
#include "common/str.h"
#include "common/vec.h"

namespace vexor {

// The handle is the index of the range just pushed, so handles stay valid as more ranges are
// added.
uint32_t SourceMap::add(uint32_t lo, uint32_t hi) {
  ranges_.push_back(Range{lo, hi});
  return static_cast<uint32_t>(ranges_.size() - 1);
}

// Fills in a range that was reserved with add before its offsets were known, as close_group does.
// Handle 0 is refused because it stands for the call site, not for a token.
void SourceMap::set(uint32_t handle, uint32_t lo, uint32_t hi) {
  VX_CHECK(handle != 0 && handle < ranges_.size(), "SourceMap::set of an unknown handle");
  ranges_[handle] = Range{lo, hi};
}

SourceMap::Range SourceMap::range(Span span) const {
  return contains(span) ? ranges_[span.loc] : Range{};
}

// Covers the source from the start of `first` to the end of `last`. The result is empty for handle
// 0, an unknown handle, or a pair in the wrong order.
Str SourceMap::text(Str source, Span first, Span last) const {
  if (first.loc == 0 || last.loc == 0 || !contains(first) || !contains(last)) return {};
  const size_t lo = ranges_[first.loc].lo;
  size_t hi = ranges_[last.loc].hi;
  if (hi > source.size()) hi = source.size();
  if (lo >= hi) return {};
  return source.substr(lo, hi - lo);
}

// Walks the source from its start, so the cost grows with the offset; an offset past the end
// counts as the end. In `aé=`, the `=` at byte 3 is two columns after the `a`, since `é` takes two
// bytes.
SourceMap::LineCol SourceMap::line_col(Str source, uint32_t offset) {
  LineCol lc;
  const size_t end = offset < source.size() ? offset : source.size();
  for (size_t i = 0; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(source[i]);
    if (c == '\n') {
      ++lc.line;
      lc.column = 1;
    } else if ((c & 0xC0) != 0x80) {  // count characters, not continuation bytes
      ++lc.column;
    }
  }
  return lc;
}

namespace {

constexpr int kEof = -1;
constexpr char32_t kEnd = 0x110000;  // past the last code point: "no character here"

// These are the characters of Unicode's Pattern_White_Space, which Rust uses. U+00A0 is not among
// them, so is_id_start accepts it as part of a name.
bool is_whitespace(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0x200E:
    case 0x200F:
    case 0x2028:
    case 0x2029:
      return true;
    default:
      return false;
  }
}

// Any non-ASCII character that is not whitespace may appear in an
// identifier: a superset of XID that keeps the lexer free of Unicode tables.
bool is_id_start(char32_t c) {
  // The bound `c < kEnd` makes the end of the source stop an identifier; without it ident_end
  // would never leave its loop there.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         (c >= 0x80 && c < kEnd && !is_whitespace(c));
}
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_id_continue(char32_t c) { return is_id_start(c) || is_digit(static_cast<int>(c)); }

int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The test `c > 0` turns away kEof and NUL before the cast to char.
bool is_punct_char(int c) { return c > 0 && c < 0x80 && is_operator_char(static_cast<char>(c)); }

// Names that stay keywords even when written raw.
bool can_be_raw(Str name) {
  return name != "_" && name != "crate" && name != "self" && name != "super" && name != "Self";
}

// Offset of the first byte that does not start a well-formed UTF-8 sequence.
size_t invalid_utf8(Str s) {
  // Each round decodes one sequence and jumps over it, so `i` stands on a lead byte whenever it is
  // returned.
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    // `min` is the smallest code point that needs this many bytes; a smaller result means an
    // overlong encoding.
    char32_t cp, min;
    if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07, min = 0x10000;
    } else {
      return i;
    }
    // Must come before the loop below, which reads the continuation bytes without a bounds check.
    if (i + len > s.size()) return i;
    for (size_t k = 1; k < len; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (d & 0x3F);
    }
    // The bytes C0 80 decode to 0, below the minimum 0x80, and are refused. UTF-16 surrogates are
    // not characters either.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
    i += len;
  }
  return Str::npos;
}

void append_hex(uint32_t v, String& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  char buf[8];
  int n = 0;
  // Digits come out lowest first and are then written in reverse: 0x200E is buffered as e, 0, 0, 2
  // and appended as `200e`. Testing after the first digit makes 0 print as `0`; eight places hold
  // the largest 32-bit value.
  do {
    buf[n++] = kHex[v & 0xF];
    v >>= 4;
  } while (v != 0);
  while (n > 0) out += buf[--n];
}

// A character as the compiler names it in "unknown start of token": not a
// string literal's escapes (no `\0`, `\\` or `\"`, printable ASCII as it is),
// so not escape_char.
String escaped_char(char32_t c, Str bytes) {
  if (c >= 0x20 && c <= 0x7E) return String(bytes);
  switch (c) {
    case '\t':
      return "\\t";
    case '\r':
      return "\\r";
    case '\n':
      return "\\n";
    default:
      break;
  }
  String out = "\\u{";
  append_hex(c, out);
  out += '}';
  return out;
}

// Characters the compiler writes as `\u{...}` in a doc string: controls,
// format characters, non-ASCII spaces, private use and the common combining
// marks (a subset of its Unicode tables, enough for what comments hold).
bool is_escaped_in_doc(char32_t c) {
  struct Range {
    char32_t lo, hi;
  };
  static constexpr Range kRanges[] = {
      {0x00, 0x1F},     {0x7F, 0xA0},     {0xAD, 0xAD},     {0x300, 0x36F},     {0x483, 0x489},
      {0x591, 0x5BD},   {0x610, 0x61A},   {0x61C, 0x61C},   {0x64B, 0x65F},     {0x1680, 0x1680},
      {0x180E, 0x180E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x2000, 0x200F},   {0x2028, 0x202F},
      {0x205F, 0x206F}, {0x20D0, 0x20FF}, {0x3000, 0x3000}, {0xE000, 0xF8FF},   {0xFE00, 0xFE0F},
      {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xFFF0, 0xFFFB}, {0xE0000, 0xE0FFF}, {0xF0000, 0x10FFFF},
  };
  for (const Range& r : kRanges) {
    if (c >= r.lo && c <= r.hi) return true;
  }
  return false;
}

// Escapes one character of a doc comment the way the compiler does when it
// turns the comment into a string literal (`char::escape_debug`), close
// enough that the literal reads the same. ASCII is escaped as a printed
// string literal escapes it (tokens' escape_char), and `'` too; of the rest,
// what the Unicode table above names.
void escape_doc_char(char32_t c, Str bytes, String& out) {
  if (c == '\'') {
    out += "\\'";
    return;
  }
  if (c < 0x80) {
    escape_char(static_cast<unsigned char>(c), out);
    return;
  }
  if (is_escaped_in_doc(c)) {
    out += "\\u{";
    append_hex(c, out);
    out += '}';
    return;
  }
  out += bytes;
}

// Outer comments such as `///` become `#[doc]`, inner ones such as `//!` become `#![doc]`, and
// None marks a plain comment that leaves no token.
enum class DocStyle { None, Outer, Inner };

// What a quoted literal may contain differs by its prefix.
enum class Mode { Char, Byte, Str, ByteStr, CStr };

// Holds the state of one pass over the source. Tokens, ranges and the error go straight into the
// caller's Lexed through references, so it must outlive this object. The scanners called from
// token() start at pos_ and move it past what they read on success; on failure they leave the
// error in out_ and return false.
class Lexer {
 public:
  Lexer(Str src, Lexed& out) : src_(src), out_(out), toks_(out.tokens), map_(out.map) {}

  void run() {
    // Offsets are 32 bits wide, so the source length itself must fit too, as it serves as the end
    // of the last range.
    if (src_.size() >= UINT32_MAX) {
      fail(0, 0, "source file is too large");
      return;
    }
    // From here on cp() reads continuation bytes without checking that they exist.
    if (const size_t bad = invalid_utf8(src_); bad != Str::npos) {
      fail(static_cast<uint32_t>(bad), static_cast<uint32_t>(bad + 1), "invalid UTF-8 in source");
      return;
    }
    // A byte order mark is skipped but still counted, so offsets remain those of the given source.
    if (src_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    skip_shebang();
    while (skip_trivia() && pos_ < size() && token()) {
    }
    // The end came inside a group: the error points at the innermost opening delimiter that was
    // left open.
    if (!out_.error && !open_.empty()) {
      fail(open_.back().lo, open_.back().lo + 1, "this file contains an unclosed delimiter");
    }
    // Also runs for the error set just above. An error outside every group keeps the tokens read
    // so far, as they already balance.
    if (out_.error && !open_.empty()) {
      // Keep only the balanced part before the outermost unclosed group.
      TokenStream prefix;
      const Token* begin = toks_.tokens().data();
      // Groups before the outermost open one have closed, so the tokens ahead of it balance: `a
      // (b) {c [d` keeps `a (b)`. They are copied out before toks_ is replaced, since `begin`
      // points into it.
      prefix.append(begin, begin + open_.front().index);
      toks_ = std::move(prefix);
    }
  }

 private:
  // One decoded character and its length in bytes. Past the end it is kEnd with length 0, so
  // callers can add the length without leaving the source.
  struct Cp {
    char32_t c;
    uint32_t len;
  };
  // What close_group needs later: where the Open token sits, which delimiter must match, where the
  // group began, and the two handles whose ranges are still to be filled in.
  struct OpenGroup {
    size_t index;
    Delimiter delim;
    uint32_t lo;
    uint32_t close;  // handle, set when the group closes
    uint32_t whole;  // handle, set when the group closes
  };

  uint32_t size() const { return static_cast<uint32_t>(src_.size()); }
  // Returns kEof past the end, which equals no byte, so lookahead needs no bounds checks of its
  // own.
  int at(uint32_t i) const { return i < src_.size() ? static_cast<unsigned char>(src_[i]) : kEof; }

  // Decodes the character at byte `i` (the source is known to be UTF-8).
  Cp cp(uint32_t i) const {
    if (i >= src_.size()) return {kEnd, 0};
    const unsigned char c = static_cast<unsigned char>(src_[i]);
    if (c < 0x80) return {c, 1};
    uint32_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three and
    // 0x07 for four.
    char32_t v = c & (0x7F >> len);
    for (uint32_t k = 1; k < len; ++k)
      v = (v << 6) | (static_cast<unsigned char>(src_[i + k]) & 0x3F);
    return {v, len};
  }
  Str slice(uint32_t lo, uint32_t hi) const { return src_.substr(lo, hi - lo); }
  // Adds a new range on every call; two calls with equal offsets give two different handles.
  Span span(uint32_t lo, uint32_t hi) { return Span::input(map_.add(lo, hi)); }

  // Callers may pass an end that lies past the source, so it is clamped here. The result is false
  // so that a scanner can report and stop in one return statement.
  bool fail(uint32_t lo, uint32_t hi, String message) {
    out_.error.emplace(span(lo, hi < size() ? hi : size()), std::move(message));
    return false;
  }

  uint32_t line_end(uint32_t p) const {
    while (p < size() && src_[p] != '\n') ++p;
    return p;
  }
  uint32_t ident_end(uint32_t p) const {
    for (Cp u = cp(p); is_id_continue(u.c); u = cp(p)) p += u.len;
    return p;
  }
  // An identifier directly after a literal is its suffix.
  uint32_t suffix_end(uint32_t p) const { return is_id_start(cp(p).c) ? ident_end(p) : p; }

  // `p` is the first slash. `///` is an outer doc comment, but a fourth slash makes it plain
  // again, so rulers such as `//////` leave no token.
  DocStyle line_doc_style(uint32_t p) const {
    if (at(p + 2) == '!') return DocStyle::Inner;
    if (at(p + 2) == '/' && at(p + 3) != '/') return DocStyle::Outer;
    return DocStyle::None;
  }
  DocStyle block_doc_style(uint32_t p) const {
    if (at(p + 2) == '!') return DocStyle::Inner;
    if (at(p + 2) == '*' && at(p + 3) != '*' && at(p + 3) != '/') return DocStyle::Outer;
    return DocStyle::None;
  }
  // End of the (nested) block comment starting at `p`, or 0 if unterminated.
  uint32_t block_comment_end(uint32_t p) const {
    uint32_t depth = 0;
    while (p < size()) {
      if (src_[p] == '/' && at(p + 1) == '*') {
        ++depth;
        p += 2;
      } else if (src_[p] == '*' && at(p + 1) == '/') {
        p += 2;
        if (--depth == 0) return p;
      } else {
        ++p;
      }
    }
    return 0;
  }

  // `#!` on the first line is a shebang unless it begins an inner attribute.
  void skip_shebang() {
    if (at(pos_) != '#' || at(pos_ + 1) != '!') return;
    uint32_t p = pos_ + 2;
    while (p < size()) {
      const Cp u = cp(p);
      if (is_whitespace(u.c)) {
        p += u.len;
      } else if (at(p) == '/' && at(p + 1) == '/' && line_doc_style(p) == DocStyle::None) {
        p = line_end(p);
      } else if (at(p) == '/' && at(p + 1) == '*' && block_doc_style(p) == DocStyle::None) {
        const uint32_t end = block_comment_end(p);
        p = end == 0 ? size() : end;
      } else {
        break;
      }
    }
    // Skips to the newline but not over it; skip_trivia takes that as whitespace.
    if (at(p) != '[') pos_ = line_end(pos_);
  }

  // Skips whitespace and comments; doc comments become attribute tokens.
  bool skip_trivia() {
    while (pos_ < size()) {
      const Cp u = cp(pos_);
      if (is_whitespace(u.c)) {
        pos_ += u.len;
      } else if (u.c == '/' && at(pos_ + 1) == '/') {
        const uint32_t lo = pos_;
        const DocStyle style = line_doc_style(lo);
        pos_ = line_end(lo);
        if (style == DocStyle::None) continue;
        uint32_t hi = pos_;
        // The CR of a CRLF line end belongs to neither the text nor the span. A CR at the very end
        // of the source is not removed, and doc_attr then rejects it as a bare CR.
        if (hi > lo + 3 && at(hi - 1) == '\r' && at(hi) == '\n') --hi;
        if (!doc_attr(style, lo, hi, lo + 3, hi)) return false;
      } else if (u.c == '/' && at(pos_ + 1) == '*') {
        const uint32_t lo = pos_;
        const DocStyle style = block_doc_style(lo);
        const uint32_t end = block_comment_end(lo);
        if (end == 0) {
          return fail(lo, lo + 2,
                      style == DocStyle::None ? "unterminated block comment"
                                              : "unterminated block doc-comment");
        }
        pos_ = end;
        if (style != DocStyle::None && !doc_attr(style, lo, end, lo + 3, end - 2)) return false;
      } else {
        break;
      }
    }
    return true;
  }

  // `#[doc = "..."]` (or `#![...]`) for the comment [lo, hi) whose text is
  // [text_lo, text_hi); every token carries the comment's span.
  bool doc_attr(DocStyle style, uint32_t lo, uint32_t hi, uint32_t text_lo, uint32_t text_hi) {
    // The attribute opens a bracket group of its own, so it needs one free level of nesting like a
    // written `[`.
    if (open_.size() >= kMaxNesting) return fail(lo, hi, kTooDeepMessage);
    String lit = "\"";
    for (uint32_t i = text_lo; i < text_hi;) {
      const Cp u = cp(i);
      if (u.c == '\r') {
        // A CR before a newline passes this test and is not appended, so a CRLF inside a block
        // comment reads as a plain newline.
        if (at(i + 1) != '\n') return fail(i, i + 1, "bare CR not allowed in doc-comment");
      } else {
        escape_doc_char(u.c, slice(i, i + u.len), lit);
      }
      i += u.len;
    }
    lit += '"';
    const Span s = span(lo, hi);
    toks_.push_punct('#', Spacing::Alone, s);
    if (style == DocStyle::Inner) toks_.push_punct('!', Spacing::Alone, s);
    const size_t group = toks_.open_group(Delimiter::Bracket, s, s, s);
    toks_.push_ident("doc", s);
    toks_.push_punct('=', Spacing::Alone, s);
    toks_.push_input_literal(lit, 0, s);
    toks_.close_group(group);
    return true;
  }

  bool token() {
    const uint32_t lo = pos_;
    const int c = at(lo);
    const int c1 = at(lo + 1);
    switch (c) {
      case '(':
        return open_group(Delimiter::Parenthesis);
      case '[':
        return open_group(Delimiter::Bracket);
      case '{':
        return open_group(Delimiter::Brace);
      case ')':
        return close_group(Delimiter::Parenthesis, ')');
      case ']':
        return close_group(Delimiter::Bracket, ']');
      case '}':
        return close_group(Delimiter::Brace, '}');
      case '\'':
        return quote();
      case '"':
        return string(lo, lo, Mode::Str);
      case 'r':
        // The raw identifier is tried first because `r#` also begins a raw string; in `r#"x"#` a
        // quote follows the hash, so the next test takes it.
        if (c1 == '#' && is_id_start(cp(lo + 2).c)) return raw_ident();
        if (c1 == '#' || c1 == '"') return raw_string(lo, lo, Mode::Str);
        break;
      case 'b':
        if (c1 == '\'') return char_literal(lo, lo + 1, Mode::Byte);
        if (c1 == '"') return string(lo, lo + 1, Mode::ByteStr);
        // Prefixed strings are caught here, before ident() could refuse `br` as an unknown prefix.
        // A `b` with none of these after it is an ordinary name.
        if (c1 == 'r' && (at(lo + 2) == '"' || at(lo + 2) == '#')) {
          return raw_string(lo, lo + 1, Mode::ByteStr);
        }
        break;
      case 'c':
        if (c1 == '"') return string(lo, lo + 1, Mode::CStr);
        if (c1 == 'r' && (at(lo + 2) == '"' || at(lo + 2) == '#')) {
          return raw_string(lo, lo + 1, Mode::CStr);
        }
        break;
      default:
        break;
    }
    if (is_digit(c)) return number();
    if (is_punct_char(c)) return punct();
    const Cp u = cp(lo);
    if (is_id_start(u.c)) return ident();
    return fail(lo, lo + u.len,
                "unknown start of token: " + escaped_char(u.c, slice(lo, lo + u.len)));
  }

  bool open_group(Delimiter delim) {
    const uint32_t lo = pos_;
    // open_ holds the groups around this one, so its size is the current depth.
    if (open_.size() >= kMaxNesting) return fail(lo, lo + 1, kTooDeepMessage);
    const uint32_t open = map_.add(lo, lo + 1);
    // The Open token needs handles for the closing delimiter and the whole group before their ends
    // are known. Both are reserved with an empty range, which close_group overwrites.
    const uint32_t close = map_.add(0, 0);
    const uint32_t whole = map_.add(0, 0);
    const size_t index =
        toks_.open_group(delim, Span::input(open), Span::input(close), Span::input(whole));
    open_.push_back(OpenGroup{index, delim, lo, close, whole});
    pos_ = lo + 1;
    return true;
  }

  bool close_group(Delimiter delim, char ch) {
    const uint32_t lo = pos_;
    if (open_.empty()) {
      return fail(lo, lo + 1, "unexpected closing delimiter: `" + Str(&ch, 1) + "`");
    }
    const OpenGroup g = open_.back();
    // The group stays on the stack after a mismatch, which makes run() drop it from the result:
    // `(a]` leaves no tokens.
    if (g.delim != delim) {
      return fail(lo, lo + 1, "mismatched closing delimiter: `" + Str(&ch, 1) + "`");
    }
    open_.pop_back();
    map_.set(g.close, lo, lo + 1);
    // In `a(b)` the opener is [1, 2), the closer becomes [3, 4) and the whole group [1, 4).
    map_.set(g.whole, g.lo, lo + 1);
    toks_.close_group(g.index);
    pos_ = lo + 1;
    return true;
  }

  bool punct() {
    const uint32_t lo = pos_;
    const int next = at(lo + 1);
    // Joint only when a punctuation token follows at once, not a comment.
    const bool joint =
        is_punct_char(next) && !(next == '/' && (at(lo + 2) == '/' || at(lo + 2) == '*'));
    toks_.push_punct(static_cast<char>(src_[lo]), joint ? Spacing::Joint : Spacing::Alone,
                     span(lo, lo + 1));
    pos_ = lo + 1;
    return true;
  }

  bool ident() {
    const uint32_t lo = pos_;
    const uint32_t end = ident_end(lo);
    const Str name = slice(lo, end);
    const int next = at(end);
    // Since the 2021 edition Rust reserves a name that touches `#` or a quote, as in `foo"x"`;
    // with a space between them the two are separate tokens. The known prefixes were taken by
    // token() earlier.
    if (next == '#' || next == '"' || next == '\'') {
      return fail(lo, end, "prefix `" + String(name) + "` is unknown");
    }
    toks_.push_ident(name, span(lo, end));
    pos_ = end;
    return true;
  }

  bool raw_ident() {
    const uint32_t lo = pos_;
    const uint32_t end = ident_end(lo + 2);
    const Str name = slice(lo + 2, end);
    if (!can_be_raw(name)) {
      return fail(lo, end, "`" + String(name) + "` cannot be a raw identifier");
    }
    // The name is pushed without its `r#`, which the last argument records; the span still covers
    // both.
    toks_.push_ident(name, span(lo, end), true);
    pos_ = end;
    return true;
  }

  // A lifetime or label (`'a`, `'r#a`) or a character literal.
  bool quote() {
    const uint32_t lo = pos_;
    const Cp c1 = cp(lo + 1);
    const Cp c2 = cp(lo + 1 + c1.len);
    // A closing quote right after one character means a character literal, so `'a'` is one and
    // `'ab` is a lifetime. Digits are let through here so that `'1x` gets its own message below.
    const bool lifetime = c2.c != '\'' && (is_id_start(c1.c) || is_digit(static_cast<int>(c1.c)));
    if (!lifetime) return char_literal(lo, lo, Mode::Char);
    const bool raw = c1.c == 'r' && c2.c == '#' && is_id_start(cp(lo + 3).c);
    const uint32_t name_lo = raw ? lo + 3 : lo + 1;
    const uint32_t end = ident_end(name_lo);
    const String name(slice(name_lo, end));
    // In `'ab'` the name runs into a closing quote, so it was meant as a character. This test
    // comes first because its message fits better than those about lifetimes.
    if (at(end) == '\'') {
      return fail(lo, end + 1, "character literal may only contain one codepoint");
    }
    if (raw && !can_be_raw(name)) return fail(lo, end, "`" + name + "` cannot be a raw lifetime");
    if (!raw && is_digit(static_cast<int>(c1.c))) {
      return fail(lo, end, "lifetimes cannot start with a number");
    }
    if (!raw && at(end) == '#') return fail(lo, end, "prefix `'" + name + "` is unknown");
    // Both halves span the whole lifetime, as the compiler's do.
    toks_.push_punct('\'', Spacing::Joint, span(lo, end));
    toks_.push_ident(name, span(lo, end), raw);
    pos_ = end;
    return true;
  }

  // Pushes the literal [lo, end) plus its suffix.
  bool literal(uint32_t lo, uint32_t end) {
    const uint32_t suffix = end;
    end = suffix_end(end);
    // Strings and characters take a suffix as numbers do, and it stays in the token's text; a lone
    // `_` is the one refused.
    if (end == suffix + 1 && src_[suffix] == '_') {
      return fail(suffix, end, "underscore literal suffix is not allowed");
    }
    // Handle 0 leaves the literal unnumbered; callers that encode the stream give out handles
    // afterwards.
    toks_.push_input_literal(slice(lo, end), 0, span(lo, end));
    pos_ = end;
    return true;
  }

  // Validates the escape at `p` (a backslash); returns the offset after it,
  // or 0 with the error set.
  uint32_t escape(uint32_t p, Mode mode) {
    const bool bytes = mode == Mode::Byte || mode == Mode::ByteStr;
    const bool in_string = mode == Mode::Str || mode == Mode::ByteStr || mode == Mode::CStr;
    const int e = at(p + 1);
    switch (e) {
      case 'n':
      case 'r':
      case 't':
      case '\\':
      case '\'':
      case '"':
        return p + 2;
      case '0':
        if (mode == Mode::CStr) return null_in_c_string(p, p + 2);
        return p + 2;
      case 'x': {
        const int h1 = hex_value(at(p + 2));
        // The second digit is read only after a valid first one, so the error range covers `\x` or
        // `\x4`, whichever was there.
        const int h2 = h1 < 0 ? -1 : hex_value(at(p + 3));
        if (h2 < 0) return bad(p, p + (h1 < 0 ? 2 : 3), "numeric character escape is too short");
        const int v = h1 * 16 + h2;
        // Characters and strings hold text, where `\x` may name ASCII alone; byte and C strings go
        // up to `\xFF`.
        if ((mode == Mode::Char || mode == Mode::Str) && v > 0x7F) {
          return bad(p, p + 4, "out of range hex escape");
        }
        if (mode == Mode::CStr && v == 0) return null_in_c_string(p, p + 4);
        return p + 4;
      }
      case 'u': {
        if (bytes) return bad(p, p + 2, "unicode escape in byte string");
        if (at(p + 2) != '{') return bad(p, p + 2, "incorrect unicode escape sequence");
        uint32_t i = p + 3;
        if (at(i) == '_') return bad(p, i + 1, "invalid start of unicode escape: `_`");
        uint32_t value = 0;
        int digits = 0;
        // The end of the source and quotes are no hex digits, so the loop also stops when the `}`
        // is missing.
        for (int d = at(i); d != '}'; d = at(i)) {
          if (d == '_') {
            ++i;
            continue;
          }
          const int h = hex_value(d);
          if (h < 0) {
            return bad(p, i,
                       d == kEof || d == '"' || d == '\'' ? "unterminated unicode escape"
                                                          : "invalid character in unicode escape");
          }
          // Stopping at the seventh digit, underscores not counted, keeps the value within
          // 0xFFFFFF, so the multiplication below cannot overflow.
          if (++digits > 6) return bad(p, i + 1, "overlong unicode escape");
          value = value * 16 + static_cast<uint32_t>(h);
          ++i;
        }
        if (digits == 0) return bad(p, i + 1, "empty unicode escape");
        if (value > 0x10FFFF) return bad(p, i + 1, "invalid unicode character escape");
        if (value >= 0xD800 && value <= 0xDFFF) {
          return bad(p, i + 1, "invalid unicode character escape");
        }
        if (mode == Mode::CStr && value == 0) return null_in_c_string(p, i + 1);
        return i + 1;
      }
      case '\n':
      case '\r':
        if (in_string && (e == '\n' || at(p + 2) == '\n')) {
          // A line continuation skips the newline and the next line's indentation.
          uint32_t i = p + 1;
          while (at(i) == ' ' || at(i) == '\t' || at(i) == '\n' || at(i) == '\r') ++i;
          // The loop passes over newlines as well, so blank lines after the backslash are skipped
          // along with the indentation.
          return i;
        }
        break;
      default:
        break;
    }
    const Cp u = cp(p + 1);
    return bad(
        p, p + 1 + u.len,
        "unknown character escape: `" + escaped_char(u.c, slice(p + 1, p + 1 + u.len)) + "`");
  }
  uint32_t null_in_c_string(uint32_t lo, uint32_t hi) {
    return bad(lo, hi, "null characters in C string literals are not supported");
  }
  // `fail` for functions that return an offset.
  uint32_t bad(uint32_t lo, uint32_t hi, String message) {
    fail(lo, hi, std::move(message));
    // No valid result is 0, because an escape ends after its backslash.
    return 0;
  }

  // A character or byte literal; `q` is its opening quote.
  bool char_literal(uint32_t lo, uint32_t q, Mode mode) {
    const char* what = mode == Mode::Byte ? "byte" : "character";
    uint32_t i = q + 1;
    const int c = at(i);
    if (c == '\'') return fail(lo, i + 1, String("empty ") + what + " literal");
    // A backslash as the last byte is caught before escape() runs, which would report an unknown
    // escape instead of the missing quote.
    if (c == kEof || (c == '\\' && at(i + 1) == kEof)) {
      return fail(lo, i, String("unterminated ") + what + " literal");
    }
    if (c == '\\') {
      i = escape(i, mode);
      if (i == 0) return false;
    } else {
      const Cp u = cp(i);
      // These must be written as escapes between single quotes, though a string may hold them as
      // they are, a CR at least before a newline.
      if (u.c == '\n' || u.c == '\r' || u.c == '\t') {
        return fail(i, i + 1,
                    String(what) + " constant must be escaped: `" +
                        escaped_char(u.c, slice(i, i + 1)) + "`");
      }
      if (mode == Mode::Byte && u.c >= 0x80) {
        return fail(i, i + u.len, "non-ASCII character in byte literal");
      }
      i += u.len;
    }
    if (at(i) == '\'') return literal(lo, i + 1);
    // Tell a literal of several characters from one never closed.
    for (uint32_t j = i; j < size() && src_[j] != '\n' && src_[j] != '/'; ++j) {
      if (src_[j] == '\\') {
        // Jumps over the escaped character, so the quote in `\'` is not taken for the closing one.
        ++j;
      } else if (src_[j] == '\'') {
        return fail(lo, j + 1, String(what) + " literal may only contain one codepoint");
      }
    }
    return fail(lo, i, String("unterminated ") + what + " literal");
  }

  // A string, byte string or C string; `q` is its opening quote.
  bool string(uint32_t lo, uint32_t q, Mode mode) {
    uint32_t i = q + 1;
    while (true) {
      if (i >= size()) {
        return fail(lo, q + 1,
                    mode == Mode::Str       ? "unterminated double quote string"
                    : mode == Mode::ByteStr ? "unterminated double quote byte string"
                                            : "unterminated C string");
      }
      const Cp u = cp(i);
      if (u.c == '"') return literal(lo, i + 1);
      if (u.c == '\\') {
        if (at(i + 1) == kEof) {
          // Moves to the end so that the next round reports the string as unterminated rather than
          // the escape as unknown.
          i = size();
          continue;
        }
        i = escape(i, mode);
        if (i == 0) return false;
        continue;
      }
      if (!check_string_char(i, u, mode, false)) return false;
      i += u.len;
    }
  }

  bool check_string_char(uint32_t i, Cp u, Mode mode, bool raw) {
    // A CRLF passes and stays in the token's text as written.
    if (u.c == '\r' && at(i + 1) != '\n') {
      return fail(i, i + 1,
                  raw ? "bare CR not allowed in raw string"
                      : "bare CR not allowed in string, use `\\r` instead");
    }
    if (mode == Mode::ByteStr && u.c >= 0x80) {
      return fail(i, i + u.len,
                  raw ? "non-ASCII character in raw byte string literal"
                      : "non-ASCII character in byte string literal");
    }
    // null_in_c_string sets the error and returns 0, so the comparison yields the false that
    // callers expect.
    if (mode == Mode::CStr && u.c == 0) return null_in_c_string(i, i + 1) != 0;
    return true;
  }

  // A raw string of any prefix; `r` is the offset of its `r`.
  bool raw_string(uint32_t lo, uint32_t r, Mode mode) {
    uint32_t p = r + 1;
    while (at(p) == '#') ++p;
    // In `br##"` the `r` is at 1 and the quote at 4, which gives 4 - 1 - 1 = 2 hashes.
    const uint32_t hashes = p - r - 1;
    if (hashes > 255) {
      return fail(lo, p,
                  "too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols");
    }
    if (at(p) == kEof) return fail(lo, p, "unterminated raw string");
    if (at(p) != '"') {
      const Cp u = cp(p);
      return fail(lo, p + u.len,
                  "found invalid character; only `#` is allowed in raw string delimitation: " +
                      escaped_char(u.c, slice(p, p + u.len)));
    }
    const uint32_t body = p + 1;
    for (uint32_t i = body; i < size();) {
      const Cp u = cp(i);
      if (u.c == '"') {
        uint32_t n = 0;
        while (n < hashes && at(i + 1 + n) == '#') ++n;
        // A quote with too few hashes is part of the body: `r#"a"b"#` goes on past the quote after
        // `a`. With no hashes the first quote ends the string.
        if (n == hashes) return literal(lo, i + 1 + n);
      } else if (!check_string_char(i, u, mode, true)) {
        return false;
      }
      i += u.len;
    }
    return fail(lo, body, "unterminated raw string");
  }

  bool number() {
    const uint32_t lo = pos_;
    uint32_t i = lo;
    const auto eat_digits = [&](bool hex) {
      bool any = false;
      for (int c = at(i); c == '_' || is_digit(c) || (hex && hex_value(c) >= 0); c = at(i)) {
        any = any || c != '_';
        ++i;
      }
      // Underscores are consumed but do not count as digits, so `0x_` is reported as having none.
      return any;
    };
    int base = 10;
    bool empty_int = false;
    uint32_t digits_lo = lo;
    if (at(i) == '0' && (at(i + 1) == 'b' || at(i + 1) == 'o' || at(i + 1) == 'x')) {
      base = at(i + 1) == 'b' ? 2 : at(i + 1) == 'o' ? 8 : 16;
      i += 2;
      digits_lo = i;
      // Binary and octal take decimal digits too; the wrong ones are refused further down with an
      // error at the digit itself.
      empty_int = !eat_digits(base == 16);
    } else {
      eat_digits(false);
    }
    const uint32_t digits_hi = i;
    bool is_float = false;
    bool empty_exponent = false;
    const auto eat_exponent = [&] {
      ++i;
      if (at(i) == '+' || at(i) == '-') ++i;
      return eat_digits(false);
    };
    if (!empty_int) {
      // `1..2`, `1.foo` and `1._x` keep the integer apart from what follows.
      if (at(i) == '.' && at(i + 1) != '.' && !is_id_start(cp(i + 1).c)) {
        is_float = true;
        ++i;
        if (is_digit(at(i))) {
          eat_digits(false);
          if (at(i) == 'e' || at(i) == 'E') empty_exponent = !eat_exponent();
        }
      } else if (at(i) == 'e' || at(i) == 'E') {
        // Hexadecimal does not get here with an `e`, which was eaten as a digit. `0b1e3` does, and
        // the base check below then rejects it as a binary float.
        is_float = true;
        empty_exponent = !eat_exponent();
      }
    }
    // Errors cover the suffix as well, while success passes `i`, because literal() looks for the
    // suffix itself.
    const uint32_t end = suffix_end(i);
    if (empty_int) return fail(lo, end, "no valid digits found for number");
    if (is_float && base != 10) {
      return fail(lo, end,
                  String(base == 2   ? "binary"
                         : base == 8 ? "octal"
                                     : "hexadecimal") +
                      " float literal is not supported");
    }
    if (empty_exponent) return fail(lo, end, "expected at least one digit in exponent");
    // Decimal and hexadecimal took only digits that fit their base. In `0b102` the error covers
    // just the `2`, [4, 5).
    if (base < 10) {
      for (uint32_t k = digits_lo; k < digits_hi; ++k) {
        if (is_digit(at(k)) && at(k) - '0' >= base) {
          return fail(k, k + 1, "invalid digit for a base " + decimal(base) + " literal");
        }
      }
    }
    return literal(lo, i);
  }

  Str src_;
  Lexed& out_;
  TokenStream& toks_;
  SourceMap& map_;
  // Offset of the next unread byte; block_comment_end and the other lookahead helpers leave it
  // alone.
  uint32_t pos_ = 0;
  // Groups not yet closed, innermost last. The brackets of doc attributes never enter it, as
  // doc_attr closes them itself.
  Vec<OpenGroup> open_;
};

}  // namespace

// On an error the result still holds the balanced tokens read before it and the ranges, among them
// the one the error points at, so callers must test `error` before using the tokens as the whole
// source.
Lexed lex(Str source) {
  Lexed out;
  Lexer(source, out).run();
  return out;
}

}  // namespace vexor
