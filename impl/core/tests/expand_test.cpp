// The expansion helpers, the inferred-bounds collector and the struct and
// enum expansions, compared by canonical text; spans where they decide
// where the compiler points.
#include "derive/expand.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/check.h"
#include "common/vec.h"
#include "derive/ast.h"
#include "derive/generics.h"
#include "derive/lib.h"
#include "quote/quote.h"
#include "syntax/parse.h"
#include "test_util.h"

namespace vexor {
namespace {

// An item lexed and parsed, kept together so that spans can be read back.
struct Parsed {
  // Declared first because the constructor lexes this copy, not the caller's view, and members are
  // initialised in declaration order. Moving it below lexed would make lex_ok read an
  // unconstructed string.
  std::string src;
  Lexed lexed;
  ParsedItem item;

  explicit Parsed(std::string_view text) : src(text), lexed(lex_ok(src)) {
    item = parse_ok(lexed, src);
  }
  // Deleting the copy constructor also keeps the compiler from declaring a move constructor, so a
  // Parsed stays where it was built. hand_fields relies on that, since the fields it returns point
  // at the item inside.
  Parsed(const Parsed&) = delete;

  // The source text a span covers; empty for the call site.
  std::string text(Span span) const { return std::string(lexed.map.text(src, span)); }
};

// Model fields for the struct's fields, built by hand as the model would:
// named members by their identifiers, positional ones at the call site.
Vec<ast::Field> hand_fields(const ParsedItem& item) {
  // Each entry borrows from the parsed item: f.item points at the ParsedItem and f.node at an
  // element of its field vector. The returned fields must therefore not outlive the Parsed they
  // came from, and calling this on a temporary would leave them dangling.
  Vec<ast::Field> out;
  const Vec<vexor::Field>& nodes = item.input.fields.fields;
  for (uint32_t i = 0; i < nodes.size(); ++i) {
    ast::Field f;
    f.item = &item;
    f.node = &nodes[i];
    f.ty = nodes[i].ty;
    // A field without a name token is positional and takes its index: `struct S(A, B);` gives
    // members 0 and 1, while `struct S { a: u8 }` gives the member `a` built from its identifier
    // token.
    f.member = nodes[i].ident != kNoToken ? MemberUnraw::named(IdentUnraw(item.tok(nodes[i].ident)))
                                          : MemberUnraw::positional(i, Span::call_site());
    out.push_back(std::move(f));
  }
  return out;
}

// ---- Expansion helpers ----

struct PatCase {
  const char* item;
  const char* expected;
};

// A pattern binds every field to a local. Named fields use their name with `r#` dropped where the
// plain word is a legal identifier, so `r#a` gives `a` but the keyword `type` stays `r#type`.
// Positional fields use `_` and the index. A struct with no fields gives `{}` whichever way it was
// written, `struct S();` included, and Rust accepts that pattern for all three forms.
TEST(FieldsPat, BindsEveryFieldByItsLocalName) {
  const PatCase cases[] = {
      {.item = "struct S;", .expected = "{}"},
      {.item = "struct S {}", .expected = "{}"},
      {.item = "struct S();", .expected = "{}"},
      {.item = "struct S(A, B);", .expected = "(_0, _1)"},
      {.item = "struct S { a: u8, b: u16 }", .expected = "{a, b}"},
      {.item = "struct S { r#a: u8, r#type: u16 }", .expected = "{a, r#type}"},
  };
  for (const PatCase& c : cases) {
    SCOPED_TRACE(c.item);
    const Parsed p(c.item);
    EXPECT_EQ(fields_pat(hand_fields(p.item)).to_string(), canon(c.expected));
  }
}

TEST(FieldsPat, BindingsCarryTheirMembersSpans) {
  const Parsed p("struct S { alpha: u8, beta: u16 }");
  const TokenStream pat = fields_pat(hand_fields(p.item));
  // The five tokens are the opening brace, `alpha`, the comma, `beta` and the closing brace, so
  // the odd indices are the bindings.
  ASSERT_EQ(pat.size(), 5u);
  EXPECT_EQ(pat[0].span, Span::call_site());
  EXPECT_EQ(p.text(pat[1].span), "alpha");
  EXPECT_EQ(pat[2].span, Span::call_site());
  EXPECT_EQ(p.text(pat[3].span), "beta");

  // Positional members carry the span the model gives them.
  const Parsed t("struct S(A, B);");
  Vec<ast::Field> fields = hand_fields(t.item);
  // The second member is given the span of the struct's name as a marker. The binding `_1` then
  // reads back as `S`, while `_0` keeps the call site that hand_fields gave it.
  fields[1].member = MemberUnraw::positional(1, t.item.tok(t.item.input.ident).span);
  const TokenStream tuple = fields_pat(fields);
  ASSERT_EQ(tuple.size(), 5u);
  EXPECT_EQ(tuple[1].span, Span::call_site());
  EXPECT_EQ(t.text(tuple[3].span), "S");

  // The bindings are locals: they resolve at the call site.
  for (const Token& binding : {pat[1], pat[3], tuple[3]}) {
    // Location and resolution are separate parts of a span. The location may point at user text
    // for the sake of messages, but the resolution has to be shared by the pattern and its uses,
    // or the names bound here would not be visible to the formatting code.
    EXPECT_EQ(binding.span.res, Span::call_site().res);
  }
}

struct OptionCase {
  const char* ty;
  const char* inner;  // nullptr: not an Option
};

// The match is on syntax alone, as a derive runs before types are resolved. The type must be a
// path whose last segment is the plain identifier `Option` with one angle-bracketed argument, and
// that argument must be a type. The prefix does not matter, so `my::Option<T>` matches, whereas
// references, parentheses, tuples, `r#Option`, lifetimes, constants, associated-type bindings and
// further segments as in `Option<T>::Assoc` do not.
TEST(TypeParameterOfOption, OnlyAPathEndingInOneTypeArgumentOption) {
  const OptionCase cases[] = {
      {.ty = "Option<T>", .inner = "T"},
      {.ty = "std::option::Option<T>", .inner = "T"},
      {.ty = "::core::option::Option<T>", .inner = "T"},
      {.ty = "core::option::Option<io::Error>", .inner = "io::Error"},
      {.ty = "Option::<T>", .inner = "T"},
      {.ty = "my::Option<T>", .inner = "T"},
      {.ty = "<X as Tr>::Option<T>", .inner = "T"},
      {.ty = "Option<Option<E>>", .inner = "Option<E>"},
      {.ty = "Option<Box<dyn Error + 'static>>", .inner = "Box<dyn Error + 'static>"},
      {.ty = "&Option<T>", .inner = nullptr},
      {.ty = "(Option<T>)", .inner = nullptr},
      {.ty = "(Option<T>,)", .inner = nullptr},
      {.ty = "Option", .inner = nullptr},
      {.ty = "Option<>", .inner = nullptr},
      {.ty = "Option<'a>", .inner = nullptr},
      {.ty = "Option<T, U>", .inner = nullptr},
      {.ty = "Option<3>", .inner = nullptr},
      {.ty = "Option<{ N }>", .inner = nullptr},
      {.ty = "Option<Item = T>", .inner = nullptr},
      {.ty = "Option<Item: Bound>", .inner = nullptr},
      {.ty = "Option(T)", .inner = nullptr},
      {.ty = "Option<T>::Assoc", .inner = nullptr},
      {.ty = "r#Option<T>", .inner = nullptr},
      {.ty = "option<T>", .inner = nullptr},
      {.ty = "Box<Option<E>>", .inner = nullptr},
      {.ty = "[Option<T>; 1]", .inner = nullptr},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.ty);
    const Parsed p(std::string("struct S(") + c.ty + ");");
    const TypeId ty = p.item.input.fields.fields.at(0).ty;
    const TypeId inner = type_parameter_of_option(p.item, ty);
    // Three functions have to agree: type_is_option says whether there is an inner type,
    // type_parameter_of_option names it, and unoptional_type returns its tokens. For a type that
    // is no Option the last one returns the type itself, so `&Option<T>` comes back whole.
    EXPECT_EQ(type_is_option(p.item, ty), c.inner != nullptr);
    EXPECT_EQ(unoptional_type(p.item, ty).to_string(), canon(c.inner ? c.inner : c.ty));
    if (c.inner != nullptr) {
      ASSERT_NE(inner, kNoType);
      EXPECT_EQ(p.item.text(p.item.type(inner).range), canon(c.inner));
    } else {
      EXPECT_EQ(inner, kNoType);
    }
  }
}

// A macro passes `$t:ty` as an invisible group: `Option<T>` written
// through fragments (`$( ... )`, see as_fragments) is still `Option<T>`.
TEST(TypeParameterOfOption, LooksThroughFragments) {
  // The third text is spelled out because it is not the written `ty` when there is no inner type:
  // for `$(&Option<T>)` the expected text is `&Option<T>`, without the `$( )` notation.
  struct FragmentCase {
    const char* ty;
    const char* inner;       // the `T` found, or nullptr
    const char* unoptional;  // unoptional_type's text
  };
  const FragmentCase cases[] = {
      {.ty = "$(Option<T>)", .inner = "T", .unoptional = "T"},
      {.ty = "$($(Option<$(T)>))", .inner = "T", .unoptional = "T"},
      {.ty = "$(std::option::Option<io::Error>)", .inner = "io::Error", .unoptional = "io::Error"},
      {.ty = "$(Option<Option<E>>)", .inner = "Option<E>", .unoptional = "Option<E>"},
      {.ty = "$(&Option<T>)", .inner = nullptr, .unoptional = "&Option<T>"},
      {.ty = "$(Box<Option<T>>)", .inner = nullptr, .unoptional = "Box<Option<T>>"},
      {.ty = "$(Option)", .inner = nullptr, .unoptional = "Option"},
  };
  for (const FragmentCase& c : cases) {
    SCOPED_TRACE(c.ty);
    Lexed lexed = lex_ok(std::string("struct S(") + c.ty + ");");
    // The conversion has to come before parse_ok, since the parser must meet the invisible groups
    // and not the `$( )` notation.
    lexed.tokens = as_fragments(lexed.tokens);
    const ParsedItem item = parse_ok(lexed);
    const TypeId ty = item.input.fields.fields.at(0).ty;
    // Without this check a fixture that lost its invisible group could still pass, because the
    // plain `Option<T>` gives the same answers.
    ASSERT_EQ(item.type(ty).kind, TypeKind::Group);
    const TypeId inner = type_parameter_of_option(item, ty);
    EXPECT_EQ(type_is_option(item, ty), c.inner != nullptr);
    if (c.inner != nullptr) {
      ASSERT_NE(inner, kNoType);
      EXPECT_EQ(item.text(item.type(inner).range), canon(c.inner));
    }
    EXPECT_EQ(unoptional_type(item, ty).to_string(), canon(c.unoptional));
  }
}

TEST(UnoptionalType, KeepsTheInputSpans) {
  const Parsed p("struct S(Option<Inner>);");
  const TokenStream t = unoptional_type(p.item, p.item.input.fields.fields.at(0).ty);
  // The `Option<` and `>` are gone and one token is left, still at its place in the source, so an
  // error about the type can point at `Inner` itself.
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(p.text(t[0].span), "Inner");
}

struct InitializerCase {
  const char* name;
  const char* item;  // the from field is the first field
  int backtrace;     // index of the backtrace field, or -1
  const char* expected;
};

// A struct literal must fill every field, so a From impl needs a value for the backtrace as well
// as for the source. The from field takes the source variable, wrapped in Some when the field is
// an Option. A backtrace field takes a fresh capture: Some of it for an Option, and otherwise a
// conversion through From::from, which lets the field be any type that can be made from the
// captured Backtrace. Positional fields are written by index, as in `{0: source, }`, which Rust
// accepts for tuple structs.
TEST(FromInitializer, Forms) {
  const InitializerCase cases[] = {
      {.name = "plain",
       .item = "struct E { source: io::Error }",
       .backtrace = -1,
       .expected = "{source: source, }"},
      {.name = "an Option from field receives Some",
       .item = "struct E { source: Option<E> }",
       .backtrace = -1,
       .expected = "{source: ::core::option::Option::Some(source), }"},
      {.name = "a positional from field by index",
       .item = "struct E(Inner);",
       .backtrace = -1,
       .expected = "{0: source, }"},
      {.name = "a backtrace converted from a capture",
       .item = "struct E { source: io::Error, backtrace: Backtrace }",
       .backtrace = 1,
       .expected = "{source: source, backtrace: "
                   "::core::convert::From::from(::vexor::__private::Backtrace::capture()),}"},
      {.name = "an Option backtrace receives Some of a capture",
       .item = "struct E { err: Option<X>, trace: Option<::vexor::__private::Backtrace> }",
       .backtrace = 1,
       .expected = "{err: ::core::option::Option::Some(source), trace: "
                   "::core::option::Option::Some(::vexor::__private::Backtrace::capture()),}"},
      {.name = "positional, with a backtrace",
       .item = "struct E(Inner, Backtrace);",
       .backtrace = 1,
       .expected = "{0: source, 1: "
                   "::core::convert::From::from(::vexor::__private::Backtrace::capture()),}"},
      {.name = "raw members print as locals",
       .item = "struct E { r#source: Inner, r#type: Backtrace }",
       .backtrace = 1,
       .expected = "{source: source, r#type: "
                   "::core::convert::From::from(::vexor::__private::Backtrace::capture()),}"},
  };
  for (const InitializerCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed p(c.item);
    const Vec<ast::Field> fields = hand_fields(p.item);
    // A null pointer stands for no backtrace field, in which case the initializer holds the from
    // field alone.
    const ast::Field* backtrace = c.backtrace < 0 ? nullptr : &fields.at(c.backtrace);
    const TokenStream out = from_initializer(fields.at(0), backtrace, ident("source", Span{}));
    EXPECT_EQ(out.to_string(), canon(c.expected));
  }
}

TEST(FromInitializer, OnlyTheSourceVariableKeepsItsSpan) {
  const Parsed p("struct E { cause: Option<E> }");
  const Vec<ast::Field> fields = hand_fields(p.item);
  // The span of the struct's name serves as a marker that no other token of the initializer has,
  // which makes it visible whether the `source` passed in arrives with its span unchanged.
  const Span from_span = p.item.tok(p.item.input.ident).span;
  const TokenStream out = from_initializer(fields.at(0), nullptr, ident("source", from_span));
  size_t kept = 0;
  for (const Token& t : out.tokens()) {
    if (t.is_ident("source")) {
      ++kept;
      EXPECT_EQ(t.span, from_span);
    } else if (t.is_ident("cause")) {
      EXPECT_EQ(p.text(t.span), "cause");
    } else {
      EXPECT_EQ(t.span, Span::call_site()) << to_string(&t, &t + 1);
    }
  }
  EXPECT_EQ(kept, 1u);
}

// ---- Inferred bounds ----

struct Insertion {
  const char* ty;
  // The bound may be a sum such as `::vexor::__private::Error + 'static`, which is inserted and
  // compared as one unit.
  const char* bound;
};

struct BoundsCase {
  const char* name;
  const char* item;
  // Order matters: predicates come out in the order in which their types were first inserted, and
  // bounds in the order they were added to the type.
  Vec<Insertion> insertions;
  const char* expected;
};

// The collector keeps one predicate per distinct type and a list of distinct bounds for it, both
// compared by canonical text. Inserting U: Debug, T: Debug, U: Display thus prints `where U: Debug
// + Display, T: Debug`, with the paths in full. Comparison is by spelling: `Vec<T>` and `Vec < T
// >` are merged, `Vec<T>` and `std::vec::Vec<T>` are not, and `Error` and `Error + 'static` stay
// two bounds. Rust accepts repeated bounds, so a pair left unmerged makes the output longer but
// not wrong.
TEST(InferredBounds, AugmentWhereClause) {
  const BoundsCase cases[] = {
      {.name = "nothing inserted, no where clause",
       .item = "struct E<T>(T);",
       .insertions = {},
       .expected = ""},
      {.name = "nothing inserted keeps the clause as written",
       .item = "struct E<T>(T) where T: Clone,;",
       .insertions = {},
       .expected = "where T: Clone,"},
      {.name = "nothing inserted after a bare where prints nothing",
       .item = "struct E<T> where { t: T }",
       .insertions = {},
       .expected = ""},
      {.name = "a where keyword is made when the item has none",
       .item = "struct E<T>(T);",
       .insertions = {{"T", "::vexor::__private::Error"}},
       .expected = "where T: ::vexor::__private::Error"},
      {.name = "a bare where gets the predicates",
       .item = "struct E<T> where { t: T }",
       .insertions = {{"T", "::vexor::__private::Error"}},
       .expected = "where T: ::vexor::__private::Error"},
      {.name = "after the item's own predicates, with a comma between",
       .item = "struct E<T>(Box<T>) where T: Clone;",
       .insertions = {{"Box<T>", "::vexor::__private::Error + 'static"},
                      {"Self", "::core::fmt::Debug"},
                      {"Self", "::core::fmt::Display"}},
       .expected = "where T: Clone, Box<T> : ::vexor::__private::Error + 'static,"
                   " Self: ::core::fmt::Debug + ::core::fmt::Display"},
      {.name = "a user's trailing comma is not doubled",
       .item = "struct E<T> where T: Clone, { t: T }",
       .insertions = {{"T", "::core::fmt::Display"}},
       .expected = "where T: Clone, T: ::core::fmt::Display"},
      {.name = "a last predicate ending in a group",
       .item = "struct E<F>(F) where F: Fn(u8,);",
       .insertions = {{"F", "::core::fmt::Debug"}},
       .expected = "where F: Fn(u8,), F: ::core::fmt::Debug"},
      {.name = "the same type and bound twice give one predicate with one bound",
       .item = "enum E<T> { A(T), B(T) }",
       .insertions = {{"T", "::vexor::__private::Error + 'static"},
                      {"T", "::vexor::__private::Error + 'static"}},
       .expected = "where T: ::vexor::__private::Error + 'static"},
      {.name = "order of first insertion, not sorted",
       .item = "enum E<T, U> { A(U), B(T) }",
       .insertions = {{"U", "::core::fmt::Debug"},
                      {"T", "::core::fmt::Debug"},
                      {"U", "::core::fmt::Display"}},
       .expected = "where U: ::core::fmt::Debug + ::core::fmt::Display, T: ::core::fmt::Debug"},
      {.name = "bounds compare as whole texts",
       .item = "struct E<T>(T);",
       .insertions = {{"T", "::vexor::__private::Error"},
                      {"T", "::vexor::__private::Error + 'static"}},
       .expected = "where T: ::vexor::__private::Error + ::vexor::__private::Error + 'static"},
      {.name = "types compare by canonical text",
       .item = "struct E<T>(Vec<T>, Vec < T >, std::vec::Vec<T>);",
       .insertions = {{"Vec<T>", "::core::fmt::Debug"},
                      {"Vec < T >", "::core::fmt::Display"},
                      {"std::vec::Vec<T>", "::core::fmt::Debug"}},
       .expected = "where Vec<T> : ::core::fmt::Debug + ::core::fmt::Display,"
                   " std::vec::Vec<T> : ::core::fmt::Debug"},
      {.name = "bounds compare by canonical text",
       .item = "struct E<T>(T);",
       .insertions = {{"T", "::core::fmt::Debug"}, {"T", ":: core :: fmt :: Debug"}},
       .expected = "where T: ::core::fmt::Debug"},
      {.name = "higher-ranked and lifetime predicates stay first",
       .item = "struct E<'a, T>(&'a T) where for<'b> &'b T: Clone, 'a: 'static, T: 'a;",
       .insertions = {{"T", "::core::fmt::Debug"}},
       .expected = "where for<'b> &'b T: Clone, 'a: 'static, T: 'a, T: ::core::fmt::Debug"},
  };
  for (const BoundsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed p(c.item);
    InferredBounds bounds;
    // Inserting nothing is a case of its own: the user's clause then comes back as written,
    // trailing comma included, and a bare `where` disappears.
    for (const Insertion& i : c.insertions) {
      bounds.insert(lex_ok(i.ty).tokens, lex_ok(i.bound).tokens);
    }
    // The user's predicates go first and are joined to the inferred ones by a single comma. The
    // comma that ends `where T: Clone,` is reused, whereas in `F: Fn(u8,)` the comma lies inside
    // the parentheses and does not end the predicate, so one is added.
    EXPECT_EQ(bounds.augment_where_clause(split_for_impl(p.item).where_clause).to_string(),
              canon(c.expected));
    // Reading does not consume.
    EXPECT_EQ(bounds.augment_where_clause(split_for_impl(p.item).where_clause).to_string(),
              canon(c.expected));
  }
}

TEST(InferredBounds, FirstInsertionFixesTheTokensPrinted) {
  const Parsed p("struct E<T>(Vec<T>, Vec<T>) where T: Clone;");
  const Vec<vexor::Field>& f = p.item.input.fields.fields;
  InferredBounds bounds;
  // Both fields have type `Vec<T>`, so the second insertion adds nothing. The slices come from the
  // parsed item and keep their input spans, which allows the checks below to tell which of the two
  // was kept.
  bounds.insert(p.item.slice(p.item.type(f[0].ty).range), lex_ok("::core::fmt::Debug").tokens);
  bounds.insert(p.item.slice(p.item.type(f[1].ty).range), lex_ok("::core::fmt::Debug").tokens);
  const TokenStream out = bounds.augment_where_clause(split_for_impl(p.item).where_clause);
  // The first `Vec<T>` is followed by a comma in the source, so its `>` is
  // joint, and stays so.
  ASSERT_EQ(out.to_string(), canon("where T: Clone, Vec<T>: ::core::fmt::Debug"));
  // `where T: Clone` keeps its input spans; the inserted comma and colon
  // are at the call site; `Vec` is the first field's.
  EXPECT_EQ(p.text(out[0].span), "where");
  EXPECT_EQ(p.text(out[3].span), "Clone");
  // The tokens run `where T : Clone , Vec < T > :`, so index 4 is the inserted comma, index 5 the
  // `Vec` and index 9 the inserted colon.
  EXPECT_EQ(out[4].span, Span::call_site());
  // The two types read the same, so comparing text would not do; the span of the first field's
  // first token is compared instead.
  const uint32_t first_vec = p.item.type(f[0].ty).range.begin;
  EXPECT_EQ(out[5].span, p.item.tok(first_vec).span);
  EXPECT_EQ(out[9].span, Span::call_site());
}

TEST(InferredBounds, MadeWhereAndSeparatorsAreAtTheCallSite) {
  const Parsed p("struct E<T>(T);");
  InferredBounds bounds;
  const TokenStream t = p.item.slice(p.item.type(p.item.input.fields.fields[0].ty).range);
  bounds.insert(t, lex_ok("A").tokens);
  bounds.insert(t, lex_ok("B").tokens);
  const TokenStream out = bounds.augment_where_clause(split_for_impl(p.item).where_clause);
  ASSERT_EQ(out.to_string(), canon("where T: A + B"));
  EXPECT_EQ(out[0].span, Span::call_site());
  EXPECT_EQ(p.text(out[1].span), "T");
  EXPECT_EQ(out[2].span, Span::call_site());
  EXPECT_EQ(out[4].span, Span::call_site());
}

// insert takes a Trait as well as a token stream, and a Trait counts the same as its `::core::fmt`
// path: the third insertion on Self, written out as tokens, meets the bound from Trait::Debug and
// adds nothing. The absolute path keeps the output independent of what the user has imported or
// named `Debug`.
TEST(InferredBounds, TraitsRenderAsAbsolutePathsAndMergeWithEqualStreams) {
  const Parsed p("struct E<T>(T);");
  InferredBounds bounds;
  const TokenStream self_ty = lex_ok("Self").tokens;
  bounds.insert(self_ty, Trait::Debug);
  bounds.insert(self_ty, Trait::Display);
  bounds.insert(self_ty, lex_ok("::core::fmt::Debug").tokens);
  bounds.insert(lex_ok("T").tokens, Trait::LowerHex);
  bounds.insert(lex_ok("T").tokens, Trait::UpperExp);
  EXPECT_EQ(bounds.augment_where_clause(split_for_impl(p.item).where_clause).to_string(),
            canon("where Self: ::core::fmt::Debug + ::core::fmt::Display,"
                  " T: ::core::fmt::LowerHex + ::core::fmt::UpperExp"));
}

TEST(InferredBounds, APredicateThatDoesNotParseIsAnInternalError) {
  const Parsed p("struct E<T>(T);");
  InferredBounds bounds;
  // insert itself accepts these tokens: the line is outside the EXPECT_THROW, so an exception here
  // would fail the test. `A B` is no Rust type, and that comes to light when augment_where_clause
  // puts the predicate together.
  bounds.insert(lex_ok("A B").tokens, lex_ok("::core::fmt::Debug").tokens);
  EXPECT_THROW(static_cast<void>(bounds.augment_where_clause(split_for_impl(p.item).where_clause)),
               InternalError);
}

// ---- Whole expansions ----

// The shells the expected outputs are written with.
const std::string kAttrs = "#[allow(unused_qualifications)] #[automatically_derived] ";
const std::string kFromAttrs =
    "#[allow(deprecated, unused_qualifications, clippy::needless_lifetimes)]"
    " #[automatically_derived] ";
// The shells that start a function end inside its open body. An expectation has to append the body
// and one `}` for the function, then another for the impl. The AsDynError import is part of this
// shell because the bodies call as_dyn_error on the source field.
const std::string kSource =
    "fn source(&self) -> ::core::option::Option<&(dyn ::vexor::__private::Error + 'static)> {"
    " use ::vexor::__private::AsDynError as _; ";
const std::string kProvide =
    "fn provide<'_request>(&'_request self, request: &mut ::core::error::Request<'_request>) { ";
const std::string kFmt =
    "fn fmt(&self, __formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result { ";
// Structs put the lint attribute on the function, whereas enums use kFmt bare and have the lint on
// the match, see kEnumMatch. This constant is built from kFmt and must stay below it, since these
// globals are initialised in the order they are written.
const std::string kStructFmt = "#[allow(clippy::used_underscore_binding)] " + kFmt;
// Ends before the pattern, so expectations add `{msg} = self;` or `(_0, _1) = self;`. A struct
// with a message is destructured in full even when the message uses no field, which is why unused
// variables are allowed.
const std::string kLet = "#[allow(unused_variables, deprecated)] let Self ";
// Expected once per fmt function, and just where some field is formatted through as_display.
// Messages without such a field, transparent forwarding and `fmt = ...` functions go without it.
const std::string kAdapter = "use ::vexor::__private::AsDisplay as _; ";
const std::string kEnumMatch =
    "#[allow(unused_variables, deprecated, clippy::used_underscore_binding)] match self { ";
const std::string kVexorProvide = "use ::vexor::__private::VexorProvide as _; ";
// Stops before the arguments, because the forms differ: a struct passes `&self.backtrace`, while
// an enum arm or an unwrapped Option passes the binding `backtrace`, which is a reference already.
const std::string kProvideRef = "request.provide_ref::<::vexor::__private::Backtrace>";
// Expected on Error impls of items with a type parameter. Rust's Error trait requires Debug and
// Display, and with generics those impls may hold for some arguments and not for others, so the
// requirement has to be stated. Lifetime and const parameters do not bring it in.
const std::string kSelfBounds = "Self: ::core::fmt::Debug + ::core::fmt::Display";
// The value for a backtrace field that is no Option; an Option field gets Some of the bare capture
// instead and is written out where it occurs. The trailing comma is part of the constant.
const std::string kCapture =
    "::core::convert::From::from(::vexor::__private::Backtrace::capture()),";

// Template punctuation never reaches the compiler joint to a token that
// is not punctuation; input tokens keep their own spacing.
void expect_no_dangling_joints(const Parsed& p, const TokenStream& out) {
  // A joint punctuation token tells the compiler that the next character follows directly, which
  // makes sense before more punctuation, as in `::` or `=>`, and between the quote and the name of
  // a lifetime. The last token has no successor, so the loop stops one short.
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    const Token& t = out[i];
    if (t.kind != TokenKind::Punct || t.spacing != Spacing::Joint) continue;
    const Token& next = out[i + 1];
    const bool lifetime = t.ch == '\'' && next.kind == TokenKind::Ident;
    // A token copied from the input reads back as itself. For a call-site token p.text gives an
    // empty string, and for one that borrows a span, as from `transparent`, it gives that longer
    // text, so neither counts as input.
    const bool from_input = p.text(t.span) == std::string(1, t.ch);
    EXPECT_TRUE(next.kind == TokenKind::Punct || lifetime || from_input)
        << "joint `" << t.ch << "` before `" << to_string(&next, &next + 1) << "` at " << i;
  }
}

struct ExpandCase {
  const char* name;
  const char* item;
  // A string by value and not a pointer as in the other tables, because the rows build it from the
  // shells with `+` and a pointer into such a temporary would dangle.
  std::string expected;
};

// derive starts from the parsed item, so these rows cover what happens after parsing, while
// derive_error also takes in the parsing. Each row is compared as canonical text and then checked
// for joint punctuation.
void run_expand_cases(const Vec<ExpandCase>& cases) {
  for (const ExpandCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed p(c.item);
    const TokenStream out = derive(p.item);
    EXPECT_EQ(out.to_string(), canon(c.expected));
    expect_no_dangling_joints(p, out);
  }
}

// The impls come out in a fixed order: Error, then Display if there is a message, then From if a
// field has #[from]. The Error body holds `source` and, with a backtrace field, `provide`. Bounds
// depend on use: a generic source is bound by Error + 'static, or by Error alone when transparent,
// where the call is forwarded and the field itself is not returned, and a generic field is bound
// by the trait its placeholder names. The From impl keeps the user's where clause and adds
// nothing.
TEST(ImplStruct, Examples) {
  // Message fields reach write! under new names. For `{1:?} {0}` the match binds `_1` to
  // `__field1` and `_0.as_display()` to `__display0`, in placeholder order, while the where clause
  // lists A and B in field order. An Option source is opened with `as_ref()?`, so None makes
  // `source` return None at that point, and the bound goes on the inner type, as on `Box<T>` for
  // `Option<Box<T>>`.
  run_expand_cases({
      {.name = "transparent",
       .item = "#[error(transparent)] struct E(Inner);",
       .expected = kAttrs + "impl ::vexor::__private::Error for E { " + kSource +
                   "::vexor::__private::Error::source(self.0.as_dyn_error()) } }" + kAttrs +
                   "impl ::core::fmt::Display for E { " + kStructFmt +
                   "::core::fmt::Display::fmt(&self.0, __formatter) } }"},
      {.name = "transparent with from",
       .item = "#[error(transparent)] struct E(#[from] Inner);",
       .expected = kAttrs + "impl ::vexor::__private::Error for E { " + kSource +
                   "::vexor::__private::Error::source(self.0.as_dyn_error()) } }" + kAttrs +
                   "impl ::core::fmt::Display for E { " + kStructFmt +
                   "::core::fmt::Display::fmt(&self.0, __formatter) } }" + kFromAttrs +
                   "impl ::core::convert::From<Inner> for E {"
                   " fn from(source: Inner) -> Self { E {0: source, } } }"},
      {.name = "a field named in the message, nothing else",
       .item = "#[error(\"bad {msg}\")] struct E { msg: String }",
       .expected =
           kAttrs + "impl ::vexor::__private::Error for E {}" + kAttrs +
           "impl ::core::fmt::Display for E { " + kStructFmt + kAdapter + kLet +
           "{msg} = self; match (msg.as_display(),) {"
           " (__display_msg,) => ::core::write!(__formatter, \"bad {__display_msg}\") } } }"},
      {.name = "no display attribute: the error impl alone",
       .item = "struct E { #[source] inner: Inner }",
       .expected = kAttrs + "impl ::vexor::__private::Error for E { " + kSource +
                   "::core::option::Option::Some(self.inner.as_dyn_error()) } }"},
      {.name = "generic transparent",
       .item = "#[error(transparent)] struct E<T>(T);",
       .expected = kAttrs +
                   "impl<T> ::vexor::__private::Error for E<T>"
                   " where T: ::vexor::__private::Error, " +
                   kSelfBounds + " { " + kSource +
                   "::vexor::__private::Error::source(self.0.as_dyn_error()) } }" + kAttrs +
                   "impl<T> ::core::fmt::Display for E<T> where T: ::core::fmt::Display { " +
                   kStructFmt + "::core::fmt::Display::fmt(&self.0, __formatter) } }"},
      {.name = "an optional generic source",
       .item = "#[error(\"x\")] struct E<T> { #[source] cause: Option<Box<T>> }",
       .expected = kAttrs +
                   "impl<T> ::vexor::__private::Error for E<T>"
                   " where Box<T>: ::vexor::__private::Error + 'static, " +
                   kSelfBounds + " { " + kSource +
                   "::core::option::Option::Some(self.cause.as_ref()? .as_dyn_error()) } }" +
                   kAttrs + "impl<T> ::core::fmt::Display for E<T> { " + kStructFmt + kLet +
                   "{cause} = self; __formatter.write_str(\"x\") } }"},
      {.name = "a positional source",
       .item = "#[error(\"e\")] struct E(#[source] Inner, u8);",
       .expected = kAttrs + "impl ::vexor::__private::Error for E { " + kSource +
                   "::core::option::Option::Some(self.0.as_dyn_error()) } }" + kAttrs +
                   "impl ::core::fmt::Display for E { " + kStructFmt + kLet +
                   "(_0, _1) = self; __formatter.write_str(\"e\") } }"},
      {.name = "a from field beside a backtrace",
       .item = "#[error(\"io\")] struct E { #[from] source: io::Error, backtrace: Backtrace }",
       .expected =
           kAttrs + "impl ::vexor::__private::Error for E { " + kSource +
           "::core::option::Option::Some(self.source.as_dyn_error()) } " + kProvide +
           kVexorProvide + "self.source.vexor_provide(request); " + kProvideRef +
           "(&self.backtrace); } }" + kAttrs + "impl ::core::fmt::Display for E { " + kStructFmt +
           kLet +
           "{source, backtrace} = self;"
           " __formatter.write_str(\"io\") } }" +
           kFromAttrs +
           "impl ::core::convert::From<io::Error> for E { fn from(source: io::Error) -> Self"
           " { E {source: source, backtrace: " +
           kCapture + "} } }"},
      {.name = "the from field is the backtrace",
       .item = "#[error(\"x\")] struct E { #[from] #[backtrace] source: Inner }",
       .expected = kAttrs + "impl ::vexor::__private::Error for E { " + kSource +
                   "::core::option::Option::Some(self.source.as_dyn_error()) } " + kProvide +
                   kVexorProvide + "self.source.vexor_provide(request); } }" + kAttrs +
                   "impl ::core::fmt::Display for E { " + kStructFmt + kLet +
                   "{source} = self; __formatter.write_str(\"x\") } }" + kFromAttrs +
                   "impl ::core::convert::From<Inner> for E { fn from(source: Inner) -> Self"
                   " { E {source: source, } } }"},
      {.name = "a backtrace without a source",
       .item = "#[error(\"x\")] struct E { backtrace: Backtrace }",
       .expected = kAttrs + "impl ::vexor::__private::Error for E { " + kProvide + kProvideRef +
                   "(&self.backtrace); } }" + kAttrs + "impl ::core::fmt::Display for E { " +
                   kStructFmt + kLet + "{backtrace} = self; __formatter.write_str(\"x\") } }"},
      {.name = "optional from field and backtrace",
       .item = "#[error(\"x\")] struct E { #[from] err: Option<io::Error>,"
               " #[backtrace] trace: Option<Backtrace> }",
       .expected =
           kAttrs + "impl ::vexor::__private::Error for E { " + kSource +
           "::core::option::Option::Some(self.err.as_ref()? .as_dyn_error()) } " + kProvide +
           kVexorProvide +
           "if let ::core::option::Option::Some(source) = &self.err {"
           " source.vexor_provide(request); }"
           " if let ::core::option::Option::Some(backtrace) = &self.trace { " +
           kProvideRef + "(backtrace); } } }" + kAttrs + "impl ::core::fmt::Display for E { " +
           kStructFmt + kLet + "{err, trace} = self; __formatter.write_str(\"x\") } }" +
           kFromAttrs +
           "impl ::core::convert::From<io::Error> for E { fn from(source: io::Error) -> Self"
           " { E {err: ::core::option::Option::Some(source),"
           " trace: ::core::option::Option::Some(::vexor::__private::Backtrace::capture()),} } }"},
      {.name = "the From impl keeps the where clause as written",
       .item = "#[error(\"{0}\")] struct E<T>(#[from] T) where T: Clone;",
       .expected = kAttrs +
                   "impl<T> ::vexor::__private::Error for E<T> where T: Clone,"
                   " T: ::vexor::__private::Error + 'static, " +
                   kSelfBounds + " { " + kSource +
                   "::core::option::Option::Some(self.0.as_dyn_error()) } }" + kAttrs +
                   "impl<T> ::core::fmt::Display for E<T> where T: Clone, T: ::core::fmt::Display"
                   " { " +
                   kStructFmt + kAdapter + kLet +
                   "(_0) = self; match (_0.as_display(),) {"
                   " (__display0,) => ::core::write!(__formatter, \"{__display0}\") } } }" +
                   kFromAttrs +
                   "impl<T> ::core::convert::From<T> for E<T> where T: Clone {"
                   " fn from(source: T) -> Self { E {0: source, } } }"},
      {.name = "display predicates in field order",
       .item = "#[error(\"{1:?} {0}\")] struct E<A, B>(A, B);",
       .expected = kAttrs + "impl<A, B> ::vexor::__private::Error for E<A, B> where " +
                   kSelfBounds + " {}" + kAttrs +
                   "impl<A, B> ::core::fmt::Display for E<A, B>"
                   " where A: ::core::fmt::Display, B: ::core::fmt::Debug { " +
                   kStructFmt + kAdapter + kLet +
                   "(_0, _1) = self; match (_1, _0.as_display(),) { (__field1, __display0,) =>"
                   " ::core::write!(__formatter, \"{__field1:?} {__display0}\") } } }"},
      {.name = "lifetime and const parameters get no bound on Self",
       .item = "#[error(\"x\")] struct E<'a, const N: usize>(&'a [u8; N]);",
       .expected = kAttrs + "impl<'a, const N: usize> ::vexor::__private::Error for E<'a, N> {}" +
                   kAttrs + "impl<'a, const N: usize> ::core::fmt::Display for E<'a, N> { " +
                   kStructFmt + kLet + "(_0) = self; __formatter.write_str(\"x\") } }"},
      {.name = "fields without a type parameter get no display bound",
       .item = "#[error(\"{0} {1}\")] struct E<T>(u8, std::marker::PhantomData<T>);",
       .expected = kAttrs + "impl<T> ::vexor::__private::Error for E<T> where " + kSelfBounds +
                   " {}" + kAttrs +
                   "impl<T> ::core::fmt::Display for E<T>"
                   " where std::marker::PhantomData<T> : ::core::fmt::Display { " +
                   kStructFmt + kAdapter + kLet +
                   "(_0, _1) = self; match (_0.as_display(), _1.as_display(),) {"
                   " (__display0, __display1,) =>"
                   " ::core::write!(__formatter, \"{__display0} {__display1}\") } } }"},
  });
}

// The formatting call inside the Display impl, for a unit struct.
std::string unit_display(const std::string& body) {
  // Fixed to a struct E without fields or generics: the Error impl is empty and there are no where
  // clauses. `body` must bring its own destructuring, so callers start it with kLet.
  return kAttrs + "impl ::vexor::__private::Error for E {}" + kAttrs +
         "impl ::core::fmt::Display for E { " + kStructFmt + body + " } }";
}

// Plain text is written with write_str, which does no format parsing. Text with a brace goes
// through write!, even when there is no argument: `{{}}` must be turned into `{}`, and write_str
// would print all four characters. Explicit arguments are passed on after the literal as written,
// so `{}` and `{x}` with `1, x = 2` keep their meaning.
TEST(ImplStruct, FormattingCalls) {
  run_expand_cases({
      {.name = "plain text",
       .item = "#[error(\"plain text\")] struct E;",
       .expected = unit_display(kLet + "{} = self; __formatter.write_str(\"plain text\")")},
      {.name = "escaped braces need the macro",
       .item = "#[error(\"{{}}\")] struct E;",
       .expected = unit_display(kLet + "{} = self; ::core::write!(__formatter, \"{{}}\")")},
      {.name = "a lone trailing comma is no argument",
       .item = "#[error(\"literal\", )] struct E;",
       .expected = unit_display(kLet + "{} = self; __formatter.write_str(\"literal\")")},
      {.name = "explicit arguments follow the literal",
       .item = "#[error(\"{} {x}\", 1, x = 2)] struct E;",
       .expected =
           unit_display(kLet + "{} = self; ::core::write!(__formatter, \"{} {x}\", 1, x = 2)")},
      // `{self}` itself is refused (validation); other traits on self are not.
      {.name = "formatting self with Debug",
       .item = "#[error(\"{self:?}\")] struct E;",
       .expected = unit_display(kLet + "{} = self; ::core::write!(__formatter, \"{self:?}\")")},
  });
}

// A match takes the place of the struct's direct field access. The arms of `source` and `provide`
// name just the members they need, while Display binds every field under its local name. Bounds
// are collected over all variants into one where clause, merged per type in first-met order; a T
// used both as #[source] and as a transparent field gets `Error + 'static + Error`. With variants
// but no message anywhere the Display impl is left out, whereas an empty enum still gets one.
TEST(ImplEnum, Examples) {
  // A `provide` arm depends on how source and backtrace relate. If they are separate and the
  // backtrace was found by its type, the source is asked first and the backtrace offered after it.
  // If one field is both, the source alone is asked and the field is bound once, as Rust rejects a
  // pattern that names a field twice. If #[backtrace] marks a field besides a #[source], that
  // field alone is offered. A variant without a backtrace field gets an empty arm, which keeps the
  // match exhaustive.
  run_expand_cases({
      {.name = "no variants",
       .item = "enum E {}",
       .expected = kAttrs + "impl ::vexor::__private::Error for E {}" + kAttrs +
                   "impl ::core::fmt::Display for E { " + kFmt +
                   "#[allow(unused_variables, deprecated, clippy::used_underscore_binding)]"
                   " match *self {} } }"},
      {.name = "no display anywhere: no Display impl",
       .item = "enum E { A(#[from] Inner), B }",
       .expected = kAttrs + "impl ::vexor::__private::Error for E { " + kSource +
                   "#[allow(deprecated)] match self {"
                   " E::A {0: source, ..} => ::core::option::Option::Some(source.as_dyn_error()),"
                   " E::B {..} => ::core::option::Option::None, } } }" +
                   kFromAttrs +
                   "impl ::core::convert::From<Inner> for E {"
                   " fn from(source: Inner) -> Self { E::A {0: source, } } }"},
      {.name = "all variants transparent",
       .item = "enum E { #[error(transparent)] Io(io::Error),"
               " #[error(transparent)] Other { inner: Inner } }",
       .expected = kAttrs + "impl ::vexor::__private::Error for E { " + kSource +
                   "#[allow(deprecated)] match self {"
                   " E::Io {0: transparent} =>"
                   " ::vexor::__private::Error::source(transparent.as_dyn_error()),"
                   " E::Other {inner: transparent} =>"
                   " ::vexor::__private::Error::source(transparent.as_dyn_error()), } } }" +
                   kAttrs + "impl ::core::fmt::Display for E { " + kFmt + kEnumMatch +
                   "E::Io (_0) => ::core::fmt::Display::fmt(_0, __formatter),"
                   " E::Other {inner} => ::core::fmt::Display::fmt(inner, __formatter), } } }"},
      {.name = "a generic variant formatted by position",
       .item = "enum E<T> { #[error(\"{0}\")] A(T) }",
       .expected = kAttrs + "impl<T> ::vexor::__private::Error for E<T> where " + kSelfBounds +
                   " {}" + kAttrs +
                   "impl<T> ::core::fmt::Display for E<T>"
                   " where T: ::core::fmt::Display { " +
                   kFmt + kAdapter + kEnumMatch +
                   "E::A (_0) => match (_0.as_display(),) {"
                   " (__display0,) => ::core::write!(__formatter, \"{__display0}\") }, } } }"},
      {.name = "source predicates in first-met order, merged, transparent without 'static",
       .item = "enum E<T, U> { #[error(\"u\")] B(#[source] U), #[error(\"t\")] C(#[source] T),"
               " #[error(\"t\")] D(#[source] T), #[error(transparent)] Other(T),"
               " #[error(\"o\")] Opt(#[source] Option<U>) }",
       .expected =
           kAttrs +
           "impl<T, U> ::vexor::__private::Error for E<T, U>"
           " where U: ::vexor::__private::Error + 'static,"
           " T: ::vexor::__private::Error + 'static + ::vexor::__private::Error, " +
           kSelfBounds + " { " + kSource +
           "#[allow(deprecated)] match self {"
           " E::B {0: source, ..} => ::core::option::Option::Some(source.as_dyn_error()),"
           " E::C {0: source, ..} => ::core::option::Option::Some(source.as_dyn_error()),"
           " E::D {0: source, ..} => ::core::option::Option::Some(source.as_dyn_error()),"
           " E::Other {0: transparent} =>"
           " ::vexor::__private::Error::source(transparent.as_dyn_error()),"
           " E::Opt {0: source, ..} =>"
           " ::core::option::Option::Some(source.as_ref()? .as_dyn_error()), } } }" +
           kAttrs + "impl<T, U> ::core::fmt::Display for E<T, U> where T: ::core::fmt::Display { " +
           kFmt + kEnumMatch +
           "E::B (_0) => __formatter.write_str(\"u\"), E::C (_0) => __formatter.write_str(\"t\"),"
           " E::D (_0) => __formatter.write_str(\"t\"),"
           " E::Other (_0) => ::core::fmt::Display::fmt(_0, __formatter),"
           " E::Opt (_0) => __formatter.write_str(\"o\"), } } }"},
      {.name = "fmt functions get every binding, then the formatter",
       .item = "enum E { #[error(fmt = demo::pair)] Pair(u8, u16),"
               " #[error(fmt = demo::named)] Named { a: u8, b: u16 },"
               " #[error(fmt = demo::unit)] Unit }",
       .expected = kAttrs + "impl ::vexor::__private::Error for E {}" + kAttrs +
                   "impl ::core::fmt::Display for E { " + kFmt + kEnumMatch +
                   "E::Pair (_0, _1) => demo::pair(_0, _1, __formatter),"
                   " E::Named {a, b} => demo::named(a, b, __formatter),"
                   " E::Unit {} => demo::unit(__formatter), } } }"},
      {.name = "fmt functions never bound generic fields",
       .item = "enum E<T> { #[error(fmt = show)] A(T) }",
       .expected = kAttrs + "impl<T> ::vexor::__private::Error for E<T> where " + kSelfBounds +
                   " {}" + kAttrs + "impl<T> ::core::fmt::Display for E<T> { " + kFmt + kEnumMatch +
                   "E::A (_0) => show(_0, __formatter), } } }"},
      {.name = "the enum's message for the variants without their own",
       .item = "#[error(\"generic\")] enum E { A, #[error(\"b {0}\")] B(u8) }",
       .expected = kAttrs + "impl ::vexor::__private::Error for E {}" + kAttrs +
                   "impl ::core::fmt::Display for E { " + kFmt + kAdapter + kEnumMatch +
                   "E::A {} => __formatter.write_str(\"generic\"),"
                   " E::B (_0) => match (_0.as_display(),) {"
                   " (__display0,) => ::core::write!(__formatter, \"b {__display0}\") }, } } }"},
      {.name = "the four provide rules",
       .item =
           "enum E {"
           " #[error(\"1\")] ByType { #[source] cause: Inner, backtrace: Backtrace },"
           " #[error(\"2\")] Both { #[source] #[backtrace] cause: Inner },"
           " #[error(\"3\")] Explicit { #[source] cause: Inner, #[backtrace] trace: Backtrace },"
           " #[error(\"4\")] Nothing }",
       .expected =
           kAttrs + "impl ::vexor::__private::Error for E { " + kSource +
           "#[allow(deprecated)] match self {"
           " E::ByType {cause: source, ..} => ::core::option::Option::Some(source.as_dyn_error()),"
           " E::Both {cause: source, ..} => ::core::option::Option::Some(source.as_dyn_error()),"
           " E::Explicit {cause: source, ..} =>"
           " ::core::option::Option::Some(source.as_dyn_error()),"
           " E::Nothing {..} => ::core::option::Option::None, } } " +
           kProvide +
           "#[allow(deprecated)] match self {"
           " E::ByType {backtrace: backtrace, cause: source, ..} => { " +
           kVexorProvide + "source.vexor_provide(request); " + kProvideRef +
           "(backtrace); }"
           " E::Both {cause: source, ..} => { " +
           kVexorProvide +
           "source.vexor_provide(request); }"
           " E::Explicit {trace: backtrace, ..} => { " +
           kProvideRef +
           "(backtrace); }"
           " E::Nothing {..} => {} } } }" +
           kAttrs + "impl ::core::fmt::Display for E { " + kFmt + kEnumMatch +
           "E::ByType {cause, backtrace} => __formatter.write_str(\"1\"),"
           " E::Both {cause} => __formatter.write_str(\"2\"),"
           " E::Explicit {cause, trace} => __formatter.write_str(\"3\"),"
           " E::Nothing {} => __formatter.write_str(\"4\"), } } }"},
      {.name = "optional sources and backtraces",
       .item = "enum E { #[error(\"a\")] A(#[source] Option<Inner>, Backtrace),"
               " #[error(\"b\")] B { #[backtrace] trace: Option<Backtrace> },"
               " #[error(\"c\")] C { #[backtrace] source: Option<Inner> } }",
       .expected = kAttrs + "impl ::vexor::__private::Error for E { " + kSource +
                   "#[allow(deprecated)] match self {"
                   " E::A {0: source, ..} =>"
                   " ::core::option::Option::Some(source.as_ref()? .as_dyn_error()),"
                   " E::B {..} => ::core::option::Option::None,"
                   " E::C {source: source, ..} =>"
                   " ::core::option::Option::Some(source.as_ref()? .as_dyn_error()), } } " +
                   kProvide +
                   "#[allow(deprecated)] match self {"
                   " E::A {1: backtrace, 0: source, ..} => { " +
                   kVexorProvide +
                   "if let ::core::option::Option::Some(source) = source {"
                   " source.vexor_provide(request); } " +
                   kProvideRef +
                   "(backtrace); }"
                   " E::B {trace: backtrace, ..} => {"
                   " if let ::core::option::Option::Some(backtrace) = backtrace { " +
                   kProvideRef +
                   "(backtrace); } }"
                   " E::C {source: source, ..} => { " +
                   kVexorProvide +
                   "if let ::core::option::Option::Some(source) = source {"
                   " source.vexor_provide(request); } } } } }" +
                   kAttrs + "impl ::core::fmt::Display for E { " + kFmt + kEnumMatch +
                   "E::A (_0, _1) => __formatter.write_str(\"a\"),"
                   " E::B {trace} => __formatter.write_str(\"b\"),"
                   " E::C {source} => __formatter.write_str(\"c\"), } } }"},
      {.name = "a field that is both source and backtrace is bound once",
       .item = "enum E { #[error(\"x\")] X { source: Backtrace } }",
       .expected = kAttrs + "impl ::vexor::__private::Error for E { " + kSource +
                   "#[allow(deprecated)] match self {"
                   " E::X {source: source, ..} =>"
                   " ::core::option::Option::Some(source.as_dyn_error()), } } " +
                   kProvide +
                   "#[allow(deprecated)] match self {"
                   " E::X {source: source, ..} => { " +
                   kVexorProvide + "source.vexor_provide(request); } } } }" + kAttrs +
                   "impl ::core::fmt::Display for E { " + kFmt + kEnumMatch +
                   "E::X {source} => __formatter.write_str(\"x\"), } } }"},
      {.name = "an arm formatting self with a trait other than Display",
       .item = "enum E { #[error(\"{self:x?}\")] A, #[error(\"b\")] B }",
       .expected = kAttrs + "impl ::vexor::__private::Error for E {}" + kAttrs +
                   "impl ::core::fmt::Display for E { " + kFmt + kEnumMatch +
                   "E::A {} => ::core::write!(__formatter, \"{self:x?}\"),"
                   " E::B {} => __formatter.write_str(\"b\"), } } }"},
      {.name = "From impls per variant under the enum's own where clause",
       .item = "enum E<T> where T: Clone {"
               " #[error(\"io\")] Io { #[from] source: io::Error, backtrace: Backtrace },"
               " #[error(\"opt\")] Opt(#[from] Option<T>) }",
       .expected =
           kAttrs +
           "impl<T> ::vexor::__private::Error for E<T>"
           " where T: Clone, T: ::vexor::__private::Error + 'static, " +
           kSelfBounds + " { " + kSource +
           "#[allow(deprecated)] match self {"
           " E::Io {source: source, ..} => ::core::option::Option::Some(source.as_dyn_error()),"
           " E::Opt {0: source, ..} =>"
           " ::core::option::Option::Some(source.as_ref()? .as_dyn_error()), } } " +
           kProvide +
           "#[allow(deprecated)] match self {"
           " E::Io {backtrace: backtrace, source: source, ..} => { " +
           kVexorProvide + "source.vexor_provide(request); " + kProvideRef +
           "(backtrace); }"
           " E::Opt {..} => {} } } }" +
           kAttrs + "impl<T> ::core::fmt::Display for E<T> where T: Clone { " + kFmt + kEnumMatch +
           "E::Io {source, backtrace} => __formatter.write_str(\"io\"),"
           " E::Opt (_0) => __formatter.write_str(\"opt\"), } } }" +
           kFromAttrs +
           "impl<T> ::core::convert::From<io::Error> for E<T> where T: Clone {"
           " fn from(source: io::Error) -> Self { E::Io {source: source, backtrace: " +
           kCapture + "} } }" + kFromAttrs +
           "impl<T> ::core::convert::From<T> for E<T> where T: Clone {"
           " fn from(source: T) -> Self { E::Opt {0: ::core::option::Option::Some(source), } } }"},
  });
}

TEST(ExpandDriver, ARejectedItemGetsOneErrorThenTheFallback) {
  const Parsed p("#[error(\"a\")] #[error(\"b\")] struct E;");
  const TokenStream out = derive(p.item);
  // The fallback still implements both traits, so code that uses E as an error does not add
  // complaints about missing impls to the one message that matters. The fmt body can be
  // unreachable because compile_error stops the build before anything could run it.
  EXPECT_EQ(
      out.to_string(),
      canon("::core::compile_error! { \"only one #[error(...)] attribute is allowed\" }" + kAttrs +
            "impl ::vexor::__private::Error for E"
            " where for<'workaround> E: ::core::fmt::Debug, {}" +
            kAttrs + "impl ::core::fmt::Display for E { " + kFmt + "::core::unreachable!() } }"));
}

// ---- Spans ----

// The index in `out` where the tokens of `text` begin, at or after `from`.
size_t find_tokens(const TokenStream& out, std::string_view text, size_t from = 0) {
  const TokenStream want = lex_ok(text).tokens;
  const std::string canonical = want.to_string();
  for (size_t i = from; i + want.size() <= out.size(); ++i) {
    const Token* b = out.tokens().data() + i;
    // Spans play no part in the match, and the first window that fits wins. `from` lets a caller
    // skip earlier places with the same tokens.
    if (to_string(b, b + want.size()) == canonical) return i;
  }
  // ADD_FAILURE marks the test failed without stopping it, and out.size() is the answer for not
  // found. Used as a start index it gives an empty range in span_runs.
  ADD_FAILURE() << "not in the output: " << text << "\nin: " << out.to_string();
  return out.size();
}

// What the tokens of `text` (found at or after `from`) point at, as runs of
// tokens covering the same source text: "transparent: :: vexor ... | -: 0"
// where "-" is the call site. A group counts by its delimiters.
std::string span_runs(const Parsed& p, const TokenStream& out, std::string_view text,
                      size_t from = 0) {
  const size_t begin = find_tokens(out, text, from);
  // Clamped because find_tokens may have returned out.size(); begin and end are then equal, the
  // loop does not run and the result is an empty string.
  const size_t end = std::min(out.size(), begin + lex_ok(text).tokens.size());
  std::string runs;
  std::string last;
  for (size_t i = begin; i < end; ++i) {
    const Token& t = out[i];
    std::string covered = p.text(t.span);
    if (covered.empty()) covered = "-";
    std::string tok;
    if (t.kind == TokenKind::Open || t.kind == TokenKind::Close) {
      // Indexed by the numeric value of the token's delimiter, so the order of these strings has
      // to match the order of the enumerators: parenthesis, brace, bracket, and an empty string
      // for the last.
      static constexpr const char* kOpen[] = {"(", "{", "[", ""};
      static constexpr const char* kClose[] = {")", "}", "]", ""};
      tok = (t.kind == TokenKind::Open ? kOpen : kClose)[static_cast<int>(t.delim)];
    } else {
      tok = to_string(&t, &t + 1);
    }
    // A new run starts when the covered text changes. The comparison is of text and not of
    // position, so two neighbouring tokens taken from different places that read the same, such as
    // two uses of `T`, fall into one run.
    if (i == begin || covered != last) {
      if (i != begin) runs += " | ";
      runs += covered + ":";
      last = covered;
    }
    runs += " " + tok;
  }
  return runs;
}

// Calls that can fail to compile carry the span of what the user wrote to ask for them. If the
// field's type does not implement the needed trait, the compiler can then point at `transparent`,
// `source` or the field and not at the whole derive.
TEST(ExpandSpans, StructSourceAndFromPieces) {
  {
    const Parsed p("#[error(transparent)] struct E(Inner);");
    const TokenStream out = derive(p.item);
    // Here `self` and the call to as_dyn_error point at the `transparent` word of the attribute.
    // The index `0` is at the call site, as a tuple field has no name to point at.
    EXPECT_EQ(span_runs(p, out, "::vexor::__private::Error::source(self.0.as_dyn_error())"),
              "transparent: : : vexor : : __private : : Error : : source ( self . | -: 0 |"
              " transparent: . as_dyn_error ( ) )");
    // The forwarding Display body is at the call site.
    EXPECT_EQ(span_runs(p, out, "::core::fmt::Display::fmt(&self.0, __formatter)"),
              "-: : : core : : fmt : : Display : : fmt ( & self . 0 , __formatter )");
  }
  {
    // With a named, optional source three origins alternate in one expression: `self.` and
    // `.as_dyn_error()` at the #[source] attribute, `cause.as_ref()?` at the field's name, and the
    // path to Some with its parentheses at the call site.
    const Parsed p(
        "#[error(\"x\")] struct E { #[source] cause: Option<Inner>, backtrace: Backtrace }");
    const TokenStream out = derive(p.item);
    EXPECT_EQ(
        span_runs(p, out, "::core::option::Option::Some(self.cause.as_ref()? .as_dyn_error())"),
        "-: : : core : : option : : Option : : Some ( | source: self . |"
        " cause: cause . as_ref ( ) ? | source: . as_dyn_error ( ) | -: )");
    // In `provide` the whole `if let` borrows the span of the field's name, apart from `request`,
    // which stays at the call site.
    EXPECT_EQ(span_runs(p, out,
                        "if let ::core::option::Option::Some(source) = &self.cause {"
                        " source.vexor_provide(request); }"),
              "cause: if let : : core : : option : : Option : : Some ( source ) = & self . cause {"
              " source . vexor_provide ( | -: request | cause: ) ; }");
    EXPECT_EQ(span_runs(p, out, kProvideRef + "(&self.backtrace);"),
              "-: request . provide_ref : : < : : vexor : : __private : : Backtrace > ( & self ."
              " | backtrace: backtrace | -: ) ;");
  }
  {
    const Parsed p("#[error(\"x\")] struct E<T> { #[from] cause: Option<T> }");
    const TokenStream out = derive(p.item);
    const size_t from_impl =
        find_tokens(out, "#[allow(deprecated, unused_qualifications, clippy::needless_lifetimes)]");
    // The impl header and the function are at `from`, the attribute that asked for them, so an
    // error about the impl can point there. The type, the name E and the field keep their own
    // places, while the allow attribute, the angle brackets of the generics and the path to Some
    // are at the call site.
    EXPECT_EQ(
        span_runs(
            p, out,
            "#[allow(deprecated, unused_qualifications, clippy::needless_lifetimes)]"
            " #[automatically_derived] impl<T> ::core::convert::From<T> for E<T> {"
            " fn from(source: T) -> Self { E {cause: ::core::option::Option::Some(source), } } }",
            from_impl),
        "-: # [ allow ( deprecated , unused_qualifications , clippy : : needless_lifetimes ) ]"
        " | from: # [ automatically_derived ] impl | -: < | T: T | -: > |"
        " from: : : core : : convert : : From < | T: T | from: > for | E: E | -: < | T: T |"
        " -: > | from: { fn from ( source : | T: T | from: ) - > Self { | E: E |"
        " -: { | cause: cause | -: : : : core : : option : : Option : : Some ( |"
        " from: source | -: ) , } | from: } }");
  }
}

TEST(ExpandSpans, EnumArms) {
  const Parsed p(
      "enum E {"
      " #[error(transparent)] T(Inner),"
      " #[error(\"a\")] A { #[source] cause: Option<Inner>, backtrace: Backtrace },"
      " #[error(\"b {0}\")] B(#[from] Inner) }");
  const TokenStream out = derive(p.item);
  // The pattern is at the call site except for E and T, which keep the places where the user wrote
  // them. The body up to the arm's comma is at `transparent`, the binding included, since nothing
  // in it names the field itself.
  EXPECT_EQ(span_runs(p, out,
                      "E::T {0: transparent} => "
                      "::vexor::__private::Error::source(transparent.as_dyn_error()),"),
            "E: E | -: : : | T: T | -: { 0 : transparent } = > | transparent: : : vexor : :"
            " __private : : Error : : source ( transparent . as_dyn_error ( ) ) | -: ,");
  // The field is bound as `source`, so its own name appears in the pattern alone. `.as_ref()?`
  // still points at `cause` and `.as_dyn_error()` at the #[source] attribute, as in the struct
  // form.
  EXPECT_EQ(span_runs(p, out,
                      "E::A {cause: source, ..} =>"
                      " ::core::option::Option::Some(source.as_ref()? .as_dyn_error()),"),
            "E: E | -: : : | A: A | -: { | cause: cause | -: : source , . . } = > : : core : :"
            " option : : Option : : Some ( source | cause: . as_ref ( ) ? |"
            " source: . as_dyn_error ( ) | -: ) ,");
  // Rule 1: the source is asked at the source member's span, but for the
  // binding read from the pattern and `request`.
  EXPECT_EQ(span_runs(p, out,
                      "if let ::core::option::Option::Some(source) = source {"
                      " source.vexor_provide(request); }"),
            "cause: if let : : core : : option : : Option : : Some ( source ) = | -: source |"
            " cause: { source . vexor_provide ( | -: request | cause: ) ; }");
  // The From impl for a variant: the path to the variant at the #[from]
  // attribute, the variant's name at its own span.
  EXPECT_EQ(span_runs(p, out, "E::B {0: source, }"),
            "E: E | from: : : | B: B | -: { 0 : | from: source | -: , }");
}

// Every local the expansion declares or reads resolves at the call site,
// wherever its span places it, so that a `macro_rules!` body and its caller
// may each have written any of the tokens it borrows spans from.
// ... except the formatter, which only the derive writes and reads: it
// resolves in the derive's own context, out of reach of the user's names.
TEST(ExpandSpans, LocalsResolveAtTheCallSite) {
  // `_0` and `_1` are the Display bindings of positional fields, `transparent` is the binding of a
  // transparent arm and `request` the parameter of the provide method.
  static constexpr std::string_view kLocals[] = {"self",    "source", "backtrace", "transparent",
                                                 "request", "_0",     "_1"};
  const char* const items[] = {
      "#[error(transparent)] struct E(Inner);",
      "#[error(\"{0} {}\", .1)] struct E(#[source] Option<Inner>, u8, Backtrace);",
      "#[error(\"x\")] struct E { #[source] cause: Inner, trace: Backtrace }",
      "#[error(\"x\")] struct E { #[from] cause: Option<Inner>, trace: Backtrace }",
      "enum E {"
      " #[error(transparent)] T(Inner),"
      " #[error(\"a\")] A { #[source] cause: Option<Inner>, backtrace: Backtrace },"
      " #[error(\"a\")] B { #[backtrace] source: Inner },"
      " #[error(fmt = show)] C(u8, #[from] Inner, Backtrace) }",
  };
  for (const char* item : items) {
    SCOPED_TRACE(item);
    const Parsed p(item);
    // The option is set explicitly because `request` occurs in the provide method alone and would
    // go unchecked without it.
    const TokenStream out = derive(p.item, DeriveOptions{.provide = true});
    size_t locals = 0;
    size_t formatters = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      const Token& t = out[i];
      if (t.is_ident("__formatter")) {
        ++formatters;
        // The span is compared whole, location as well as resolution, and the loop then moves on,
        // since the formatter is not one of the names that resolve at the call site.
        EXPECT_EQ(t.span, Span::mixed_site());
        continue;
      }
      // `Error::source` is a path, not the local.
      if (t.kind != TokenKind::Ident || (i > 0 && out[i - 1].is_punct(':'))) continue;
      bool local = false;
      for (const std::string_view name : kLocals) local = local || t.is_ident(name);
      if (!local) continue;
      ++locals;
      EXPECT_EQ(t.span.res, Span::call_site().res) << t.text();
    }
    // Guards against an item whose expansion holds none of the names, for which the loop would
    // pass without checking anything.
    EXPECT_GT(locals, 0u);
    EXPECT_GT(formatters, 0u);
  }
}

TEST(ExpandSpans, TheTypesNameIsWhereTheUserWroteItResolvingAtTheCallSite) {
  // The message stands on the enum and serves variant A, whose field is the source and has
  // #[from], so one small item yields all three impls. There is no backtrace, hence no provide
  // method to add a seventh use.
  const Parsed p("#[error(\"{0}\")] enum Failure<T> { A(#[from] T) }");
  const Token& name = p.item.tok(p.item.input.ident);
  const TokenStream out = derive(p.item);
  size_t names = 0;
  for (const Token& t : out.tokens()) {
    if (!t.is_ident("Failure")) continue;
    ++names;
    // The two parts are compared apart because they come from different places: the location is
    // where an error about the type can point, the resolution decides where the name is looked up.
    EXPECT_EQ(t.span.loc, name.span.loc);
    EXPECT_EQ(t.span.res, Span::call_site().res);
  }
  // Error impl, source arm, Display impl, Display arm, From header and body.
  EXPECT_EQ(names, 6u);
}

}  // namespace
}  // namespace vexor
