// The lexer on raw text: a balanced stream whose spans all lie in the source
// map, and canonical text that lexes back to itself.
#include <string>

#include "fuzz_util.h"
#include "lex/lex.h"

namespace vexor::fuzz {

namespace {

void check_ranges(const Lexed& lexed, std::string_view source) {
  VX_FUZZ_CHECK(spans_below(lexed.tokens, lexed.map.size()), source);
  for (size_t h = 0; h < lexed.map.size(); ++h) {
    SourceMap::Range r = lexed.map.range(Span::input(static_cast<uint32_t>(h)));
    VX_FUZZ_CHECK(r.lo <= r.hi && r.hi <= source.size(), source);
  }
  if (lexed.error) {
    for (const Diagnostic::Entry& e : lexed.error->entries()) {
      VX_FUZZ_CHECK(lexed.map.contains(e.first) && lexed.map.contains(e.last), source);
    }
  }
}

}  // namespace

void one(const uint8_t* data, size_t size) {
  const std::string_view source = as_text(data, size);
  const Lexed lexed = lex(source);
  check_ranges(lexed, source);
  if (lexed.error) return;
  VX_FUZZ_CHECK(balanced(lexed.tokens), source);

  const std::string canonical = lexed.tokens.to_string();
  // Text that starts with `#!` and no `[` is a shebang line: a leading space
  // keeps `#!x` tokens.
  const Lexed again = lex(" " + canonical);
  VX_FUZZ_CHECK(!again.error, "source:\n" + std::string(source) + "\ncanonical:\n" + canonical +
                                  "\nerror: " + again.error->entries()[0].message);
  const std::string canonical_again = again.tokens.to_string();
  VX_FUZZ_CHECK(canonical_again == canonical,
                "canonical:\n" + canonical + "\nre-lexed:\n" + canonical_again);
}

}  // namespace vexor::fuzz
