/*
 * Builds, checks, compares and prints flat token streams. Leaves go through `push_leaf`, which
 * sets the kind before the text or spans are written, because the kind decides which union member
 * is in use. Groups are made in two steps: `open_group` returns an index, and `close_group` uses
 * it to fill in the distance to the Close. `validate` checks those distances for token vectors
 * built elsewhere, and the printer relies on them to recognise empty braces.
 */
#include "tokens/tokens.h"

#include "common/check.h"
#include "common/vec.h"

namespace vexor {

void detail::bad_token_kind() {
  internal_error(__FILE__, __LINE__, "the text of a delimiter or the group spans of a leaf read");
}

// The returned reference points into the vector, so finish writing the token before anything else
// is pushed.
Token& TokenStream::push_leaf(TokenKind kind, Span span) {
  Token& t = tokens_.emplace_back();
  t.kind = kind;
  t.span = span;
  return t;
}

void TokenStream::push_ident(Str text, Span span, bool raw) {
  Token& t = push_leaf(TokenKind::Ident, span);
  t.set_text(keep_text(text));
  t.raw = raw;
}

void TokenStream::push_punct(char ch, Spacing spacing, Span span) {
  Token& t = push_leaf(TokenKind::Punct, span);
  t.ch = ch;
  t.spacing = spacing;
}

// "->" becomes `-` Joint and `>` Alone, both with the same span; an empty `op` pushes nothing.
void TokenStream::push_op(Str op, Span span) {
  for (size_t i = 0; i < op.size(); ++i) {
    push_punct(op[i], i + 1 < op.size() ? Spacing::Joint : Spacing::Alone, span);
  }
}

void TokenStream::push_input_literal(Str text, uint32_t handle, Span span) {
  Token& t = push_leaf(TokenKind::Literal, span);
  t.lit_kind = LiteralKind::Input;
  t.lit_handle = handle;
  t.set_text(keep_text(text));
}

void TokenStream::push_str_literal(Str value, Span span) {
  Token& t = push_leaf(TokenKind::Literal, span);
  t.lit_kind = LiteralKind::Str;
  t.set_text(keep_text(value));
}

void TokenStream::push_int_literal(uint64_t value, Span span) {
  Token& t = push_leaf(TokenKind::Literal, span);
  t.lit_kind = LiteralKind::Int;
  t.set_text(keep_text(decimal(value)));
}

void TokenStream::push(const Token& token) {
  // A lone delimiter would unbalance the stream; groups have to come from `open_group` and
  // `close_group` or from `append`.
  VX_CHECK(token.kind != TokenKind::Open && token.kind != TokenKind::Close,
           "TokenStream::push takes leaf tokens only");
  tokens_.push_back(token);
}

size_t TokenStream::open_group(Delimiter delim, Span open, Span close, Span whole) {
  size_t index = tokens_.size();
  Token& t = push_leaf(TokenKind::Open, open);
  t.delim = delim;
  GroupSpans& g = t.group_mut();
  g.whole = whole;
  g.close = close;
  return index;
}

void TokenStream::close_group(size_t open_index) {
  // A closed group has a length of at least 1, so zero marks one that is still open; this also
  // catches closing the same group twice.
  VX_CHECK(open_index < tokens_.size() && tokens_[open_index].kind == TokenKind::Open &&
               tokens_[open_index].group_len == 0,
           "close_group without a matching open_group");
  const size_t close_index = tokens_.size();
  Token& open = tokens_[open_index];
  // With the Open at index 2 and two tokens inside, the Close lands at 5 and the length is 3. An
  // empty group has length 1.
  open.group_len = static_cast<uint32_t>(close_index - open_index);
  Token close;
  close.kind = TokenKind::Close;
  close.delim = open.delim;
  // Whatever is needed from `open` is copied before the push below, since growing the vector can
  // invalidate that reference.
  close.span = open.group().close;
  close.group_mut().whole = open.group().whole;
  tokens_.push_back(std::move(close));
}

void TokenStream::append(const Token* begin, const Token* end) { tokens_.append(begin, end); }

void TokenStream::set_spans(Span span) {
  for (Token& t : tokens_) {
    t.span = span;
    // The kind test matters: in a leaf the same bytes hold the text view, and writing spans there
    // would destroy it.
    if (t.kind == TokenKind::Open || t.kind == TokenKind::Close) {
      GroupSpans& g = t.group_mut();
      g.whole = span;
      g.close = span;
    }
  }
}

bool TokenStream::validate(const Vec<Token>& tokens) {
  Vec<size_t> open;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.kind == TokenKind::Open) {
      // Length 0 would mean an Open that was not closed, and the bound keeps the claimed Close
      // inside the vector.
      if (t.group_len == 0 || i + t.group_len >= tokens.size()) return false;
      open.push_back(i);
    } else if (t.kind == TokenKind::Close) {
      if (open.empty()) return false;
      const Token& o = tokens[open.back()];
      // The innermost open group must claim exactly this index, which rejects crossed groups as
      // well as wrong lengths.
      if (open.back() + o.group_len != i || o.delim != t.delim) return false;
      open.pop_back();
    }
  }
  return open.empty();
}

bool TokenStream::assign(Vec<Token> tokens) {
  // Cleared before the check, so a rejected vector leaves the stream empty and not with its old
  // contents.
  tokens_.clear();
  if (!validate(tokens)) return false;
  tokens_ = std::move(tokens);
  return true;
}

namespace {

bool same_token(const Token& a, const Token& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case TokenKind::Ident:
      return a.raw == b.raw && a.text() == b.text();
    case TokenKind::Punct:
      return a.ch == b.ch && a.spacing == b.spacing;
    case TokenKind::Literal: {
      // Literals of different kinds are equal when they print alike: a Str with value `a` equals
      // an Input written `"a"`. Spans and handles play no part.
      if (a.lit_kind == b.lit_kind) return a.text() == b.text();
      String ta, tb;
      print_literal(a, ta);
      print_literal(b, tb);
      return ta == tb;
    }
    case TokenKind::Open:
    case TokenKind::Close:
      return a.delim == b.delim;
  }
  return false;
}

}  // namespace

void escape_char(unsigned char c, String& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '"':
      out += "\\\"";
      return;
    case '\0':
      out += "\\0";
      return;
    default:
      break;
  }
  if (c < 0x20 || c == 0x7f) {
    out += "\\u{";
    if (c >= 0x10) out += kHex[c >> 4];
    out += kHex[c & 0xf];
    out += '}';
    return;
  }
  // Bytes from 0x80 up pass unchanged, so multi-byte UTF-8 sequences stay whole.
  out += static_cast<char>(c);
}

void print_literal(const Token& literal, String& out) {
  if (literal.lit_kind != LiteralKind::Str) {
    out += literal.text();
    return;
  }
  out += '"';
  for (char c : literal.text()) escape_char(static_cast<unsigned char>(c), out);
  out += '"';
}

String to_string(const Token* begin, const Token* end) {
  String out;
  bool joint = false;
  bool first = true;
  for (const Token* t = begin; t != end; ++t) {
    // No space right after an opening delimiter or before a closing one,
    // except inside non-empty braces.
    if (t->kind == TokenKind::Close) {
      // `first` is still set here only if nothing was printed since the group's Open.
      const bool empty = first;
      switch (t->delim) {
        case Delimiter::Parenthesis:
          out += ')';
          break;
        case Delimiter::Bracket:
          out += ']';
          break;
        case Delimiter::Brace:
          out += empty ? "}" : " }";
          break;
        case Delimiter::None:
          break;
      }
      first = false;
      joint = false;
      continue;
    }
    if (!first && !joint) out += ' ';
    joint = false;
    first = false;
    switch (t->kind) {
      case TokenKind::Ident:
        if (t->raw) out += "r#";
        out += t->text();
        break;
      case TokenKind::Punct:
        out += t->ch;
        joint = t->spacing == Spacing::Joint;
        break;
      case TokenKind::Literal:
        print_literal(*t, out);
        break;
      case TokenKind::Open:
        switch (t->delim) {
          case Delimiter::Parenthesis:
            out += '(';
            break;
          case Delimiter::Bracket:
            out += '[';
            break;
          case Delimiter::Brace:
            // Length 1 means the Close follows at once, so `{}` gets no inner space.
            out += t->group_len > 1 ? "{ " : "{";
            break;
          case Delimiter::None:
            break;
        }
        first = true;  // the group's first token takes no leading space
        break;
      case TokenKind::Close:
        break;
    }
  }
  return out;
}

String TokenStream::to_string() const {
  return vexor::to_string(tokens_.data(), tokens_.data() + tokens_.size());
}

bool operator==(const TokenStream& a, const TokenStream& b) {
  if (a.tokens_.size() != b.tokens_.size()) return false;
  for (size_t i = 0; i < a.tokens_.size(); ++i) {
    if (!same_token(a.tokens_[i], b.tokens_[i])) return false;
  }
  return true;
}

}  // namespace vexor
