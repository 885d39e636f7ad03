#include "derive/lib.h"

#include "derive/expand.h"
#include "syntax/parse.h"

namespace vexor {

TokenStream derive_error(TokenStream input, const DeriveOptions& options) {
  Result<ParsedItem> parsed = parse_derive_input(std::move(input));
  // Without a parsed item there is nothing to give fallback impls to.
  if (!parsed.ok()) return parsed.error().to_compile_errors();
  return derive(parsed.value(), options);
}

}  // namespace vexor
