// `Display`: one `#[error("...", args)]` attribute, the format string and
// its arguments: the reading of the explicit arguments after the string, the
// rewriting of the placeholders that name fields, and the emission into
// tokens; and the formatting traits the placeholders ask for.
#pragma once

#include <cstdint>

#include "common/optional.h"
#include "common/str.h"
#include "common/vec.h"
#include "derive/unraw.h"
#include "syntax/parse_stream.h"
#include "syntax/tree.h"
#include "tokens/diagnostic.h"
#include "tokens/tokens.h"

namespace vexor {

// The formatting trait a placeholder applies to a field, in declaration
// order, which is also their sort order.
#define VX_TRAITS(X) \
  X(Debug)           \
  X(Display)         \
  X(Octal)           \
  X(LowerHex)        \
  X(UpperHex)        \
  X(Pointer)         \
  X(Binary)          \
  X(LowerExp)        \
  X(UpperExp)

enum class Trait : uint8_t {
#define VX_TRAIT_CASE(name) name,
  VX_TRAITS(VX_TRAIT_CASE)
#undef VX_TRAIT_CASE
};

// The trait's name: "Debug", "LowerHex", ...
Str trait_name(Trait t);
// Appends `::core::fmt::Name`, every token at the call site.
void trait_to_tokens(Trait t, TokenStream& out);

// One field's required formatting trait: `fields[field]` must implement it.
struct FieldBound {
  uint32_t field = 0;
  Trait trait = Trait::Display;
  friend bool operator==(const FieldBound&, const FieldBound&) = default;
  friend bool operator<(const FieldBound& a, const FieldBound& b) {
    return a.field != b.field ? a.field < b.field : a.trait < b.trait;
  }
};

// A local the emitted `match` binds before formatting: `local` = `value`.
struct LocalBinding {
  Token local;
  TokenStream value;
};

// One `#[error("format string", arguments...)]` attribute.
struct Display {
  const Attribute* attribute = nullptr;
  Token format_literal;   // a string literal; rewritten at the same span by expand_shorthand
  TokenStream arguments;  // after the literal, leading-dot shorthand rewritten; never changed
  bool uses_write_macro = false;
  bool needs_display_adapter = false;
  bool recursive_self_display = false;
  Vec<FieldBound> required_bounds;  // sorted, no duplicates
  Vec<LocalBinding> local_bindings;

  // Rewrites the placeholders that name a field, one of `members` (the
  // fields' in order), into locals, recording the bindings, the bounds and
  // the flags. Fails only with the ambiguous-positional message, which names
  // the `container` ("tuple struct", see ast::to_string).
  Status expand_shorthand(const Vec<MemberUnraw>& members, Str container);

  // Appends the statements that write the message into `__formatter`: the
  // `_fmt` recursion item when `recursive_self_display`, then the write
  // expression, inside a `match` over the bindings when there are any.
  void to_tokens(TokenStream& out) const;
};

// `use ::vexor::__private::AsDisplay as _;` at the call site when `needed`.
Optional<TokenStream> use_as_display(bool needed);

struct FmtArguments {
  Vec<IdentUnraw> explicit_names;          // sorted by unraw text, unique
  Optional<TokenStream> first_positional;  // as written, with its spans

  bool has_name(const IdentUnraw& name) const;
};

// Reads all of `input`: the precise reading, else the coarse one, else
// nothing. Never fails.
FmtArguments explicit_named_args(ParseStream& input);
Result<FmtArguments> try_explicit_named_args(ParseStream& input);
Result<FmtArguments> fallback_explicit_named_args(ParseStream& input);

// Whether the syntax-tree parser parses full expressions, asked of the
// parser itself.
bool parser_has_full_syntax();

// The token trees of `input` from `begin` up to `end` (positions of the
// same stream), stepping into an invisible group that straddles `end`.
TokenStream between(const ParseStream& begin, const ParseStream& end);

// The longest prefix of ASCII digits / of ASCII letters, digits, `_` and
// non-ASCII characters (whole, as a name's characters are); `read` moves
// past it.
Str take_int(Str& read);
Str take_ident(Str& read);

}  // namespace vexor
