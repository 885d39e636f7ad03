// Format strings: the reading of the explicit arguments after the string.
// `Display::expand_shorthand` (derive/attr.h) is defined here too.
#pragma once

#include "common/diagnostic.h"
#include "common/optional.h"
#include "common/str.h"
#include "common/vec.h"
#include "derive/unraw.h"
#include "syntax/parse_stream.h"
#include "tokens/tokens.h"

namespace vexor {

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
