/*
 * Checks how identifiers and field members compare, print, parse and turn back into tokens when a
 * name may carry the `r#` prefix. Most tests walk a table, with SCOPED_TRACE naming the row that
 * failed. Where spans or raw flags matter, tokens are made directly with ident(); elsewhere
 * unraw() and named() lex them from source text. The recurring rule is that two names compare
 * without the prefix, while a comparison with a string counts it.
 */
#include "derive/unraw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quote/quote.h"
#include "syntax/parse_stream.h"
#include "test_util.h"

namespace vexor {
namespace {

// The identifier lexed from `src` (a single identifier).
Token lexed_ident(const Lexed& lexed) {
  // The size is tested first, so tokens[0] is read only when there is exactly one token.
  if (lexed.tokens.size() != 1 || lexed.tokens[0].kind != TokenKind::Ident) {
    ADD_FAILURE() << "not one identifier: " << lexed.tokens.to_string();
    return ident("x", Span::call_site());
  }
  return lexed.tokens[0];
}

// The Lexed is a temporary, so its source map is gone once this returns. Tests that map a span
// back to text keep their own Lexed instead.
IdentUnraw unraw(std::string_view src) { return IdentUnraw(lexed_ident(lex_ok(src))); }

// Prints one token by passing it as a range of length one. A raw identifier comes out with its
// `r#`, which IdentUnraw's own to_string() leaves off.
std::string token_text(const Token& t) { return to_string(&t, &t + 1); }

// A written identifier and the local name it should give, with the span that name should carry.
struct LocalCase {
  const char* name;
  Token written;
  const char* expected;  // as printed, `r#` included
  bool at_call_site;     // else at the written identifier's span
};

// The prefix survives only where the word could not be an identifier without it, and exactly those
// rows move to the call site. So raw `type` gives `r#type` at the call site, while raw `value`
// gives `value` at its own span. `self` is the exception among keywords: it has no raw form, so
// even a token flagged raw is written plain and stays at its span.
TEST(IdentUnraw, ToLocal) {
  // An input span, so that it can be told apart from the call site in the span check.
  const Span own = Span::input(5);
  const LocalCase cases[] = {
      {.name = "plain", .written = ident("value", own), .expected = "value", .at_call_site = false},
      {.name = "a raw ordinary word loses its prefix",
       .written = ident("value", own, true),
       .expected = "value",
       .at_call_site = false},
      {.name = "a raw keyword stays raw, at the call site",
       .written = ident("type", own, true),
       .expected = "r#type",
       .at_call_site = true},
      {.name = "r#match",
       .written = ident("match", own, true),
       .expected = "r#match",
       .at_call_site = true},
      {.name = "a keyword of a later edition",
       .written = ident("async", own, true),
       .expected = "r#async",
       .at_call_site = true},
      {.name = "a reserved word",
       .written = ident("try", own, true),
       .expected = "r#try",
       .at_call_site = true},
      {.name = "a weak keyword is an identifier",
       .written = ident("union", own, true),
       .expected = "union",
       .at_call_site = false},
      {.name = "gen, reserved from edition 2024 on, stays raw",
       .written = ident("gen", own, true),
       .expected = "r#gen",
       .at_call_site = true},
      {.name = "self has no raw form",
       .written = ident("self", own),
       .expected = "self",
       .at_call_site = false},
      {.name = "a raw self, as a token may claim, is written plain",
       .written = ident("self", own, true),
       .expected = "self",
       .at_call_site = false},
      {.name = "Self", .written = ident("Self", own), .expected = "Self", .at_call_site = false},
      {.name = "super", .written = ident("super", own), .expected = "super", .at_call_site = false},
      {.name = "crate", .written = ident("crate", own), .expected = "crate", .at_call_site = false},
      {.name = "underscore", .written = ident("_", own), .expected = "_", .at_call_site = false},
  };
  for (const LocalCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Token local = IdentUnraw(c.written).to_local();
    EXPECT_EQ(local.kind, TokenKind::Ident);
    EXPECT_EQ(token_text(local), c.expected);
    EXPECT_EQ(local.span, c.at_call_site ? Span::call_site() : own);
  }
}

// Expected results of `a == b` and `a < b`; the opposite order, where it matters, is a row of its
// own.
struct CompareCase {
  const char* a;
  const char* b;
  bool equal;
  bool less;  // a < b
};

// The row `r#b` against `c` is the telling one for order: with the prefix counted, `r` would sort
// after `c`, yet `b` must come before `c`. Equal names must not be less in either direction, which
// the first two rows check by swapping sides.
TEST(IdentUnraw, EqualityAndOrderIgnoreThePrefix) {
  const CompareCase cases[] = {
      {.a = "r#source", .b = "source", .equal = true, .less = false},
      {.a = "source", .b = "r#source", .equal = true, .less = false},
      {.a = "r#type", .b = "r#type", .equal = true, .less = false},
      {.a = "a", .b = "r#b", .equal = false, .less = true},
      {.a = "r#b", .b = "c", .equal = false, .less = true},
      {.a = "r#b", .b = "a", .equal = false, .less = false},
      {.a = "B", .b = "a", .equal = false, .less = true},  // byte order
      {.a = "ab", .b = "abc", .equal = false, .less = true},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    const IdentUnraw a = unraw(c.a);
    const IdentUnraw b = unraw(c.b);
    EXPECT_EQ(a == b, c.equal);
    EXPECT_EQ(a < b, c.less);
  }
}

// The same name met at two places in a source has two spans and must still be equal.
TEST(IdentUnraw, SpansDoNotTakePartInEquality) {
  EXPECT_TRUE(IdentUnraw(ident("a", Span::input(1))) == IdentUnraw(ident("a", Span::input(2))));
}

// An identifier as written and the plain string it is compared with.
struct StrCase {
  const char* ident;
  const char* str;
  bool equal;
};

// Against a string the written text counts, prefix included.
TEST(IdentUnraw, EqualsStr) {
  // The last two rows guard the length: `r#a` matches neither `r#`, which is only its start, nor
  // `r#ab`, which goes on after it.
  const StrCase cases[] = {
      {.ident = "source", .str = "source", .equal = true},
      {.ident = "r#source", .str = "source", .equal = false},
      {.ident = "r#source", .str = "r#source", .equal = true},
      {.ident = "source", .str = "r#source", .equal = false},
      {.ident = "r#type", .str = "type", .equal = false},
      {.ident = "r#a", .str = "r#", .equal = false},
      {.ident = "r#a", .str = "r#ab", .equal = false},
  };
  for (const StrCase& c : cases) {
    SCOPED_TRACE(std::string(c.ident) + " vs \"" + c.str + "\"");
    EXPECT_EQ(unraw(c.ident).equals_str(c.str), c.equal);
  }
}

// Both text accessors drop the prefix, but the raw flag stays on the stored token; equals_str and
// to_local could not tell `r#type` from `type` without it.
TEST(IdentUnraw, TextIsUnraw) {
  EXPECT_EQ(unraw("r#type").to_string(), "type");
  EXPECT_EQ(unraw("r#type").text(), "type");
  EXPECT_EQ(unraw("value").to_string(), "value");
  // The stored identifier is kept as written.
  EXPECT_TRUE(unraw("r#type").token().raw);
}

// Source to parse with either the identifier expected or the error; the unused fields of a row are
// nullptr.
struct ParseCase {
  const char* src;
  const char* parsed;   // as printed; nullptr: fails
  const char* message;  // on failure
  // Source text under the error's first entry; empty at the end of input, where no token is left
  // to point at.
  const char* covers;
};

// Keywords and `_` are accepted as identifiers here, and parsing takes one token without requiring
// the end of input, as `r#type rest` shows.
TEST(IdentUnraw, Parse) {
  const ParseCase cases[] = {
      {.src = "r#type rest", .parsed = "r#type", .message = nullptr, .covers = nullptr},
      {.src = "match", .parsed = "match", .message = nullptr, .covers = nullptr},
      {.src = "_", .parsed = "_", .message = nullptr, .covers = nullptr},
      {.src = "1", .parsed = nullptr, .message = "expected ident", .covers = "1"},
      {.src = "(a)", .parsed = nullptr, .message = "expected ident", .covers = "("},
      {.src = "",
       .parsed = nullptr,
       .message = "unexpected end of input, expected ident",
       .covers = ""},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.src);
    const Lexed lexed = lex_ok(c.src);
    ParseStream input(lexed.tokens);
    Result<IdentUnraw> parsed = IdentUnraw::parse(input);
    if (c.parsed != nullptr) {
      // An ASSERT, because the lines below read the parsed value, which exists only on success.
      ASSERT_TRUE(parsed.ok()) << parsed.error().entries()[0].message;
      EXPECT_EQ(token_text(parsed->token()), c.parsed);
      // The span of a raw identifier covers its `r#` as well, so the source text equals the
      // printed form.
      EXPECT_EQ(lexed.map.text(c.src, parsed->span()), c.parsed);
    } else {
      ASSERT_FALSE(parsed.ok());
      EXPECT_EQ(parsed.error().entries()[0].message, c.message);
      // For `(a)` the error covers just the opening parenthesis, not the whole group.
      EXPECT_EQ(covered(c.src, lexed, parsed.error()), c.covers);
    }
  }
}

MemberUnraw named(std::string_view src) { return MemberUnraw::named(unraw(src)); }

// Two members and whether they should be equal, whichever stands on the left.
struct MemberCase {
  const char* name;
  MemberUnraw a;
  MemberUnraw b;
  bool equal;
};

// A position and a name are never equal, and within each kind spans play no part. `r#source` and
// `source` are one member, so they must share a hash too.
TEST(MemberUnraw, EqualityAndHash) {
  const MemberCase cases[] = {
      {.name = "positional, spans ignored",
       .a = MemberUnraw::positional(0, Span::input(1)),
       .b = MemberUnraw::positional(0, Span::input(2)),
       .equal = true},
      {.name = "positional, other index",
       .a = MemberUnraw::positional(0, Span::call_site()),
       .b = MemberUnraw::positional(1, Span::call_site()),
       .equal = false},
      {.name = "named, raw prefix ignored",
       .a = named("r#source"),
       .b = named("source"),
       .equal = true},
      {.name = "named, other name", .a = named("a"), .b = named("b"), .equal = false},
      {.name = "named and positional",
       .a = named("a"),
       .b = MemberUnraw::positional(0, Span::call_site()),
       .equal = false},
  };
  for (const MemberCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.b == c.a, c.equal);
    // Only equal members are bound to share a hash. Different ones may collide, so nothing is
    // asserted for them.
    if (c.equal) {
      EXPECT_EQ(c.a.hash(), c.b.hash());
    }
  }
}

// A positional member equals no string, not even its own digits, though it prints as them.
// 4294967295 is the largest uint32_t, which would come out negative if printed as a signed 32-bit
// number.
TEST(MemberUnraw, Strings) {
  const MemberUnraw zero = MemberUnraw::positional(0, Span::call_site());
  EXPECT_FALSE(zero.equals_str("0"));
  EXPECT_FALSE(zero.equals_str(""));
  EXPECT_EQ(zero.to_string(), "0");
  EXPECT_EQ(MemberUnraw::positional(4294967295u, Span::call_site()).to_string(), "4294967295");
  EXPECT_TRUE(named("source").equals_str("source"));
  // Stricter than comparing two members, where `r#source` and `source` are equal.
  EXPECT_FALSE(named("r#source").equals_str("source"));
  EXPECT_EQ(named("r#type").to_string(), "type");
}

// A named member takes its identifier's span, prefix included; a positional one returns the span
// it was given.
TEST(MemberUnraw, Spans) {
  const Lexed lexed = lex_ok("r#field");
  const MemberUnraw member = MemberUnraw::named(IdentUnraw(lexed_ident(lexed)));
  EXPECT_EQ(lexed.map.text("r#field", member.span()), "r#field");
  EXPECT_EQ(MemberUnraw::positional(2, Span::input(9)).span(), Span::input(9));
}

// A member and the single token it should produce, with that token's kind and span.
struct MemberTokensCase {
  const char* name;
  MemberUnraw member;
  const char* expected;
  TokenKind kind;
  Span span;
};

// Names follow the same rule as to_local: raw `match` keeps its prefix and moves to the call site,
// raw `value` loses it and keeps its span. An index becomes an integer literal and stays at the
// member's span.
TEST(MemberUnraw, ToTokens) {
  const Span own = Span::input(3);
  const MemberTokensCase cases[] = {
      {.name = "an index is an unsuffixed literal at the member's span",
       .member = MemberUnraw::positional(3, own),
       .expected = "3",
       .kind = TokenKind::Literal,
       .span = own},
      {.name = "a raw keyword stays raw at the call site",
       .member = MemberUnraw::named(IdentUnraw(ident("match", own, true))),
       .expected = "r#match",
       .kind = TokenKind::Ident,
       .span = Span::call_site()},
      {.name = "a raw ordinary word is plain at its own span",
       .member = MemberUnraw::named(IdentUnraw(ident("value", own, true))),
       .expected = "value",
       .kind = TokenKind::Ident,
       .span = own},
  };
  for (const MemberTokensCase& c : cases) {
    SCOPED_TRACE(c.name);
    TokenStream out;
    c.member.to_tokens(out);
    // Guards the out[0] reads below, and shows that a member is written as one token, `r#`
    // included.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.to_string(), c.expected);
    EXPECT_EQ(out[0].kind, c.kind);
    EXPECT_EQ(out[0].span, c.span);
    if (c.kind == TokenKind::Literal) {
      // Made from its value, so the compiler sees no suffix.
      EXPECT_EQ(out[0].lit_kind, LiteralKind::Int);
      EXPECT_EQ(out[0].text(), "3");
    }
  }
}

}  // namespace
}  // namespace vexor
