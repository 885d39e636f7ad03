// The command-line tool's own pieces: cfg predicates, the item as the
// derive sees it under a configuration, and rustc-style messages.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cfg.h"
#include "report.h"
#include "test_util.h"

namespace vexor::tool {
namespace {

// Builds the configuration for one table row. An empty list leaves the CfgSet as constructed,
// which the tables treat as every option being set. EXPECT_TRUE is used because gtest's ASSERT
// macros return without a value and so can't stand in a function that returns one; a rejected spec
// is named and the rest are still added.
CfgSet cfg_of(const std::vector<std::string>& specs) {
  CfgSet cfg;
  for (const std::string& s : specs) EXPECT_TRUE(cfg.add(s)) << s;
  return cfg;
}

// One predicate under one configuration. In `expected`, nullopt stands for a malformed predicate,
// kept apart from false, which is a well-formed predicate that does not hold.
struct EvalCase {
  const char* predicate;
  std::vector<std::string> set;  // empty: every option set
  std::optional<bool> expected;
};

// The default set makes both `unix` and `windows` hold, so `all(unix, not(windows))` is false
// there. Once one option is given the rest are unset: with only `test`, `not(feature = "std")`
// turns true. A bare `feature` is not satisfied by `feature=std`, since an option with a value is
// a different option from the name alone.
TEST(ToolCfg, EvalPredicates) {
  const std::vector<EvalCase> cases = {
      // Every option set by default, so not() of one never holds.
      {.predicate = R"(feature = "std")", .set = {}, .expected = true},
      {.predicate = "unix", .set = {}, .expected = true},
      {.predicate = R"(not(feature = "std"))", .set = {}, .expected = false},
      {.predicate = R"(all(unix, not(windows)))", .set = {}, .expected = false},
      {.predicate = "false", .set = {}, .expected = false},
      {.predicate = "any()", .set = {}, .expected = false},
      {.predicate = "all()", .set = {}, .expected = true},
      // Given options: exactly those, names and values matched apart.
      {.predicate = R"(feature = "std")", .set = {"feature=std"}, .expected = true},
      {.predicate = R"(feature = "std")", .set = {R"(feature="alloc")"}, .expected = false},
      {.predicate = "feature", .set = {"feature=std"}, .expected = false},
      {.predicate = R"(not(feature = "std"))", .set = {"test"}, .expected = true},
      {.predicate = R"(any(test, feature = "x"))", .set = {"feature=x"}, .expected = true},
      {.predicate = R"(all(test, feature = "x"))", .set = {"feature=x"}, .expected = false},
      {.predicate = R"(feature = r"std")", .set = {"feature=std"}, .expected = true},
      {.predicate = "true", .set = {"test"}, .expected = true},
      // Malformed: the compiler rejects these, whatever is set.
      {.predicate = "not(a, b)", .set = {}, .expected = std::nullopt},
      {.predicate = "all(a, b(c))", .set = {}, .expected = std::nullopt},
      {.predicate = "feature = 1", .set = {}, .expected = std::nullopt},
      {.predicate = "a::b", .set = {}, .expected = std::nullopt},
      {.predicate = "", .set = {}, .expected = std::nullopt},
  };
  for (const EvalCase& c : cases) {
    const Lexed lexed = lex_ok(c.predicate);
    // eval_cfg takes a half-open token range into `lexed`, so `lexed` has to stay alive through
    // the call. The empty predicate gives an empty range, which must yield nullopt and not true.
    const Token* begin = lexed.tokens.tokens().data();
    EXPECT_EQ(eval_cfg(begin, begin + lexed.tokens.size(), cfg_of(c.set)), c.expected)
        << c.predicate;
  }
}

// Each spec breaks the name part in its own way: missing altogether, missing before `=`, starting
// with a digit, holding a hyphen, holding a space. The value after `=` is not what makes `a b=c`
// fail.
TEST(ToolCfg, BadOptionSpecs) {
  CfgSet cfg;
  for (const char* spec : {"", "=x", "1abc", "a-b", "a b=c"}) EXPECT_FALSE(cfg.add(spec)) << spec;
}

// An item as written, the options set, and the item expected after configuration. `expected` is
// Rust text that gets lexed too, so its layout is free but each token counts, commas included.
struct ConfigureCase {
  const char* name;
  const char* item;
  std::vector<std::string> set;
  const char* expected;
};

// In the first row all options hold, so the outer cfg_attr unfolds into `derive(Error)` and
// `error("e")`; the derive is then dropped just like the plain `derive(Debug)`, and
// `#[error("e")]` remains. The nested cfg_attr on `A` is unfolded twice. In the row for removed
// variants, a cfg that holds stays in the output, as `#[cfg(unix)] D` shows, while a false one
// takes its variant or field along.
TEST(ToolCfg, ConfigureItem) {
  const std::vector<ConfigureCase> cases = {
      {.name = "cfg_attr with several attributes, nested, on item, variant and field; "
               "no derive attributes",
       .item = R"(#[derive(Debug)] #[repr(u8)]
                  #[cfg_attr(feature = "std", derive(Error), error("e"))]
                  enum E {
                      #[cfg_attr(all(), cfg_attr(unix, error("a {0}")))]
                      A(#[cfg_attr(feature = "std", from)] io::Error),
                  })",
       .set = {},
       .expected = R"(#[repr(u8)] #[error("e")]
                      enum E { #[error("a {0}")] A(#[from] io::Error), })"},
      {.name = "a predicate that does not hold drops the attribute",
       .item = R"(#[cfg_attr(feature = "std", error("std"))]
                  #[cfg_attr(not(feature = "std"), error("core"))] struct S;)",
       .set = {},
       .expected = R"(#[error("std")] struct S;)"},
      {.name = "the same under a given configuration",
       .item = R"(#[cfg_attr(feature = "std", error("std"))]
                  #[cfg_attr(not(feature = "std"), error("core"))] struct S;)",
       .set = {"test"},
       .expected = R"(#[error("core")] struct S;)"},
      {.name = "variants and fields under a false cfg go, with their commas",
       .item = R"(enum E {
                      #[cfg(not(unix))] A,
                      B { #[cfg(windows)] #[from] x: X, y: Y },
                      C(#[cfg(feature = "x")] u8, u16),
                      #[cfg(unix)] D
                  })",
       .set = {"unix"},
       .expected = "enum E { B { y: Y }, C(u16), #[cfg(unix)] D }"},
      {.name = "a cfg that cfg_attr produced removes too",
       .item = R"(struct S { #[cfg_attr(unix, cfg(feature = "x"))] a: u8, b: u8 })",
       .set = {"unix"},
       .expected = "struct S { b: u8 }"},
      {.name = "inner attributes and attributes on generic parameters",
       .item = R"(struct S<#[cfg_attr(unix, may_dangle)] T> { #![cfg_attr(unix, x)] a: T })",
       .set = {},
       .expected = "struct S<#[may_dangle] T> { #![x] a: T }"},
      {.name = "a malformed predicate holds nowhere",
       .item = R"(#[cfg_attr(not(a, b), error("x"))] #[cfg_attr] struct S;)",
       .set = {},
       .expected = "#[cfg_attr] struct S;"},
  };
  for (const ConfigureCase& c : cases) {
    const Lexed lexed = lex_ok(c.item);
    const Token* begin = lexed.tokens.tokens().data();
    const TokenStream out = configure_item(begin, begin + lexed.tokens.size(), cfg_of(c.set));
    // Both sides are printed from tokens, so a mismatch shows the two canonical texts next to the
    // row's name.
    EXPECT_EQ(out.to_string(), canon(c.expected)) << c.name;
  }
}

TEST(ToolCfg, ConfiguredTokensKeepTheirSourceSpans) {
  // A message about an attribute that cfg_attr produced points at the
  // attribute as written inside the cfg_attr.
  const std::string src = "#[cfg_attr(unix, from)] struct S;";
  const Lexed lexed = lex_ok(src);
  const Token* begin = lexed.tokens.tokens().data();
  // A default CfgSet is enough here: `unix` holds in it, so the cfg_attr yields `from`.
  const TokenStream out = configure_item(begin, begin + lexed.tokens.size(), CfgSet());
  // Has to be an ASSERT: the checks below index up to out[3], which is only known to exist once
  // the text matches. The tokens are `#`, `[`, `from` and `]`, at 0 to 3.
  ASSERT_EQ(out.to_string(), canon("#[from] struct S;"));
  EXPECT_EQ(lexed.map.text(src, out[0].span), "#");
  EXPECT_EQ(lexed.map.text(src, out[2].span), "from");
  // The brackets of the new attribute keep the spans of the original ones, so the range from `[`
  // to `]` takes in the whole cfg_attr, although only `from` stands between them in the output.
  EXPECT_EQ(lexed.map.text(src, out[1].span, out[3].span), "[cfg_attr(unix, from)]");
}

// A source, the part of it to point at, and the full message text expected, with line and column
// counted from 1.
struct RenderCase {
  const char* name;
  std::string source;
  std::string spanned;  // the first occurrence in `source` is the span
  std::string expected;
};

TEST(ToolReport, RendersLikeRustc) {
  const std::vector<RenderCase> cases = {
      {.name = "one line",
       .source = "struct S {\n    #[from]\n    a: A,\n}\n",
       .spanned = "#[from]",
       .expected = "f.rs:2:5: error: msg\n"
                   "  |\n"
                   "2 |     #[from]\n"
                   "  |     ^^^^^^^\n"},
      {.name = "a range over lines underlines the rest of its first line",
       .source = "enum E {\n    #[error(transparent)]\n    A(u8, u16),\n}\n",
       .spanned = "#[error(transparent)]\n    A(u8, u16)",
       .expected = "f.rs:2:5: error: msg\n"
                   "  |\n"
                   "2 |     #[error(transparent)]\n"
                   "  |     ^^^^^^^^^^^^^^^^^^^^^\n"},
      {.name = "tabs and wide characters before the span, CRLF line ends",
       .source = "\t/* \xc3\xa9t\xc3\xa9 */ #[source] x: u8,\r\nnext\r\n",
       .spanned = "#[source]",
       .expected = "f.rs:1:12: error: msg\n"
                   "  |\n"
                   "1 |     /* \xc3\xa9t\xc3\xa9 */ #[source] x: u8,\n"
                   "  |               ^^^^^^^^^\n"},
      {.name = "an empty range at the end of the file",
       .source = std::string("x\n") + std::string(9, '\n') + "struct S",
       .spanned = "",
       .expected = "f.rs:11:9: error: msg\n"
                   "   |\n"
                   "11 | struct S\n"
                   "   |         ^\n"},
  };
  for (const RenderCase& c : cases) {
    // Searching for an empty string would find offset 0, so an empty `spanned` is placed at the
    // end of the source explicitly.
    const size_t lo = c.spanned.empty() ? c.source.size() : c.source.find(c.spanned);
    // Stops before `hi` is computed, since npos plus a length would wrap around to a small,
    // plausible offset.
    ASSERT_NE(lo, std::string::npos) << c.name;
    const auto hi = static_cast<uint32_t>(lo + c.spanned.size());
    EXPECT_EQ(render_message("f.rs", c.source, static_cast<uint32_t>(lo), hi, "error", "msg"),
              c.expected)
        << c.name;
  }
}

}  // namespace
}  // namespace vexor::tool
