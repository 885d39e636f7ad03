// The helper attributes of one item, variant or field as read
// (`#[error(...)]`, `#[source]`, `#[backtrace]`, `#[from]`, `#[location]`), the rewriting
// of the leading-dot field shorthand in format arguments, and the emission
// of a `Display` and a `Trait` into tokens.
#pragma once

#include <cstdint>

#include "common/diagnostic.h"
#include "common/optional.h"
#include "common/str.h"
#include "common/vec.h"
#include "syntax/tree.h"
#include "tokens/tokens.h"

namespace vexor {

class ParseStream;

namespace ast {
struct Field;
enum class ContainerKind : uint8_t;
}  // namespace ast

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

// An attribute together with the span to give code generated on its behalf.
struct SpannedAttr {
  const Attribute* attribute = nullptr;
  Span span;
};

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

  // Rewrites the placeholders that name `fields` into locals, recording the
  // bindings, the bounds and the flags. Fails only with the
  // ambiguous-positional message. Defined with the format-string code.
  Status expand_shorthand(const Vec<ast::Field>& fields, ast::ContainerKind kind);

  // Appends the statements that write the message into `__formatter`: the
  // `_fmt` recursion item when `recursive_self_display`, then the write
  // expression, inside a `match` over the bindings when there are any.
  void to_tokens(TokenStream& out) const;
};

// `#[error(fmt = path)]`.
struct Fmt {
  const Attribute* attribute = nullptr;
  TokenStream path;  // the path expression after `fmt =`, with its input spans
};

struct Attrs {
  Optional<Display> display;
  Optional<Fmt> fmt;
  Optional<SpannedAttr> transparent;  // span: the `transparent` keyword
  Optional<SpannedAttr> source;
  const Attribute* backtrace = nullptr;
  Optional<SpannedAttr> from;
  // A field that the `From` conversion fills with its caller's location.
  Optional<SpannedAttr> location;
};

// Reads the helper attributes among `attrs` (attributes of `item`); every
// other attribute is skipped. Stops at the first malformed or duplicated
// one.
Result<Attrs> get(const ParsedItem& item, const Vec<Attribute>& attrs);

// Reads one `#[error(...)]` attribute into `attrs`.
Status parse_error_attribute(const ParsedItem& item, Attrs& attrs, const Attribute& attribute);

// Consumes all of `input`, rewriting `.field`, `.0` and `.0.1` where an
// expression begins into the locals the expansion binds.
Result<TokenStream> parse_token_expr(ParseStream& input, bool begin_expr);

// `use ::vexor::__private::AsDisplay as _;` at the call site when `needed`.
Optional<TokenStream> use_as_display(bool needed);

// A Diagnostic spanning `attribute` from its `#` to its `]`.
Diagnostic spanning_attr(const ParsedItem& item, const Attribute& attribute, String message);

}  // namespace vexor
