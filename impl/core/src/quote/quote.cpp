#include "quote/quote.h"

#include <cstring>

#include "common/check.h"
#include "common/optional.h"
#include "common/str.h"
#include "common/vec.h"
#include "syntax/literal.h"

namespace vexor {

namespace {

// Templates are Rust text of a small shape: identifiers, lifetimes,
// punctuation, groups, plain strings and decimal integers, in ASCII. Reading
// them here keeps the lexer, which takes whole source files, out of the
// proc-macro.
bool ident_start(char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }

[[noreturn]] void bad_template(Str text, size_t at) {
  internal_error(__FILE__, __LINE__,
                 "template does not read at byte " + decimal(at) + ": " + String(text));
}

TokenStream read_template(Str text) {
  const Span call = Span::call_site();
  TokenStream out;
  Vec<size_t> open;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      ++i;
    } else if (ident_start(c)) {
      size_t j = i + 1;
      while (j < n && ident_char(text[j])) ++j;
      bool raw = false;
      if (j == i + 1 && c == 'r' && j + 1 < n && text[j] == '#' && ident_start(text[j + 1])) {
        raw = true;  // `r#name`
        i = j + 1;
        for (j = i + 1; j < n && ident_char(text[j]);) ++j;
      }
      // Any other prefix (`b"x"`, `r"x"`, `c'x'`) is not template text.
      if (j < n && (text[j] == '#' || text[j] == '"' || text[j] == '\'')) bad_template(text, j);
      out.push_ident(text.substr(i, j - i), call, raw);
      i = j;
    } else if (c >= '0' && c <= '9') {
      size_t j = i + 1;
      while (j < n && ((text[j] >= '0' && text[j] <= '9') || text[j] == '_')) ++j;
      if (j < n && (ident_char(text[j]) || text[j] == '.')) bad_template(text, j);  // suffix
      out.push_input_literal(text.substr(i, j - i), 0, call);
      i = j;
    } else if (c == '"') {
      size_t j = i + 1;
      while (j < n && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
      if (j >= n) bad_template(text, n);  // unclosed
      ++j;
      if (j < n && ident_char(text[j])) bad_template(text, j);  // suffix
      out.push_input_literal(text.substr(i, j - i), 0, call);
      i = j;
    } else if (c == '\'') {
      // A lifetime, as the compiler splits it: a joint `'` and the name.
      size_t j = i + 1;
      if (j >= n || !ident_start(text[j])) bad_template(text, i);
      while (j < n && ident_char(text[j])) ++j;
      if (j < n && text[j] == '\'') bad_template(text, i);  // a character
      out.push_punct('\'', Spacing::Joint, call);
      out.push_ident(text.substr(i + 1, j - i - 1), call);
      i = j;
    } else if (is_operator_char(c)) {
      out.push_punct(
          c, i + 1 < n && is_operator_char(text[i + 1]) ? Spacing::Joint : Spacing::Alone, call);
      ++i;
    } else if (c == '(' || c == '[' || c == '{') {
      const Delimiter d = c == '('   ? Delimiter::Parenthesis
                          : c == '[' ? Delimiter::Bracket
                                     : Delimiter::Brace;
      open.push_back(out.open_group(d, call));
      ++i;
    } else if (c == ')' || c == ']' || c == '}') {
      const char want = open.empty()                                       ? 0
                        : out[open.back()].delim == Delimiter::Parenthesis ? ')'
                        : out[open.back()].delim == Delimiter::Bracket     ? ']'
                                                                           : '}';
      if (c != want) bad_template(text, i);
      out.close_group(open.back());
      open.pop_back();
      ++i;
    } else {
      bad_template(text, i);
    }
  }
  if (!open.empty()) bad_template(text, n);
  return out;
}

// A slot's name against an argument's, by length first: most differ in it.
VX_INLINE inline bool same_name(const String& slot, Str name) {
  return slot.size() == name.size() && std::memcmp(slot.data(), name.data(), name.size()) == 0;
}

}  // namespace

QuoteArg::QuoteArg(Str name, const Token& token) : name_(name), begin_(&token), end_(&token + 1) {
  VX_CHECK(token.kind != TokenKind::Open && token.kind != TokenKind::Close,
           "a single-token quote argument must be a leaf token");
}

Template::Template(Str text) {
  const TokenStream read = read_template(text);
  const Vec<Token>& in = read.tokens();
  tokens_.reserve(in.size());
  slots_.reserve(in.size());
  // Group lengths shrink by one for every `#name` inside a group, so the
  // stream is rebuilt with a stack of open indices.
  Vec<size_t> open;
  for (size_t i = 0; i < in.size(); ++i) {
    const Token& t = in[i];
    if (t.is_punct('#') && i + 1 < in.size() && in[i + 1].kind == TokenKind::Ident &&
        !in[i + 1].raw) {
      // The lexer joins a punct to the `#` after it; what follows it now is
      // the piece, which it must not be joined to (`::#name` is `::` then
      // the piece).
      if (!tokens_.empty() && tokens_.back().kind == TokenKind::Punct) {
        tokens_.back().spacing = Spacing::Alone;
      }
      Token piece = in[i + 1];
      uint16_t slot = kNoSlot;
      for (size_t n = 0; n < names_.size(); ++n) {
        if (names_[n] == piece.text()) slot = static_cast<uint16_t>(n);
      }
      if (slot == kNoSlot) {
        VX_CHECK(names_.size() < kMaxSlots, "too many pieces in one template");
        slot = static_cast<uint16_t>(names_.size());
        names_.push_back(String(piece.text()));
      }
      piece.set_text(text_.keep(piece.text()));
      tokens_.push_back(std::move(piece));
      slots_.push_back(slot);
      ++uses_[slot];
      ++i;
      continue;
    }
    Token copy = t;
    if (t.kind == TokenKind::Open) {
      open.push_back(tokens_.size());
      VX_CHECK(open.size() <= kMaxDepth, "template groups nest too deeply");
    } else if (t.kind == TokenKind::Close) {
      VX_CHECK(!open.empty(), "unbalanced template");
      tokens_[open.back()].group_len = static_cast<uint32_t>(tokens_.size() - open.back());
      open.pop_back();
    } else if (t.kind == TokenKind::Literal) {
      // Only a plain string or an unsuffixed decimal integer can be made anew
      // on the compiler's side.
      const Optional<IntValue> integer = int_value(t);
      const Optional<String> string = string_value(t);
      const bool digits = t.text().find_first_not_of("0123456789_") == Str::npos;
      if (integer && digits) {
        copy.lit_kind = LiteralKind::Int;
        copy.set_text(text_.keep(decimal(integer->value)));
      } else {
        VX_CHECK(string && literal_suffix(t).empty() && t.text().front() == '"',
                 "template literal is neither a plain string nor an unsuffixed integer");
        copy.lit_kind = LiteralKind::Str;
        copy.set_text(text_.keep(*string));
      }
      copy.lit_handle = 0;
    }
    // The template outlives the derive call whose text arena the reader used.
    if (t.is_leaf() && copy.text().data() == t.text().data()) copy.set_text(text_.keep(t.text()));
    tokens_.push_back(std::move(copy));
    slots_.push_back(kNoSlot);
    ++written_;
  }
  VX_CHECK(open.empty(), "unbalanced template");
}

void Template::expand_range(TokenStream& out, Span span, const QuoteArg* first,
                            const QuoteArg* last) const {
  // Resolve each slot to its argument once. Names are unique, so an
  // argument names one slot: the one at its own position when the call
  // gives them in the template's order, as most do.
  const size_t slot_count = names_.size();
  const String* const names = names_.data();
  const QuoteArg* by_slot[kMaxSlots] = {};
  for (const QuoteArg* arg = first; arg != last; ++arg) {
    const Str name = arg->name();
    size_t n = static_cast<size_t>(arg - first);
    if (n >= slot_count || !same_name(names[n], name)) {
      for (n = 0; n < slot_count && !same_name(names[n], name);) ++n;
    }
    VX_CHECK(n < slot_count, "quote argument not used by the template: " + name);
    VX_CHECK(by_slot[n] == nullptr, "quote argument given twice: " + names[n]);
    by_slot[n] = arg;
  }
  // The instantiation's exact length: each written token, and each piece
  // as often as the template names it.
  size_t total = written_;
  for (size_t n = 0; n < slot_count; ++n) {
    VX_CHECK(by_slot[n] != nullptr, "quote argument missing: " + names[n]);
    total += uses_[n] * static_cast<size_t>(by_slot[n]->end() - by_slot[n]->begin());
  }

  // Plain pointers in the loops: built without optimisation, each accessor
  // call per token would cost as much as the copy.
  const Token* const tokens = tokens_.data();
  const uint16_t* const slots = slots_.data();
  const size_t count = tokens_.size();
  // A piece may be tokens of `out` itself, which move when it grows: those
  // are found again by their index.
  const Token* from[kMaxSlots];
  size_t own[kMaxSlots];
  const Token* const before = out.tokens().data();
  const size_t before_bytes = out.size() * sizeof(Token);
  for (size_t n = 0; n < slot_count; ++n) {
    from[n] = by_slot[n]->begin();
    const bool inside = detail::points_into(from[n], before, before_bytes);
    own[n] = inside ? static_cast<size_t>(from[n] - before) : SIZE_MAX;
  }
  // The instantiation is written in place: pieces by memcpy (a balanced
  // range keeps its group lengths), the template's own tokens with `span`,
  // delimiters and group spans included, as open_group/close_group make them.
  Token* const dst = out.extend(total);
  for (size_t n = 0; n < slot_count; ++n) {
    if (own[n] != SIZE_MAX) from[n] = out.tokens().data() + own[n];
  }
  size_t k = 0;
  size_t open[kMaxDepth];
  size_t depth = 0;
  for (size_t i = 0; i < count; ++i) {
    if (slots[i] != kNoSlot) {
      const QuoteArg& arg = *by_slot[slots[i]];
      const size_t n = static_cast<size_t>(arg.end() - arg.begin());
      if (n != 0) std::memcpy(static_cast<void*>(dst + k), from[slots[i]], n * sizeof(Token));
      k += n;
      continue;
    }
    Token& w = dst[k];
    w = tokens[i];
    w.span = span;
    if (w.kind == TokenKind::Open) {
      w.group_len = 0;
      GroupSpans& g = w.group_mut();
      g.whole = span;
      g.close = span;
      open[depth++] = k;
    } else if (w.kind == TokenKind::Close) {
      const size_t o = open[--depth];
      dst[o].group_len = static_cast<uint32_t>(k - o);
      GroupSpans& g = w.group_mut();
      g.whole = span;
      g.close = Span();
    }
    ++k;
  }
  VX_CHECK(k == total && depth == 0, "template instantiation miscounted");
}

Token ident(Str name, Span span, bool raw) {
  Token t;
  t.kind = TokenKind::Ident;
  t.set_text(keep_text(name));
  t.raw = raw;
  t.span = span;
  return t;
}

Token punct(char ch, Span span, Spacing spacing) {
  Token t;
  t.kind = TokenKind::Punct;
  t.ch = ch;
  t.spacing = spacing;
  t.span = span;
  return t;
}

void push_group(TokenStream& out, Delimiter delim, Span span, const TokenStream& inner) {
  const size_t open = out.open_group(delim, span);
  out.append(inner);
  out.close_group(open);
}

TokenStream group(Delimiter delim, Span span, const TokenStream& inner) {
  TokenStream out;
  push_group(out, delim, span, inner);
  return out;
}

}  // namespace vexor
