// Validation: each rule's message and the input its span covers, the order
// in which faults are found, and items that pass.
#include <gtest/gtest.h>

#include <string>

#include "common/vec.h"
#include "derive/ast.h"
#include "derive/expand.h"
#include "derive/fallback.h"
#include "syntax/parse.h"
#include "test_util.h"

namespace vexor {
namespace {

// One row of the tables below. The rows use designated initializers, which C++ accepts only in
// declaration order, so reordering these members means reordering each row too. A row that leaves
// one out still compiles and carries a null pointer into the helper.
struct RejectCase {
  const char* item = nullptr;
  const char* message = nullptr;
  const char* covered = nullptr;  // the source text the span covers
};

// Runs the whole derive: a rejected item yields exactly its one compile
// error, followed by the fallback impls.
void expect_rejected(const RejectCase& c) {
  // Names the item in failure output. All rows of a table go through this one helper, so the line
  // number of a failed check would not tell which row broke.
  SCOPED_TRACE(c.item);
  const Lexed lexed = lex_ok(c.item);
  Result<ParsedItem> parsed = parse_derive_input(lexed.tokens);
  // The streamed text is evaluated only when the assertion fails, so error() is not called on a
  // result that is ok. A parse failure here means the row itself is bad, because these items must
  // parse and be refused later.
  ASSERT_TRUE(parsed.ok()) << parsed.error().entries()[0].message;
  Result<TokenStream> out = try_expand(*parsed);
  // When an item is wrongly accepted, the generated code is printed. As above, `out->` is reached
  // only when there is a value to look at.
  ASSERT_FALSE(out.ok()) << out->to_string();
  const Diagnostic& diag = out.error();
  // Must stay an ASSERT and come before the checks below, which index entry 0. It also pins that
  // one fault is reported even when the item has several.
  ASSERT_EQ(diag.entries().size(), 1u);
  EXPECT_EQ(diag.entries()[0].message, c.message);
  EXPECT_EQ(covered(c.item, lexed, diag), c.covered);
  // Runs the public entry point on the same parsed item and compares text: the diagnostic rendered
  // as compile errors, one space, then the fallback impls. A change in the order of the two parts,
  // or in how token streams are joined, shows up here for each rejected row.
  EXPECT_EQ(derive(*parsed).to_string(),
            diag.to_compile_errors().to_string() + " " + fallback::impls(*parsed).to_string());
}

// Shared by the three `{self}` rows of the next test, which differ only in who wrote the format
// string. The hint `{self:?}` works because it goes through Debug, not the Display impl under
// derivation.
constexpr const char* kSelfDisplay =
    "{self} formats this error with the Display impl being derived, which recurses forever; "
    "name a field instead, or use {self:?}";

// Faults visible from the attributes of a struct, enum or variant. In the conflict rows the span
// follows the kind of attribute, not the written order: `#[error(fmt = f)] #[error(transparent)]`
// points at the first one, while `#[error(transparent)] #[error("x")]` points at the second. The
// `{self}` rows cover just the string literal, quotes included. In the variant row `{self:?}` on A
// passes and `{self:>4}` on B does not, since a width alone still formats with Display.
TEST(Validation, AttributesOnContainers) {
  const RejectCase cases[] = {
      {.item = "#[from] struct S(E);",
       .message = "not expected here; the #[from] attribute belongs on a specific field",
       .covered = "#[from]"},
      {.item = "#[source] struct S;",
       .message = "not expected here; the #[source] attribute belongs on a specific field",
       .covered = "#[source]"},
      {.item = "#[backtrace] enum E {}",
       .message = "not expected here; the #[backtrace] attribute belongs on a specific field",
       .covered = "#[backtrace]"},
      {.item = "#[location] struct S;",
       .message = "not expected here; the #[location] attribute belongs on a specific field",
       .covered = "#[location]"},
      {.item = "enum E { #[error(\"a\")] #[location] A(#[from] E, L) }",
       .message = "not expected here; the #[location] attribute belongs on a specific field",
       .covered = "#[location]"},
      {.item = "enum E { #[error(\"a\")] #[from] A(E) }",
       .message = "not expected here; the #[from] attribute belongs on a specific field",
       .covered = "#[from]"},
      {.item = "#[error(transparent)] #[error(\"x\")] struct S(E);",
       .message = "cannot have both #[error(transparent)] and a display attribute",
       .covered = "#[error(\"x\")]"},
      {.item = "enum E { #[error(fmt = f)] #[error(transparent)] A(E) }",
       .message = "cannot have both #[error(transparent)] and #[error(fmt = ...)]",
       .covered = "#[error(fmt = f)]"},
      {.item = "#[error(fmt = f)] #[error(\"x\")] enum E { A }",
       .message = "cannot have both #[error(fmt = ...)] and a format arguments attribute",
       .covered = "#[error(\"x\")]"},
      // `{self}` with Display, where the struct, a variant or the enum for
      // its variants wrote it.
      {.item = "#[error(\"e: {self}\")] struct S;",
       .message = kSelfDisplay,
       .covered = "\"e: {self}\""},
      {.item = "enum E { #[error(\"{self:?}\")] A, #[error(\"{0} {self:>4}\")] B(u8) }",
       .message = kSelfDisplay,
       .covered = "\"{0} {self:>4}\""},
      {.item = "#[error(\"{self}\")] enum E { A }",
       .message = kSelfDisplay,
       .covered = "\"{self}\""},
  };
  // An ASSERT that fails inside the helper returns from the helper only, so the remaining rows
  // still run and one run can show several broken rows.
  for (const RejectCase& c : cases) expect_rejected(c);
}

// Rules that depend on the struct as a whole. Two fields and no field both break the one-field
// rule for transparent, and the span is the attribute. The `#[source]` row has exactly one field,
// so it passes the count and reaches the next rule; `#[from]` in the same place is fine, as the
// Accepted test shows. The `fmt` row is refused for a unit struct, so the rule does not depend on
// fields.
TEST(Validation, Structs) {
  const RejectCase cases[] = {
      {.item = "#[error(transparent)] struct S(E, u8);",
       .message = "#[error(transparent)] requires exactly one field",
       .covered = "#[error(transparent)]"},
      {.item = "#[error(transparent)] struct S;",
       .message = "#[error(transparent)] requires exactly one field",
       .covered = "#[error(transparent)]"},
      {.item = "#[error(transparent)] struct S { #[source] e: E }",
       .message = "transparent error struct can't contain #[source]",
       .covered = "#[source]"},
      {.item = "#[error(fmt = my::f)] struct S;",
       .message = "#[error(fmt = ...)] is only supported in enums; for a struct, handwrite your "
                  "own Display impl",
       .covered = "#[error(fmt = my::f)]"},
  };
  for (const RejectCase& c : cases) expect_rejected(c);
}

// Here the span is often the variant and not an attribute. A transparent attribute on the enum is
// applied to each variant: in `A(E), B` the first has its one field and passes, so `B` is blamed.
// A missing display is a fault only once some variant has one; `enum E { A, B(u8) }` is accepted
// below. The span of a variant runs to the end of its discriminant, as `= 2` shows.
TEST(Validation, Variants) {
  const RejectCase cases[] = {
      // A whole variant is spanned from its first attribute, a doc comment
      // included.
      {.item = "enum E { /// Two.\n#[error(transparent)] A(E, u8) }",
       .message = "#[error(transparent)] requires exactly one field",
       .covered = "/// Two.\n#[error(transparent)] A(E, u8)"},
      {.item = "#[error(transparent)] enum E { A(E), B }",
       .message = "#[error(transparent)] requires exactly one field",
       .covered = "B"},
      {.item = "enum E { #[error(transparent)] A(#[source] E) }",
       .message = "transparent variant can't contain #[source]",
       .covered = "#[source]"},
      {.item = "enum E { #[error(\"a\")] A, #[allow(unused)] B { x: u8 } = 2 }",
       .message = "missing #[error(\"...\")] display attribute",
       .covered = "#[allow(unused)] B { x: u8 } = 2"},
      {.item = "enum E { #[error(fmt = f)] A, #[error(transparent)] B(E), C }",
       .message = "missing #[error(\"...\")] display attribute",
       .covered = "C"},
  };
  for (const RejectCase& c : cases) expect_rejected(c);
}

// The same message serves a struct field, a variant field and both attribute forms. With `fmt` and
// a format string on one field, the format string is blamed although it is written second. A
// transparent attribute on a field has its own message, covered in the next test.
TEST(Validation, FormatAttributeOnField) {
  const RejectCase cases[] = {
      {.item = "struct S { #[error(\"x\")] a: u8 }",
       .message = "not expected here; the #[error(...)] attribute belongs on top of a struct or "
                  "an enum variant",
       .covered = "#[error(\"x\")]"},
      {.item = "enum E { #[error(\"a\")] A(#[error(fmt = f)] u8) }",
       .message = "not expected here; the #[error(...)] attribute belongs on top of a struct or "
                  "an enum variant",
       .covered = "#[error(fmt = f)]"},
      {.item = "struct S(#[error(fmt = f)] #[error(\"x\")] u8);",
       .message = "not expected here; the #[error(...)] attribute belongs on top of a struct or "
                  "an enum variant",
       .covered = "#[error(\"x\")]"},
  };
  for (const RejectCase& c : cases) expect_rejected(c);
}

// Second attributes are written with spaces inside, so that the covered text
// shows which of the two the message points at.
TEST(Validation, FieldsTogether) {
  // The rows go from duplicates through location to the limits of `#[from]` and to lifetimes.
  // Beside the `#[from]` field there is room for one backtrace and one location field. So `a: E,
  // b: Backtrace, c: Backtrace` fails on c, and `#[from] #[backtrace] a: E, b: Backtrace` fails on
  // b because a already fills the backtrace place. These rows blame the `#[from]` attribute, not
  // the extra field. The lifetime rows blame the whole field type, even when the lifetime sits
  // inside generic arguments, as in `Vec<&'a str>`.
  const RejectCase cases[] = {
      {.item = "struct S { #[from] a: E, #[ from ] b: E }",
       .message = "duplicate #[from] attribute",
       .covered = "#[ from ]"},
      {.item = "enum E { #[error(\"a\")] A(#[source] E, #[ source ] E) }",
       .message = "duplicate #[source] attribute",
       .covered = "#[ source ]"},
      {.item = "struct S { #[backtrace] a: Backtrace, #[ backtrace ] b: Backtrace }",
       .message = "duplicate #[backtrace] attribute",
       .covered = "#[ backtrace ]"},
      {.item = "struct S { #[from] a: E, #[location] b: L, #[ location ] c: L }",
       .message = "duplicate #[location] attribute",
       .covered = "#[ location ]"},
      {.item = "struct S(#[from] #[location] E);",
       .message = "not expected here; the #[location] attribute belongs on a field of its own, "
                  "beside the #[from] field",
       .covered = "#[location]"},
      // A location field makes room for itself only.
      {.item = "struct S { #[from] a: E, #[location] b: L, c: u8 }",
       .message = "deriving From requires no fields other than source and backtrace",
       .covered = "#[from]"},
      {.item = "struct S { #[from] a: E, b: Backtrace, #[location] c: L, d: Backtrace }",
       .message = "deriving From requires no fields other than source and backtrace",
       .covered = "#[from]"},
      {.item = "struct S { #[error(transparent)] a: E }",
       .message = "#[error(transparent)] needs to go outside the enum or struct, not on an "
                  "individual field",
       .covered = "#[error(transparent)]"},
      {.item = "struct S { #[source] a: E, #[from] b: E }",
       .message = "#[from] is only supported on the source field, not any other field",
       .covered = "#[from]"},
      {.item = "struct S { #[from] a: E, b: u8 }",
       .message = "deriving From requires no fields other than source and backtrace",
       .covered = "#[from]"},
      // A source by name alone is another field here, not the source.
      {.item = "struct S { source: E, #[from] b: E }",
       .message = "deriving From requires no fields other than source and backtrace",
       .covered = "#[from]"},
      {.item = "struct S { #[from] #[backtrace] a: E, b: Backtrace }",
       .message = "deriving From requires no fields other than source and backtrace",
       .covered = "#[from]"},
      {.item = "struct S { #[from] a: E, b: Backtrace, c: Backtrace }",
       .message = "deriving From requires no fields other than source and backtrace",
       .covered = "#[from]"},
      {.item = "struct S(#[from] E, #[backtrace] Backtrace, u8);",
       .message = "deriving From requires no fields other than source and backtrace",
       .covered = "#[from]"},
      {.item = "struct S<'a> { #[source] a: Foo<'a> }",
       .message = "non-static lifetimes are not allowed in the source of an error, because "
                  "std::error::Error requires the source is dyn Error + 'static",
       .covered = "Foo<'a>"},
      {.item = "struct S<'a> { #[source] a: Vec<&'a str> }",
       .message = "non-static lifetimes are not allowed in the source of an error, because "
                  "std::error::Error requires the source is dyn Error + 'static",
       .covered = "Vec<&'a str>"},
      {.item = "enum E<'a, T> { #[error(\"a\")] A(#[from] &'a T) }",
       .message = "non-static lifetimes are not allowed in the source of an error, because "
                  "std::error::Error requires the source is dyn Error + 'static",
       .covered = "&'a T"},
  };
  for (const RejectCase& c : cases) expect_rejected(c);
}

// With several faults only the first in the rules' order is reported.
TEST(Validation, FirstFaultOnly) {
  // Each row holds at least two faults, so moving a check in the validator changes which message
  // comes out. For a struct the rows fix this order: misplaced attributes, conflicting error
  // attributes, the transparent and `fmt` rules, then the fields, with lifetimes after the
  // `#[from]` rules. Fields are walked one at a time: a transparent attribute on field a wins over
  // a duplicate `#[from]` on field b, yet on the same field the duplicate `#[source]` wins. An
  // enum's own attributes come before those of its variants.
  const RejectCase cases[] = {
      {.item = "#[error(transparent)] #[error(\"x\")] #[from] struct S(#[ from ] E, #[from] E);",
       .message = "not expected here; the #[from] attribute belongs on a specific field",
       .covered = "#[from]"},
      {.item = "#[error(transparent)] #[source] struct S(E, E);",
       .message = "not expected here; the #[source] attribute belongs on a specific field",
       .covered = "#[source]"},
      {.item = "#[error(transparent)] #[error(\"x\")] #[error(fmt = f)] struct S(E);",
       .message = "cannot have both #[error(transparent)] and a display attribute",
       .covered = "#[error(\"x\")]"},
      {.item = "#[error(transparent)] #[error(fmt = f)] struct S { #[from] a: E, b: u8 }",
       .message = "cannot have both #[error(transparent)] and #[error(fmt = ...)]",
       .covered = "#[error(fmt = f)]"},
      {.item = "#[error(transparent)] struct S { #[from] a: E, #[ from ] b: E }",
       .message = "#[error(transparent)] requires exactly one field",
       .covered = "#[error(transparent)]"},
      {.item = "#[error(fmt = f)] struct S { #[from] a: E, b: u8 }",
       .message = "#[error(fmt = ...)] is only supported in enums; for a struct, handwrite your "
                  "own Display impl",
       .covered = "#[error(fmt = f)]"},
      {.item = "struct S { #[from] #[error(\"x\")] a: E, b: u8 }",
       .message = "deriving From requires no fields other than source and backtrace",
       .covered = "#[from]"},
      {.item = "struct S { #[source] a: E, #[ source ] #[error(transparent)] b: E }",
       .message = "duplicate #[source] attribute",
       .covered = "#[ source ]"},
      {.item = "struct S { #[error(transparent)] #[from] a: E, #[ from ] b: E }",
       .message = "#[error(transparent)] needs to go outside the enum or struct, not on an "
                  "individual field",
       .covered = "#[error(transparent)]"},
      {.item = "struct S<'a> { #[source] a: &'a E, #[from] b: E }",
       .message = "#[from] is only supported on the source field, not any other field",
       .covered = "#[from]"},
      {.item = "struct S<'a> { #[from] a: &'a E, b: u8 }",
       .message = "deriving From requires no fields other than source and backtrace",
       .covered = "#[from]"},
      // An earlier variant's faults before a later variant's missing
      // display; a variant's own rules before its missing display.
      {.item = "enum E { #[error(\"a\")] A, B, #[error(\"c\")] C(#[from] E, u8) }",
       .message = "missing #[error(\"...\")] display attribute",
       .covered = "B"},
      {.item = "enum E { #[error(\"a\")] A, B(#[from] E, u8) }",
       .message = "deriving From requires no fields other than source and backtrace",
       .covered = "#[from]"},
      {.item = "enum E { #[error(\"a\")] #[from] A(#[error(\"x\")] u8), B }",
       .message = "not expected here; the #[from] attribute belongs on a specific field",
       .covered = "#[from]"},
      {.item = "enum E { #[error(\"a\")] A(#[error(\"x\")] u8), B }",
       .message = "not expected here; the #[error(...)] attribute belongs on top of a struct or "
                  "an enum variant",
       .covered = "#[error(\"x\")]"},
      {.item = "#[from] enum E { #[source] A }",
       .message = "not expected here; the #[from] attribute belongs on a specific field",
       .covered = "#[from]"},
  };
  for (const RejectCase& c : cases) expect_rejected(c);
}

// Near neighbours of the rejected items, to catch a rule that grows too strict. Two Backtrace
// fields are fine without `#[from]`, and a field may be source and backtrace at once. A variant's
// own error attribute takes the place of the enum's, so B may be transparent under an enum-wide
// `fmt`.
TEST(Validation, Accepted) {
  // The lifetime rows mark where that check ends: a field that is the source by name alone, the
  // target of a `'static` reference, a reference without a lifetime, a `dyn` bound, a tuple and an
  // array all pass.
  const char* const cases[] = {
      "struct S;",
      "#[error(\"x\")] struct S { a: u8, b: u8 }",
      "#[error(transparent)] struct S(E);",
      "#[error(transparent)] struct S { #[from] e: E }",
      "struct S { #[from] #[source] a: E }",
      "struct S { #[from] a: E, b: Backtrace }",
      "struct S { #[from] a: E, #[backtrace] b: Trace }",
      "struct S { #[from] #[backtrace] a: E }",
      "struct S { #[from] a: E, #[location] b: L }",
      "struct S { #[location] a: L, #[from] b: E, c: Backtrace }",
      "struct S(#[from] #[backtrace] E, #[location] L);",
      "enum E { #[error(\"a\")] A { #[location] at: L, #[source] e: E, b: u8 } }",
      "struct S { #[source] a: E, #[backtrace] b: Backtrace, c: u8 }",
      "struct S<'a> { source: &'a E }",
      "struct S<'a> { #[source] a: &'static Foo<'a> }",
      "struct S<'a, T> { #[source] a: &T, b: &'a u8 }",
      "struct S<'a> { #[source] a: Box<dyn Error + 'a> }",
      "struct S<'a, T> { #[source] a: (&'a T,) }",
      "struct S<'a, T> { #[source] a: [&'a T; 1] }",
      "struct S { #[backtrace] a: Backtrace, b: Backtrace }",
      "enum E {}",
      "enum E { A, B(u8) }",
      "#[error(fmt = f)] enum E { A, #[error(transparent)] B(E), #[error(\"c\")] C }",
      "enum E { #[error(fmt = f)] A, #[error(\"b\")] B }",
      "#[error(\"e\")] enum E { A, #[error(fmt = f)] B, C(#[from] E) }",
      "#[error(transparent)] enum E { A(E), B { #[from] e: E } }",
      "enum E { #[error(transparent)] A(E), #[error(transparent)] B(#[from] E) }",
  };
  for (const char* src : cases) {
    SCOPED_TRACE(src);
    const Lexed lexed = lex_ok(src);
    Result<ParsedItem> parsed = parse_derive_input(lexed.tokens);
    // Unlike in the helper above, this ASSERT sits in the test body, so a failure ends the whole
    // test and later items are not tried.
    ASSERT_TRUE(parsed.ok()) << parsed.error().entries()[0].message;
    // Building the tree can fail on its own, so it is checked apart from validation. This keeps a
    // conversion error from being read as a broken rule.
    Result<ast::Input> input = ast::Input::from_parsed(*parsed);
    ASSERT_TRUE(input.ok()) << input.error().entries()[0].message;
    // Calls the validator directly and generates no code, so a pass here says nothing about the
    // expansion of the item.
    Status valid = input->validate();
    EXPECT_TRUE(valid.ok()) << valid.error().entries()[0].message;
  }
}

}  // namespace
}  // namespace vexor
