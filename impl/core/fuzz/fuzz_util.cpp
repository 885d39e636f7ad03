/*
 * Gives the fuzz harnesses a byte form of a token stream for comparing two runs, checks on a
 * stream's spans and balance, and the exit taken when a check fails.
 */
#include "fuzz_util.h"

#include <cstdio>
#include <cstdlib>

namespace vexor::fuzz {

void fail(const char* what, std::string_view detail) {
  // The length is passed because a string_view need not end in a NUL; details are cut at 4000
  // bytes.
  std::fprintf(stderr, "\n==== vexor fuzz finding: %s\n%.*s\n", what,
               static_cast<int>(detail.size() > 4000 ? 4000 : detail.size()), detail.data());
  std::abort();
}

namespace {

void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

void put_span(std::string& out, Span s) {
  put_u32(out, s.loc);
  put_u32(out, s.res);
}

}  // namespace

std::string fingerprint(const TokenStream& tokens) {
  std::string out;
  for (const Token& t : tokens.tokens()) {
    out += static_cast<char>(t.kind);
    out += static_cast<char>(t.delim);
    out += static_cast<char>(t.spacing);
    out += static_cast<char>(t.raw);
    out += t.ch;
    out += static_cast<char>(t.lit_kind);
    put_u32(out, t.lit_handle);
    put_u32(out, t.group_len);
    put_span(out, t.span);
    if (t.is_leaf()) {
      // The length goes before the text, so text bytes cannot be mistaken for the fields of the
      // next token.
      put_u32(out, static_cast<uint32_t>(t.text().size()));
      out += t.text();
    } else {
      put_span(out, t.group().whole);
      if (t.kind == TokenKind::Open) put_span(out, t.group().close);
    }
  }
  return out;
}

bool spans_below(const TokenStream& tokens, size_t count) {
  // The mixed-site resolution is the one handle the table never holds.
  auto ok = [count](Span s) {
    return s.loc < count && (s.res < count || s.res == Span::kMixedSite);
  };
  for (const Token& t : tokens.tokens()) {
    if (!ok(t.span)) return false;
    if (t.kind == TokenKind::Open && (!ok(t.group().whole) || !ok(t.group().close))) return false;
    // A Close is asked for the whole span alone; the span of the closing delimiter was checked at
    // its Open.
    if (t.kind == TokenKind::Close && !ok(t.group().whole)) return false;
  }
  return true;
}

bool balanced(const TokenStream& tokens) { return TokenStream::validate(tokens.tokens()); }

}  // namespace vexor::fuzz
