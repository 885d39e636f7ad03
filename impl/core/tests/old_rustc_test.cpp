// Below Rust 1.65 a backtrace field is rejected at the field, naming the
// compiler's version; newer compilers and types without one are untouched.
#include <gtest/gtest.h>

#include <string>

#include "derive/expand.h"
#include "derive/lib.h"
#include "syntax/parse.h"
#include "test_util.h"

namespace vexor {
namespace {

struct OldRustcCase {
  const char* item;
  uint32_t old_rustc;
  const char* covered;  // the field the error spans; null: accepted
};

TEST(OldRustc, BacktraceFields) {
  const OldRustcCase cases[] = {
      {"#[error(\"x\")] struct S { trace: Backtrace }", 63, "trace: Backtrace"},
      {"#[error(\"x\")] struct S(u8, #[backtrace] Option<std::backtrace::Backtrace>);", 64,
       "#[backtrace] Option<std::backtrace::Backtrace>"},
      {"enum E { #[error(\"a\")] A, #[error(\"b\")] B { #[from] source: Io, bt: Backtrace } }", 63,
       "bt: Backtrace"},
      // The first variant that has one.
      {"enum E { #[error(\"a\")] A(#[backtrace] T), #[error(\"b\")] B(Backtrace) }", 63,
       "#[backtrace] T"},
      {"#[error(\"x\")] struct S { trace: Backtrace }", 0, nullptr},
      {"#[error(\"x\")] struct S { trace: String }", 63, nullptr},
      {"enum E { #[error(\"a\")] A { source: Io } }", 64, nullptr},
  };
  for (const OldRustcCase& c : cases) {
    SCOPED_TRACE(c.item);
    SCOPED_TRACE(c.old_rustc);
    const Lexed lexed = lex_ok(c.item);
    Result<ParsedItem> parsed = parse_derive_input(lexed.tokens);
    ASSERT_TRUE(parsed.ok());
    Result<TokenStream> out = try_expand(*parsed, DeriveOptions{.old_rustc = c.old_rustc});
    if (c.covered == nullptr) {
      EXPECT_TRUE(out.ok()) << out.error().entries()[0].message;
      continue;
    }
    ASSERT_FALSE(out.ok());
    const Diagnostic& diag = out.error();
    ASSERT_EQ(diag.entries().size(), 1u);
    EXPECT_EQ(diag.entries()[0].message,
              "backtrace fields need Rust 1.65 or newer; this compiler is 1." +
                  std::to_string(c.old_rustc));
    EXPECT_EQ(covered(c.item, lexed, diag), c.covered);
  }
}

}  // namespace
}  // namespace vexor
