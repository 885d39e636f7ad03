// The token builder: templates written as Rust text with `#name` pieces.
//
// A template is read once (VX_QUOTE keeps it in a function-local static)
// and instantiated with one span for every token it writes, delimiters and
// group spans included; interpolated pieces keep their own spans. `#[`
// stays literal (an attribute), as does `#` before anything but an
// identifier. Literals written in a template become new literals (a string
// by its value, an integer by its digits): only input literals travel back
// to the compiler by handle.
//
//   TokenStream out = VX_QUOTE(Span::call_site(),
//       "impl #impl_params ::core::fmt::Display for #ty #type_args { #body }",
//       {"impl_params", split.impl_params}, {"ty", ty}, {"type_args", split.type_args},
//       {"body", body});
//
// Every name in the template must be given and every argument used; a
// mismatch is an internal error.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "common/optional.h"
#include "common/str.h"
#include "common/vec.h"
#include "tokens/tokens.h"

namespace vexor {

// One `#name` argument: a name and a balanced token range that it renders
// to. It refers to tokens owned by the caller, which outlive the call; they
// may be tokens of the stream expanded into (VX_QUOTE_INTO(out, ...,
// {"body", out})).
class QuoteArg {
 public:
  QuoteArg(Str name, const TokenStream& tokens)
      : name_(name), begin_(tokens.tokens().data()), end_(begin_ + tokens.size()) {}
  // A single leaf token (an identifier, a punct, a literal).
  QuoteArg(Str name, const Token& token);
  // An empty optional renders nothing.
  QuoteArg(Str name, const Optional<TokenStream>& tokens)
      : name_(name),
        begin_(tokens ? tokens->tokens().data() : nullptr),
        end_(tokens ? begin_ + tokens->size() : nullptr) {}

  VX_INLINE Str name() const { return name_; }
  VX_INLINE const Token* begin() const { return begin_; }
  VX_INLINE const Token* end() const { return end_; }

 private:
  Str name_;
  const Token* begin_;
  const Token* end_;
};

class Template {
 public:
  // Reads `text` (ASCII identifiers, lifetimes, punctuation, groups and
  // literals). Text that does not read, or holds a literal other than a
  // plain string or an unsuffixed decimal integer, is an internal error.
  explicit Template(Str text);

  // Appends the instantiation to `out`. The tokens written refer to the
  // template's own text, so the template must outlive them (VX_QUOTE's are
  // static); expanding a temporary does not compile.
  void expand_into(TokenStream& out, Span span, std::initializer_list<QuoteArg> args) const& {
    expand_range(out, span, args.begin(), args.end());
  }
  void expand_into(TokenStream& out, Span span,
                   std::initializer_list<QuoteArg> args) const&& = delete;
  TokenStream expand(Span span, std::initializer_list<QuoteArg> args) const& {
    TokenStream out;
    expand_range(out, span, args.begin(), args.end());
    return out;
  }
  TokenStream expand(Span span, std::initializer_list<QuoteArg> args) const&& = delete;
  TokenStream expand(Span span, const Vec<QuoteArg>& args) const& {
    TokenStream out;
    expand_range(out, span, args.begin(), args.end());
    return out;
  }
  TokenStream expand(Span span, const Vec<QuoteArg>& args) const&& = delete;

 private:
  // Template tokens; a `#name` piece is one Ident token holding the name,
  // marked by a slot number in `slots_` (kNoSlot for written tokens).
  static constexpr uint16_t kNoSlot = UINT16_MAX;
  // Bounds on the pieces and the group nesting of one template's text, so
  // that an instantiation keeps its bookkeeping on the stack.
  static constexpr size_t kMaxSlots = 32;
  static constexpr size_t kMaxDepth = 32;
  void expand_range(TokenStream& out, Span span, const QuoteArg* first, const QuoteArg* last) const;
  Vec<Token> tokens_;
  Vec<uint16_t> slots_;
  Vec<String> names_;  // slot -> name
  // How often the template names each slot, and how many tokens it writes
  // itself: the length of an instantiation without a pass over the tokens.
  uint32_t uses_[kMaxSlots] = {};
  size_t written_ = 0;
  TextArena text_;  // the text of tokens_
};

// Builder helpers for token-level work.
Token ident(Str name, Span span, bool raw = false);
Token punct(char ch, Span span, Spacing spacing = Spacing::Alone);
// Appends `inner` wrapped in one group whose delimiters and group span are
// `span`.
void push_group(TokenStream& out, Delimiter delim, Span span, const TokenStream& inner);
TokenStream group(Delimiter delim, Span span, const TokenStream& inner);

}  // namespace vexor

// Instantiates a template read once per use site. Arguments are
// `{"name", piece}` pairs.
#define VX_QUOTE(span, text, ...)                     \
  ([]() -> const ::vexor::Template& {                 \
    static const ::vexor::Template vx_template(text); \
    return vx_template;                               \
  }()                                                 \
               .expand((span), {__VA_ARGS__}))

// Like VX_QUOTE, appending to the TokenStream `out`.
#define VX_QUOTE_INTO(out, span, text, ...)           \
  ([]() -> const ::vexor::Template& {                 \
    static const ::vexor::Template vx_template(text); \
    return vx_template;                               \
  }()                                                 \
               .expand_into((out), (span), {__VA_ARGS__}))
