/*
 * Turns Rust source text into tokens and parsed items for the tests. Failures go through
 * ADD_FAILURE, which marks the test failed but lets it run on, so a helper still returns a value
 * afterwards. lex_ok comes first: parse_ok and covered take the Lexed it gives, with the same
 * source text.
 */
#include "test_util.h"

#include <gtest/gtest.h>

#include <vector>

#include "syntax/parse.h"

namespace vexor {

Lexed lex_ok(std::string_view src) {
  Lexed lexed = lex(src);
  if (lexed.error) {
    const Diagnostic::Entry& e = lexed.error->entries().front();
    const SourceMap::LineCol at = SourceMap::line_col(src, lexed.map.range(e.first).lo);
    ADD_FAILURE() << "lex error at " << at.line << ":" << at.column << ": " << e.message
                  << "\nin: " << src;
  }
  return lexed;
}

TokenStream as_fragments(const TokenStream& tokens) {
  TokenStream out;
  std::vector<size_t> open;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    const bool marker =
        t.is_punct('$') && i + 1 < tokens.size() && tokens[i + 1].is_open(Delimiter::Parenthesis);
    if (marker) {
      // Stepping `i` drops the `$`, and the loop's own increment then passes the parenthesis, so
      // `$(a)` comes out as `a` inside a Delimiter::None group.
      const Token& paren = tokens[++i];
      open.push_back(
          out.open_group(Delimiter::None, paren.span, paren.group().close, paren.group().whole));
    } else if (t.kind == TokenKind::Open) {
      open.push_back(out.open_group(t.delim, t.span, t.group().close, t.group().whole));
    } else if (t.kind == TokenKind::Close) {
      // The innermost open group decides what is closed, not the delimiter of `t`, so the `)` of a
      // marker ends its invisible group. Tokens must be balanced, as back() needs a non-empty
      // stack.
      out.close_group(open.back());
      open.pop_back();
    } else {
      out.push(t);
    }
  }
  return out;
}

ParsedItem parse_ok(const Lexed& lexed, std::string_view src) {
  Result<ParsedItem> parsed = parse_derive_input(lexed.tokens);
  if (!parsed.ok()) {
    ADD_FAILURE() << "does not parse: " << parsed.error().entries().front().message
                  << "\nin: " << src;
    return ParsedItem{};
  }
  return std::move(parsed).value();
}

std::string canon(std::string_view src) { return lex_ok(src).tokens.to_string(); }

std::string covered(std::string_view src, const Lexed& lexed, const Diagnostic& diag,
                    size_t entry) {
  // Checked before indexing, so a diagnostic with too few entries fails the test instead of
  // reading past the end.
  if (entry >= diag.entries().size()) {
    ADD_FAILURE() << "diagnostic has " << diag.entries().size() << " entries, asked for entry "
                  << entry;
    return {};
  }
  const Diagnostic::Entry& e = diag.entries()[entry];
  return std::string(lexed.map.text(src, e.first, e.last));
}

}  // namespace vexor
