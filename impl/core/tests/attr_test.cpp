/*
 * Checks how attributes on Rust items are read and how the results are turned back into tokens.
 * Most cases start from source text, which is lexed, parsed and handed to `get`; the resulting
 * `Attrs` or `Diagnostic` is then compared by text and by mapping spans back to the source. The
 * leading-dot rewriting is also driven directly through `parse_token_expr`, and emission through
 * `Display::to_tokens`. Cases sit in tables whose names go into `SCOPED_TRACE`, so a failure tells
 * which row it came from.
 */
#include "derive/attr.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/optional.h"
#include "common/vec.h"
#include "derive/fmt.h"
#include "quote/quote.h"
#include "syntax/parse.h"
#include "syntax/parse_stream.h"
#include "test_util.h"

namespace vexor {
namespace {

// Which attribute list of the item a case reads.
enum class Node { Item, Field, Variant };

// Picks the item's own list or that of its first field or first variant, so a case must put the
// attributes under test there. The result is a reference into `item`, which lets a test compare
// the addresses of attributes. The static empty list gives the failure path something to refer to
// that outlives the call.
const Vec<Attribute>& attrs_of(const ParsedItem& item, Node node) {
  static const Vec<Attribute> none;
  switch (node) {
    case Node::Item:
      return item.input.attrs;
    case Node::Field:
      if (!item.input.fields.fields.empty()) return item.input.fields.fields[0].attrs;
      break;
    case Node::Variant:
      if (!item.input.variants.empty()) return item.input.variants[0].attrs;
      break;
  }
  ADD_FAILURE() << "the item has no such node";
  return none;
}

// Prints a range of one token, so the spacing rules see no neighbours. An Ident keeps its `r#` and
// a string literal its quotes. An Open or Close prints just that delimiter, which is enough for
// the trace labels below.
std::string token_text(const Token& t) { return to_string(&t, &t + 1); }

// ---- Failures ----

struct FailCase {
  const char* name;
  // Lexed as it stands and also used to turn spans back into text, so `covers` has to be a piece
  // of this string.
  const char* item;
  Node node;
  // Compared in full, not as a substring.
  const char* message;
  const char* covers;  // the source text the diagnostic spans
};

// Pins the wording, the place and the precedence of errors. Input that runs out is reported at the
// closing delimiter, so `#[error()]` covers `)`. A wrong form wins over a duplicate, a second
// `transparent` is reported before its leftover tokens, and arguments are read before a second
// format string is refused. The index 4294967296 is 2^32, one more than the largest 32-bit value;
// the 23-digit one does not fit 64 bits either and must give the same message.
TEST(AttrGet, Failures) {
  // Where a second attribute is at fault it is written with inner spaces, so
  // that its text tells it apart from the first.
  const FailCase cases[] = {
      {.name = "two #[source]",
       .item = "struct S { #[source] #[ source ] a: E }",
       .node = Node::Field,
       .message = "duplicate #[source] attribute",
       .covers = "#[ source ]"},
      {.name = "two #[backtrace]",
       .item = "struct S { #[backtrace] #[ backtrace ] a: B }",
       .node = Node::Field,
       .message = "duplicate #[backtrace] attribute",
       .covers = "#[ backtrace ]"},
      {.name = "two #[location]",
       .item = "struct S { #[location] #[ location ] a: L }",
       .node = Node::Field,
       .message = "duplicate #[location] attribute",
       .covers = "#[ location ]"},
      {.name = "a list after location",
       .item = "struct S { #[location(caller)] a: L }",
       .node = Node::Field,
       .message = "unexpected token in attribute",
       .covers = "("},
      {.name = "a value after location",
       .item = "struct S { #[location = here] a: L }",
       .node = Node::Field,
       .message = "unexpected token in attribute",
       .covers = "="},
      {.name = "two bare #[from]",
       .item = "struct S(#[from] #[ from ] E);",
       .node = Node::Field,
       .message = "duplicate #[from] attribute",
       .covers = "#[ from ]"},
      {.name = "a list after source",
       .item = "struct S { #[source(x)] a: E }",
       .node = Node::Field,
       .message = "unexpected token in attribute",
       .covers = "("},
      {.name = "an empty list after source",
       .item = "struct S { #[source[]] a: E }",
       .node = Node::Field,
       .message = "unexpected token in attribute",
       .covers = "["},
      {.name = "a value after source",
       .item = "struct S { #[source = x] a: E }",
       .node = Node::Field,
       .message = "unexpected token in attribute",
       .covers = "="},
      {.name = "a list after backtrace",
       .item = "struct S { #[backtrace{}] a: B }",
       .node = Node::Field,
       .message = "unexpected token in attribute",
       .covers = "{"},
      {.name = "a value after backtrace",
       .item = "struct S { #[backtrace = 1] a: B }",
       .node = Node::Field,
       .message = "unexpected token in attribute",
       .covers = "="},
      {.name = "the form is checked before the duplicate",
       .item = "struct S { #[source] #[source(x)] a: E }",
       .node = Node::Field,
       .message = "unexpected token in attribute",
       .covers = "("},
      {.name = "a bare #[error]",
       .item = "#[error] struct S;",
       .node = Node::Item,
       .message = "expected attribute arguments in parentheses: #[error(...)]",
       .covers = "error"},
      {.name = "#[error = ...]",
       .item = "#[error = \"x\"] struct S;",
       .node = Node::Item,
       .message = "expected parentheses: #[error(...)]",
       .covers = "="},
      {.name = "an identifier",
       .item = "#[error(message)] struct S;",
       .node = Node::Item,
       .message = "expected one of: string literal, `transparent`, `fmt`",
       .covers = "message"},
      {.name = "a group: its opening delimiter",
       .item = "#[error((\"x\"))] struct S;",
       .node = Node::Item,
       .message = "expected one of: string literal, `transparent`, `fmt`",
       .covers = "("},
      {.name = "a byte string",
       .item = "#[error(b\"x\")] struct S;",
       .node = Node::Item,
       .message = "expected one of: string literal, `transparent`, `fmt`",
       .covers = "b\"x\""},
      {.name = "a suffixed message",
       .item = "#[error(\"x\"u8)] struct S;",
       .node = Node::Item,
       .message = "suffixes on string literals are invalid",
       .covers = "\"x\"u8"},
      {.name = "a suffixed raw message with arguments",
       .item = "enum E { #[error(r\"{}\"_s, 1)] A }",
       .node = Node::Variant,
       .message = "suffixes on string literals are invalid",
       .covers = "r\"{}\"_s"},
      {.name = "a number",
       .item = "#[error(1)] struct S;",
       .node = Node::Item,
       .message = "expected one of: string literal, `transparent`, `fmt`",
       .covers = "1"},
      {.name = "a char",
       .item = "#[error('x')] struct S;",
       .node = Node::Item,
       .message = "expected one of: string literal, `transparent`, `fmt`",
       .covers = "'x'"},
      {.name = "a raw fmt is not the keyword",
       .item = "#[error(r#fmt = f)] struct S;",
       .node = Node::Item,
       .message = "expected one of: string literal, `transparent`, `fmt`",
       .covers = "r#fmt"},
      {.name = "a raw transparent is not the keyword",
       .item = "struct S(#[error(r#transparent)] E);",
       .node = Node::Field,
       .message = "expected one of: string literal, `transparent`, `fmt`",
       .covers = "r#transparent"},
      {.name = "keywords are matched exactly",
       .item = "#[error(Transparent)] struct S;",
       .node = Node::Item,
       .message = "expected one of: string literal, `transparent`, `fmt`",
       .covers = "Transparent"},
      {.name = "empty parentheses",
       .item = "#[error()] struct S;",
       .node = Node::Item,
       .message = "unexpected end of input, expected one of: string literal, `transparent`, `fmt`",
       .covers = ")"},
      {.name = "empty brackets",
       .item = "#[error[]] struct S;",
       .node = Node::Item,
       .message = "unexpected end of input, expected one of: string literal, `transparent`, `fmt`",
       .covers = "]"},
      {.name = "empty braces",
       .item = "#[error{}] struct S;",
       .node = Node::Item,
       .message = "unexpected end of input, expected one of: string literal, `transparent`, `fmt`",
       .covers = "}"},
      {.name = "two format strings",
       .item = "#[error(\"a\")] #[ error(\"b\") ] struct S;",
       .node = Node::Item,
       .message = "only one #[error(...)] attribute is allowed",
       .covers = "#[ error(\"b\") ]"},
      {.name = "two transparent",
       .item = "enum E { #[error(transparent)] #[ error(transparent) ] A(X) }",
       .node = Node::Variant,
       .message = "duplicate #[error(transparent)] attribute",
       .covers = "#[ error(transparent) ]"},
      {.name = "a transparent duplicate is found before its leftovers",
       .item = "enum E { #[error(transparent)] #[ error(transparent, x) ] A(X) }",
       .node = Node::Variant,
       .message = "duplicate #[error(transparent)] attribute",
       .covers = "#[ error(transparent, x) ]"},
      {.name = "two fmt",
       .item = "#[error(fmt = a)] #[ error(fmt = b) ] enum E { A }",
       .node = Node::Item,
       .message = "duplicate #[error(fmt = ...)] attribute",
       .covers = "#[ error(fmt = b) ]"},
      {.name = "tokens after transparent",
       .item = "#[error(transparent, x)] struct S(E);",
       .node = Node::Item,
       .message = "unexpected token",
       .covers = ","},
      {.name = "tokens after the fmt path",
       .item = "#[error(fmt = f x)] enum E { A }",
       .node = Node::Item,
       .message = "unexpected token",
       .covers = "x"},
      {.name = "a group after the fmt path, whole",
       .item = "#[error(fmt = f (a, b))] enum E { A }",
       .node = Node::Item,
       .message = "unexpected token",
       .covers = "(a, b)"},
      {.name = "fmt without =",
       .item = "#[error(fmt f)] enum E { A }",
       .node = Node::Item,
       .message = "expected `=`",
       .covers = "f"},
      {.name = "fmt alone",
       .item = "#[error(fmt)] enum E { A }",
       .node = Node::Item,
       .message = "unexpected end of input, expected `=`",
       .covers = ")"},
      {.name = "fmt = without a path",
       .item = "#[error(fmt = )] enum E { A }",
       .node = Node::Item,
       .message = "unexpected end of input, expected identifier",
       .covers = ")"},
      {.name = "fmt = a keyword",
       .item = "#[error(fmt = match)] enum E { A }",
       .node = Node::Item,
       .message = "expected identifier, found keyword `match`",
       .covers = "match"},
      {.name = "fmt = a path cut short",
       .item = "#[error(fmt = a::)] enum E { A }",
       .node = Node::Item,
       .message = "unexpected token",
       .covers = ":"},
      {.name = "a suffixed index",
       .item = "#[error(\"{}\", .0u8)] struct S(u8);",
       .node = Node::Item,
       .message = "expected unsuffixed integer",
       .covers = "0u8"},
      {.name = "a suffixed index inside a group",
       .item = "#[error(\"{}\", f(.1i32))] struct S(u8, u8);",
       .node = Node::Item,
       .message = "expected unsuffixed integer",
       .covers = "1i32"},
      {.name = "an index beyond 32 bits",
       .item = "#[error(\"{}\", .4294967296)] struct S(u8);",
       .node = Node::Item,
       .message = "field index too large to fit in 32 bits",
       .covers = "4294967296"},
      {.name = "an index beyond 64 bits",
       .item = "#[error(\"{}\", .99999999999999999999999)] struct S(u8);",
       .node = Node::Item,
       .message = "field index too large to fit in 32 bits",
       .covers = "99999999999999999999999"},
      {.name = "the arguments are read before the duplicate check",
       .item = "#[error(\"a\")] #[error(\"b\", .0u8)] struct S(u8);",
       .node = Node::Item,
       .message = "expected unsuffixed integer",
       .covers = "0u8"},
      {.name = "the first failure ends the reading",
       .item = "struct S { #[source(x)] #[error()] a: E }",
       .node = Node::Field,
       .message = "unexpected token in attribute",
       .covers = "("},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Lexed lexed = lex_ok(c.item);
    const ParsedItem item = parse_ok(lexed);
    Result<Attrs> attrs = get(item, attrs_of(item, c.node));
    // An ASSERT leaves the whole test, later rows included. It is used here because `error()`
    // below needs a failed result; the EXPECT checks further down let the next rows run.
    ASSERT_FALSE(attrs.ok());
    const Diagnostic& diag = attrs.error();
    // Exactly one entry, even when the item has two faults: in the last row both `#[source(x)]`
    // and `#[error()]` are wrong, and just the first is reported. It also guards the indexing
    // below.
    ASSERT_EQ(diag.entries().size(), 1u);
    EXPECT_EQ(diag.entries()[0].message, c.message);
    // Maps the diagnostic's span back to the source, which tells apart errors with the same
    // message: a group may be covered by its opening delimiter, as in `#[source(x)]`, or whole, as
    // in `(a, b)` after a fmt path.
    EXPECT_EQ(covered(c.item, lexed, diag), c.covers);
  }
}

// ---- What is read ----

struct ReadCase {
  const char* name;
  const char* item;
  // Together with the item this selects the list given to `get`; attributes elsewhere in the item
  // are not read by the case.
  Node node;
  const char* literal = nullptr;      // format_literal as written; nullptr: no display
  const char* arguments = "";         // canonical text
  // A null pointer here and in the fields below means the entry must be absent. Rows leave out
  // what they do not expect, so each row also checks that nothing extra was read.
  const char* transparent = nullptr;  // source text of the keyword's span
  const char* fmt = nullptr;          // canonical text of the path
  const char* source = nullptr;       // source text of the SpannedAttr span
  const char* from = nullptr;
  // A flag and not a text, because `Attrs` keeps a plain pointer to the backtrace attribute and no
  // span of the keyword.
  bool backtrace = false;
  const char* location = nullptr;
};

// Covers what is accepted and what is passed over. Arguments keep their leading comma, so `.0`
// after the format string reads as `, _0`, while a single trailing comma counts as no arguments
// and `,,` is kept. A dot is dropped where an expression begins, but `self.len()` and
// `value.len()` keep theirs. `#[from]` counts only when bare: `#[from(Other)]`, `#[from()]` and
// `#[from = "x"]` are ignored, and so do not make a later `#[from]` a duplicate.
TEST(AttrGet, Reads) {
  const ReadCase cases[] = {
      {.name = "nothing of ours", .item = "struct S;", .node = Node::Item},
      {.name = "other attributes, doc comments and other paths are skipped",
       .item = "/// docs\n#[derive(Debug)] #[::error(x)] #[error::x] #[errors(x)] #[cfg(all())] "
               "struct S;",
       .node = Node::Item},
      {.name = "a format string alone",
       .item = "#[error(\"plain\")] struct S;",
       .node = Node::Item,
       .literal = "\"plain\""},
      {.name = "one trailing comma is no argument",
       .item = "#[error(\"x\",)] struct S;",
       .node = Node::Item,
       .literal = "\"x\""},
      {.name = "two commas are arguments",
       .item = "#[error(\"x\",,)] struct S;",
       .node = Node::Item,
       .literal = "\"x\"",
       .arguments = ",,"},
      {.name = "a raw string is a format string",
       .item = "#[error(r#\"a \"{}\"\"#, 1)] struct S;",
       .node = Node::Item,
       .literal = "r#\"a \"{}\"\"#",
       .arguments = ", 1"},
      {.name = "a positional shorthand",
       .item = "#[error(\"{}\", .0)] struct S(u8);",
       .node = Node::Item,
       .literal = "\"{}\"",
       .arguments = ", _0"},
      {.name = "two indexes",
       .item = "#[error(\"{}\", .0.1)] struct S((u8, u8));",
       .node = Node::Item,
       .literal = "\"{}\"",
       .arguments = ", _0 . 1"},
      {.name = "a method on a named field",
       .item = "#[error(\"{}\", .len())] struct S { len: u8 }",
       .node = Node::Item,
       .literal = "\"{}\"",
       .arguments = ", len ()"},
      {.name = "self keeps its dot",
       .item = "#[error(\"{}\", self.len())] struct S;",
       .node = Node::Item,
       .literal = "\"{}\"",
       .arguments = ", self . len ()"},
      {.name = "inside a group",
       .item = "#[error(\"{}\", (.source + .value))] struct S;",
       .node = Node::Item,
       .literal = "\"{}\"",
       .arguments = ", (source + value)"},
      {.name = "after an identifier the dot stays",
       .item = "#[error(\"{}\", value.len())] struct S;",
       .node = Node::Item,
       .literal = "\"{}\"",
       .arguments = ", value . len ()"},
      {.name = "named arguments",
       .item = "#[error(\"{a}{b}\", a = .0, b = - .1)] struct S(i8, i8);",
       .node = Node::Item,
       .literal = "\"{a}{b}\"",
       .arguments = ", a = _0, b = - _1"},
      {.name = "brackets read like parentheses",
       .item = "#[error[\"x {}\", .a]] struct S { a: u8 }",
       .node = Node::Item,
       .literal = "\"x {}\"",
       .arguments = ", a"},
      {.name = "transparent",
       .item = "#[error(transparent)] struct S(E);",
       .node = Node::Item,
       .transparent = "transparent"},
      {.name = "transparent in braces, on a variant",
       .item = "enum E { #[error{ transparent }] A(X) }",
       .node = Node::Variant,
       .transparent = "transparent"},
      {.name = "fmt with a module path",
       .item = "#[error(fmt = my::formatter)] enum E { A }",
       .node = Node::Item,
       .fmt = "my::formatter"},
      {.name = "fmt with a qualified path",
       .item = "#[error(fmt = <T as Trait>::f)] enum E { A }",
       .node = Node::Item,
       .fmt = "<T as Trait>::f"},
      {.name = "fmt with generic arguments",
       .item = "#[error(fmt = ::m::f::<T, 3>)] enum E { A }",
       .node = Node::Item,
       .fmt = "::m::f::<T, 3>"},
      {.name = "fmt in brackets",
       .item = "#[error[fmt = f]] enum E { A }",
       .node = Node::Item,
       .fmt = "f"},
      {.name = "one of each form, from separate attributes",
       .item = "#[error(\"a\")] #[error(transparent)] #[error(fmt = f)] enum E { A }",
       .node = Node::Item,
       .literal = "\"a\"",
       .transparent = "transparent",
       .fmt = "f"},
      {.name = "source, from and backtrace",
       .item = "struct S { #[source] #[from] #[backtrace] a: E }",
       .node = Node::Field,
       .source = "source",
       .from = "from",
       .backtrace = true},
      {.name = "location",
       .item = "struct S { #[location] a: L, #[from] b: E }",
       .node = Node::Field,
       .location = "location"},
      {.name = "from with arguments belongs to another derive",
       .item = "struct S(#[from(Other)] #[from = \"x\"] #[from()] E);",
       .node = Node::Field},
      {.name = "a list form of from does not count as a duplicate",
       .item = "struct S(#[from(Other)] #[from] E);",
       .node = Node::Field,
       .from = "from"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Lexed lexed = lex_ok(c.item);
    const ParsedItem item = parse_ok(lexed);
    const Vec<Attribute>& list = attrs_of(item, c.node);
    Result<Attrs> read = get(item, list);
    // The streamed message is evaluated only when the assertion fails, so `error()` is not called
    // on a good result.
    ASSERT_TRUE(read.ok()) << read.error().entries()[0].message;
    const Attrs& attrs = *read;

    // Presence is compared before the contents, and with ASSERT: once it holds, an entry that is
    // there has a non-null expected string to be compared with. The same pattern guards the other
    // entries below.
    ASSERT_EQ(attrs.display.has_value(), c.literal != nullptr);
    if (attrs.display) {
      const Display& d = *attrs.display;
      EXPECT_EQ(token_text(d.format_literal), c.literal);
      // The literal is checked twice, by its kept text and by its span, since either could be
      // wrong while the other is right.
      EXPECT_EQ(lexed.map.text(c.item, d.format_literal.span), c.literal);
      // `canon` brings the expected text to the spacing `to_string` uses, so rows may write
      // `my::formatter` where the stream prints `my :: formatter`.
      EXPECT_EQ(d.arguments.to_string(), canon(c.arguments));
      // At this stage the flag follows from the arguments alone: `"x",` leaves it false and `"{}",
      // .0` sets it. Placeholders in the string do not count, so `"{a}"` without arguments would
      // leave it false too.
      EXPECT_EQ(d.uses_write_macro, !d.arguments.empty());
      // Reading does not set these four, not even for a string with placeholders such as
      // `"{a}{b}"`. `DisplayEmission` below fills some of them in by hand for that reason.
      EXPECT_FALSE(d.needs_display_adapter);
      EXPECT_FALSE(d.recursive_self_display);
      EXPECT_TRUE(d.required_bounds.empty());
      EXPECT_TRUE(d.local_bindings.empty());
      // Fatal on null, because the next line follows the pointer.
      ASSERT_NE(d.attribute, nullptr);
      EXPECT_EQ(item.text(d.attribute->path), "error");
    }

    ASSERT_EQ(attrs.transparent.has_value(), c.transparent != nullptr);
    if (attrs.transparent) {
      // The span is that of the keyword inside the parentheses, not of the whole attribute.
      EXPECT_EQ(lexed.map.text(c.item, attrs.transparent->span), c.transparent);
      EXPECT_NE(attrs.transparent->attribute, nullptr);
    }

    ASSERT_EQ(attrs.fmt.has_value(), c.fmt != nullptr);
    if (attrs.fmt) {
      EXPECT_EQ(attrs.fmt->path.to_string(), canon(c.fmt));
      // Owned, with the input's spans.
      ASSERT_FALSE(attrs.fmt->path.empty());
      // Compares the first token's own text with the source at its span. For `<T as Trait>::f`
      // both are `<`, and for `::m::f::<T, 3>` both are a single `:`.
      EXPECT_EQ(token_text(attrs.fmt->path[0]), lexed.map.text(c.item, attrs.fmt->path[0].span));
      EXPECT_NE(attrs.fmt->attribute, nullptr);
    }

    ASSERT_EQ(attrs.source.has_value(), c.source != nullptr);
    if (attrs.source) {
      // The expected text is the bare word `source`, so the span must leave out the `#[` and `]`
      // around it.
      EXPECT_EQ(lexed.map.text(c.item, attrs.source->span), c.source);
    }
    ASSERT_EQ(attrs.from.has_value(), c.from != nullptr);
    if (attrs.from) {
      EXPECT_EQ(lexed.map.text(c.item, attrs.from->span), c.from);
    }
    EXPECT_EQ(attrs.backtrace != nullptr, c.backtrace);
    ASSERT_EQ(attrs.location.has_value(), c.location != nullptr);
    if (attrs.location) {
      EXPECT_EQ(lexed.map.text(c.item, attrs.location->span), c.location);
    }
  }
}

// Each entry refers to the attribute it was read from.
TEST(AttrGet, EntriesReferToTheirAttributes) {
  // The `doc` attribute at index 1 is there to shift the rest: a reader that numbered only the
  // attributes it knows would place `transparent` at 1 instead of 2.
  const char* src =
      "struct S { #[error(\"a\")] #[doc = \"x\"] #[error(transparent)] #[error(fmt = f)] "
      "#[source] #[backtrace] #[from] a: E }";
  const Lexed lexed = lex_ok(src);
  const ParsedItem item = parse_ok(lexed);
  // Has to stay a reference. The checks below compare addresses, and a copied vector would hold
  // the same attributes at other places.
  const Vec<Attribute>& list = attrs_of(item, Node::Field);
  ASSERT_EQ(list.size(), 7u);
  Result<Attrs> read = get(item, list);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->display->attribute, &list[0]);
  EXPECT_EQ(read->transparent->attribute, &list[2]);
  EXPECT_EQ(read->fmt->attribute, &list[3]);
  EXPECT_EQ(read->source->attribute, &list[4]);
  EXPECT_EQ(read->backtrace, &list[5]);
  EXPECT_EQ(read->from->attribute, &list[6]);
}

// ---- The leading-dot shorthand ----

struct TokenExprCase {
  const char* name;
  const char* input;
  // Tells the parser whether an expression may begin at the first token. With true, `.source`
  // becomes `source`; with false, `.0 .a` stays as written.
  bool begin_expr;
  const char* expected;
  // The source text at the span of each output token (groups: the Open
  // token, whose span is the whole group as written).
  Vec<const char*> spans;
  // The output identifiers that read a local: they resolve at the call site.
  Vec<const char*> locals = {};
};

// A dot goes away when an expression can begin there and a field name or index follows. That is so
// after a comma, an opening delimiter, an operator such as `->` or a keyword such as `return`, but
// not after an identifier, a closed group or `self`. Indexes become `_N` in decimal: `.0x1f` is
// 1*16 + 15 and gives `_31`. The lexer reads `0.1` as one float, which is split into two indexes;
// `0.4294967296` is left alone, as its second part needs more than 32 bits.
TEST(ParseTokenExpr, Rewrites) {
  const TokenExprCase cases[] = {
      {.name = "an index after a comma takes the literal's span",
       .input = ", .0",
       .begin_expr = false,
       .expected = ", _0",
       .spans = {",", "0"},
       .locals = {"_0"}},
      {.name = "two indexes, all three tokens at the float",
       .input = ".0.1",
       .begin_expr = true,
       .expected = "_0 . 1",
       .spans = {"0.1", "0.1", "0.1"},
       .locals = {"_0"}},
      {.name = "a field name stays as written",
       .input = ".source",
       .begin_expr = true,
       .expected = "source",
       .spans = {"source"},
       .locals = {"source"}},
      {.name = "a raw field name",
       .input = ".r#type",
       .begin_expr = true,
       .expected = "r#type",
       .spans = {"r#type"},
       .locals = {"r#type"}},
      {.name = "not where an expression begins",
       .input = ".0 .a",
       .begin_expr = false,
       .expected = ". 0 . a",
       .spans = {".", "0", ".", "a"}},
      {.name = "a rebuilt group spans the written one",
       .input = "(.source + .value)",
       .begin_expr = false,
       .expected = "(source + value)",
       .spans = {"(.source + .value)", "source", "+", "value"},
       .locals = {"source", "value"}},
      {.name = "every delimiter starts an expression",
       .input = "f[.0]{.a}",
       .begin_expr = false,
       .expected = "f [_0] {a}",
       .spans = {"f", "[.0]", "0", "{.a}", "a"},
       .locals = {"_0", "a"}},
      {.name = "after a group the dot stays",
       .input = "(x).a",
       .begin_expr = true,
       .expected = "(x) . a",
       .spans = {"(x)", "x", ".", "a"}},
      {.name = "after a keyword that ends an expression the dot stays",
       .input = ", self.0",
       .begin_expr = false,
       .expected = ", self . 0",
       .spans = {",", "self", ".", "0"}},
      {.name = "keywords that start an expression",
       .input = "if .a { .b } else { return .0 }",
       .begin_expr = false,
       .expected = "if a { b } else { return _0 }",
       .spans = {"if", "a", "{ .b }", "b", "else", "{ return .0 }", "return", "0"},
       .locals = {"a", "b", "_0"}},
      {.name = "the first character of an operator counts",
       .input = "&& .a -> .b ..c",
       .begin_expr = false,
       .expected = "&& a -> b ..c",
       .spans = {"&", "&", "a", "-", ">", "b", ".", ".", "c"},
       .locals = {"a", "b"}},
      {.name = "a dot before a keyword stays",
       .input = ".self",
       .begin_expr = true,
       .expected = ". self",
       .spans = {".", "self"}},
      {.name = "a float that is not two indexes stays",
       .input = ", .1e5, .0.1f32, .0.4294967296",
       .begin_expr = false,
       .expected = ", . 1e5, . 0.1f32, . 0.4294967296",
       .spans = {",", ".", "1e5", ",", ".", "0.1f32", ",", ".", "0.4294967296"}},
      {.name = "the index in decimal",
       .input = ".0x1f .1_0",
       .begin_expr = true,
       .expected = "_31 . 1_0",
       .spans = {"0x1f", ".", "1_0"},
       .locals = {"_31"}},
      {.name = "other tokens are unchanged",
       .input = ", 'a' \"s\" 'b x::y",
       .begin_expr = false,
       .expected = ", 'a' \"s\" 'b x::y",
       .spans = {",", "'a'", "\"s\"", "'b", "'b", "x", ":", ":", "y"}},
      {.name = "empty", .input = "", .begin_expr = true, .expected = "", .spans = {}},
  };
  for (const TokenExprCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Lexed lexed = lex_ok(c.input);
    ParseStream input(lexed.tokens);
    Result<TokenStream> out = parse_token_expr(input, c.begin_expr);
    ASSERT_TRUE(out.ok()) << out.error().entries()[0].message;
    // The parser must take the whole input; text compared on its own would not show tokens left
    // behind in the stream.
    EXPECT_TRUE(input.is_empty());
    EXPECT_EQ(out->to_string(), canon(c.expected));
    Vec<std::string> spans;
    Vec<std::string> locals;
    for (const Token& t : out->tokens()) {
      // Lexed tokens resolve at their own nonzero handles, so a resolution equal to the call
      // site's marks a token the rewriting made to name a local. For `.0.1` that is `_0` alone;
      // the new `.` and `1` must not show up here.
      if (t.span.res == Span::call_site().res) locals.push_back(token_text(t));
      // A Close adds no entry to `spans`, so a group counts once, through its Open: `(x).a` has
      // five tokens and four expected texts.
      if (t.kind == TokenKind::Close) {
        EXPECT_EQ(t.span, t.group().whole);
        continue;
      }
      if (t.kind == TokenKind::Open) {
        // In the output both delimiters carry the span of the whole group, unlike in lexed input,
        // where a diagnostic can cover the `(` alone.
        EXPECT_EQ(t.span, t.group().whole);
        EXPECT_EQ(t.group().close, t.group().whole);
      }
      spans.emplace_back(lexed.map.text(c.input, t.span));
    }
    // Converted to strings so that the contents are compared; the tables hold `const char*`, which
    // would compare by address.
    EXPECT_EQ(spans, Vec<std::string>(c.spans.begin(), c.spans.end()));
    EXPECT_EQ(locals, Vec<std::string>(c.locals.begin(), c.locals.end()));
  }
}

TEST(ParseTokenExpr, RewrittenTokensAreFresh) {
  const Lexed lexed = lex_ok(".0.1");
  ParseStream input(lexed.tokens);
  Result<TokenStream> out = parse_token_expr(input, true);
  ASSERT_TRUE(out.ok());
  // Guards the indexing below. The fields are then checked one by one, because `==` and
  // `to_string` treat an Int `1` and an Input `1` alike and would not notice that the input's
  // literal had been reused.
  ASSERT_EQ(out->size(), 3u);
  EXPECT_EQ((*out)[0].kind, TokenKind::Ident);
  EXPECT_FALSE((*out)[0].raw);
  EXPECT_TRUE((*out)[1].is_punct('.'));
  // Alone, so the dot does not join with whatever is put after it.
  EXPECT_EQ((*out)[1].spacing, Spacing::Alone);
  // An unsuffixed integer made from its value, not the input's literal.
  EXPECT_EQ((*out)[2].lit_kind, LiteralKind::Int);
  EXPECT_EQ((*out)[2].text(), "1");
}

// Groups without delimiters, as macro expansion leaves them, cannot be
// lexed: they are built here around part of a lexed stream.
TokenStream wrap_none(const TokenStream& in, size_t begin, size_t end) {
  // Copies the tokens before `begin`, then the middle part inside a None group, then the rest.
  // Each of the three ranges must be balanced on its own, or `out` would not be. Copied groups
  // stay correct at their new positions because `group_len` is a distance and not an index.
  TokenStream out;
  out.append(in.tokens().data(), in.tokens().data() + begin);
  // The index returned is a position in `out`; it must be kept until the contents have been
  // appended, as `close_group` measures the length from it.
  const size_t open = out.open_group(Delimiter::None, Span::call_site());
  out.append(in.tokens().data() + begin, in.tokens().data() + end);
  out.close_group(open);
  out.append(in.tokens().data() + end, in.tokens().data() + in.size());
  return out;
}

// Rows for groups that have no written delimiters. They print as their contents alone, so
// `expected` does not show where a group was or whether one is left.
struct InvisibleCase {
  const char* name;
  const char* input;
  size_t begin, end;  // the tokens to wrap
  const char* expected;
};

// In the first row tokens 1 and 2, `.` and `0`, form the group. It is taken whole, so its dot
// stays although a comma comes before it, and the `.a` after it follows a finished operand. In the
// other two rows the group holds just the name or the index and the dot stands outside; the dot is
// still dropped, giving `a` and `_0`.
TEST(ParseTokenExpr, InvisibleGroups) {
  const InvisibleCase cases[] = {
      {.name = "taken whole, and no expression begins after it",
       .input = ", .0 .a",
       .begin = 1,
       .end = 3,
       .expected = ", . 0 . a"},
      {.name = "a field name inside one after a dot",
       .input = ", .a + 1",
       .begin = 2,
       .end = 3,
       .expected = ", a + 1"},
      {.name = "an index inside one after a dot",
       .input = ", .0 + 1",
       .begin = 2,
       .end = 3,
       .expected = ", _0 + 1"},
  };
  for (const InvisibleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Lexed lexed = lex_ok(c.input);
    // Kept in a variable of its own because `input` is built on it and reads from it afterwards.
    const TokenStream tokens = wrap_none(lexed.tokens, c.begin, c.end);
    ParseStream input(tokens);
    Result<TokenStream> out = parse_token_expr(input, false);
    ASSERT_TRUE(out.ok()) << out.error().entries()[0].message;
    EXPECT_TRUE(input.is_empty());
    // Since None groups are invisible in the printed text, only this check would notice one that
    // was left half open or given a wrong length.
    EXPECT_TRUE(TokenStream::validate(out->tokens()));
    EXPECT_EQ(out->to_string(), canon(c.expected));
  }
}

// Builds `(.a(.a(...)))` with 100000 levels. Code that called itself once per level would risk
// exhausting the native stack, so the rewriting has to keep its own record of open groups.
TEST(ParseTokenExpr, DeepNestingUsesNoNativeStack) {
  constexpr size_t kDepth = 100000;
  TokenStream tokens;
  // Indexes of the groups still open, innermost last. Closing them from the back gives the nesting
  // that `validate` demands.
  Vec<size_t> open;
  for (size_t i = 0; i < kDepth; ++i) {
    open.push_back(tokens.open_group(Delimiter::Parenthesis, Span::call_site()));
    tokens.push_punct('.', Spacing::Alone, Span::call_site());
    tokens.push_ident("a", Span::call_site());
  }
  while (!open.empty()) {
    tokens.close_group(open.back());
    open.pop_back();
  }
  ParseStream input(tokens);
  Result<TokenStream> out = parse_token_expr(input, false);
  ASSERT_TRUE(out.ok());
  // Each level goes in as four tokens, `(`, `.`, `a` and `)`, and comes out as three without the
  // dot: 400000 become 300000. The size thus shows that the rewriting reached every level.
  EXPECT_EQ(out->size(), kDepth * 3);
  EXPECT_TRUE(TokenStream::validate(out->tokens()));
}

// ---- Emission ----

TEST(TraitEmission, AbsolutePathsAtTheCallSite) {
  struct Case {
    Trait trait;
    const char* name;
  };
  const Case cases[] = {
      {Trait::Debug, "Debug"},       {Trait::Display, "Display"},   {Trait::Octal, "Octal"},
      {Trait::LowerHex, "LowerHex"}, {Trait::UpperHex, "UpperHex"}, {Trait::Pointer, "Pointer"},
      {Trait::Binary, "Binary"},     {Trait::LowerExp, "LowerExp"}, {Trait::UpperExp, "UpperExp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bare name is checked apart from the path, so a wrong name can be told from a wrong path.
    EXPECT_EQ(trait_name(c.trait), c.name);
    TokenStream out;
    // A token put in beforehand shows that the path is appended and the stream not replaced. Its
    // span differs from the call site, so it would also show if existing tokens were given new
    // spans.
    out.push_ident("T", Span::input(7));
    trait_to_tokens(c.trait, out);
    EXPECT_EQ(out.to_string(), canon(std::string("T ::core::fmt::") + c.name));
    // Starts at 1 to skip the `T` placed above; the punctuation of the path is checked as well as
    // its names.
    for (size_t i = 1; i < out.size(); ++i) EXPECT_EQ(out[i].span, Span::call_site());
  }
}

// When no import is needed the result is an empty `Optional`, not an empty stream, so a caller
// tests for presence.
TEST(UseAsDisplay, OnlyWhenNeeded) {
  EXPECT_FALSE(use_as_display(false).has_value());
  const Optional<TokenStream> import = use_as_display(true);
  ASSERT_TRUE(import.has_value());
  EXPECT_EQ(import->to_string(), canon("use ::vexor::__private::AsDisplay as _;"));
  for (const Token& t : import->tokens()) EXPECT_EQ(t.span, Span::call_site());
}

// A Display read from an item's first attribute, with the flags and bindings
// the format-string rewriting would have set.
struct DisplayCase {
  const char* name;
  // The attribute must be on the item itself, since the test below reads `item.input.attrs` and
  // not a field's or variant's list.
  const char* item;
  // For strings that need `write!` although no arguments follow them, such as `"{{}}"`; `get`
  // turns the flag on only for arguments.
  bool force_write_macro = false;
  bool recursive = false;
  // The order counts: values fill the matched tuple and locals its pattern, position by position.
  // Each value is source text that the test lexes.
  Vec<std::pair<const char*, const char*>> bindings = {};  // local, value
  const char* expected;
};

// Plain text becomes a `write_str` call, and anything that needs formatting becomes
// `::core::write!`. Bindings wrap the call in a `match` on a tuple, written with a trailing comma
// because in Rust `(x)` is just `x` in parentheses while `(x,)` is a tuple of one. The recursion
// item stands in front of either form. Arguments are appended with the comma they already carry,
// so `.0, .1.0` ends up as `, _0, _1 . 0` after the literal.
TEST(DisplayEmission, Tokens) {
  const DisplayCase cases[] = {
      {.name = "the worked example",
       .item = "#[error(\"code {__field_code:#x}: {__display_msg}\")] struct S;",
       .force_write_macro = true,
       .bindings = {{"__field_code", "code"}, {"__display_msg", "msg.as_display()"}},
       .expected = "match (code, msg.as_display(),) { (__field_code, __display_msg,) => "
                   "::core::write!(__formatter, \"code {__field_code:#x}: {__display_msg}\") }"},
      {.name = "plain text",
       .item = "#[error(\"plain text\")] struct S;",
       .expected = "__formatter.write_str(\"plain text\")"},
      {.name = "a lone trailing comma",
       .item = "#[error(\"literal\", )] struct S;",
       .expected = "__formatter.write_str(\"literal\")"},
      {.name = "escaped braces need the macro",
       .item = "#[error(\"{{}}\")] struct S;",
       .force_write_macro = true,
       .expected = "::core::write!(__formatter, \"{{}}\")"},
      {.name = "arguments bring their own comma",
       .item = "#[error(\"{} {}\", .0, .1.0)] struct S(u8, (u8,));",
       .expected = "::core::write!(__formatter, \"{} {}\", _0, _1 . 0)"},
      {.name = "a single binding is a one-element tuple",
       .item = "#[error(\"{__display0}\")] struct S(u8);",
       .force_write_macro = true,
       .bindings = {{"__display0", "_0.as_display()"}},
       .expected = "match (_0.as_display(),) { (__display0,) => "
                   "::core::write!(__formatter, \"{__display0}\") }"},
      {.name = "self formatted with Display",
       .item = "#[error(\"{self}\")] struct S;",
       .force_write_macro = true,
       .recursive = true,
       .expected = "#[warn(unconditional_recursion)] fn _fmt() { _fmt() } "
                   "::core::write!(__formatter, \"{self}\")"},
      {.name = "the recursion item comes before the match",
       .item = "#[error(\"{self} {__field0:?}\")] struct S(u8);",
       .force_write_macro = true,
       .recursive = true,
       .bindings = {{"__field0", "_0"}},
       .expected = "#[warn(unconditional_recursion)] fn _fmt() { _fmt() } "
                   "match (_0,) { (__field0,) => "
                   "::core::write!(__formatter, \"{self} {__field0:?}\") }"},
  };
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Lexed lexed = lex_ok(c.item);
    const ParsedItem item = parse_ok(lexed);
    Result<Attrs> read = get(item, item.input.attrs);
    ASSERT_TRUE(read.ok());
    ASSERT_TRUE(read->display.has_value());
    // A copy, since the flags and bindings are changed next. Its `attribute` still points into
    // `item`, which lives until the end of the iteration.
    Display d = *read->display;
    // The row can only switch the flag on; a case with arguments keeps what `get` found without
    // having to repeat it.
    d.uses_write_macro = d.uses_write_macro || c.force_write_macro;
    d.recursive_self_display = c.recursive;
    for (const auto& [local, value] : c.bindings) {
      d.local_bindings.push_back(
          LocalBinding{ident(local, Span::call_site()), lex_ok(value).tokens});
    }
    TokenStream out;
    // Shows that `to_tokens` adds to the stream it is given and leaves earlier tokens in place.
    out.push_ident("before", Span::call_site());
    d.to_tokens(out);
    EXPECT_EQ(out.to_string(), canon(std::string("before ") + c.expected));
  }
}

// Which tokens of the emission carry which span.
TEST(DisplayEmission, Spans) {
  // One string that brings every part into play: the recursion item, one binding and one argument.
  // The argument alone makes `get` choose `write!`, so the flag is not forced here as it is in the
  // table above.
  const char* src = "#[error(\"{self} {__field0} {}\", .1)] struct S(u8, u8);";
  const Lexed lexed = lex_ok(src);
  const ParsedItem item = parse_ok(lexed);
  Result<Attrs> read = get(item, item.input.attrs);
  ASSERT_TRUE(read.ok());
  Display d = *read->display;
  const Span lit = d.format_literal.span;
  d.recursive_self_display = true;
  // Positional values are built at the literal's span, named locals at the
  // call site.
  TokenStream value;
  value.push_ident("_0", lit);
  d.local_bindings.push_back(LocalBinding{ident("__field0", Span::call_site()), value});

  TokenStream out;
  d.to_tokens(out);
  // Lexed from its text to learn how many tokens the item takes, so the split below needs no
  // number written by hand.
  const Lexed fmt_item = lex_ok("#[warn(unconditional_recursion)] fn _fmt() { _fmt() }");
  const size_t item_tokens = fmt_item.tokens.size();
  // Fatal if the output is too short, because the next lines slice and index up to `item_tokens`.
  ASSERT_LT(item_tokens, out.size());
  EXPECT_EQ(to_string(out.tokens().data(), out.tokens().data() + item_tokens),
            fmt_item.tokens.to_string());
  for (size_t i = 0; i < item_tokens; ++i) {
    const Token& t = out[i];
    SCOPED_TRACE(token_text(t));
    // Checked against the literal's span for each token of the item, delimiters included. The Open
    // tokens also carry the spans of the whole group and its end, hence the two further checks.
    EXPECT_EQ(t.span, lit);
    if (t.kind == TokenKind::Open) {
      EXPECT_EQ(t.group().whole, lit);
      EXPECT_EQ(t.group().close, lit);
    }
  }
  // Count how often the branches below are taken. Without them the loop would also pass if the
  // literal, the value or the arguments were missing from the output.
  size_t literals = 0, values = 0, arguments = 0;
  for (size_t i = item_tokens; i < out.size(); ++i) {
    const Token& t = out[i];
    SCOPED_TRACE(token_text(t));
    // The order of the branches matters: the literal and the known names are picked out first, so
    // that the one token left with a span other than the call site's must be the comma.
    if (t.kind == TokenKind::Literal) {
      ++literals;
      EXPECT_EQ(t.span, lit);
      EXPECT_EQ(t.lit_kind, LiteralKind::Input);  // passed back as written
    } else if (t.is_ident("_0")) {
      ++values;
      EXPECT_EQ(t.span, lit);
    } else if (t.is_ident("_1")) {
      ++arguments;
      // `_1` was written as `.1`, and its location is that of the index without the dot.
      EXPECT_EQ(lexed.map.text(src, t.span), "1");
    } else if (t.is_ident("__formatter")) {
      // Placed at the call site but with the mixed-site resolution, so it differs from
      // `Span::call_site()` and needs a branch before the general one.
      EXPECT_EQ(t.span, Span::mixed_site());
    } else if (t.span != Span::call_site()) {
      // The comma that starts the arguments.
      ++arguments;
      EXPECT_TRUE(t.is_punct(','));
      EXPECT_EQ(lexed.map.text(src, t.span), ",");
    } else {
      EXPECT_EQ(t.span, Span::call_site());
      if (t.kind == TokenKind::Open || t.kind == TokenKind::Close) {
        // A delimiter's own span was compared above; the span of the whole group is a separate
        // field and could still be wrong.
        EXPECT_EQ(t.group().whole, Span::call_site());
      }
    }
  }
  EXPECT_EQ(literals, 1u);
  EXPECT_EQ(values, 1u);
  // The comma and `_1`, which share one counter.
  EXPECT_EQ(arguments, 2u);
}

}  // namespace
}  // namespace vexor
