/*
 * Lets recursive grammar code test and consume a flat token buffer in which each group's opening
 * token stores the distance to its closing one. A cursor is a position whose queries leave it
 * unchanged and return or fill in a new one. Peeks build on those queries to pair a yes-or-no test
 * with the place where parsing would resume. A stream owns one current cursor, and its checked
 * parse methods move it only after a match, so a failed one leaves it where it was. Results are
 * indexes into the shared buffer, which must outlive each stream because streams hold raw pointers
 * into it.
 */
#include "syntax/parse_stream.h"

#include <cstddef>

#include "common/vec.h"

namespace vexor {

namespace {

// Strict and reserved words (every edition from 2018 on), sorted by byte
// value so that lookup is a binary search.
constexpr Str kKeywords[] = {
    "Self",   "_",        "abstract", "as",      "async",    "await", "become", "box",    "break",
    "const",  "continue", "crate",    "do",      "dyn",      "else",  "enum",   "extern", "false",
    "final",  "fn",       "for",      "if",      "impl",     "in",    "let",    "loop",   "macro",
    "match",  "mod",      "move",     "mut",     "override", "priv",  "pub",    "ref",    "return",
    "self",   "static",   "struct",   "super",   "trait",    "true",  "try",    "type",   "typeof",
    "unsafe", "unsized",  "use",      "virtual", "where",    "while", "yield",
};

constexpr Str kPathKeywords[] = {"Self", "crate", "self", "super"};

// Strict `<` between neighbours rejects duplicates as well as misordering. Byte order puts `Self`
// before `_`, and `_` before the lowercase words.
template <size_t N>
constexpr bool sorted(const Str (&words)[N]) {
  for (size_t i = 1; i < N; ++i) {
    if (!(words[i - 1] < words[i])) return false;
  }
  return true;
}
static_assert(sorted(kKeywords), "kKeywords must stay sorted");
static_assert(sorted(kPathKeywords), "kPathKeywords must stay sorted");

// Words that no search is needed for: longer than any keyword, or starting
// with a capital other than the `S` of `Self`. Most identifiers are one or
// the other.
constexpr bool never_keyword(Str text) {
  // The limit of 8 is the length of the longest table entries, such as `continue`. The empty test
  // comes first because the later ones read `text[0]`.
  return text.empty() || text.size() > 8 || (text[0] >= 'A' && text[0] <= 'Z' && text[0] != 'S');
}
template <size_t N>
constexpr bool none_never_keyword(const Str (&words)[N]) {
  for (const Str& w : words) {
    if (never_keyword(w)) return false;
  }
  return true;
}
// Adding a nine-letter word, or one with another capital, to the table stops the build here until
// the shortcut is adjusted.
static_assert(none_never_keyword(kKeywords), "is_keyword would skip a keyword");

// Lower-bound search: `lo` ends at the first word not less than `text`, which may be `N`, hence
// the bound test before the final comparison. Looking up `self` in the four path keywords tries
// index 2 (not less, so `hi` = 2), then 1 (`crate` is less, so `lo` = 2), and finds it at 2.
template <size_t N>
bool contains(const Str (&words)[N], Str text) {
  size_t lo = 0, hi = N;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (words[mid] < text) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo < N && words[lo] == text;
}

// Tells whether a `-` before this token can belong to a literal. Input literals are judged by
// their first character, so quoted ones are refused.
bool is_number(const Token& t) {
  return t.kind == TokenKind::Literal && (t.lit_kind == LiteralKind::Int ||
                                          (t.lit_kind == LiteralKind::Input && !t.text().empty() &&
                                           t.text()[0] >= '0' && t.text()[0] <= '9'));
}

Str delimiter_name(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis:
      return "parentheses";
    case Delimiter::Bracket:
      return "square brackets";
    case Delimiter::Brace:
      return "curly braces";
    case Delimiter::None:
      break;
  }
  return "invisible group";
}

}  // namespace

// `_` is in the table and so counts as a keyword. The raw flag of a token is not visible here;
// callers such as `ident` test it themselves.
bool is_keyword(Str text) { return !never_keyword(text) && contains(kKeywords, text); }
bool is_path_keyword(Str text) { return contains(kPathKeywords, text); }

// ---- Cursor ----

Cursor Cursor::ignore_none() const {
  const Token* p = ptr();
  while (p != end_ && p->is_open(Delimiter::None)) {
    const Token* close = p + p->group_len;
    p = close == p + 1 ? close + 1 : p + 1;  // over an empty one, into others
    while (p != end_ && p->kind == TokenKind::Close) ++p;
  }
  return Cursor(p, end_);
}

// Moves over one token tree: a whole group, a lifetime's two tokens, or a single token. It reads
// the current token without an end test, so the cursor must not be at the end.
Cursor Cursor::skip() const {
  const Token* p = ptr();
  if (p->kind == TokenKind::Open) return Cursor(p + p->group_len + 1, end_);
  Cursor after;
  if (lifetime(after)) return after;
  return Cursor(p + 1, end_);
}

bool Cursor::group(Delimiter delim, Cursor& inside, Cursor& after) const {
  // An invisible group has to be looked for at the raw position, because `ignore_none` would
  // already have stepped inside it.
  const Token* p = delim == Delimiter::None ? ptr() : ignore_none().ptr();
  if (p == end_ || !p->is_open(delim)) return false;
  const Token* close = p + p->group_len;
  // The inner cursor ends on the close token itself, which therefore stays readable through
  // `end()`; `parse_group` takes its span from there.
  inside = Cursor(p + 1, close);
  after = Cursor(close + 1, end_);
  return true;
}

// Null at the end and also before a delimited group, so the identifier queries built on it need no
// test of their own for either.
const Token* Cursor::leaf() const {
  const Token* p = ignore_none().ptr();
  if (p == end_ || p->kind == TokenKind::Open) return nullptr;
  return p;
}

const Token* Cursor::any_ident() const {
  const Token* t = leaf();
  return t && t->kind == TokenKind::Ident ? t : nullptr;
}

// A raw identifier such as `r#type` passes even though its text is a keyword.
const Token* Cursor::ident() const {
  const Token* t = any_ident();
  return t && (t->raw || !is_keyword(t->text())) ? t : nullptr;
}

// A lifetime is two tokens, a `'` and an identifier. Keywords are accepted as the name, so
// `'static` and `'_` match.
bool Cursor::lifetime(Cursor& after) const {
  const Token* p = ignore_none().ptr();
  if (p == end_ || !p->is_punct('\'')) return false;
  if (p + 1 == end_ || p[1].kind != TokenKind::Ident) return false;
  after = Cursor(p + 2, end_);
  return true;
}

bool Cursor::punct(Str op, Cursor& after) const {
  const Token* p = ignore_none().ptr();
  for (size_t i = 0; i < op.size(); ++i, ++p) {
    if (p == end_ || !p->is_punct(op[i])) return false;
    // Each character but the last must be joined to the next, so `- >` is not `->`. The last one's
    // spacing is ignored: `:` also matches the start of `::`, and code that must tell them apart
    // has to test the longer operator first.
    if (i + 1 < op.size() && p->spacing != Spacing::Joint) return false;
  }
  after = Cursor(p, end_);
  return true;
}

bool Cursor::literal(Cursor& after) const {
  const Token* p = ignore_none().ptr();
  if (p == end_) return false;
  // Booleans arrive as identifier tokens, so they are recognised by text; a raw `r#true` stays an
  // identifier.
  if (p->kind == TokenKind::Literal ||
      (p->kind == TokenKind::Ident && !p->raw && (p->text() == "true" || p->text() == "false"))) {
    after = Cursor(p + 1, end_);
    return true;
  }
  // A negative number is two tokens, taken together as one literal. A `-` before anything but a
  // number, such as a string, does not match.
  if (p->is_punct('-') && p + 1 != end_ && is_number(p[1])) {
    after = Cursor(p + 2, end_);
    return true;
  }
  return false;
}

// ---- Peek ----

LitKind literal_kind(const Token& t) {
  if (t.kind == TokenKind::Ident) {
    return !t.raw && (t.text() == "true" || t.text() == "false") ? LitKind::Bool : LitKind::Other;
  }
  if (t.kind != TokenKind::Literal) return LitKind::Other;
  if (t.lit_kind == LiteralKind::Str) return LitKind::Str;
  if (t.lit_kind == LiteralKind::Int) return LitKind::Int;
  Str s = t.text();
  if (s.empty()) return LitKind::Other;
  switch (s[0]) {
    case '"':
      return LitKind::Str;
    case '\'':
      return LitKind::Char;
    case 'r':
      return s.size() > 1 && (s[1] == '"' || s[1] == '#') ? LitKind::Str : LitKind::Other;
    case 'b':
      // Only `b'` starts a byte literal; `b"..."` and `br"..."` both fall to the byte string
      // below.
      if (s.size() > 1 && s[1] == '\'') return LitKind::Byte;
      return LitKind::ByteStr;
    case 'c':
      return LitKind::CStr;
    default:
      break;
  }
  if (s[0] < '0' || s[0] > '9') return LitKind::Other;
  if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o' || s[1] == 'b')) {
    return LitKind::Int;  // hex digits may look like an exponent or a suffix
  }
  // The first telling character decides. `1e5` and `1f32` are floats, while `1usize` is an integer
  // because `u` is met before the `e`. Digits and underscores alone, as in `1_000`, reach the end
  // and are integers.
  for (size_t i = 0; i < s.size(); ++i) {
    char ch = s[i];
    if (ch == '.' || ch == 'e' || ch == 'E') return LitKind::Float;
    if (ch == 'f') return LitKind::Float;  // f32 / f64 suffix
    if (ch == 'i' || ch == 'u') return LitKind::Int;
  }
  return LitKind::Int;
}

// `after` is meaningful only when the result is true. Keyword matching compares text without
// consulting the keyword table, so a contextual word such as `union` can be asked for too; raw
// identifiers never match it.
bool Peek::match(Cursor c, Cursor& after) const {
  switch (kind) {
    case Kind::Ident:
    case Kind::AnyIdent:
    case Kind::Keyword: {
      const Token* t = kind == Kind::Ident ? c.ident() : c.any_ident();
      if (!t || (kind == Kind::Keyword && (t->raw || t->text() != text))) return false;
      after = c.ignore_none().next_leaf();
      return true;
    }
    case Kind::Punct:
      return c.punct(text, after);
    case Kind::Lifetime:
      return c.lifetime(after);
    case Kind::Literal:
      return c.literal(after);
    case Kind::StrLit:
    case Kind::IntLit: {
      const Token* t = c.leaf();
      // The kind test keeps out `true` and `false`, which are identifier tokens here though
      // `Kind::Literal` accepts them.
      if (!t || t->kind != TokenKind::Literal) return false;
      if (literal_kind(*t) != (kind == Kind::StrLit ? LitKind::Str : LitKind::Int)) return false;
      after = c.ignore_none().next_leaf();
      return true;
    }
    case Kind::Group: {
      Cursor inside;
      return c.group(delim, inside, after);
    }
  }
  return false;
}

bool Peek::match(Cursor c) const {
  Cursor after;
  return match(c, after);
}

String Peek::display() const {
  switch (kind) {
    case Kind::Ident:
    case Kind::AnyIdent:
      return "identifier";
    case Kind::Keyword:
    case Kind::Punct: {
      String s = "`";
      s.append(text);
      s += '`';
      return s;
    }
    case Kind::Lifetime:
      return "lifetime";
    case Kind::Literal:
      return "literal";
    case Kind::StrLit:
      return "string literal";
    case Kind::IntLit:
      return "integer literal";
    case Kind::Group:
      return String(delimiter_name(delim));
  }
  return "token";
}

// ---- ParseStream ----

namespace {
// An empty range has no last token to point at, so the call site stands in.
Span last_span(const Vec<Token>& tokens, size_t begin, size_t end) {
  return end > begin ? tokens[end - 1].span : Span::call_site();
}
}  // namespace

ParseStream::ParseStream(const TokenStream& tokens)
    : base_(tokens.tokens().data()),
      cursor_(base_, base_ + tokens.size()),
      end_span_(last_span(tokens.tokens(), 0, tokens.size())) {}

ParseStream::ParseStream(const TokenStream& tokens, uint32_t begin, uint32_t end)
    : base_(tokens.tokens().data()), cursor_(base_ + begin, base_ + end) {
  // When the range stops at a group's close, end-of-input errors point at that delimiter;
  // otherwise they point at the last token in the range.
  if (end < tokens.size() && tokens[end].kind == TokenKind::Close) {
    end_span_ = tokens[end].span;
  } else {
    end_span_ = last_span(tokens.tokens(), begin, end);
  }
}

// `open` must index an opening token, as its `group_len` locates the close. The base stays that of
// the whole buffer, so positions in the new stream are not relative to the group.
ParseStream ParseStream::group_contents(const TokenStream& tokens, uint32_t open) {
  const Token* base = tokens.tokens().data();
  const Token* close = base + open + tokens[open].group_len;
  return ParseStream(base, Cursor(base + open + 1, close), close->span);
}

// Out of line, like the queries below: the grammar's recursive functions
// call them often, and inlined cursor temporaries would each take a stack
// slot in instrumented builds.
uint32_t ParseStream::pos() const { return index(cursor_.ignore_none().ptr()); }
// Unlike `pos`, this does not look through invisible groups: before one, it gives the group's
// opening token rather than the first token inside.
uint32_t ParseStream::tree_pos() const { return index(cursor_.ptr()); }
bool ParseStream::is_empty() const { return cursor_.ignore_none().eof(); }
bool ParseStream::peek(const Peek& p) const { return p.match(cursor_); }

TokenRange ParseStream::range_from(uint32_t begin) const {
  const uint32_t end = last_end();
  // If nothing was consumed since `begin`, the last consumed end can lie before it; clamping then
  // gives an empty range instead of a reversed one.
  return TokenRange{begin, end < begin ? begin : end};
}

// Looks past one token tree, so in `'a: T` the second item is the `:`. An operator is not a unit
// here: before `::`, the second item is its second colon. The end test is required because `skip`
// reads a token.
bool ParseStream::peek2(const Peek& p) const {
  Cursor c = cursor_.ignore_none();
  if (c.eof()) return false;
  return p.match(c.skip());
}

bool ParseStream::peek3(const Peek& p) const {
  Cursor c = cursor_.ignore_none();
  if (c.eof()) return false;
  c = c.skip().ignore_none();
  if (c.eof()) return false;
  return p.match(c.skip());
}

// At the end there is no token to blame, so the message gains a prefix, as in "unexpected end of
// input, expected identifier", and the stream's end span is used.
Diagnostic ParseStream::error_at(Cursor at, Str message) const {
  Cursor c = at.ignore_none();
  if (c.eof()) {
    String m = "unexpected end of input, ";
    m.append(message);
    return Diagnostic(end_span_, std::move(m));
  }
  return Diagnostic(c.token().span, String(message));
}

Span ParseStream::span() const {
  Cursor c = cursor_.ignore_none();
  return c.eof() ? end_span_ : c.token().span;
}

Status ParseStream::expect_empty() const {
  // Look into groups without delimiters for the first real leftover token.
  Cursor c = cursor_;
  while (!c.eof()) {
    const Token& t = c.token();
    if (t.is_open(Delimiter::None)) {
      Cursor inside, after;
      c.group(Delimiter::None, inside, after);
      // A group holding nothing but empty invisible groups counts as empty and is passed over.
      // Otherwise a leftover is certain inside, so dropping `after` loses nothing.
      if (!inside.ignore_none().eof()) {
        c = inside;
        continue;
      }
      c = after;
      continue;
    }
    // A leftover delimited group is reported from its opening to its closing delimiter.
    if (t.kind == TokenKind::Open) return Diagnostic(t.span, t.group().close, "unexpected token");
    return Diagnostic(t.span, "unexpected token");
  }
  return ok_status();
}

// Repeats the test of `Cursor::ident` so that a keyword in the identifier's place gets its own
// message. For `type` this reads "expected identifier, found keyword `type`", while `r#type` is
// accepted.
Result<uint32_t> ParseStream::parse_ident() {
  const Token* t = cursor_.any_ident();
  if (t && (t->raw || !is_keyword(t->text()))) {
    cursor_ = cursor_.ignore_none().next_leaf();
    return index(t);
  }
  if (t) {
    String m = "expected identifier, found keyword `";
    m += t->text();
    m += '`';
    return error(m);
  }
  return error("expected identifier");
}

Result<uint32_t> ParseStream::parse_any_ident() {
  const Token* t = cursor_.any_ident();
  if (!t) return error("expected identifier");
  cursor_ = cursor_.ignore_none().next_leaf();
  return index(t);
}

Result<uint32_t> ParseStream::parse_keyword(Str word) {
  Peek p = Peek::keyword(word);
  Cursor after;
  if (!p.match(cursor_, after)) return error("expected " + p.display());
  uint32_t i = index(cursor_.ignore_none().ptr());
  cursor_ = after;
  return i;
}

Result<TokenRange> ParseStream::parse_punct(Str op) {
  Cursor after;
  if (!cursor_.punct(op, after)) {
    String m = "expected `";
    m.append(op);
    m += '`';
    return error(m);
  }
  uint32_t begin = index(cursor_.ignore_none().ptr());
  cursor_ = after;
  // Each operator character is one token and a match cannot cross a group boundary, so the end is
  // `begin` plus the length: `->` at 7 gives 7 to 9.
  return TokenRange{begin, static_cast<uint32_t>(begin + op.size())};
}

Result<TokenRange> ParseStream::parse_lifetime() {
  Cursor after;
  if (!cursor_.lifetime(after)) return error("expected lifetime");
  uint32_t begin = index(cursor_.ignore_none().ptr());
  cursor_ = after;
  return TokenRange{begin, begin + 2};
}

Result<TokenRange> ParseStream::parse_literal() {
  Cursor after;
  if (!cursor_.literal(after)) return error("expected literal");
  uint32_t begin = index(cursor_.ignore_none().ptr());
  // Not `after`: it may stand past the closes of invisible groups.
  uint32_t end = begin + (base_[begin].is_punct('-') ? 2 : 1);
  cursor_ = after;
  return TokenRange{begin, end};
}

Result<uint32_t> ParseStream::parse_str_literal() {
  Cursor after;
  if (!Peek::str_lit().match(cursor_, after)) return error("expected string literal");
  uint32_t i = index(cursor_.ignore_none().ptr());
  cursor_ = after;
  return i;
}

// This stream moves past the whole group at once, whatever is later read from the returned one.
// Tokens left unread inside go unnoticed unless that stream is checked, for instance with
// `expect_empty`.
Result<ParseStream> ParseStream::parse_group(Delimiter delim, uint32_t* open) {
  Cursor inside, after;
  if (!cursor_.group(delim, inside, after)) {
    return error("expected " + String(delimiter_name(delim)));
  }
  // The inner cursor starts just after the opening token, so one step back finds it even when
  // invisible groups came before.
  const Token* open_tok = inside.raw() - 1;
  if (open) *open = index(open_tok);
  cursor_ = after;
  return ParseStream(base_, inside, inside.end()->span);
}

bool ParseStream::eat(const Peek& p) {
  Cursor after;
  if (!p.match(cursor_, after)) return false;
  cursor_ = after;
  return true;
}

const Token* ParseStream::peek_any_ident() const { return cursor_.any_ident(); }

void ParseStream::bump() { cursor_ = cursor_.ignore_none().next_leaf(); }

// Must not be called at the end, since `skip` reads a token. The returned end is the position of
// the next real token, so the range can take in closes of invisible groups in between.
TokenRange ParseStream::skip_token_tree() {
  uint32_t begin = pos();
  cursor_ = cursor_.ignore_none().skip();
  return TokenRange{begin, pos()};
}

// ---- Lookahead ----

Diagnostic Lookahead::error() const {
  String m;
  switch (seen_.size()) {
    case 0:
      if (cursor_.ignore_none().eof()) {
        // Reported directly because `error_at` would join its end-of-input prefix to "unexpected
        // token".
        return Diagnostic(stream_->end_span(), "unexpected end of input");
      }
      return stream_->error_at(cursor_, "unexpected token");
    case 1:
      m = "expected " + seen_[0].display();
      break;
    case 2:
      m = "expected " + seen_[0].display() + " or " + seen_[1].display();
      break;
    default:
      // Alternatives appear in the order they were recorded, as in "expected one of: `struct`,
      // `enum`, `union`".
      m = "expected one of: ";
      for (size_t i = 0; i < seen_.size(); ++i) {
        if (i) m += ", ";
        m += seen_[i].display();
      }
      break;
  }
  return stream_->error_at(cursor_, m);
}

}  // namespace vexor
