// The token model: the compiler's token trees, stored flat.
//
// A `TokenStream` is one vector of `Token`s in which a group is an `Open`
// token, the group's contents, and a matching `Close` token. The open token
// records the distance to its close, so a cursor can step over a whole group
// in O(1), and nothing in the model recurses: copying, printing and
// destroying a stream of any nesting depth uses constant stack.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/str.h"
#include "common/vec.h"
#include "tokens/text.h"

namespace vexor {

// An opaque span. The compiler's spans live on the Rust side of the bridge in
// a table; a `Span` names two entries of it: where the token is (`loc`) and
// where its names resolve (`res`). Handle 0 is the macro's call site; an
// input span has `loc == res`. The lexer numbers its own spans the same way.
// One more handle, kMixedSite, is a resolution only (see mixed_site).
struct Span {
  uint32_t loc = 0;
  uint32_t res = 0;

  static constexpr uint32_t kMixedSite = UINT32_MAX;

  static constexpr Span call_site() { return Span{}; }
  // At the call site, resolving local names (variables, labels) in the
  // derive's own context: a local written with it neither sees nor hides
  // the user's locals, whatever their names. Other names resolve at the
  // call site.
  static constexpr Span mixed_site() { return Span{0, kMixedSite}; }
  static constexpr Span input(uint32_t handle) { return Span{handle, handle}; }

  // This span's resolution, placed at `other`'s location.
  constexpr Span located_at(Span other) const { return Span{other.loc, res}; }
  // This span's location, resolving names as `other` does.
  constexpr Span resolved_at(Span other) const { return Span{loc, other.res}; }

  friend constexpr bool operator==(Span, Span) = default;
};

// A token's text: a view whose characters live in a TextArena (text.h). It
// cannot be made from a String (nor, implicitly, from a standard string),
// whose characters would die with it.
struct TokenText : Str {
  TokenText() = default;
  VX_INLINE TokenText(Str s) : Str(s) {}
  TokenText(const char* s) : Str(s) {}  // a string literal
  TokenText(const String&) = delete;
  TokenText(String&&) = delete;
};

// The characters a Punct can hold besides `'` (which only begins a
// lifetime): those that join into operators. Source readers and the bridge
// check punctuation against this one list.
inline constexpr Str kOperatorChars = "=<>!~+-*/%^&|@.,;:#$?";
inline bool is_operator_char(char c) { return c != 0 && kOperatorChars.find(c) != Str::npos; }

enum class TokenKind : uint8_t { Ident, Punct, Literal, Open, Close };
enum class Delimiter : uint8_t { Parenthesis, Brace, Bracket, None };
enum class Spacing : uint8_t { Alone, Joint };

// How a literal reaches the compiler. An `Input` literal is passed back by
// its bridge handle exactly as written (its `text` is the source text, kept
// for printing); `Str` and `Int` are made anew on the Rust side from a value.
enum class LiteralKind : uint8_t { Input, Str, Int };

// The spans of a group's delimiters, besides the span of each delimiter
// itself.
struct GroupSpans {
  Span whole;  // the whole group
  Span close;  // Open: the span of its closing delimiter
};

namespace detail {
[[noreturn]] void bad_token_kind();
}  // namespace detail

// Checks that a token's text is read or written only on a leaf and its group
// spans only on a delimiter: the other member of the union holds garbage.
// Compiled where VX_CHECK_INDEX is (common/vec.h), so not into the
// proc-macro.
#ifdef VEXOR_CHECKED
#define VX_CHECK_TOKEN_KIND(ok) ((ok) ? void() : ::vexor::detail::bad_token_kind())
#else
#define VX_CHECK_TOKEN_KIND(ok) ((void)0)
#endif

// 40 bytes: streams copy tokens by the run (every piece of a template's
// instantiation, every growth), so a group's spans take the room of the
// text, which only leaves have. Both are reached through accessors that
// check the kind.
struct Token {
  TokenKind kind = TokenKind::Punct;
  Delimiter delim = Delimiter::None;  // Open, Close
  Spacing spacing = Spacing::Alone;   // Punct
  bool raw = false;                   // Ident written with `r#`
  char ch = 0;                        // Punct character
  LiteralKind lit_kind = LiteralKind::Input;
  uint32_t lit_handle = 0;  // Input literal: bridge handle; 0 when not from the compiler
  uint32_t group_len = 0;   // Open: index of the matching Close minus this index
  Span span;                // the token; for Open/Close the delimiter itself

  Token() : text_() {}

  // Whether this is an Ident, Punct or Literal, which have text.
  VX_INLINE bool is_leaf() const { return kind != TokenKind::Open && kind != TokenKind::Close; }

  // Leaves only. Ident: the name without `r#`. Literal: source text
  // (Input), the string's value (Str) or the decimal digits (Int).
  VX_INLINE const Str& text() const {
    VX_CHECK_TOKEN_KIND(is_leaf());
    return text_;
  }
  // Leaves only, `kind` set first. The characters live in a TextArena
  // (text.h): give only text that lives as long as the token.
  VX_INLINE void set_text(TokenText text) {
    VX_CHECK_TOKEN_KIND(is_leaf());
    text_ = text;
  }
  // The same, for a reader that writes the view in place.
  VX_INLINE TokenText& text_mut() {
    VX_CHECK_TOKEN_KIND(is_leaf());
    return text_;
  }
  // Open and Close only.
  VX_INLINE const GroupSpans& group() const {
    VX_CHECK_TOKEN_KIND(!is_leaf());
    return group_;
  }
  // Open and Close only, `kind` set first.
  VX_INLINE GroupSpans& group_mut() {
    VX_CHECK_TOKEN_KIND(!is_leaf());
    return group_;
  }

  VX_INLINE bool is_ident(Str name) const {
    return kind == TokenKind::Ident && !raw && text_ == name;
  }
  VX_INLINE bool is_punct(char c) const { return kind == TokenKind::Punct && ch == c; }
  VX_INLINE bool is_open(Delimiter d) const { return kind == TokenKind::Open && delim == d; }

 private:
  union {
    TokenText text_;    // leaves
    GroupSpans group_;  // Open, Close
  };
};
static_assert(sizeof(void*) != 8 || sizeof(Token) == 40, "a token grew");

// A balanced sequence of tokens. Every Open has its Close; `group_len` of each
// Open is correct. Builders keep that invariant; `validate` checks it.
class TokenStream {
 public:
  TokenStream() = default;

  VX_INLINE const Vec<Token>& tokens() const { return tokens_; }
  VX_INLINE size_t size() const { return tokens_.size(); }
  VX_INLINE bool empty() const { return tokens_.empty(); }
  VX_INLINE const Token& operator[](size_t i) const { return tokens_[i]; }

  void push_ident(Str text, Span span, bool raw = false);
  void push_punct(char ch, Spacing spacing, Span span);
  // Pushes each character of `op` (e.g. "::", "->"), all joint but the last.
  void push_op(Str op, Span span);
  void push_input_literal(Str text, uint32_t handle, Span span);
  void push_str_literal(Str value, Span span);
  void push_int_literal(uint64_t value, Span span);
  void push(const Token& token);  // a leaf token (not Open/Close), maybe one of this stream's
  // Grows by `n` tokens for the caller to write, and returns the first. The
  // caller writes all of them and keeps the stream balanced, `group_len`s
  // included (a template instantiation does).
  Token* extend(size_t n) { return tokens_.extend(n); }

  // Starts a group; returns the index to pass to `close_group`.
  size_t open_group(Delimiter delim, Span open, Span close, Span whole);
  size_t open_group(Delimiter delim, Span span) { return open_group(delim, span, span, span); }
  void close_group(size_t open_index);

  // Appends a balanced range of a stream (or the whole of it), this one
  // included.
  void append(const Token* begin, const Token* end);
  void append(const TokenStream& other) {
    append(other.tokens_.data(), other.tokens_.data() + other.tokens_.size());
  }

  // Gives every token (delimiters and group spans included) the span `span`.
  void set_spans(Span span);

  // Adopts a raw token vector (from a decoder or lexer); returns false and
  // leaves the stream empty unless the tokens are balanced with correct
  // `group_len`s.
  bool assign(Vec<Token> tokens);
  static bool validate(const Vec<Token>& tokens);

  // Canonical text: one space between tokens except after a joint punct,
  // `(a b)`, `[a]`, `{ a b }`, `{}`; a None-delimited group prints its
  // contents only. Equal token sequences give equal text.
  String to_string() const;

  friend bool operator==(const TokenStream& a, const TokenStream& b);

 private:
  Vec<Token> tokens_;
  Token& push_leaf(TokenKind kind, Span span);
};

// Prints one literal as Rust source (a string value is escaped).
void print_literal(const Token& literal, String& out);
// Appends byte `c` as a string literal holds it: `\t \n \r \\ \" \0`, other
// ASCII controls as `\u{..}`, every other byte as it is.
void escape_char(unsigned char c, String& out);

// Canonical text of a balanced token range.
String to_string(const Token* begin, const Token* end);

}  // namespace vexor
