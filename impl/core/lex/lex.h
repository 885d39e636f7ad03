// Rust source text into the token model. The compiler never needs this:
// tests, fuzzers, benchmarks and the command-line tool do.
#pragma once

#include <utility>

#include "common/optional.h"
#include "common/str.h"
#include "common/vec.h"
#include "tokens/diagnostic.h"
#include "tokens/tokens.h"

namespace vexor {

// Maps the span handles the lexer hands out to byte ranges of the source.
class SourceMap {
 public:
  struct Range {
    uint32_t lo = 0;
    uint32_t hi = 0;
  };
  struct LineCol {
    uint32_t line = 1;    // 1-based
    uint32_t column = 1;  // 1-based, in characters
  };

  // Handle 0 is the call site and covers nothing.
  SourceMap() : ranges_(1) {}
  uint32_t add(uint32_t lo, uint32_t hi);
  // Sets the range of a handle added earlier (a group's close and whole
  // spans are known only when its closing delimiter is reached).
  void set(uint32_t handle, uint32_t lo, uint32_t hi);
  size_t size() const { return ranges_.size(); }
  bool contains(Span span) const { return span.loc < ranges_.size(); }
  Range range(Span span) const;
  // The source text from the start of `first` to the end of `last`; empty
  // for the call site or a range that runs backwards.
  Str text(Str source, Span first, Span last) const;
  Str text(Str source, Span span) const { return text(source, span, span); }
  static LineCol line_col(Str source, uint32_t offset);

 private:
  Vec<Range> ranges_;
};

struct Lexed {
  TokenStream tokens;
  SourceMap map;
  Optional<Diagnostic> error;  // set when lexing failed; tokens then hold what came before
};

// Lexes `source` by the language's lexical rules: raw identifiers, lifetimes,
// every literal form with suffixes, nested block comments, doc comments as
// `#[doc = "..."]` / `#![doc = "..."]` attributes, joint spacing. A literal
// token keeps its exact source text (`LiteralKind::Input`, handle 0). Group
// nesting deeper than kMaxNesting is an error.
Lexed lex(Str source);

}  // namespace vexor
