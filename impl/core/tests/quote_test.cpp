/*
 * Checks the templates that generated code is built from: text with `#name` placeholders is read
 * into a Template, and expand fills it with named token pieces to give a TokenStream. Results are
 * judged as rendered text, token by token, or against what the lexer makes of the same text. The
 * remaining tests cover the errors thrown for bad templates or arguments, streams that are
 * appended to themselves, and the small token builders.
 */
#include "quote/quote.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/check.h"
#include "common/optional.h"
#include "common/vec.h"
#include "test_util.h"

namespace vexor {
namespace {

struct InterpolationCase {
  const char* name;
  const char* tmpl;
  // Pieces as Rust text; nullopt passes an empty optional.
  Vec<std::pair<const char*, Optional<const char*>>> args;
  // Passed through canon before the comparison, whereas the rendered output is compared as it
  // stands.
  const char* expected;
};

TEST(Quote, Interpolation) {
  const InterpolationCase cases[] = {
      {.name = "pieces inside and outside groups",
       .tmpl = "impl #params ::core::fmt::Display for #ty #args { #body }",
       .args = {{"params", "<T: Clone>"}, {"ty", "E"}, {"args", "<T>"}, {"body", "fn f() {}"}},
       .expected = "impl<T: Clone> ::core::fmt::Display for E<T> { fn f() {} }"},
      {.name = "a name used twice",
       .tmpl = "(#x, [#x])",
       .args = {{"x", "a::b"}},
       .expected = "(a::b, [a::b])"},
      {.name = "an empty piece and an empty optional render nothing",
       .tmpl = "a #empty b #none c",
       .args = {{"empty", ""}, {"none", vexor::nullopt}},
       .expected = "a b c"},
      {.name = "a punct written before a piece is not joined to it",
       .tmpl = "::core::fmt::#name & #x",
       .args = {{"name", "Debug"}, {"x", "y"}},
       .expected = "::core::fmt::Debug & y"},
      {.name = "an optional that holds tokens",
       .tmpl = "x #some",
       .args = {{"some", "where T: Clone"}},
       .expected = "x where T: Clone"},
      {.name = "#[ stays an attribute",
       .tmpl = "#[allow(unused)] #![doc = \"x\"] struct S;",
       .args = {},
       .expected = "#[allow(unused)] #![doc = \"x\"] struct S;"},
      {.name = "# before a non-identifier is literal",
       .tmpl = "# (a) # 1 ## r#b",
       .args = {},
       .expected = "# (a) # 1 ## r#b"},
      {.name = "a piece holding groups keeps them whole",
       .tmpl = "{ #x }",
       .args = {{"x", "f(a, { b })"}},
       .expected = "{ f(a, { b }) }"},
  };
  for (const InterpolationCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All pieces are in place before the first QuoteArg is built from one, so growth of this
    // vector cannot move an element already used for an argument.
    Vec<Optional<TokenStream>> pieces;
    for (const auto& arg : c.args) {
      // A missing piece stays an empty optional instead of turning into an empty stream, which
      // keeps the two ways of rendering nothing apart.
      pieces.push_back(arg.second ? Optional<TokenStream>(lex_ok(*arg.second).tokens)
                                  : Optional<TokenStream>());
    }
    Vec<QuoteArg> args;
    for (size_t i = 0; i < c.args.size(); ++i) args.emplace_back(c.args[i].first, pieces[i]);
    const Template tmpl(c.tmpl);
    const TokenStream out = tmpl.expand(Span::call_site(), args);
    EXPECT_EQ(out.to_string(), canon(c.expected));
    EXPECT_TRUE(TokenStream::validate(out.tokens()));
  }
}

TEST(Quote, TemplateTokensTakeTheChosenSpanPiecesKeepTheirs) {
  const Lexed piece = lex_ok("(x)");
  // Has to differ from the spans lex_ok gives the piece's three tokens, or the test could not tell
  // whose span a token carries.
  const Span chosen = Span::input(1000);
  const TokenStream out = VX_QUOTE(chosen, "f(#p) { g }", {"p", piece.tokens});
  ASSERT_EQ(out.to_string(), canon("f((x)) { g }"));
  // Tokens 2..4 are the piece `(x)`.
  for (size_t i = 0; i < out.size(); ++i) {
    SCOPED_TRACE(i);
    const Token& t = out[i];
    const bool delim = t.kind == TokenKind::Open || t.kind == TokenKind::Close;
    // The output is `f ( ( x ) ) { g }`, nine tokens, so index 2 maps to the piece's token 0 and
    // index 4 to its token 2.
    if (i >= 2 && i < 5) {
      const Token& in = piece.tokens[i - 2];
      EXPECT_EQ(t.span, in.span);
      EXPECT_NE(t.span, chosen);
      if (delim) {
        EXPECT_EQ(t.group().whole, in.group().whole);
      }
    } else {
      EXPECT_EQ(t.span, chosen);
      if (delim) {
        EXPECT_EQ(t.group().whole, chosen);
      }
      // The closing span is read from the Open token alone; the Close token's own span is already
      // compared above.
      if (t.kind == TokenKind::Open) {
        EXPECT_EQ(t.group().close, chosen);
      }
    }
  }
}

TEST(Quote, TemplateLiteralsBecomeNewLiterals) {
  const TokenStream out = VX_QUOTE(Span::call_site(), "f(\"a\\n\\\"b\\u{e9}\", 42, 0_7)");
  // Stops here on a wrong count, because the fixed indexes below rely on the order `f ( string ,
  // 42 , 0_7 )`.
  ASSERT_EQ(out.size(), 8u);
  EXPECT_EQ(out[2].lit_kind, LiteralKind::Str);
  EXPECT_EQ(out[2].text(), "a\n\"b\xc3\xa9");
  EXPECT_EQ(out[4].lit_kind, LiteralKind::Int);
  EXPECT_EQ(out[4].text(), "42");
  EXPECT_EQ(out[6].lit_kind, LiteralKind::Int);
  // Integer text is normalized, so `0_7` loses both its underscore and its leading zero.
  EXPECT_EQ(out[6].text(), "7");
  for (size_t i : {2, 4, 6}) EXPECT_EQ(out[i].lit_handle, 0u);
}

// Templates are read by the token builder's own reader, not the lexer: for
// the text templates hold, both must give the same tokens, spacing included
// (the compiler reads `::` and `'a` by it).
TEST(Quote, TemplateReaderAgreesWithTheLexer) {
  // No `#` here starts a placeholder: each stands before `[` or `!`, or inside `r#type`. That is
  // why expand can take an empty argument list.
  const char* const texts[] = {
      "fn source(&self) -> ::core::option::Option<&(dyn Error + 'static)> { None }",
      "fn provide<'_request>(&'_request self, r: &mut Request<'_request>) {}",
      "for<'a> T: ::core::fmt::Debug, Self: Sized + 'a",
      "match self { E::A { 0: x, .. } => x.fmt(f), _ => ::core::panic!() }",
      "#[allow(unused_qualifications)] #![doc = \"x\"] r#type => a &&b || !c ..= d",
      "x != y << 2 >>= 3 -> z ?; $ @ ~ % ^ | / * + - < > = . , : ;",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const Template tmpl(text);
    const TokenStream read = tmpl.expand(Span::call_site(), {});
    const TokenStream lexed = lex_ok(text).tokens;
    // The loop indexes both streams up to one size, so unequal sizes must end the test first.
    ASSERT_EQ(read.size(), lexed.size());
    for (size_t i = 0; i < read.size(); ++i) {
      const Token& a = read[i];
      const Token& b = lexed[i];
      EXPECT_EQ(a.kind, b.kind) << i;
      EXPECT_EQ(a.raw, b.raw) << i;
      EXPECT_EQ(a.ch, b.ch) << i;
      EXPECT_EQ(a.spacing, b.spacing) << i;
      EXPECT_EQ(a.delim, b.delim) << i;
      EXPECT_EQ(a.group_len, b.group_len) << i;
      // Spans are not compared, since the template's tokens take the call site's. Literal text
      // such as `"x"` is covered by the rendering compared after the loop.
      if (a.kind == TokenKind::Ident) {
        EXPECT_EQ(a.text(), b.text()) << i;
      }
    }
    EXPECT_EQ(read.to_string(), lexed.to_string());
  }
}

TEST(Quote, MismatchedArgumentsAreInternalErrors) {
  const TokenStream x = lex_ok("x").tokens;
  const Template t("a #x #y");
  // In turn: `y` has no argument, `z` has no placeholder, and `x` is given twice although both
  // placeholders are filled.
  EXPECT_THROW(t.expand(Span::call_site(), {{"x", x}}), InternalError);
  EXPECT_THROW(t.expand(Span::call_site(), {{"x", x}, {"y", x}, {"z", x}}), InternalError);
  EXPECT_THROW(t.expand(Span::call_site(), {{"x", x}, {"x", x}, {"y", x}}), InternalError);
  // These throw on construction, before any expansion: a character literal (unlike the lifetime
  // `'a`), a suffixed integer and a raw string.
  EXPECT_THROW(Template("'c'"), InternalError);
  EXPECT_THROW(Template("1u8"), InternalError);
  EXPECT_THROW(Template("r\"raw\""), InternalError);
  // What the template reader does not take: unbalanced groups, unclosed
  // strings, characters outside its set.
  EXPECT_THROW(Template("f(a]"), InternalError);
  EXPECT_THROW(Template("{ a"), InternalError);
  EXPECT_THROW(Template("\"open"), InternalError);
  EXPECT_THROW(Template("a \\ b"), InternalError);
}

// A stream, or a template instantiation, that takes its own tokens while
// it moves to new storage (four tokens fill the first allocation).
TEST(Quote, StreamsTakeTheirOwnTokens) {
  // Each case starts from a fresh stream of exactly four tokens, so that its first added token
  // forces the move to new storage.
  const auto abcd = [] {
    TokenStream s;
    for (const char* name : {"a", "b", "c", "d"}) s.push_ident(name, Span::call_site());
    return s;
  };
  TokenStream whole = abcd();
  // The source's length must be taken before copying starts; read live, the end would move on with
  // each token added.
  whole.append(whole);
  EXPECT_EQ(whole.to_string(), "a b c d a b c d");
  TokenStream part = abcd();
  // A half-open range, so b and c are copied. Both pointers aim into the storage that the append
  // replaces.
  part.append(&part[1], &part[3]);
  EXPECT_EQ(part.to_string(), "a b c d b c");

  TokenStream out = abcd();
  // `out` is destination and argument at once: `#body` must mean the four tokens held before the
  // call, and `out[3]` is the token d inside the same storage.
  VX_QUOTE_INTO(out, Span::call_site(), "( #body ) #first", {"body", out}, {"first", out[3]});
  EXPECT_EQ(out.to_string(), "a b c d (a b c d) d");
  EXPECT_TRUE(TokenStream::validate(out.tokens()));
}

TEST(Quote, BuilderHelpers) {
  const Span s = Span::input(7);
  TokenStream inner;
  inner.push(ident("a", s));
  inner.push(punct(',', s));
  // The name is given without its `r#` prefix; the raw flag makes the rendering add it.
  inner.push(ident("type", s, /*raw=*/true));
  const TokenStream out = group(Delimiter::Bracket, s, inner);
  EXPECT_EQ(out.to_string(), "[a , r#type]");
  // One span serves the whole group: the Open token reports it for the full extent and for the
  // closing delimiter too.
  EXPECT_EQ(out[0].group().whole, s);
  EXPECT_EQ(out[0].group().close, s);
}

}  // namespace
}  // namespace vexor
