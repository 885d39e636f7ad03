// The error-type model: building it from a parsed item, the field roles,
// and which types mention a type parameter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/vec.h"
#include "derive/ast.h"
#include "derive/generics.h"
#include "derive/prop.h"
#include "derive/valid.h"
#include "syntax/parse.h"
#include "test_util.h"

namespace vexor {
namespace {

// A source text, its tokens and its parse; not copied or moved once built,
// so that model records may point into it. `$( ... )` in the text stands
// for a macro's fragment (as_fragments).
struct Item {
  // Members are initialised in the order they are declared, and the constructor builds lexed from
  // this member rather than from its parameter, so src has to stay ahead of lexed.
  std::string src;
  Lexed lexed;
  ParsedItem parsed;

  // The text is moved into src first, so the lexer reads the stored copy and not the emptied
  // parameter. The body then replaces the tokens with their fragment form before parsing, because
  // the parse has to see `$( ... )` already turned into fragments; swapping the two steps would
  // parse the raw markers.
  explicit Item(std::string text) : src(std::move(text)), lexed(lex_ok(src)) {
    lexed.tokens = as_fragments(lexed.tokens);
    parsed = parse_ok(lexed, src);
  }
  // Declaring the copy operations as deleted also keeps the compiler from supplying move
  // operations. A model field holds the address of `parsed` itself (MembersTypesAndParameters
  // compares f.item with it), so an Item that changed place would leave such pointers behind.
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;

  // The type of the struct's only field.
  TypeId field_type() const {
    // EXPECT, not ASSERT, because gtest's fatal assertions need a function that returns void. A
    // wrong count is therefore recorded and the function carries on, which is why the next line
    // still has to deal with an empty list by returning kNoType.
    EXPECT_EQ(parsed.input.fields.fields.size(), 1u) << src;
    return parsed.input.fields.fields.empty() ? kNoType : parsed.input.fields.fields[0].ty;
  }
  // Goes through the type's token range and prints those tokens, so the result has the printer's
  // spacing and not the spacing of src. Compare it with canon(...) of the expected spelling.
  std::string text(TypeId ty) const { return parsed.text(parsed.type(ty).range); }
  // Gives the piece of src that the diagnostic's span covers, which lets the fault tests state a
  // location as text. The SourceSpan cases expect an empty string for a call site span.
  std::string covered_by(const Diagnostic& d) const { return covered(src, lexed, d); }
};

// The fields of every container of a model: the struct's, or each variant's.
Vec<const Vec<ast::Field>*> containers(const ast::Input& input) {
  // The result holds pointers into `input`, so the input must outlive it. A struct gives exactly
  // one entry, even `struct S;` whose list is empty, while `enum E {}` gives no entries at all;
  // the counts {0} and {} in the field cases rest on that difference.
  Vec<const Vec<ast::Field>*> out;
  // An input without struct_data is taken to be an enum, and the else branch reads enum_data
  // without a check, so call this only on an input that was built successfully.
  if (const ast::Struct* s = input.struct_data ? &*input.struct_data : nullptr) {
    out.push_back(&s->fields);
  } else {
    for (const ast::Variant& v : input.enum_data->variants) out.push_back(&v.fields);
  }
  return out;
}

// ---- Container kinds ----

struct KindCase {
  const char* item = nullptr;
  Vec<const char*> words;  // the struct's, or each variant's
};

// Works on the parse alone and builds no model. `struct S;`, `struct S {}` and `struct S();` all
// have zero fields yet give three different words, so the kind must come from the delimiters. The
// enum row repeats this for variants, and its `G = 3` shows that a discriminant leaves a variant a
// unit variant.
TEST(ModelKinds, FollowTheShapeNotTheCount) {
  const KindCase cases[] = {
      {.item = "struct S;", .words = {"unit struct"}},
      {.item = "struct S {}", .words = {"struct"}},
      {.item = "struct S();", .words = {"tuple struct"}},
      {.item = "struct S { a: u8 }", .words = {"struct"}},
      {.item = "struct S(u8, u16);", .words = {"tuple struct"}},
      {.item = "enum E { A, B {}, C(), D { x: u8 }, F(u8), G = 3 }",
       .words = {"unit variant", "struct variant", "tuple variant", "struct variant",
                 "tuple variant", "unit variant"}},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.item);
    const Item it(c.item);
    Vec<std::string> words;
    // A struct's kind is read from its field list alone, an enum's from each whole variant, so the
    // enum row produces six words in source order and a struct row just one.
    if (it.parsed.input.kind == DataKind::Struct) {
      words.emplace_back(ast::to_string(ast::from_struct(it.parsed.input.fields)));
    } else {
      for (const Variant& v : it.parsed.input.variants) {
        words.emplace_back(ast::to_string(ast::from_variant(v)));
      }
    }
    // Comparing whole vectors also checks the number of words, so a variant lost or added by the
    // parser fails here too.
    EXPECT_EQ(words, Vec<std::string>(c.words.begin(), c.words.end()));
  }
}

// ---- Field records ----

struct FieldExpect {
  const char* member = nullptr;  // MemberUnraw::to_string
  bool named = false;
  const char* ty = nullptr;  // the type as written
  // True when the field's type uses one of the item's type parameters in a position the model
  // counts; MentionsTypeParameter below covers those positions in detail.
  bool mentions = false;     // mentions_type_param
};

// One item with its expected fields. The fields are listed flat, across all containers, and counts
// says where each container ends: {1, 2, 1, 0} splits four rows into one for A, two for B, one for
// C and none for D.
struct FieldsCase {
  const char* item = nullptr;
  Vec<size_t> counts;  // fields per container
  Vec<FieldExpect> fields;
};

// Checks every model field against both the expected row and the parsed field it came from. The
// generic struct shows the limits of the parameter flag: `Vec<T>` counts, but `&'a T` does not,
// and neither do `[u8; N]` and `Option<N>`, since N is a const parameter. The raw name `r#type` is
// reported as "type".
TEST(ModelFields, MembersTypesAndParameters) {
  const FieldsCase cases[] = {
      {.item = "struct S;", .counts = {0}, .fields = {}},
      {.item = "struct S {}", .counts = {0}, .fields = {}},
      {.item = "enum E {}", .counts = {}, .fields = {}},
      {.item = "struct S { pub a: u8, r#type: Vec<u8> }",
       .counts = {2},
       .fields = {{.member = "a", .named = true, .ty = "u8", .mentions = false},
                  {.member = "type", .named = true, .ty = "Vec<u8>", .mentions = false}}},
      {.item = "struct S(u8, pub(crate) String);",
       .counts = {2},
       .fields = {{.member = "0", .named = false, .ty = "u8", .mentions = false},
                  {.member = "1", .named = false, .ty = "String", .mentions = false}}},
      {.item = "struct S<'a, T, const N: usize> { a: T, b: &'a T, c: Vec<T>, d: [u8; N], "
               "e: Option<N> }",
       .counts = {5},
       .fields = {{.member = "a", .named = true, .ty = "T", .mentions = true},
                  {.member = "b", .named = true, .ty = "&'a T", .mentions = false},
                  {.member = "c", .named = true, .ty = "Vec<T>", .mentions = true},
                  {.member = "d", .named = true, .ty = "[u8; N]", .mentions = false},
                  {.member = "e", .named = true, .ty = "Option<N>", .mentions = false}}},
      // Positions restart in every variant; the enum's parameters reach all.
      {.item = "enum E<T> { A(T), B(u8, Box<T>), C { x: T }, D }",
       .counts = {1, 2, 1, 0},
       .fields = {{.member = "0", .named = false, .ty = "T", .mentions = true},
                  {.member = "0", .named = false, .ty = "u8", .mentions = false},
                  {.member = "1", .named = false, .ty = "Box<T>", .mentions = true},
                  {.member = "x", .named = true, .ty = "T", .mentions = true}}},
  };
  for (const FieldsCase& c : cases) {
    SCOPED_TRACE(c.item);
    const Item it(c.item);
    Result<ast::Input> input = ast::Input::from_parsed(it.parsed);
    ASSERT_TRUE(input.ok()) << input.error().entries()[0].message;
    // These are pointers into the model held by `input`, so `input` has to stay alive and
    // unchanged for the rest of the loop body.
    const Vec<const Vec<ast::Field>*> lists = containers(*input);
    // Every parsed field list, in the same order as the model's.
    Vec<const Fields*> parsed_lists;
    if (it.parsed.input.kind == DataKind::Struct) {
      parsed_lists.push_back(&it.parsed.input.fields);
    } else {
      for (const Variant& v : it.parsed.input.variants) parsed_lists.push_back(&v.fields);
    }
    // Fatal, because the loop below uses k to index counts as well as lists.
    ASSERT_EQ(lists.size(), c.counts.size());
    // Runs on across containers and is not reset. For `enum E<T>` it is 0 at A, 1 at B, 3 at C and
    // 4 at D, which matches the flat list of expected fields.
    size_t next = 0;
    for (size_t k = 0; k < lists.size(); ++k) {
      ASSERT_EQ(lists[k]->size(), c.counts[k]);
      for (size_t i = 0; i < lists[k]->size(); ++i, ++next) {
        // Guards the access on the next line when a case lists fewer fields than its counts add up
        // to.
        ASSERT_LT(next, c.fields.size());
        const FieldExpect& want = c.fields[next];
        const ast::Field& f = (*lists[k])[i];
        SCOPED_TRACE(want.member);
        EXPECT_EQ(f.member.to_string(), want.member);
        EXPECT_EQ(f.member.is_named(), want.named);
        // The model's type is printed from tokens, so the expected spelling goes through canon to
        // get the same spacing; cases can then write types such as `Vec<u8>` in the usual way.
        EXPECT_EQ(it.text(f.ty), canon(want.ty));
        EXPECT_EQ(f.mentions_type_param, want.mentions);
        // The record points at the parsed field; a named member keeps the
        // name's span, a positional one the call site.
        const vexor::Field& node = parsed_lists[k]->fields[i];
        // Compares addresses, not contents: the model must refer to the parsed field itself, and a
        // copy with equal values would fail.
        EXPECT_EQ(f.node, &node);
        EXPECT_EQ(f.ty, node.ty);
        EXPECT_EQ(f.item, &it.parsed);
        EXPECT_EQ(f.member.span(), want.named ? it.parsed.tok(node.ident).span : Span::call_site());
      }
    }
    // Catches the opposite mistake to the check inside the loop: expected fields that no container
    // reached and that would otherwise go unchecked.
    EXPECT_EQ(next, c.fields.size());
  }
}

// Covers what the model keeps about the item itself. For `r#Io` the text is the bare "Io", the raw
// flag remembers the prefix, and the span is that of the source token. Generics are held by
// pointer into the parse, so the parsed item must outlive the model.
TEST(ModelFields, ItemRecords) {
  const Item st("#[derive(Error)] struct r#Io<T> where T: Copy { a: T }");
  Result<ast::Input> s = ast::Input::from_parsed(st.parsed);
  ASSERT_TRUE(s.ok());
  const ast::Struct& str = *s->struct_data;
  EXPECT_EQ(str.ident.text(), "Io");
  EXPECT_TRUE(str.ident.raw);
  EXPECT_EQ(str.ident.span, st.parsed.tok(st.parsed.input.ident).span);
  EXPECT_EQ(str.generics, &st.parsed.input.generics);

  // The lifetime parameter, the field and the discriminant `= 3` are there to show that they
  // disturb neither the variant count nor the variants' names.
  const Item en("enum E<'a> { A, B(&'a str) = 3 }");
  Result<ast::Input> e = ast::Input::from_parsed(en.parsed);
  ASSERT_TRUE(e.ok());
  const ast::Enum& enm = *e->enum_data;
  EXPECT_EQ(enm.ident.text(), "E");
  EXPECT_EQ(enm.generics, &en.parsed.input.generics);
  // Fatal, since the loop and the last check index both variants directly.
  ASSERT_EQ(enm.variants.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    // As with fields, the variant record must point at the parsed variant;
    // CopiesAreExpandedPerVariant later relies on this pointer to find a variant's kind.
    EXPECT_EQ(enm.variants[i].node, &en.parsed.input.variants[i]);
    EXPECT_EQ(enm.variants[i].ident.span, en.parsed.tok(en.parsed.input.variants[i].ident).span);
  }
  EXPECT_EQ(enm.variants[1].ident.text(), "B");
}

// ---- Inheritance of the enum's display-related attributes ----

// One variant's display-related entries after model building: the format
// string as printed, or nullptr when absent; whose attribute each entry
// refers to.
struct InheritedAttrs {
  const char* display = nullptr;
  bool transparent = false;
  const char* fmt = nullptr;  // the path as canonical text
  // Not one of the three inherited entries, so from_enum says nothing about it: in the last case
  // the display comes from the enum while the source is the variant's own.
  bool source = false;
  // One flag is enough for display, transparent and fmt because they are taken over together; a
  // variant with entries from both places is not expected.
  bool from_enum = false;  // the present entries refer to the enum's attributes
};

struct InheritCase {
  const char* name = nullptr;
  const char* item = nullptr;
  Vec<InheritedAttrs> variants;
};

// Tells whose attribute an entry refers to by testing whether the pointer falls in the half-open
// range of that list's storage. An empty list contains nothing and is answered before its data
// pointer is used.
bool within(const Attribute* a, const Vec<Attribute>& attrs) {
  return !attrs.empty() && a >= attrs.data() && a < attrs.data() + attrs.size();
}

// Prints the literal as a token, quotes included, which is why the expected displays are written
// as "\"own\"" and not as plain text.
std::string printed(const Token& literal) {
  String out;
  print_literal(literal, out);
  return out;
}

// A variant takes over the enum's display, transparent and fmt only if it has none of the three
// itself. So with `fmt = my::f` on the enum, A with its own transparent gets no fmt, while the
// bare B gets it. In the third case both enum entries reach A together, with fmt staying absent.
TEST(ModelInheritance, AllThreeEntriesOrNone) {
  const InheritCase cases[] = {
      {.name = "a variant without its own display receives the enum's",
       .item = "#[error(\"enum\")] enum E { #[error(\"own\")] A, B }",
       .variants = {{.display = "\"own\"", .from_enum = false},
                    {.display = "\"enum\"", .from_enum = true}}},
      {.name = "a variant's own transparent keeps out the enum's fmt",
       .item = "#[error(fmt = my::f)] enum E { #[error(transparent)] A(X), B }",
       .variants = {{.transparent = true, .from_enum = false},
                    {.fmt = "my :: f", .from_enum = true}}},
      {.name = "the three are copied together, absent ones as absent",
       .item = "#[error(\"e\")] #[error(transparent)] enum E { A(u8) }",
       .variants = {{.display = "\"e\"", .transparent = true, .from_enum = true}}},
      {.name = "nothing to inherit",
       .item = "#[doc = \"x\"] enum E { A, #[error(\"b\")] B }",
       .variants = {{.from_enum = false}, {.display = "\"b\"", .from_enum = false}}},
      {.name = "source, from and backtrace are never inherited",
       .item = "#[source] #[from] #[backtrace] #[error(\"e\")] enum E { A, #[source] B }",
       .variants = {{.display = "\"e\"", .from_enum = true},
                    {.display = "\"e\"", .source = true, .from_enum = true}}},
  };
  for (const InheritCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Item it(c.item);
    Result<ast::Input> input = ast::Input::from_parsed(it.parsed);
    ASSERT_TRUE(input.ok()) << input.error().entries()[0].message;
    const ast::Enum& e = *input->enum_data;
    ASSERT_EQ(e.variants.size(), c.variants.size());
    for (size_t i = 0; i < e.variants.size(); ++i) {
      SCOPED_TRACE("variant " + std::to_string(i));
      const Attrs& a = e.variants[i].attrs;
      const InheritedAttrs& want = c.variants[i];
      // Picks the list in which each present entry's attribute must lie. A copied entry keeps
      // pointing at the enum's attribute, so a later message about it can be placed where the text
      // was written.
      const Vec<Attribute>& owner =
          want.from_enum ? it.parsed.input.attrs : it.parsed.input.variants[i].attrs;
      // Fatal on purpose: if an entry were present although none is expected, the comparison below
      // would be handed a null string. The checks on transparent and fmt follow the same pattern.
      ASSERT_EQ(a.display.has_value(), want.display != nullptr);
      if (a.display) {
        EXPECT_EQ(printed(a.display->format_literal), want.display);
        EXPECT_TRUE(within(a.display->attribute, owner));
      }
      ASSERT_EQ(a.transparent.has_value(), want.transparent);
      if (a.transparent) {
        EXPECT_TRUE(within(a.transparent->attribute, owner));
      }
      ASSERT_EQ(a.fmt.has_value(), want.fmt != nullptr);
      if (a.fmt) {
        EXPECT_EQ(a.fmt->path.to_string(), want.fmt);
        EXPECT_TRUE(within(a.fmt->attribute, owner));
      }
      EXPECT_EQ(a.source.has_value(), want.source);
      // Holds for every case here, because no variant carries its own from or backtrace. The last
      // case gives the check its force: the enum has both, and neither may show up on A or B.
      EXPECT_FALSE(a.from.has_value());
      EXPECT_EQ(a.backtrace, nullptr);
    }
  }
}

// The enum's display stays as read; each variant's copy is rewritten against
// that variant's own fields and kind, as if the shorthand had run on it alone.
TEST(ModelInheritance, CopiesAreExpandedPerVariant) {
  // The one literal asks for a position, a plain name and `source`, and each variant can supply a
  // different part: A has positions 0 and 1, B has the names x and source, and C has no fields at
  // all.
  const Item it(
      "#[error(\"{0} {x} {source:?}\")] enum E { A(u8, u16), B { x: u8, source: S }, C }");
  Result<ast::Input> input = ast::Input::from_parsed(it.parsed);
  ASSERT_TRUE(input.ok()) << input.error().entries()[0].message;
  const ast::Enum& e = *input->enum_data;
  ASSERT_TRUE(e.attrs.display);
  // These four checks show that the enum's own display has not been expanded. The loop below
  // depends on it, since it uses this display as the starting point for each expected result.
  EXPECT_EQ(printed(e.attrs.display->format_literal), "\"{0} {x} {source:?}\"");
  EXPECT_TRUE(e.attrs.display->local_bindings.empty());
  EXPECT_TRUE(e.attrs.display->required_bounds.empty());
  EXPECT_FALSE(e.attrs.display->needs_display_adapter);
  ASSERT_EQ(e.variants.size(), 3u);
  for (const ast::Variant& v : e.variants) {
    SCOPED_TRACE(v.ident.text());
    ASSERT_TRUE(v.attrs.display);
    // A fresh copy for each variant, because expand_shorthand changes the display in place;
    // expanding a shared one would carry A's rewriting over into B.
    Display expected = *e.attrs.display;
    ASSERT_TRUE(
        expected
            .expand_shorthand(ast::members_of(v.fields), ast::to_string(ast::from_variant(*v.node)))
            .ok());
    const Display& got = *v.attrs.display;
    // The expected side comes from the same expansion, so this test does not fix what the
    // expansion yields. It shows that the builder ran it with this variant's members and kind,
    // starting from the enum's untouched text.
    EXPECT_EQ(printed(got.format_literal), printed(expected.format_literal));
    EXPECT_EQ(got.required_bounds, expected.required_bounds);
    // Fatal so that the loop can index both binding lists up to the same length.
    ASSERT_EQ(got.local_bindings.size(), expected.local_bindings.size());
    for (size_t b = 0; b < expected.local_bindings.size(); ++b) {
      EXPECT_EQ(got.local_bindings[b].local.text(), expected.local_bindings[b].local.text());
      EXPECT_EQ(got.local_bindings[b].value.to_string(),
                expected.local_bindings[b].value.to_string());
    }
    EXPECT_EQ(got.needs_display_adapter, expected.needs_display_adapter);
    EXPECT_EQ(got.uses_write_macro, expected.uses_write_macro);
  }
}

// ---- The single fault reported ----

struct FaultCase {
  const char* name = nullptr;
  const char* item = nullptr;
  const char* message = nullptr;
  // The source text under the reported span. Where a case holds two similar attributes, they are
  // spaced differently so that this text tells them apart.
  const char* covered = nullptr;
};

// Expects the build to fail with exactly one entry, so a builder that went on collecting faults
// would not pass. The fatal checks return from this helper only, and the caller's loop still runs
// the remaining cases.
void expect_fault(const FaultCase& c) {
  SCOPED_TRACE(c.name);
  const Item it(c.item);
  Result<ast::Input> input = ast::Input::from_parsed(it.parsed);
  ASSERT_FALSE(input.ok());
  ASSERT_EQ(input.error().entries().size(), 1u);
  EXPECT_EQ(input.error().entries()[0].message, c.message);
  EXPECT_EQ(it.covered_by(input.error()), c.covered);
}

// Apart from the union, each item holds more than one fault, and the one reported reveals the
// order: the container's attributes, then its fields one by one, then its format string, and a
// whole variant before the next. In `#[from] #[ from ]` the inner spaces show that the second
// attribute is the one blamed as a duplicate.
TEST(ModelFaults, FirstInBuildingOrder) {
  const FaultCase cases[] = {
      {.name = "a union, spanned whole",
       .item = "#[repr(C)] union U { a: u8 }",
       .message = "union as errors are not supported",
       .covered = "#[repr(C)] union U { a: u8 }"},
      {.name = "the struct's attributes before its fields'",
       .item = "#[error] struct S { #[from] #[from] a: u8 }",
       .message = "expected attribute arguments in parentheses: #[error(...)]",
       .covered = "error"},
      {.name = "fields in order",
       .item = "struct S { a: u8, #[source = 1] b: u8, #[backtrace(x)] c: u8 }",
       .message = "unexpected token in attribute",
       .covered = "="},
      {.name = "the fields' attributes before the struct's format string",
       .item = "#[error(\"{0}\", x)] struct S(u8, #[from] #[ from ] u8);",
       .message = "duplicate #[from] attribute",
       .covered = "#[ from ]"},
      {.name = "the enum's attributes before any variant",
       .item = "#[error = 1] enum E { #[source(x)] A }",
       .message = "expected parentheses: #[error(...)]",
       .covered = "="},
      {.name = "a variant's attributes before its fields'",
       .item = "enum E { A, #[backtrace = 1] B(#[from] #[from] u8) }",
       .message = "unexpected token in attribute",
       .covered = "="},
      {.name = "a variant's fields before its format string",
       .item = "enum E { #[error(\"{0}\", x)] A(#[from(y)] #[source] #[ source ] u8) }",
       .message = "duplicate #[source] attribute",
       .covered = "#[ source ]"},
      {.name = "a whole variant before the next",
       .item = "enum E { A(u8), B { x: u8 }, C(u8, #[from] #[ from ] u8), "
               "D(#[source] #[source] u8) }",
       .message = "duplicate #[from] attribute",
       .covered = "#[ from ]"},
  };
  for (const FaultCase& c : cases) expect_fault(c);
}

// Each format string is rewritten against the fields and the kind of the
// container it ends up on: an inherited one against each variant's own.
TEST(ModelFaults, FormatStringAgainstItsContainer) {
  // In each case `{0}` stands beside an extra argument, which is a fault only where fields have
  // numbers. In the last case the inherited string passes on A, which has named fields, and on the
  // unit variant B, then fails on C; the message accordingly says "tuple variant" while the span
  // still covers `why` on the enum.
  const FaultCase cases[] = {
      {.name = "the struct's format string, against a tuple struct",
       .item = "#[error(\"{0}\", x)] struct S(u8);",
       .message = "ambiguous reference to positional arguments by number in a tuple struct; "
                  "change this to a named argument",
       .covered = "x"},
      {.name = "a variant's own format string, against a tuple variant",
       .item = "enum E { #[error(\"{0}\", x)] A(u8) }",
       .message = "ambiguous reference to positional arguments by number in a tuple variant; "
                  "change this to a named argument",
       .covered = "x"},
      {.name = "an inherited format string, against the variant it reached",
       .item = "#[error(\"{0}\", why)] enum E { A { a: u8 }, B, C(u8) }",
       .message = "ambiguous reference to positional arguments by number in a tuple variant; "
                  "change this to a named argument",
       .covered = "why"},
  };
  for (const FaultCase& c : cases) expect_fault(c);
}

// ---- Field roles ----

struct RolesCase {
  const char* item = nullptr;  // a struct
  const char* from = nullptr;  // the member each query picks, nullptr for none
  const char* source = nullptr;
  const char* backtrace = nullptr;
  // The backtrace field, except when the same field is also the #[from] field; then the rows
  // expect nullptr.
  const char* distinct_backtrace = nullptr;
};

void expect_member(const char* what, const ast::Field* got, const char* want) {
  SCOPED_TRACE(what);
  if (want == nullptr) {
    // gtest evaluates the streamed message only when the check fails, and then `got` is not null,
    // so the dereference is not reached for a null field.
    EXPECT_EQ(got, nullptr) << got->member.to_string();
  } else {
    // Must be fatal, because the next line dereferences `got`. It ends only this helper, so the
    // other role queries of the same item are still checked.
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->member.to_string(), want);
  }
}

TEST(FieldRoles, PickedFields) {
  // For the source, the first field marked #[source] or #[from] wins, so swapping the two fields
  // changes the answer from a to b; a marked field beats one merely named `source`, and `r#source`
  // does not count as that name. For the backtrace, a marked field beats one found by its type,
  // and among fields found by type the first wins.
  const RolesCase cases[] = {
      {.item = "struct S { #[from] a: E, #[source] b: E }", .from = "a", .source = "a"},
      {.item = "struct S { #[source] b: E, #[from] a: E }", .from = "a", .source = "b"},
      {.item = "struct S { source: E, #[source] other: E }", .source = "other"},
      {.item = "struct S { source: E, #[from] other: E }", .from = "other", .source = "other"},
      {.item = "struct S { x: u8, source: E }", .source = "source"},
      {.item = "struct S { r#source: E }"},
      {.item = "struct S(E, u8);"},
      {.item = "struct S(u8, #[source] E);", .source = "1"},
      {.item = "struct S { a: Backtrace, b: Backtrace }",
       .backtrace = "a",
       .distinct_backtrace = "a"},
      {.item = "struct S { a: Backtrace, #[backtrace] b: Backtrace }",
       .backtrace = "b",
       .distinct_backtrace = "b"},
      {.item = "struct S { #[from] #[backtrace] a: E }",
       .from = "a",
       .source = "a",
       .backtrace = "a",
       .distinct_backtrace = nullptr},
      {.item = "struct S { #[from] a: E, b: std::backtrace::Backtrace }",
       .from = "a",
       .source = "a",
       .backtrace = "b",
       .distinct_backtrace = "b"},
      {.item = "struct S { #[from] a: Backtrace }",
       .from = "a",
       .source = "a",
       .backtrace = "a",
       .distinct_backtrace = nullptr},
      {.item = "struct S(#[from] E, #[backtrace] Backtrace);",
       .from = "0",
       .source = "0",
       .backtrace = "1",
       .distinct_backtrace = "1"},
      {.item = "struct S { a: Option<Backtrace>, b: &Backtrace }"},
  };
  for (const RolesCase& c : cases) {
    SCOPED_TRACE(c.item);
    const Item it(c.item);
    Result<ast::Input> input = ast::Input::from_parsed(it.parsed);
    ASSERT_TRUE(input.ok()) << input.error().entries()[0].message;
    const ast::Struct& s = *input->struct_data;
    expect_member("from_field", ast::from_field(s.fields), c.from);
    expect_member("source_field", ast::source_field(s.fields), c.source);
    expect_member("backtrace_field", ast::backtrace_field(s.fields), c.backtrace);
    expect_member("distinct_backtrace_field", ast::distinct_backtrace_field(s.fields),
                  c.distinct_backtrace);
  }
}

struct SourceSpanCase {
  const char* item = nullptr;  // a struct
  size_t field = 0;
  const char* covered = nullptr;  // "" for the call site
};

TEST(FieldRoles, SourceSpan) {
  // The rows give the order of preference: #[source], then #[from], then the member's name. The
  // first row has both attributes and yields `source` although `from` is written first. The
  // unmarked positional field has no name in the text, hence the call site.
  const SourceSpanCase cases[] = {
      // Spans from the input cannot be joined, so an attribute's span is
      // its name's.
      {.item = "struct S { #[from] #[source] a: E }", .field = 0, .covered = "source"},
      {.item = "struct S { #[from] a: E }", .field = 0, .covered = "from"},
      {.item = "struct S { bt: Backtrace, source: E }", .field = 0, .covered = "bt"},
      {.item = "struct S(E);", .field = 0, .covered = ""},
  };
  for (const SourceSpanCase& c : cases) {
    SCOPED_TRACE(c.item);
    const Item it(c.item);
    Result<ast::Input> input = ast::Input::from_parsed(it.parsed);
    ASSERT_TRUE(input.ok()) << input.error().entries()[0].message;
    const ast::Struct& s = *input->struct_data;
    ASSERT_LT(c.field, s.fields.size());
    const Span span = ast::source_span(s.fields[c.field]);
    // covered_by takes a diagnostic, so the span is wrapped in one; the message "m" plays no part
    // in the comparison.
    EXPECT_EQ(it.covered_by(Diagnostic(span, "m")), c.covered);
  }
}

struct EnumRolesCase {
  const char* item = nullptr;
  bool has_source = false;
  bool has_backtrace = false;
  bool has_display = false;
};

TEST(FieldRoles, WholeEnum) {
  // One variant with a source, or a transparent one, is enough for has_source, and one backtrace
  // is enough for has_backtrace. For has_display, a format string or fmt on one variant suffices,
  // but transparent must be on every variant: `#[error(transparent)] A(X), B` gives false. An enum
  // without variants meets that condition trivially, so `enum E {}` gives true.
  const EnumRolesCase cases[] = {
      {.item = "enum E {}", .has_source = false, .has_backtrace = false, .has_display = true},
      {.item = "enum E { A(u8), B }",
       .has_source = false,
       .has_backtrace = false,
       .has_display = false},
      {.item = "enum E { #[error(transparent)] A(X), #[error(transparent)] B(Y) }",
       .has_source = true,
       .has_backtrace = false,
       .has_display = true},
      {.item = "enum E { #[error(transparent)] A(X), B }",
       .has_source = true,
       .has_backtrace = false,
       .has_display = false},
      {.item = "#[error(transparent)] enum E { A(X) }",
       .has_source = true,
       .has_backtrace = false,
       .has_display = true},
      {.item = "enum E { #[error(\"a\")] A, B(#[source] X) }",
       .has_source = true,
       .has_backtrace = false,
       .has_display = true},
      {.item = "enum E { A { source: X }, B(Backtrace) }",
       .has_source = true,
       .has_backtrace = true,
       .has_display = false},
      {.item = "enum E { A(#[backtrace] X), #[error(fmt = f)] B }",
       .has_source = false,
       .has_backtrace = true,
       .has_display = true},
      {.item = "#[error(fmt = f)] enum E { A }",
       .has_source = false,
       .has_backtrace = false,
       .has_display = true},
  };
  for (const EnumRolesCase& c : cases) {
    SCOPED_TRACE(c.item);
    const Item it(c.item);
    Result<ast::Input> input = ast::Input::from_parsed(it.parsed);
    ASSERT_TRUE(input.ok()) << input.error().entries()[0].message;
    const ast::Enum& e = *input->enum_data;
    EXPECT_EQ(ast::has_source(e), c.has_source);
    EXPECT_EQ(ast::has_backtrace(e), c.has_backtrace);
    EXPECT_EQ(ast::has_display(e), c.has_display);
  }
}

// ---- Type tests ----

struct TypeCase {
  const char* ty = nullptr;
  bool expected = false;
};

// `S<'a, T, U, const N: usize>` with one field of the case's type.
std::string holding(const char* ty) {
  // Declares one lifetime, two type parameters and a const parameter, so that the types in the
  // tables can use 'a, T, U and N. The single field is what Item::field_type expects.
  return std::string("struct S<'a, T, U, const N: usize> { f: ") + ty + " }";
}

TEST(TypeTests, IsBacktrace) {
  // The test looks at the last path segment: it must be `Backtrace`, in that exact case, with no
  // arguments. Empty brackets `Backtrace<>` still pass, but parentheses do not. Wrappers such as
  // `&`, `Option` or a written `(Backtrace)` are not looked through, whereas a macro fragment is,
  // at any nesting shown here.
  const TypeCase cases[] = {
      {.ty = "Backtrace", .expected = true},
      {.ty = "std::backtrace::Backtrace", .expected = true},
      {.ty = "::std::backtrace::Backtrace", .expected = true},
      {.ty = "<T as Trait>::Backtrace", .expected = true},
      {.ty = "Backtrace<>", .expected = true},
      {.ty = "r#Backtrace", .expected = true},
      {.ty = "Backtrace<T>", .expected = false},
      {.ty = "Backtrace<'a>", .expected = false},
      {.ty = "Backtrace()", .expected = false},
      {.ty = "Backtrace::Frame", .expected = false},
      {.ty = "backtrace", .expected = false},
      {.ty = "Option<Backtrace>", .expected = false},
      {.ty = "Box<Backtrace>", .expected = false},
      {.ty = "&Backtrace", .expected = false},
      {.ty = "*const Backtrace", .expected = false},
      {.ty = "(Backtrace)", .expected = false},
      {.ty = "(Backtrace,)", .expected = false},
      {.ty = "[Backtrace; 1]", .expected = false},
      {.ty = "[Backtrace]", .expected = false},
      {.ty = "dyn Backtrace", .expected = false},
      // Through a macro's fragments.
      {.ty = "$(Backtrace)", .expected = true},
      {.ty = "$($(std::backtrace::Backtrace))", .expected = true},
      {.ty = "$(&Backtrace)", .expected = false},
      {.ty = "$(Option<Backtrace>)", .expected = false},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.ty);
    const Item it(holding(c.ty));
    EXPECT_EQ(ast::type_is_backtrace(it.parsed, it.field_type()), c.expected);
  }
}

TEST(TypeTests, MentionsTypeParameter) {
  // A match is a bare one-segment path, so `::T`, `T<>` and `T::Assoc` fail. The search descends
  // only through type arguments in angle brackets, on any segment: `Box<Option<T>>` goes from Box
  // to Option to T, and `a::B<T>::C` matches in the middle. References, tuples, arrays, function
  // types, associated bindings and the self type in `<T as Tr>` stop it, but the trait's own
  // arguments in `<u8 as Tr<T>>` do not.
  const TypeCase cases[] = {
      {.ty = "T", .expected = true},
      {.ty = "U", .expected = true},
      {.ty = "Vec<T>", .expected = true},
      {.ty = "Option<T>", .expected = true},
      {.ty = "Box<Option<T>>", .expected = true},
      {.ty = "HashMap<String, U>", .expected = true},
      {.ty = "std::vec::Vec<T>", .expected = true},
      {.ty = "a::B<T>::C", .expected = true},
      {.ty = "Cow<'a, T>", .expected = true},
      {.ty = "<u8 as Tr<T>>::Out", .expected = true},
      {.ty = "X", .expected = false},
      {.ty = "Vec<X>", .expected = false},
      {.ty = "N", .expected = false},
      {.ty = "Option<N>", .expected = false},
      {.ty = "::T", .expected = false},
      {.ty = "T<>", .expected = false},
      {.ty = "T::Assoc", .expected = false},
      {.ty = "<T as Tr>::Out", .expected = false},
      {.ty = "<T>::Out", .expected = false},
      {.ty = "&T", .expected = false},
      {.ty = "&'a mut T", .expected = false},
      {.ty = "*const T", .expected = false},
      {.ty = "[T; 3]", .expected = false},
      {.ty = "[T]", .expected = false},
      {.ty = "(T, u8)", .expected = false},
      {.ty = "(T)", .expected = false},
      {.ty = "fn(T) -> T", .expected = false},
      {.ty = "Vec<&T>", .expected = false},
      {.ty = "Box<dyn Fn(T)>", .expected = false},
      {.ty = "Box<dyn Iterator<Item = T>>", .expected = false},
      {.ty = "Iter<Item = T>", .expected = false},
      {.ty = "F<Item: Into<T>>", .expected = false},
      {.ty = "Fn(T) -> T", .expected = false},
      {.ty = "m!(T)", .expected = false},
      // Through a macro's fragments.
      {.ty = "$(T)", .expected = true},
      {.ty = "$($(T))", .expected = true},
      {.ty = "Vec<$(T)>", .expected = true},
      {.ty = "$(Option<$(Box<$(U)>)>)", .expected = true},
      {.ty = "$(X)", .expected = false},
      {.ty = "$(&T)", .expected = false},
      {.ty = "Vec<$(&T)>", .expected = false},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.ty);
    const Item it(holding(c.ty));
    // Built from the same parse that the field's type id belongs to; the id has meaning only
    // within that parse.
    const ParamsInScope scope(it.parsed, it.parsed.input.generics);
    EXPECT_EQ(scope.intersects(it.field_type()), c.expected);
  }
}

TEST(TypeTests, ParamsInScopeHoldsTypeParametersOnly) {
  // An attribute, a bound or a default must not hide a type parameter, and the raw `r#U` is looked
  // up as plain "U". The lifetime is tried with and without its quote to show that neither form
  // was stored.
  const Item it("struct S<'a, #[cfg(x)] T: Clone, const N: usize, r#U = u8> { f: u8 }");
  const ParamsInScope scope(it.parsed, it.parsed.input.generics);
  EXPECT_TRUE(scope.contains("T"));
  EXPECT_TRUE(scope.contains("U"));
  EXPECT_FALSE(scope.contains("N"));
  EXPECT_FALSE(scope.contains("a"));
  EXPECT_FALSE(scope.contains("'a"));
  EXPECT_FALSE(scope.contains("S"));
}

TEST(TypeTests, NonStaticLifetime) {
  // A reference is judged by its own lifetime alone, so `&'static Foo<'a>` and `&Foo<'a>` are both
  // false. In a path only the last segment's arguments count: `a::B<'static>::C<'x>` is true but
  // `a::B<'x>::C` is false, unlike the type parameter search, which reads every segment. Type
  // arguments are searched in turn, so `Vec<&'a str>` is found through its reference.
  const TypeCase cases[] = {
      {.ty = "Foo<'a>", .expected = true},
      {.ty = "Vec<&'a str>", .expected = true},
      {.ty = "&'a T", .expected = true},
      {.ty = "&'a mut T", .expected = true},
      {.ty = "Cow<'a, str>", .expected = true},
      {.ty = "Option<Vec<Foo<'a>>>", .expected = true},
      {.ty = "Foo<'static, Bar<'b>>", .expected = true},
      {.ty = "a::B<'static>::C<'x>", .expected = true},
      {.ty = "Foo<'static>", .expected = false},
      {.ty = "&'static Foo<'a>", .expected = false},
      {.ty = "&T", .expected = false},
      {.ty = "&Foo<'a>", .expected = false},
      {.ty = "Box<dyn Error + 'a>", .expected = false},
      {.ty = "(&'a T,)", .expected = false},
      {.ty = "[&'a T; 1]", .expected = false},
      {.ty = "*const Foo<'a>", .expected = false},
      {.ty = "a::B<'x>::C", .expected = false},
      {.ty = "Fn(&'a str)", .expected = false},
      {.ty = "Iter<Item = &'a str>", .expected = false},
      {.ty = "fn(&'a str)", .expected = false},
      // Through a macro's fragments.
      {.ty = "$(Foo<'a>)", .expected = true},
      {.ty = "$(&'a T)", .expected = true},
      {.ty = "Option<$(Cow<'a, str>)>", .expected = true},
      {.ty = "$(Foo<'static>)", .expected = false},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.ty);
    const Item it(holding(c.ty));
    EXPECT_EQ(ast::contains_non_static_lifetime(it.parsed, it.field_type()), c.expected);
  }
}

}  // namespace
}  // namespace vexor
