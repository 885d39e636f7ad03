// The whole derive on lexed text: the output is balanced, names only spans
// the input had, and is the same, byte for byte, on a second run.
#include <string>

#include "derive/lib.h"
#include "fuzz_util.h"
#include "lex/lex.h"

namespace vexor::fuzz {

void one(const uint8_t* data, size_t size) {
  const std::string_view source = as_text(data, size);
  const Lexed lexed = lex(source);
  if (lexed.error) return;

  const TokenStream out = derive_error(lexed.tokens);
  VX_FUZZ_CHECK(balanced(out), source);
  VX_FUZZ_CHECK(spans_below(out, lexed.map.size()), source);
  const TokenStream again = derive_error(lexed.tokens);
  VX_FUZZ_CHECK(
      fingerprint(out) == fingerprint(again),
      std::string(source) + "\nfirst:\n" + out.to_string() + "\nsecond:\n" + again.to_string());
}

}  // namespace vexor::fuzz
