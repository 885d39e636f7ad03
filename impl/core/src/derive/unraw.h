// Identifiers and field members compared, ordered and printed without the
// raw prefix `r#`, while still emitting identifiers that compile.
//
// A token's `text` never holds the `r#` prefix (its `raw` flag says it was
// written), so the unraw text of an identifier is its token's `text`.
#pragma once

#include <cstdint>

#include "common/str.h"
#include "tokens/diagnostic.h"
#include "tokens/tokens.h"

namespace vexor {

class ParseStream;

class IdentUnraw {
 public:
  // Wraps `ident` (an Ident token) unchanged, raw flag and span included.
  explicit IdentUnraw(Token ident);

  // Reads one identifier of any kind, keywords included; "expected ident"
  // at anything else ("unexpected end of input, expected ident" at the end).
  static Result<IdentUnraw> parse(ParseStream& input);

  const Token& token() const { return ident_; }
  Span span() const { return ident_.span; }
  // The unraw text: `r#type` gives `type`.
  Str text() const { return ident_.text(); }
  String to_string() const { return String(ident_.text()); }

  // The stored text, raw prefix included, equals `s`: `r#source` does not
  // equal "source".
  bool equals_str(Str s) const;

  // Equality and order by the unraw texts, spans ignored.
  friend bool operator==(const IdentUnraw& a, const IdentUnraw& b) { return a.text() == b.text(); }
  friend bool operator<(const IdentUnraw& a, const IdentUnraw& b) { return a.text() < b.text(); }

  // The identifier to emit for a local binding or a member access: the
  // unraw form at its own span when the parser takes it as an ordinary
  // identifier (or it is one of `_ super self Self crate`, which have no raw
  // form), else `r#name` at the call site.
  Token to_local() const;

 private:
  Token ident_;
};

// The local that binds positional field `index` in the emitted code (`_0`,
// `_1`, ...): patterns bind it, and format arguments and rewritten format
// strings refer to it.
String positional_local(uint32_t index);

// How a field is named in an access: by name, or by position.
class MemberUnraw {
 public:
  static MemberUnraw named(IdentUnraw ident) { return MemberUnraw(std::move(ident)); }
  static MemberUnraw positional(uint32_t index, Span span) { return MemberUnraw(index, span); }

  bool is_named() const { return named_; }
  // Precondition: is_named().
  const IdentUnraw& ident() const { return ident_; }
  // Precondition: !is_named().
  uint32_t index() const { return index_; }

  // The identifier's span, or the stored span of a positional member.
  Span span() const { return named_ ? ident_.span() : span_; }
  // The unraw name, or the index in decimal.
  String to_string() const;
  // Named and equal to `s` by `IdentUnraw::equals_str`; a positional member
  // never equals a string.
  bool equals_str(Str s) const { return named_ && ident_.equals_str(s); }
  // A hash that agrees with ==.
  size_t hash() const;
  // Appends the `to_local` identifier, or the index as an unsuffixed integer
  // literal at the stored span.
  void to_tokens(TokenStream& out) const;

  friend bool operator==(const MemberUnraw& a, const MemberUnraw& b) {
    return a.named_ == b.named_ && (a.named_ ? a.ident_ == b.ident_ : a.index_ == b.index_);
  }

 private:
  explicit MemberUnraw(IdentUnraw ident) : named_(true), ident_(std::move(ident)) {}
  MemberUnraw(uint32_t index, Span span)
      : named_(false), ident_(Token{}), index_(index), span_(span) {}

  bool named_;
  IdentUnraw ident_;
  uint32_t index_ = 0;
  Span span_;
};

}  // namespace vexor
