// The expression scanner on lexed text, run argument after argument as the
// format-argument reader runs it, at the top level and inside every group:
// it never crashes, a success consumes something and stops at a `,` or the
// end, a failure points at the input, and a second run gives the same.
//
// `$( ... )` in the text becomes a group without delimiters: the compiler
// passes those around macro fragments, and the lexer never makes one.
#include <string>
#include <vector>

#include "../tests/test_inputs.h"
#include "derive/scan_expr.h"
#include "fuzz_util.h"
#include "lex/lex.h"

namespace vexor::fuzz {

namespace {

bool same(const Diagnostic& a, const Diagnostic& b) {
  if (a.entries().size() != b.entries().size()) return false;
  for (size_t i = 0; i < a.entries().size(); ++i) {
    const Diagnostic::Entry& x = a.entries()[i];
    const Diagnostic::Entry& y = b.entries()[i];
    if (x.message != y.message || !(x.first == y.first) || !(x.last == y.last)) return false;
  }
  return true;
}

// Scans the arguments of `in` one after another. After a failure it goes on
// from the next token tree when `resume` is set, else it stops.
void scan_arguments(ParseStream in, bool resume, size_t span_count, std::string_view source) {
  const Peek comma = Peek::punct(",");
  while (!in.is_empty()) {
    ParseStream first = in.fork();
    Status s = scan_expr(first);
    ParseStream second = in.fork();
    Status again = scan_expr(second);
    VX_FUZZ_CHECK(s.ok() == again.ok(), source);
    if (s.ok()) {
      VX_FUZZ_CHECK(first.cursor() == second.cursor(), source);
      VX_FUZZ_CHECK(in.cursor() < first.cursor(), source);
      VX_FUZZ_CHECK(first.is_empty() || first.peek(comma), source);
      in.advance_to(first);
      in.eat(comma);
      continue;
    }
    VX_FUZZ_CHECK(same(s.error(), again.error()), source);
    VX_FUZZ_CHECK(s.error().entries().size() == 1, source);
    const Diagnostic::Entry& e = s.error().entries().front();
    VX_FUZZ_CHECK(!e.message.empty(), source);
    VX_FUZZ_CHECK(e.first.loc < span_count && e.last.loc < span_count, source);
    if (!resume) return;
    in.skip_token_tree();
  }
}

}  // namespace

void one(const uint8_t* data, size_t size) {
  const std::string_view source = as_text(data, size);
  const Lexed lexed = lex(source);
  if (lexed.error) return;
  const TokenStream tokens = with_invisible_groups(lexed.tokens);

  // From every top-level token tree after a failure, so that every start
  // is tried; inside groups only from each argument start, which keeps deep
  // nesting linear.
  scan_arguments(ParseStream(tokens), /*resume=*/true, lexed.map.size(), source);
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != TokenKind::Open) continue;
    scan_arguments(ParseStream::group_contents(tokens, static_cast<uint32_t>(i)),
                   /*resume=*/false, lexed.map.size(), source);
  }
}

}  // namespace vexor::fuzz
