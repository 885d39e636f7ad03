/*
 * Builds diagnostics from token ranges, merges them, and turns them into tokens that make the
 * compiler report each message.
 */
#include "tokens/diagnostic.h"

#include "common/check.h"

namespace vexor {

void detail::bad_result_access() {
  internal_error(__FILE__, __LINE__, "a Result read on the side it does not hold");
}

Diagnostic Diagnostic::spanning(const Token* begin, const Token* end, String message) {
  // Must come first, since an empty range has no `end - 1` to read.
  if (begin == end) return Diagnostic(Span::call_site(), std::move(message));
  return Diagnostic(begin->span, (end - 1)->span, std::move(message));
}

void Diagnostic::combine(Diagnostic other) {
  for (Entry& e : other.entries_) entries_.push_back(std::move(e));
}

void Diagnostic::to_compile_errors(TokenStream& out) const {
  // Entries stay separate invocations, so one expansion can report several errors; braces let each
  // stand as an item without a semicolon.
  for (const Entry& e : entries_) {
    out.push_op("::", e.first);
    out.push_ident("core", e.first);
    out.push_op("::", e.first);
    out.push_ident("compile_error", e.first);
    out.push_punct('!', Spacing::Alone, e.first);
    size_t group = out.open_group(Delimiter::Brace, e.last);
    out.push_str_literal(e.message, e.last);
    out.close_group(group);
  }
}

TokenStream Diagnostic::to_compile_errors() const {
  TokenStream out;
  to_compile_errors(out);
  return out;
}

}  // namespace vexor
