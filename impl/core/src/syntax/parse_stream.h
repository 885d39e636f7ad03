// Cursors and parse streams over a flat token buffer.
//
// A `Cursor` is a position in one nesting level of a `TokenStream`'s buffer:
// it copies, compares and advances in O(1) and steps over a whole group in
// one move. Groups without delimiters (left by macro expansion around a
// fragment) are transparent to the leaf peeks: a cursor looks into them and,
// at their end, moves on past their close without being asked.
//
// A `ParseStream` is a cursor limited to [begin, end) of one level plus the
// span that "unexpected end of input" errors point at. `fork()` gives an
// independent copy for speculative parsing; `advance_to(fork)` commits it.
// A `Lookahead` records what was peeked so that a failed choice can say
// "expected one of: ...".
#pragma once

#include <cstdint>

#include "common/str.h"
#include "common/vec.h"
#include "syntax/tree.h"
#include "tokens/diagnostic.h"
#include "tokens/tokens.h"

namespace vexor {

// True for the strict and reserved words, which a non-raw identifier token
// may spell but which do not count as identifiers (`_` included).
bool is_keyword(Str text);
// `self`, `Self`, `super` and `crate`: keywords that may start or form a path.
bool is_path_keyword(Str text);

class Cursor {
 public:
  Cursor() = default;
  // A cursor just past token `raw - 1` in the level that ends at `end` (a
  // Close token, or one past the buffer's last token).
  Cursor(const Token* raw, const Token* end) : raw_(raw), end_(end) {}

  // The next token, past the closes of any groups without delimiters that
  // end here.
  VX_INLINE const Token* ptr() const {
    const Token* p = raw_;
    while (p != end_ && p->kind == TokenKind::Close) ++p;
    return p;
  }
  // Just past the last token consumed (before those closes).
  VX_INLINE const Token* raw() const { return raw_; }
  VX_INLINE const Token* end() const { return end_; }
  VX_INLINE bool eof() const { return ptr() == end_; }
  // The token at the cursor. Precondition: !eof().
  VX_INLINE const Token& token() const { return *ptr(); }

  // Steps into groups without delimiters at the cursor (over empty ones).
  Cursor ignore_none() const;
  // Past the token tree at the cursor (a leaf, a whole group, or a lifetime's
  // two tokens). Precondition: !eof().
  Cursor skip() const;
  // Past the single leaf token at the cursor. Precondition: a leaf token.
  Cursor next_leaf() const { return Cursor(ptr() + 1, end_); }
  // When the cursor is at a group delimited by `delim` (looking through
  // groups without delimiters unless `delim` is None): its inside and the
  // cursor after it.
  bool group(Delimiter delim, Cursor& inside, Cursor& after) const;

  // The leaf at the cursor, looking through groups without delimiters.
  const Token* leaf() const;
  // After ignore_none: an identifier (any, keywords included).
  const Token* any_ident() const;
  // After ignore_none: a non-keyword (or raw) identifier.
  const Token* ident() const;
  // After ignore_none: a lifetime `'name`; on success `after` is past it.
  bool lifetime(Cursor& after) const;
  // After ignore_none: the punctuation `op` spelled over consecutive punct
  // tokens joint to each other (the last may be joint to anything: `>` of
  // `>>` and `=` of `==` match too); on success `after` is past it.
  bool punct(Str op, Cursor& after) const;
  // After ignore_none: a literal (`true`/`false` and a negated number
  // included); on success `after` is past it.
  bool literal(Cursor& after) const;

  friend bool operator==(const Cursor& a, const Cursor& b) { return a.ptr() == b.ptr(); }
  friend bool operator<(const Cursor& a, const Cursor& b) { return a.ptr() < b.ptr(); }

 private:
  const Token* raw_ = nullptr;
  const Token* end_ = nullptr;
};

// What a parser may look for at a position, with the name an "expected"
// message gives it. Text is not copied: it must outlive the Peek (literals
// and static tables do).
struct Peek {
  enum class Kind : uint8_t {
    Ident,     // a non-keyword identifier: "identifier"
    AnyIdent,  // any identifier, keywords included: "identifier"
    Keyword,   // an identifier spelled `text`, not raw: "`text`"
    Punct,     // punctuation `text`: "`text`"
    Lifetime,  // "lifetime"
    Literal,   // "literal"
    StrLit,    // "string literal"
    IntLit,    // "integer literal"
    Group,     // "parentheses", "square brackets", "curly braces", "invisible group"
  };
  Kind kind = Kind::Ident;
  Delimiter delim = Delimiter::None;
  Str text;

  static constexpr Peek ident() { return Peek{Kind::Ident, Delimiter::None, {}}; }
  static constexpr Peek any_ident() { return Peek{Kind::AnyIdent, Delimiter::None, {}}; }
  static constexpr Peek keyword(Str word) { return Peek{Kind::Keyword, Delimiter::None, word}; }
  static constexpr Peek punct(Str op) { return Peek{Kind::Punct, Delimiter::None, op}; }
  static constexpr Peek lifetime() { return Peek{Kind::Lifetime, Delimiter::None, {}}; }
  static constexpr Peek literal() { return Peek{Kind::Literal, Delimiter::None, {}}; }
  static constexpr Peek str_lit() { return Peek{Kind::StrLit, Delimiter::None, {}}; }
  static constexpr Peek int_lit() { return Peek{Kind::IntLit, Delimiter::None, {}}; }
  static constexpr Peek group(Delimiter d) { return Peek{Kind::Group, d, {}}; }

  // Whether the thing is at `c`; `after` is then past it.
  bool match(Cursor c, Cursor& after) const;
  bool match(Cursor c) const;
  String display() const;
};

// A custom keyword: an identifier matched by its text (never raw), whose
// display name is the word in backquotes, e.g. "`transparent`".
using Keyword = Peek;
constexpr Keyword custom_keyword(Str word) { return Peek::keyword(word); }

enum class LitKind : uint8_t { Str, ByteStr, CStr, Char, Byte, Int, Float, Bool, Other };
// What kind of literal a Literal token (or `true`/`false`) is.
LitKind literal_kind(const Token& token);

class Lookahead;

class ParseStream {
 public:
  // All of `tokens`; at its end, errors point at the last token (the call
  // site when there is none).
  explicit ParseStream(const TokenStream& tokens);
  // Tokens [begin, end) of `tokens`, a balanced range of one level. At its
  // end, errors point at the Close token at `end` when there is one, else at
  // the range's last token, else at the call site.
  ParseStream(const TokenStream& tokens, uint32_t begin, uint32_t end);
  // The inside of the group whose Open token is at index `open`; at its end,
  // errors point at the group's closing delimiter.
  static ParseStream group_contents(const TokenStream& tokens, uint32_t open);
  ParseStream(const Token* base, Cursor cursor, Span end_span)
      : base_(base), cursor_(cursor), end_span_(end_span) {}

  Cursor cursor() const { return cursor_; }
  void set_cursor(Cursor c) { cursor_ = c; }
  // Index of the next token, groups without delimiters looked into: where
  // the range of what is parsed next begins.
  uint32_t pos() const;
  // Index of the next token tree (an invisible group's Open included).
  uint32_t tree_pos() const;
  // One past the last token consumed: where the range of what was parsed
  // since `begin` ends.
  uint32_t last_end() const { return index(cursor_.raw()); }
  // [begin, last_end()), empty when nothing was consumed since `begin`.
  TokenRange range_from(uint32_t begin) const;
  uint32_t index(const Token* t) const { return static_cast<uint32_t>(t - base_); }
  const Token* base() const { return base_; }
  const Token& at(uint32_t index) const { return base_[index]; }
  Span end_span() const { return end_span_; }
  // Nothing left, groups without delimiters looked through.
  bool is_empty() const;

  bool peek(const Peek& p) const;
  // The second and third token tree from here.
  bool peek2(const Peek& p) const;
  bool peek3(const Peek& p) const;
  Lookahead lookahead() const;

  ParseStream fork() const { return *this; }
  // Moves this stream to where `fork` (a fork of it) stands.
  void advance_to(const ParseStream& fork) { cursor_ = fork.cursor_; }

  // "message" at the next token (a group: its opening delimiter); at the end
  // "unexpected end of input, message" at the end span.
  Diagnostic error(Str message) const { return error_at(cursor_, message); }
  Diagnostic error_at(Cursor at, Str message) const;
  // "unexpected token" over the first leftover token (a group whole), unless
  // the stream is empty.
  Status expect_empty() const;
  // The span of the next token, or the end span.
  Span span() const;

  // Leaf parsers. Each returns the index of what it consumed, or the
  // "expected ..." message of its Peek.
  Result<uint32_t> parse_ident();      // not a keyword
  Result<uint32_t> parse_any_ident();  // keywords too
  Result<uint32_t> parse_keyword(Str word);
  Result<TokenRange> parse_punct(Str op);
  Result<TokenRange> parse_lifetime();
  Result<TokenRange> parse_literal();  // a leading `-` included
  Result<uint32_t> parse_str_literal();
  // Consumes a group delimited by `delim`; gives its contents as a stream.
  // `open` receives the index of its Open token.
  Result<ParseStream> parse_group(Delimiter delim, uint32_t* open = nullptr);
  // Consumes `p` when it is next.
  bool eat(const Peek& p);
  // The identifier (keywords included) that is next, or null.
  const Token* peek_any_ident() const;
  // Consumes the leaf token that is next. Precondition: there is one.
  void bump();
  // Consumes one token tree (looking into groups without delimiters).
  // Precondition: !is_empty().
  TokenRange skip_token_tree();

 private:
  const Token* base_ = nullptr;
  Cursor cursor_;
  Span end_span_;
};

class Lookahead {
 public:
  explicit Lookahead(const ParseStream& stream) : stream_(&stream), cursor_(stream.cursor()) {}
  bool peek(const Peek& p) {
    seen_.push_back(p);
    return p.match(cursor_);
  }
  // "expected X", "expected X or Y", "expected one of: X, Y, Z" (with the
  // end-of-input prefix at the end of the stream).
  Diagnostic error() const;

 private:
  const ParseStream* stream_;
  Cursor cursor_;
  Vec<Peek> seen_;
};

inline Lookahead ParseStream::lookahead() const { return Lookahead(*this); }

}  // namespace vexor
