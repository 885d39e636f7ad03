/*
 * Turns the source text of a literal token into the value it stands for and the suffix written
 * after it. String literals are first measured by `str_layout`, which finds contents and suffix
 * without decoding; `string_value` then cuts out the contents and either copies them (raw) or
 * passes them to `unescape`. Integers go the other way round: `int_value` asks `literal_suffix`
 * for the tail, cuts it off and accumulates the digits that are left. Malformed text yields
 * nullopt from the value functions, with no diagnostic. Nothing is kept between calls.
 */
#include "syntax/literal.h"

#include "common/optional.h"
#include "syntax/parse_stream.h"

namespace vexor {

namespace {

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The caller must have checked `is_hex` first: any character that is neither a digit nor lower
// case is computed as an upper-case letter.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Writes one to four bytes, with the length in the lead byte and six bits in each later byte. For
// example 0xE9 gives 0xC3 0xA9, and 0x20AC gives 0xE2 0x82 0xAC. Range and surrogates are checked
// by `unescape` before the call.
void append_utf8(String& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// For an input string literal: where its contents start and end, and where
// its suffix starts, in `text`.
struct StrLayout {
  size_t begin = 0;
  size_t end = 0;
  size_t suffix = 0;
  bool raw = false;
};

// Worked example: `r#"a"#x` has one hash, so begin is 3, the closing quote is at 4, and the suffix
// starts at 4 + 1 + 1 = 6.
Optional<StrLayout> str_layout(Str text) {
  StrLayout l;
  size_t i = 0;
  if (i < text.size() && text[i] == 'r') {
    l.raw = true;
    ++i;
  }
  size_t hashes = 0;
  while (l.raw && i < text.size() && text[i] == '#') ++hashes, ++i;
  if (i >= text.size() || text[i] != '"') return nullopt;
  l.begin = i + 1;
  // The closing quote is the last `"` followed by the hashes; a suffix never
  // contains a quote.
  const size_t close = text.rfind('"');
  // A lone `"` finds its opening quote again, which lies before `begin`. The last test keeps
  // `suffix` within the text, so later `substr` calls start in range.
  if (close == Str::npos || close < l.begin || close + 1 + hashes > text.size()) {
    return nullopt;
  }
  l.end = close;
  l.suffix = close + 1 + hashes;
  return l;
}

// Decodes the escapes of a non-raw string's contents.
Optional<String> unescape(Str s) {
  String out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;  // CRLF reads as LF
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash as the last character has nothing to escape.
    if (++i >= s.size()) return nullopt;
    switch (s[i]) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case '\\':
        out += '\\';
        break;
      case '0':
        out += '\0';
        break;
      case '\'':
        out += '\'';
        break;
      case '"':
        out += '"';
        break;
      case 'x': {
        if (i + 2 >= s.size() || !is_hex(s[i + 1]) || !is_hex(s[i + 2])) return nullopt;
        const int v = hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2]);
        // Only ASCII values are accepted, so one `\x` escape is exactly one byte of UTF-8: `\x41`
        // is 4 * 16 + 1 = 65, while `\x80` is refused.
        if (v > 0x7F) return nullopt;
        out += static_cast<char>(v);
        i += 2;
        break;
      }
      case 'u': {
        if (i + 1 >= s.size() || s[i + 1] != '{') return nullopt;
        uint32_t cp = 0;
        size_t j = i + 2, digits = 0;
        for (; j < s.size() && s[j] != '}'; ++j) {
          if (s[j] == '_') continue;
          // Underscores are skipped before this test and do not count as digits. Six digits at
          // most keep `cp` within 24 bits, so the multiplication cannot overflow.
          if (!is_hex(s[j]) || ++digits > 6) return nullopt;
          cp = cp * 16 + static_cast<uint32_t>(hex_digit(s[j]));
        }
        if (j >= s.size() || digits == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
          return nullopt;
        }
        append_utf8(out, cp);
        // Leaves `i` on the `}`; the loop's own increment then steps past it.
        i = j;
        break;
      }
      case '\n':
      case '\r':
        // A line continuation: the newline and the whitespace after it go.
        while (i + 1 < s.size() &&
               (s[i + 1] == ' ' || s[i + 1] == '\t' || s[i + 1] == '\n' || s[i + 1] == '\r')) {
          ++i;
        }
        break;
      default:
        return nullopt;
    }
  }
  return out;
}

}  // namespace

Str literal_suffix(const Token& t) {
  if (t.kind != TokenKind::Literal || t.lit_kind != LiteralKind::Input) return {};
  Str text = t.text();
  switch (literal_kind(t)) {
    case LitKind::Str: {
      Optional<StrLayout> l = str_layout(text);
      return l ? text.substr(l->suffix) : Str();
    }
    case LitKind::Int:
    case LitKind::Float: {
      size_t i = 0;
      // Hex is tracked apart from the other bases because a to f are digits there: `0x1f` has no
      // suffix, but `1f32` has the suffix `f32`.
      bool hex = text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
      if (text.size() > 1 && text[0] == '0' && (hex || text[1] == 'o' || text[1] == 'b')) i = 2;
      for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_' || (c >= '0' && c <= '9') || (hex && is_hex(c))) continue;
        if (!hex && c == '.') continue;
        // An `e` belongs to the number only when an exponent can follow: `1e5` has no suffix,
        // `2em` has `em`. The extra step passes the sign, which the digit test would take for the
        // start of a suffix.
        if (!hex && (c == 'e' || c == 'E') && i + 1 < text.size() &&
            (text[i + 1] == '+' || text[i + 1] == '-' || text[i + 1] == '_' ||
             (text[i + 1] >= '0' && text[i + 1] <= '9'))) {
          ++i;
          continue;
        }
        break;
      }
      return text.substr(i);
    }
    default: {
      // Chars, bytes, byte and C strings: after the closing quote.
      const size_t close = text.find_last_of("'\"");
      return close == Str::npos ? Str() : text.substr(close + 1);
    }
  }
}

Optional<String> string_value(const Token& t) {
  if (t.kind != TokenKind::Literal) return nullopt;
  // A literal made from a string value holds that value as its text, so there are no quotes or
  // escapes to undo.
  if (t.lit_kind == LiteralKind::Str) return t.text();
  if (t.lit_kind != LiteralKind::Input || literal_kind(t) != LitKind::Str) return nullopt;
  Str text = t.text();
  Optional<StrLayout> l = str_layout(text);
  if (!l) return nullopt;
  Str body = text.substr(l->begin, l->end - l->begin);
  if (l->raw) {
    String out;
    for (size_t i = 0; i < body.size(); ++i) {
      if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') continue;
      out += body[i];
    }
    return out;
  }
  return unescape(body);
}

Optional<IntValue> int_value(const Token& t) {
  if (t.kind != TokenKind::Literal || literal_kind(t) != LitKind::Int) return nullopt;
  IntValue v;
  v.suffix = literal_suffix(t);
  // The suffix is the tail of this same text, so cutting its length off the end leaves the prefix
  // and digits.
  Str digits = Str(t.text()).substr(0, t.text().size() - v.suffix.size());
  unsigned base = 10;
  if (digits.size() > 1 && digits[0] == '0') {
    switch (digits[1]) {
      case 'x':
        base = 16;
        break;
      case 'o':
        base = 8;
        break;
      case 'b':
        base = 2;
        break;
      default:
        break;
    }
    if (base != 10) digits.remove_prefix(2);
  }
  bool any = false;
  for (char c : digits) {
    if (c == '_') continue;
    if (!is_hex(c)) return nullopt;
    const unsigned d = static_cast<unsigned>(hex_digit(c));
    // The suffix scan takes any decimal digit whatever the base, so `0b12` arrives here whole and
    // is refused at the 2.
    if (d >= base) return nullopt;
    // Tests before multiplying, so the sum cannot wrap. With 1844674407370955161 read in base 10,
    // a next digit of 5 gives exactly UINT64_MAX and passes, while 6 is refused.
    if (v.value > (UINT64_MAX - d) / base) return nullopt;
    v.value = v.value * base + d;
    any = true;
  }
  // A prefix with no digits after it, such as `0x` or `0x_`, is not a number.
  if (!any) return nullopt;
  return v;
}

}  // namespace vexor
