// The helper attributes of one item, variant or field as read
// (`#[error(...)]`, `#[source]`, `#[backtrace]`, `#[from]`, `#[location]`),
// and the rewriting of the leading-dot field shorthand in format arguments.
#pragma once

#include <cstdint>

#include "common/optional.h"
#include "common/str.h"
#include "common/vec.h"
#include "derive/fmt.h"
#include "syntax/tree.h"
#include "tokens/diagnostic.h"
#include "tokens/tokens.h"

namespace vexor {

class ParseStream;

// An attribute together with the span to give code generated on its behalf.
struct SpannedAttr {
  const Attribute* attribute = nullptr;
  Span span;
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

// A Diagnostic spanning `attribute` from its `#` to its `]`.
Diagnostic spanning_attr(const ParsedItem& item, const Attribute& attribute, String message);

}  // namespace vexor
