/*
 * Checks the lexer with tables of source text and, for each row, the exact result it must give.
 * Accepted sources go through lex_ok and are compared as a one-line dump of tokens, while rejected
 * ones go through lex, whose result holds both an error and the tokens kept before it. Separate
 * tests then cover what the spans point at, how lines and columns are counted, and how deep groups
 * and comments may nest. The spans mean nothing alone: they are read back as text through the map
 * of the same Lexed, together with the string that was lexed.
 */
#include "lex/lex.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/limits.h"
#include "common/vec.h"
#include "test_util.h"

namespace vexor {
namespace {

using namespace std::string_view_literals;

// One word per token: `I:name`, `R:name` (raw), `P:c` / `J:c` (alone /
// joint punct), `L:text`, and the delimiters themselves.
std::string dump(const TokenStream& tokens) {
  // Raw and plain identifiers differ by the letter alone, since text() leaves out the `r#`: `r#fn`
  // gives `R:fn`. Literals are printed as written, so a literal with spaces in it also puts spaces
  // in the dump.
  std::string out;
  for (const Token& t : tokens.tokens()) {
    // The space goes before every word but the first, so an empty stream dumps as an empty string,
    // which the `// only` row relies on.
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case TokenKind::Ident:
        out += t.raw ? "R:" : "I:";
        out += t.text();
        break;
      case TokenKind::Punct:
        out += t.spacing == Spacing::Joint ? "J:" : "P:";
        out += t.ch;
        break;
      case TokenKind::Literal:
        out += "L:";
        out += t.text();
        break;
      case TokenKind::Open:
      case TokenKind::Close: {
        static constexpr char kDelims[] = "({[";
        static constexpr char kCloses[] = ")}]";
        // The enum value is used as an index, so the order of the characters in both arrays must
        // follow the order of Delimiter: parenthesis, brace, bracket. A value of 3 or more is a
        // group without delimiters and prints `~` at both ends; without the `d < 3` test, 3 would
        // read the terminating zero of the array.
        const int d = static_cast<int>(t.delim);
        out += d < 3 ? (t.kind == TokenKind::Open ? kDelims[d] : kCloses[d]) : '~';
        break;
      }
    }
  }
  return out;
}

// The views point at string literals, which outlive the tests. A view made from a plain literal
// ends at the first zero byte.
struct TokenCase {
  std::string_view src;
  std::string_view tokens;
};

class LexTokens : public testing::TestWithParam<TokenCase> {};

TEST_P(LexTokens, Dump) {
  const TokenCase& c = GetParam();
  // The Lexed temporary lives until the end of the full expression, and dump returns a string of
  // its own, so nothing dangles in the comparison.
  EXPECT_EQ(dump(lex_ok(c.src).tokens), c.tokens) << "source: " << c.src;
}

// A leading byte order mark is dropped, and the literal is split after it because `a` is a hex
// digit and would be read as part of `\xBF`. A `#!` line is dropped only at the very start, after
// the mark if there is one, and only if the next thing after blanks and plain comments is not `[`.
// So `#![a]` stays an attribute, while in `#! /// doc` the doc comment counts as something else
// and the whole first line goes.
INSTANTIATE_TEST_SUITE_P(
    Whitespace, LexTokens,
    testing::Values(TokenCase{.src = "a\tb\nc\rd\ve\ff g", .tokens = "I:a I:b I:c I:d I:e I:f I:g"},
                    TokenCase{.src = "a\u0085b\u200Ec\u200Fd\u2028e\u2029f",
                              .tokens = "I:a I:b I:c I:d I:e I:f"},
                    TokenCase{.src = "\xEF\xBB\xBF"
                                     "a",
                              .tokens = "I:a"},
                    TokenCase{.src = "#!/usr/bin/env run\nfn", .tokens = "I:fn"},
                    TokenCase{.src = "\xEF\xBB\xBF#!x [y]\nz", .tokens = "I:z"},
                    TokenCase{.src = "#![a]", .tokens = "J:# P:! [ I:a ]"},
                    TokenCase{.src = "#! // c\n /* d */ [a]", .tokens = "J:# P:! [ I:a ]"},
                    TokenCase{.src = "#! /// doc\n[a]",
                              .tokens = "[ I:a ]"},  // a doc comment ends the search
                    TokenCase{.src = "a #!b", .tokens = "I:a J:# P:! I:b"}));

// The letters that can open a literal are ordinary identifiers when no quote or `#` follows. In
// `r#let#foo` the second `#` is plain punctuation, since a raw identifier is not taken for a
// prefix, whereas `a#b` is an error in the table of rejected identifiers.
INSTANTIATE_TEST_SUITE_P(
    Identifiers, LexTokens,
    testing::Values(TokenCase{.src = "foo _ _x x1 Self", .tokens = "I:foo I:_ I:_x I:x1 I:Self"},
                    TokenCase{.src = "é日本 naïve", .tokens = "I:é日本 I:naïve"},
                    TokenCase{.src = "r#fn r#type r#_x r#a", .tokens = "R:fn R:type R:_x R:a"},
                    TokenCase{.src = "b c r br cr", .tokens = "I:b I:c I:r I:br I:cr"},
                    TokenCase{.src = "r#let#foo", .tokens = "R:let P:# I:foo"}));

// A lifetime is two tokens: a `'` that is always joint, then an identifier, which carries the raw
// flag for `'r#a`. In the dump, `P::` is the tag `P:` followed by the character `:`.
INSTANTIATE_TEST_SUITE_P(
    Lifetimes, LexTokens,
    testing::Values(TokenCase{.src = "'a 'static '_ 'abc1",
                              .tokens = "J:' I:a J:' I:static J:' I:_ J:' I:abc1"},
                    TokenCase{.src = "'r#a 'r#fn", .tokens = "J:' R:a J:' R:fn"},
                    TokenCase{.src = "&'a T", .tokens = "P:& J:' I:a I:T"},
                    TokenCase{.src = "'outer: loop", .tokens = "J:' I:outer P:: I:loop"},
                    TokenCase{.src = "<'a,'b>", .tokens = "P:< J:' I:a P:, J:' I:b P:>"},
                    TokenCase{.src = "'é", .tokens = "J:' I:é"}));

// Escapes are checked but not decoded, so the token text equals the source. A suffix belongs to
// the literal: `'a'suffix` is one token, not a literal and an identifier.
INSTANTIATE_TEST_SUITE_P(
    CharLiterals, LexTokens,
    testing::Values(
        TokenCase{.src = "'a' 'é' '😀' ' '", .tokens = "L:'a' L:'é' L:'😀' L:' '"},
        TokenCase{.src = R"('\n' '\'' '\\' '\x7f' '\u{1F600}' '\u{1_F}' '"')",
                  .tokens = R"(L:'\n' L:'\'' L:'\\' L:'\x7f' L:'\u{1F600}' L:'\u{1_F}' L:'"')"},
        TokenCase{.src = R"(b'x' b'\xff' b'\'' b'"')",
                  .tokens = R"(L:b'x' L:b'\xff' L:b'\'' L:b'"')"},
        TokenCase{.src = "'a'suffix b'a'_x", .tokens = "L:'a'suffix L:b'a'_x"},
        TokenCase{.src = "+'a'", .tokens = "P:+ L:'a'"}));

// Line ends and line continuations inside a string stay byte for byte, `\r\n` included. A raw
// string ends at the first quote followed by as many `#` as opened it: in `r##"x"#y"##` the quote
// before `#y` has one `#` and does not close it, and in `r#"a"## x` the second `#` is left over as
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    StringLiterals, LexTokens,
    testing::Values(
        TokenCase{.src = R"("" "a\"b" "\t\0\x41\u{10FFFF}" "é")",
                  .tokens = R"(L:"" L:"a\"b" L:"\t\0\x41\u{10FFFF}" L:"é")"},
        TokenCase{.src = "\"multi\nline\r\nend\"", .tokens = "L:\"multi\nline\r\nend\""},
        TokenCase{.src = "\"cont\\\n    x\"", .tokens = "L:\"cont\\\n    x\""},
        TokenCase{.src = R"(b"a\xff\0" c"a\xff\u{e9}" "a"suffix b""x c""y)",
                  .tokens = R"(L:b"a\xff\0" L:c"a\xff\u{e9}" L:"a"suffix L:b""x L:c""y)"},
        TokenCase{.src = R"(r"a\b" r#"a"b"# r##"x"#y"## r""x)",
                  .tokens = R"(L:r"a\b" L:r#"a"b"# L:r##"x"#y"## L:r""x)"},
        TokenCase{.src = R"(br"\x" br#"""# cr"\u" cr##"a"##)",
                  .tokens = R"(L:br"\x" L:br#"""# L:cr"\u" L:cr##"a"##)"},
        TokenCase{.src = R"(r#"a"## x)", .tokens = R"(L:r#"a"# P:# I:x)"}));

// Whether a dot belongs to the number depends on what follows it. `1.` before a space, `)` or `;`
// is a float, but before another dot or an identifier the dot is punctuation, so `1..2` is a range
// and `1.e5` reads as a field called `e5`. A number takes at most one dot, so `1.0.1` gives `1.0`,
// `.`, `1`, while `x.0.1` gives `x`, `.`, `0.1`. In `0x1e5` the `e` is a hex digit, not an
// exponent. A minus sign is never part of the literal.
INSTANTIATE_TEST_SUITE_P(
    NumberLiterals, LexTokens,
    testing::Values(TokenCase{.src = "0 1_000 0x1F 0o17 0b1010_1 0x_a",
                              .tokens = "L:0 L:1_000 L:0x1F L:0o17 L:0b1010_1 L:0x_a"},
                    TokenCase{.src = "1u8 1_i64 0x1e5 0b1u8 1f32",
                              .tokens = "L:1u8 L:1_i64 L:0x1e5 L:0b1u8 L:1f32"},
                    TokenCase{.src = "1.0 1e10 1.5E-3f64 2.0e+5_f64 1e_1 1.0_f32",
                              .tokens = "L:1.0 L:1e10 L:1.5E-3f64 L:2.0e+5_f64 L:1e_1 L:1.0_f32"},
                    TokenCase{.src = "1. (1.) 1.;", .tokens = "L:1. ( L:1. ) L:1. P:;"},
                    TokenCase{.src = "1..2 1..=2", .tokens = "L:1 J:. P:. L:2 L:1 J:. J:. P:= L:2"},
                    TokenCase{.src = "1.foo 1._x 1.e5",
                              .tokens = "L:1 P:. I:foo L:1 P:. I:_x L:1 P:. I:e5"},
                    TokenCase{.src = "1.0.1 x.0.1 x.0 .5",
                              .tokens = "L:1.0 P:. L:1 I:x P:. L:0.1 I:x P:. L:0 P:. L:5"},
                    TokenCase{.src = "-1", .tokens = "P:- L:1"}));

INSTANTIATE_TEST_SUITE_P(
    Comments, LexTokens,
    testing::Values(TokenCase{.src = "a // c\nb /* x /* y */ z */ c", .tokens = "I:a I:b I:c"},
                    TokenCase{.src = "a //// not doc\nb /**/ c /***/ d /*** e */ f",
                              .tokens = "I:a I:b I:c I:d I:f"},
                    TokenCase{.src = "a /* ' \" */ b // \" '", .tokens = "I:a I:b"},
                    TokenCase{.src = "a/**/b", .tokens = "I:a I:b"},
                    TokenCase{.src = "// only", .tokens = ""}));

// Punctuation is joint only when another punctuation character follows at once. In `>>=` the first
// two are joint and the `=` before `d` is alone. A comment in between breaks the join just as a
// space does, and so does a lifetime: `+'a` has its `+` alone, although the next token is the
// punctuation `'`.
INSTANTIATE_TEST_SUITE_P(
    Punctuation, LexTokens,
    testing::Values(
        TokenCase{.src = "= < > ! ~ + - * / % ^ & | @ . , ; : # $ ?",
                  .tokens = "P:= P:< P:> P:! P:~ P:+ P:- P:* P:/ P:% P:^ P:& P:| P:@ P:. P:, P:; "
                            "P:: P:# P:$ P:?"},
        TokenCase{.src = "a::b->c>>=d", .tokens = "I:a J:: P:: I:b J:- P:> I:c J:> J:> P:= I:d"},
        TokenCase{.src = "#[x] $y ?;", .tokens = "P:# [ I:x ] P:$ I:y J:? P:;"},
        TokenCase{.src = "+/*c*/+ +//c\n+ +/ +", .tokens = "P:+ P:+ P:+ P:+ J:+ P:/ P:+"},
        TokenCase{.src = "+(-)", .tokens = "P:+ ( P:- )"},
        TokenCase{.src = "+'a", .tokens = "P:+ J:' I:a"}));

INSTANTIATE_TEST_SUITE_P(
    Groups, LexTokens,
    testing::Values(TokenCase{.src = "() [a] {b c}", .tokens = "( ) [ I:a ] { I:b I:c }"},
                    TokenCase{.src = "((x)[{}])", .tokens = "( ( I:x ) [ { } ] )"}));

// Doc comments reach the token stream as attributes with all-alone punct.
struct DocCase {
  std::string_view src;
  std::string_view tokens;
};

// A fixture of its own is needed because the parameter type of a gtest fixture is fixed by its
// base class.
class LexDocComments : public testing::TestWithParam<DocCase> {};

TEST_P(LexDocComments, BecomeAttributes) {
  const DocCase& c = GetParam();
  EXPECT_EQ(dump(lex_ok(c.src).tokens), c.tokens) << "source: " << c.src;
}

INSTANTIATE_TEST_SUITE_P(
    All, LexDocComments,
    testing::Values(
        DocCase{.src = "/// hello", .tokens = R"(P:# [ I:doc P:= L:" hello" ])"},
        DocCase{.src = "//! inner", .tokens = R"(P:# P:! [ I:doc P:= L:" inner" ])"},
        DocCase{.src = "/** block */", .tokens = R"(P:# [ I:doc P:= L:" block " ])"},
        DocCase{.src = "/*! inner */", .tokens = R"(P:# P:! [ I:doc P:= L:" inner " ])"},
        DocCase{.src = "/*!*/ ///",
                .tokens = R"(P:# P:! [ I:doc P:= L:"" ] P:# [ I:doc P:= L:"" ])"},
        DocCase{.src = "/// say \"hi\" \\ it's\t\x01",
                .tokens = R"(P:# [ I:doc P:= L:" say \"hi\" \\ it\'s\t\u{1}" ])"},
        DocCase{.src = "///x\r\ny", .tokens = R"(P:# [ I:doc P:= L:"x" ] I:y)"},
        DocCase{.src = "/** a\r\n * b\n */", .tokens = R"(P:# [ I:doc P:= L:" a\n * b\n " ])"},
        DocCase{.src = "/**x/*y*/z*/", .tokens = R"(P:# [ I:doc P:= L:"x/*y*/z" ])"},
        DocCase{.src = "+/// d\n", .tokens = R"(P:+ P:# [ I:doc P:= L:" d" ])"},
        DocCase{.src = "/// é\u00a0e\u0301",
                .tokens = R"(P:# [ I:doc P:= L:" é\u{a0}e\u{301}" ])"}));

// Printing a doc attribute gives Rust that lexes back to the same tokens.
TEST(LexDocComments, PrintedFormRelexes) {
  // The literal in the token is already escaped, so printing must not escape it a second time.
  // Comparing canon(printed) with printed would show that as doubled backslashes.
  const std::string printed = lex_ok("/// a \"b\" \\c\n//! d").tokens.to_string();
  EXPECT_EQ(printed, R"(# [doc = " a \"b\" \\c"] # ! [doc = " d"])");
  EXPECT_EQ(canon(printed), printed);
}

TEST(LexDocComments, AllTokensCarryTheCommentSpan) {
  const std::string src = "x\n/// doc\ny";
  const Lexed lexed = lex_ok(src);
  // The eight tokens are `x`, then `#`, `[`, `doc`, `=`, the literal and `]` from the comment,
  // then `y`. The comment therefore owns indices 1 to 6, which the loop visits.
  ASSERT_EQ(lexed.tokens.size(), 8u);
  for (size_t i = 1; i < 7; ++i) {
    const Token& t = lexed.tokens[i];
    EXPECT_EQ(lexed.map.text(src, t.span), "/// doc") << i;
    // The brackets have no text in the source, so the whole group and its closing bracket fall
    // back on the comment too.
    if (t.kind == TokenKind::Open) {
      EXPECT_EQ(lexed.map.text(src, t.group().whole), "/// doc");
      EXPECT_EQ(lexed.map.text(src, t.group().close), "/// doc");
    }
  }
}

// The `covered` field is the source text under the error's span. Rows with a zero byte use the
// `sv` suffix, as the view would otherwise stop before that byte.
struct ErrorCase {
  std::string_view src;
  std::string_view message;
  std::string_view covered;
  std::string_view prefix = "";  // canonical text of the tokens kept
};

class LexErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(LexErrors, Report) {
  const ErrorCase& c = GetParam();
  const Lexed lexed = lex(c.src);
  // This must be an ASSERT, because the lines below dereference the error. The same goes for the
  // entry count, which guards entries()[0].
  ASSERT_TRUE(lexed.error) << "source: " << c.src;
  ASSERT_EQ(lexed.error->entries().size(), 1u);
  EXPECT_EQ(lexed.error->entries()[0].message, c.message) << "source: " << c.src;
  EXPECT_EQ(covered(c.src, lexed, *lexed.error), c.covered) << "source: " << c.src;
  // The tokens kept end before the outermost group still open at the error, so `a (b {c) d` keeps
  // just `a`. That is why the result can pass validate even after an unclosed delimiter.
  EXPECT_EQ(lexed.tokens.to_string(), c.prefix) << "source: " << c.src;
  EXPECT_TRUE(TokenStream::validate(lexed.tokens.tokens()));
}

INSTANTIATE_TEST_SUITE_P(
    UnknownTokens, LexErrors,
    testing::Values(
        ErrorCase{.src = "a \\ b",
                  .message = "unknown start of token: \\",
                  .covered = "\\",
                  .prefix = "a"},
        ErrorCase{.src = "a\0"sv,
                  .message = "unknown start of token: \\u{0}",
                  .covered = "\0"sv,
                  .prefix = "a"},
        ErrorCase{.src = "`", .message = "unknown start of token: `", .covered = "`"},
        ErrorCase{
            .src = "(a\x7f)", .message = "unknown start of token: \\u{7f}", .covered = "\x7f"},
        ErrorCase{.src = "a\xff", .message = "invalid UTF-8 in source", .covered = "\xff"},
        ErrorCase{.src = "\xed\xa0\x80", .message = "invalid UTF-8 in source", .covered = "\xed"},
        ErrorCase{.src = "\xc0\xaf", .message = "invalid UTF-8 in source", .covered = "\xc0"}));

// For an unclosed group the innermost one still open is blamed: `(` in `x (a [b]`, where the
// bracket was closed, but `[` in `x {a [b`. A wrong closer is blamed itself, not the opener it
// fails to match.
INSTANTIATE_TEST_SUITE_P(
    Delimiters, LexErrors,
    testing::Values(
        ErrorCase{.src = "x (a [b]",
                  .message = "this file contains an unclosed delimiter",
                  .covered = "(",
                  .prefix = "x"},
        ErrorCase{.src = "x {a [b",
                  .message = "this file contains an unclosed delimiter",
                  .covered = "[",
                  .prefix = "x"},
        ErrorCase{.src = "x (y) ] z",
                  .message = "unexpected closing delimiter: `]`",
                  .covered = "]",
                  .prefix = "x (y)"},
        ErrorCase{.src = "(a]", .message = "mismatched closing delimiter: `]`", .covered = "]"},
        ErrorCase{.src = "a (b {c) d",
                  .message = "mismatched closing delimiter: `)`",
                  .covered = ")",
                  .prefix = "a"}));

// A word directly followed by a quote or `#` is an unknown prefix unless it is a known one for
// that form. So `c'x'` fails although `c"x"` is a C string. The span covers the prefix alone,
// whereas a forbidden raw name is covered together with its `r#` or `'r#`.
INSTANTIATE_TEST_SUITE_P(
    Identifiers, LexErrors,
    testing::Values(
        ErrorCase{.src = "r#_", .message = "`_` cannot be a raw identifier", .covered = "r#_"},
        ErrorCase{.src = "r#crate",
                  .message = "`crate` cannot be a raw identifier",
                  .covered = "r#crate"},
        ErrorCase{
            .src = "r#self", .message = "`self` cannot be a raw identifier", .covered = "r#self"},
        ErrorCase{.src = "r#super",
                  .message = "`super` cannot be a raw identifier",
                  .covered = "r#super"},
        ErrorCase{.src = "a r#Self",
                  .message = "`Self` cannot be a raw identifier",
                  .covered = "r#Self",
                  .prefix = "a"},
        ErrorCase{.src = "foo\"x\"", .message = "prefix `foo` is unknown", .covered = "foo"},
        ErrorCase{.src = "a#b", .message = "prefix `a` is unknown", .covered = "a"},
        ErrorCase{.src = "c'x'", .message = "prefix `c` is unknown", .covered = "c"},
        ErrorCase{.src = "_\"x\"", .message = "prefix `_` is unknown", .covered = "_"},
        ErrorCase{
            .src = "'r#self", .message = "`self` cannot be a raw lifetime", .covered = "'r#self"},
        ErrorCase{
            .src = "'1a", .message = "lifetimes cannot start with a number", .covered = "'1a"},
        ErrorCase{.src = "'a#b", .message = "prefix `'a` is unknown", .covered = "'a"}));

// The width of the span depends on the error. An unterminated string covers only its opening, so
// `b"abc\` gives `b"`, but an unterminated character covers all that was read. A bad escape covers
// the escape, and the overlong one stops at its seventh digit, before the brace. A digit outside
// the base covers that digit, while a missing exponent covers the whole number with its suffix, as
// in `1.0e+f32`. `0b1e5` is refused as a float, since `e` is no digit in base 2.
INSTANTIATE_TEST_SUITE_P(
    Literals, LexErrors,
    testing::Values(
        ErrorCase{.src = "x \"abc",
                  .message = "unterminated double quote string",
                  .covered = "\"",
                  .prefix = "x"},
        ErrorCase{.src = "b\"abc\\",
                  .message = "unterminated double quote byte string",
                  .covered = "b\""},
        ErrorCase{.src = "c\"abc", .message = "unterminated C string", .covered = "c\""},
        ErrorCase{.src = "r#\"abc\"", .message = "unterminated raw string", .covered = "r#\""},
        ErrorCase{
            .src = "r#+",
            .message = "found invalid character; only `#` is allowed in raw string delimitation: +",
            .covered = "r#+"},
        ErrorCase{.src = "b\"é\"",
                  .message = "non-ASCII character in byte string literal",
                  .covered = "é"},
        ErrorCase{.src = "br\"é\"",
                  .message = "non-ASCII character in raw byte string literal",
                  .covered = "é"},
        ErrorCase{.src = "b'é'", .message = "non-ASCII character in byte literal", .covered = "é"},
        ErrorCase{.src = "'ab'",
                  .message = "character literal may only contain one codepoint",
                  .covered = "'ab'"},
        ErrorCase{.src = "'\\nb'",
                  .message = "character literal may only contain one codepoint",
                  .covered = "'\\nb'"},
        ErrorCase{.src = "''", .message = "empty character literal", .covered = "''"},
        ErrorCase{.src = "'", .message = "unterminated character literal", .covered = "'"},
        ErrorCase{.src = "'\\n", .message = "unterminated character literal", .covered = "'\\n"},
        ErrorCase{
            .src = "'\n'", .message = "character constant must be escaped: `\\n`", .covered = "\n"},
        ErrorCase{.src = "'\\q'", .message = "unknown character escape: `q`", .covered = "\\q"},
        ErrorCase{.src = "\"\\x80\"", .message = "out of range hex escape", .covered = "\\x80"},
        ErrorCase{.src = "\"\\x8\"",
                  .message = "numeric character escape is too short",
                  .covered = "\\x8"},
        ErrorCase{
            .src = "b'\\u{41}'", .message = "unicode escape in byte string", .covered = "\\u"},
        ErrorCase{.src = "'\\u{110000}'",
                  .message = "invalid unicode character escape",
                  .covered = "\\u{110000}"},
        ErrorCase{.src = "'\\u{D800}'",
                  .message = "invalid unicode character escape",
                  .covered = "\\u{D800}"},
        ErrorCase{.src = "\"\\u{1234567}\"",
                  .message = "overlong unicode escape",
                  .covered = "\\u{1234567"},
        ErrorCase{.src = "\"\\u{}\"", .message = "empty unicode escape", .covered = "\\u{}"},
        ErrorCase{
            .src = "\"\\u{12\"", .message = "unterminated unicode escape", .covered = "\\u{12"},
        ErrorCase{
            .src = "\"\\u41\"", .message = "incorrect unicode escape sequence", .covered = "\\u"},
        ErrorCase{.src = "c\"a\\0\"",
                  .message = "null characters in C string literals are not supported",
                  .covered = "\\0"},
        ErrorCase{.src = "c\"\\u{0}\"",
                  .message = "null characters in C string literals are not supported",
                  .covered = "\\u{0}"},
        ErrorCase{.src = "cr\"\0\""sv,
                  .message = "null characters in C string literals are not supported",
                  .covered = "\0"sv},
        ErrorCase{.src = "\"a\rb\"",
                  .message = "bare CR not allowed in string, use `\\r` instead",
                  .covered = "\r"},
        ErrorCase{
            .src = "r\"a\rb\"", .message = "bare CR not allowed in raw string", .covered = "\r"},
        ErrorCase{.src = "r#", .message = "unterminated raw string", .covered = "r#"},
        ErrorCase{.src = "\"a\"_ x",
                  .message = "underscore literal suffix is not allowed",
                  .covered = "_"},
        ErrorCase{.src = "0b102", .message = "invalid digit for a base 2 literal", .covered = "2"},
        ErrorCase{.src = "0o8", .message = "invalid digit for a base 8 literal", .covered = "8"},
        ErrorCase{.src = "0x", .message = "no valid digits found for number", .covered = "0x"},
        ErrorCase{
            .src = "0b_u8", .message = "no valid digits found for number", .covered = "0b_u8"},
        ErrorCase{
            .src = "1e", .message = "expected at least one digit in exponent", .covered = "1e"},
        ErrorCase{.src = "1.0e+f32",
                  .message = "expected at least one digit in exponent",
                  .covered = "1.0e+f32"},
        ErrorCase{.src = "0x1.5",
                  .message = "hexadecimal float literal is not supported",
                  .covered = "0x1.5"},
        ErrorCase{.src = "0b1e5",
                  .message = "binary float literal is not supported",
                  .covered = "0b1e5"}));

INSTANTIATE_TEST_SUITE_P(Comments, LexErrors,
                         testing::Values(ErrorCase{.src = "a /* /* */",
                                                   .message = "unterminated block comment",
                                                   .covered = "/*",
                                                   .prefix = "a"},
                                         ErrorCase{.src = "/** x",
                                                   .message = "unterminated block doc-comment",
                                                   .covered = "/*"},
                                         ErrorCase{.src = "///a\rb",
                                                   .message = "bare CR not allowed in doc-comment",
                                                   .covered = "\r"}));

// What each token's span covers, as the compiler reports it (both halves of
// a lifetime cover all of it).
TEST(LexSpans, TokensAndGroups) {
  const std::string src = "fn f<'a, 'r#b>(x: r#u8) -> ::X { \"s\"suf; }";
  const Lexed lexed = lex_ok(src);
  Vec<std::string> texts;
  // The span of a raw identifier includes its `r#`, which text() leaves out, and the span of a
  // literal includes its suffix.
  for (const Token& t : lexed.tokens.tokens()) texts.emplace_back(lexed.map.text(src, t.span));
  EXPECT_EQ(texts, (Vec<std::string>{"fn", "f", "<", "'a", "'a",       ",", "'r#b", "'r#b",
                                     ">",  "(", "x", ":",  "r#u8",     ")", "-",    ">",
                                     ":",  ":", "X", "{",  "\"s\"suf", ";", "}"}));
  // Index 9 counts both halves of each lifetime. If the source string changes, the fixed indices
  // 9, 22, 1 and 8 here have to be counted again.
  const Token& paren = lexed.tokens[9];
  ASSERT_TRUE(paren.is_open(Delimiter::Parenthesis));
  EXPECT_EQ(lexed.map.text(src, paren.group().whole), "(x: r#u8)");
  EXPECT_EQ(lexed.map.text(src, paren.group().close), ")");
  // A closing token gives access to the same group as its opener, so `whole` starts at the `{`.
  const Token& brace_close = lexed.tokens[22];
  ASSERT_EQ(brace_close.kind, TokenKind::Close);
  EXPECT_EQ(lexed.map.text(src, brace_close.group().whole), "{ \"s\"suf; }");
  // From one token to another covers everything between.
  EXPECT_EQ(lexed.map.text(src, lexed.tokens[1].span, lexed.tokens[8].span), "f<'a, 'r#b>");
  // Spans in the wrong order give empty text rather than a swapped range, and so does a call-site
  // span, which has no place in the source.
  EXPECT_EQ(lexed.map.text(src, lexed.tokens[8].span, lexed.tokens[1].span), "");
  EXPECT_EQ(lexed.map.text(src, Span::call_site()), "");
}

TEST(LexSpans, LineColumnCountsCharacters) {
  // The `é` takes two bytes but counts as one column: `c`, `é` and the space are columns 1 to 3,
  // so `x` is 4, where counting bytes would give 5.
  const std::string src = "ab\ncé x\n";
  EXPECT_EQ(SourceMap::line_col(src, 0).line, 1u);
  const SourceMap::LineCol x = SourceMap::line_col(src, static_cast<uint32_t>(src.find('x')));
  EXPECT_EQ(x.line, 2u);
  EXPECT_EQ(x.column, 4u);
  // An offset past the end is treated as the end. The text ends in a newline, so that is column 1
  // of an otherwise empty third line.
  const SourceMap::LineCol end = SourceMap::line_col(src, 1000);
  EXPECT_EQ(end.line, 3u);
  EXPECT_EQ(end.column, 1u);
}

TEST(LexNesting, LimitIsExact) {
  const std::string ok = std::string(kMaxNesting, '(') + std::string(kMaxNesting, ')');
  EXPECT_FALSE(lex(ok).error);
  const std::string deep = std::string(kMaxNesting + 1, '[') + std::string(kMaxNesting + 1, ']');
  const Lexed lexed = lex(deep);
  ASSERT_TRUE(lexed.error);
  EXPECT_EQ(lexed.error->entries()[0].message, kTooDeepMessage);
  const SourceMap::Range at = lexed.map.range(lexed.error->entries()[0].first);
  // Offsets start at 0 and every character is an opener, so offset kMaxNesting is the first
  // bracket over the limit.
  EXPECT_EQ(at.lo, kMaxNesting);
  // All the brackets were still open at the error, so no complete group is left to keep.
  EXPECT_TRUE(lexed.tokens.empty());
  // A doc comment at the limit would nest its brackets one deeper.
  const std::string doc = std::string(kMaxNesting, '(') + "/// d\n" + std::string(kMaxNesting, ')');
  // The closing parentheses make the input balanced, so depth is the sole cause of the error. It
  // points at the comment, the only text the extra brackets can be traced to.
  const Lexed doc_lexed = lex(doc);
  ASSERT_TRUE(doc_lexed.error);
  EXPECT_EQ(covered(doc, doc_lexed, *doc_lexed.error), "/// d");
}

TEST(LexNesting, HugeInputsGiveErrorsNotCrashes) {
  constexpr size_t kHuge = 100000;
  struct Case {
    std::string src;
    std::string_view message;
  };
  // The second case is balanced, so the depth check must act while groups open and not wait for
  // the end. The third never gets any depth and fails at its first character.
  const Case cases[] = {
      {.src = std::string(kHuge, '('), .message = kTooDeepMessage},
      {.src = std::string(kHuge, '{') + std::string(kHuge, '}'), .message = kTooDeepMessage},
      {.src = std::string(kHuge, ')'), .message = "unexpected closing delimiter: `)`"},
  };
  for (const Case& c : cases) {
    const Lexed lexed = lex(c.src);
    ASSERT_TRUE(lexed.error);
    EXPECT_EQ(lexed.error->entries()[0].message, c.message);
  }
  // Comments nested this deep are accepted once closed, although groups of the same depth are
  // refused: kMaxNesting limits groups, not comments.
  std::string comments;
  for (size_t i = 0; i < kHuge; ++i) comments += "/*";
  const Lexed lexed = lex(comments);
  ASSERT_TRUE(lexed.error);
  EXPECT_EQ(lexed.error->entries()[0].message, "unterminated block comment");
  EXPECT_EQ(covered(comments, lexed, *lexed.error), "/*");
  std::string closed = comments;
  for (size_t i = 0; i < kHuge; ++i) closed += "*/";
  EXPECT_EQ(dump(lex_ok(closed + "x").tokens), "I:x");
}

}  // namespace
}  // namespace vexor
