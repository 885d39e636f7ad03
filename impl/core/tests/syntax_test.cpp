/*
 * Turns Rust item source into tokens, parses them, and checks the resulting tree, diagnostics,
 * spans and literal values. For accepted input, the describe functions walk the tree recursively
 * and flatten it to one line, which is compared with the table row; for rejected input, the
 * message and the source text its span covers are compared instead. Types and token ranges are ids
 * and indices into a ParsedItem, which is why the describe functions take the item along with the
 * node. The later tests drive split_for_impl, the nesting limit, ParseStream and the grammar entry
 * points directly. Where source text cannot produce the wanted tokens, such as invisible groups,
 * the test builds a TokenStream by hand.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <cctype>
#include <string>

#include "common/limits.h"
#include "common/optional.h"
#include "common/vec.h"
#include "syntax/literal.h"
#include "syntax/parse.h"
#include "syntax/parse_stream.h"
#include "test_util.h"

namespace vexor {
namespace {

// ---- A structural rendering of the tree, so that a table row can state the
// shape of what was parsed in one line. ----

// Canonical text without the spaces that only separate punctuation, so that
// expectations read as Rust is usually written: `Vec<u8>`, `-1`, `{N+1}`.
std::string compact(const ParsedItem& item, TokenRange r) {
  // The item's text puts spaces around punctuation, as in `N + 1`; the loop below drops the ones
  // that carry no meaning.
  const std::string text = item.text(r);
  // Quotes count as word characters, so the space in front of a lifetime or a string literal
  // survives when a word precedes it, as in `extern "C"`.
  auto word = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '\'' || c == '"';
  };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A space goes unless it separates two words or follows `,` or `;`. For `N + 1`, the space at
    // index 1 has `N` and `+` as neighbours and is dropped, as is the one at index 3, giving
    // `N+1`. In `1 , 2` the space before the comma goes and the one after it stays, giving `1, 2`.
    // A space at either end of the text is kept, which also keeps the two neighbour lookups in
    // range.
    if (text[i] == ' ' && i > 0 && i + 1 < text.size() &&
        !(word(text[i - 1]) && word(text[i + 1])) && text[i - 1] != ',' && text[i - 1] != ';') {
      continue;
    }
    out += text[i];
  }
  return out;
}

// Declared ahead because the renderers are mutually recursive: a type holds paths, a path holds
// generic arguments, and those hold types and bounds again.
std::string describe_type(const ParsedItem& item, TypeId id);

std::string describe_bound(const ParsedItem& item, const TypeParamBound& b);

// Renders a path with its generic arguments. With a qualified self type `q`, the first
// `q->position` segments name the trait and go inside the angle brackets; the rest follow after
// `>`. For `<T as Tr>::X` the segments are `Tr` and `X` and the position is 1.
std::string describe_path(const ParsedItem& item, const Path& p, const Optional<QSelf>& q) {
  std::string s;
  size_t first = 0;
  if (q) {
    s += "<" + describe_type(item, q->ty);
    // Position 0 means there is no trait part: `<T>::X` skips the `as` and prints all its segments
    // after the bracket.
    if (q->position > 0) {
      s += " as ";
      // Trait segments are printed by name alone, without their arguments, so `<Vec<T> as
      // a::Tr<u8>>::X::Y` renders as `<Vec<T> as a::Tr>::X::Y`.
      for (size_t i = 0; i < q->position; ++i)
        s += (i ? "::" : "") + std::string(item.tok(p.segments[i].ident).text());
    }
    s += ">";
    // The main loop resumes after the trait's segments, so that none is printed twice.
    first = q->position;
  }
  // With a self type, the loop below already writes `::` before the first remaining segment, so a
  // leading colon is rendered just for plain paths.
  if (p.leading_colon && !q) s += "::";
  for (size_t i = first; i < p.segments.size(); ++i) {
    const PathSegment& seg = p.segments[i];
    // The self type counts as something before the first segment: `<T>::X` needs the separator
    // even though `X` has index 0.
    if (i > 0 || q) s += "::";
    s += item.tok(seg.ident).text();
    if (seg.args_kind == PathArgsKind::AngleBracketed) {
      // The turbofish is kept visible, so `Vec::<u8>` and `Vec<u8>` give different shapes.
      s += seg.turbofish ? "::<" : "<";
      for (size_t j = 0; j < seg.args.size(); ++j) {
        const GenericArgument& a = seg.args[j];
        if (j) s += ", ";
        switch (a.kind) {
          case GenericArgKind::Lifetime:
            s += compact(item, a.range);
            break;
          case GenericArgKind::Type:
            s += describe_type(item, a.ty);
            break;
          case GenericArgKind::Const:
            // The `const` prefix shows that the parser classified the argument as an expression
            // rather than a type: `B<T, 3>` renders as `B<T, const 3>`.
            s += "const " + compact(item, a.expr);
            break;
          case GenericArgKind::AssocType:
            // The associated item's own generics come between its name and the `=`, as in
            // `Item<'a> = T`; an ordinary `Item = u8` has an empty range there.
            s += std::string(item.tok(a.ident).text()) + compact(item, a.assoc_generics) + " = " +
                 describe_type(item, a.ty);
            break;
          case GenericArgKind::AssocConst:
            s += std::string(item.tok(a.ident).text()) + " = const " + compact(item, a.expr);
            break;
          case GenericArgKind::Constraint:
            // The colon is written without a space because the first bound brings its own: `Item:`
            // then ` Clone` then ` + Send`.
            s += std::string(item.tok(a.ident).text()) + ":";
            for (size_t k = 0; k < a.bounds.size(); ++k) {
              s += (k ? " + " : " ") + describe_bound(item, a.bounds[k]);
            }
            break;
        }
      }
      s += ">";
    } else if (seg.args_kind == PathArgsKind::Parenthesized) {
      // The parenthesized form, as in `Fn(A, B) -> C`. The arrow appears just when an output type
      // was written; kNoType marks its absence and must not be passed to describe_type.
      s += "(";
      for (size_t j = 0; j < seg.inputs.size(); ++j) {
        s += (j ? ", " : "") + describe_type(item, seg.inputs[j]);
      }
      s += ")";
      if (seg.output != kNoType) s += " -> " + describe_type(item, seg.output);
    }
  }
  return s;
}

// Renders one bound. Lifetimes and `use<...>` are copied as token text, whereas a trait bound is
// rebuilt from its parts: the `for<...>` list, the modifiers, then the path.
std::string describe_bound(const ParsedItem& item, const TypeParamBound& b) {
  std::string s;
  switch (b.kind) {
    case BoundKind::Lifetime:
    case BoundKind::Use:
      s = compact(item, b.range);
      break;
    case BoundKind::Trait:
      if (!b.lifetimes.empty()) s += compact(item, b.lifetimes) + " ";
      if (!b.modifiers.empty()) {
        s += compact(item, b.modifiers);
        // A modifier that ends in a letter needs a space before the path, one that ends in
        // punctuation does not: `~const Tr` but `?Sized`. The text cannot be empty here, since the
        // modifier was just appended.
        if (std::isalpha(static_cast<unsigned char>(s.back()))) s += ' ';
      }
      // A trait bound has no qualified self type, so none is passed.
      s += describe_path(item, b.path, vexor::nullopt);
      break;
  }
  // Source parentheses stay visible, so `(Tr)` and `Tr` are told apart.
  return b.parenthesized ? "(" + s + ")" : s;
}

// An empty list gives an empty string, which is why `where T: {` renders its predicate as `T: `
// with nothing after the space.
std::string describe_bounds(const ParsedItem& item, const Vec<TypeParamBound>& bounds) {
  std::string s;
  for (size_t i = 0; i < bounds.size(); ++i)
    s += (i ? " + " : "") + describe_bound(item, bounds[i]);
  return s;
}

// Renders the type behind an id by recursing into its parts. Forms that look alike in source get a
// tag: `(u8,)` becomes `tuple(u8)` while `(u8)` becomes `paren(u8)`, and `dyn A` becomes `dyn(A)`
// while a bare `A + Send` becomes `bare(A + Send)`. A row can thus pin down which kind the parser
// chose.
std::string describe_type(const ParsedItem& item, TypeId id) {
  const Type& t = item.type(id);
  // Joins element types with commas; used for both tuple elements and function pointer parameters.
  auto list = [&](const Vec<TypeId>& ids) {
    std::string s;
    for (size_t i = 0; i < ids.size(); ++i) s += (i ? ", " : "") + describe_type(item, ids[i]);
    return s;
  };
  switch (t.kind) {
    case TypeKind::Path:
      return describe_path(item, t.path, t.qself);
    case TypeKind::Reference:
      // A reference's lifetime brings its own trailing space, so `&'a mut T` and `&T` both come
      // out with the usual spacing.
      return "&" + (t.lifetime.empty() ? "" : compact(item, t.lifetime) + " ") +
             (t.mut_ ? "mut " : "") + describe_type(item, t.elem);
    case TypeKind::Ptr:
      return std::string(t.mut_ ? "*mut " : "*const ") + describe_type(item, t.elem);
    case TypeKind::Slice:
      return "[" + describe_type(item, t.elem) + "]";
    case TypeKind::Array:
      return "[" + describe_type(item, t.elem) + "; " + compact(item, t.len) + "]";
    case TypeKind::Tuple:
      return "tuple(" + list(t.elems) + ")";
    case TypeKind::Paren:
      return "paren(" + describe_type(item, t.elem) + ")";
    case TypeKind::Never:
      return "!";
    case TypeKind::Infer:
      return "_";
    // Shows the `for` lifetimes, parameter types and return type of a function pointer, and leaves
    // out `unsafe`, the ABI, parameter names and `...`. So `unsafe extern "C" fn(a: u8, args:
    // ...)` renders as `fn(u8)`.
    case TypeKind::BareFn:
      return (t.lifetimes.empty() ? "" : compact(item, t.lifetimes) + " ") + "fn(" + list(t.elems) +
             ")" + (t.output == kNoType ? "" : " -> " + describe_type(item, t.output));
    case TypeKind::TraitObject:
      return (t.dyn_ ? "dyn(" : "bare(") + describe_bounds(item, t.bounds) + ")";
    case TypeKind::ImplTrait:
      return "impl(" + describe_bounds(item, t.bounds) + ")";
    case TypeKind::Macro:
      return "macro(" + compact(item, t.range) + ")";
    // A type that arrived in an invisible group keeps its own node, so the wrapper shows in the
    // rendering.
    case TypeKind::Group:
      return "group(" + describe_type(item, t.elem) + ")";
  }
  // Reached just for a kind with no case above; the mark would then differ from the expected
  // shape.
  return "?";
}

// Renders a field list for a struct, a union or an enum variant. Delimiters come from the kind
// rather than the number of fields, so `struct S {}`, `struct S();` and `struct S;` give `{}`,
// `()` and an empty string. Default values of fields are not shown: `a: u8 = 1 + 2` renders as `a:
// u8`.
std::string describe_fields(const ParsedItem& item, const Fields& f) {
  std::string s;
  for (size_t i = 0; i < f.fields.size(); ++i) {
    const Field& field = f.fields[i];
    if (i) s += ", ";
    // Attributes are shown as a count, so `#[source] E` becomes `#1 E`.
    if (!field.attrs.empty()) s += "#" + std::to_string(field.attrs.size()) + " ";
    if (field.vis.kind != VisibilityKind::Inherited) s += compact(item, field.vis.range) + " ";
    // Tuple fields have no name and carry kNoToken, which must not be looked up. A raw name is
    // shown without its prefix: `r#fn` renders as `fn`.
    if (field.ident != kNoToken) s += std::string(item.tok(field.ident).text()) + ": ";
    s += describe_type(item, field.ty);
  }
  switch (f.kind) {
    case FieldsKind::Named:
      return "{" + s + "}";
    case FieldsKind::Unnamed:
      return "(" + s + ")";
    case FieldsKind::Unit:
      break;
  }
  return "";
}

// Renders the whole item as one line in a fixed order: attribute count, visibility, keyword and
// name, generics, where clause, body. The where clause comes before the body wherever it was
// written, so `struct S<T>(T) where T: Clone;` becomes `struct S<T> where(T: Clone) (T)`.
std::string describe_item(const ParsedItem& item) {
  const DeriveInput& d = item.input;
  std::string s;
  if (!d.attrs.empty()) s += "#" + std::to_string(d.attrs.size()) + " ";
  if (d.vis.kind != VisibilityKind::Inherited) s += compact(item, d.vis.range) + " ";
  s += std::string(item.tok(d.keyword).text()) + " " + std::string(item.tok(d.ident).text());
  // An empty list `<>` renders like no list at all.
  if (!d.generics.params.empty()) {
    s += "<";
    for (size_t i = 0; i < d.generics.params.size(); ++i) {
      const GenericParam& p = d.generics.params[i];
      if (i) s += ", ";
      if (!p.attrs.empty()) s += "#" + std::to_string(p.attrs.size()) + " ";
      if (p.kind == GenericParamKind::Const) s += "const ";
      s += compact(item, p.name);
      // Bounds on a lifetime are shown as a count: `'b: 'a + 'static` becomes `'b: 2`. Lifetime
      // predicates in the where clause follow the same form.
      if (p.kind == GenericParamKind::Lifetime && !p.lifetime_bounds.empty()) {
        s += ": " + std::to_string(p.lifetime_bounds.size());
      }
      if (!p.bounds.empty()) s += ": " + describe_bounds(item, p.bounds);
      // Const parameters carry a type where type parameters carry bounds, so both use the same
      // `name: ` form, and the default follows either one.
      if (p.const_ty != kNoType) s += ": " + describe_type(item, p.const_ty);
      if (!p.default_value.empty()) s += " = " + compact(item, p.default_value);
    }
    s += ">";
  }
  const WhereClause& w = d.generics.where_clause;
  // Presence is tested apart from the predicate count, so a bare `where` shows as `where()` and
  // differs from no clause.
  if (w.present) {
    s += " where(";
    for (size_t i = 0; i < w.predicates.size(); ++i) {
      const WherePredicate& p = w.predicates[i];
      if (i) s += ", ";
      if (p.kind == WherePredicateKind::Lifetime) {
        s += compact(item, p.lifetime) + ": " + std::to_string(p.lifetime_bounds.size());
      } else {
        if (!p.lifetimes.empty()) s += compact(item, p.lifetimes) + " ";
        s += describe_type(item, p.bounded_ty) + ": " + describe_bounds(item, p.bounds);
      }
    }
    // The final comma is kept visible because split_for_impl returns the clause as written, comma
    // included.
    s += w.trailing_comma ? ",)" : ")";
  }
  // Structs and unions share the other branch; the keyword printed earlier tells them apart.
  if (d.kind == DataKind::Enum) {
    s += " {";
    for (size_t i = 0; i < d.variants.size(); ++i) {
      const Variant& v = d.variants[i];
      if (i) s += ", ";
      if (!v.attrs.empty()) s += "#" + std::to_string(v.attrs.size()) + " ";
      // Fields follow the variant's name without a space, as in `C{a: u8}`. A visibility written
      // on the variant is not shown, so `pub A(pub u8)` gives `A(pub u8)`.
      s += std::string(item.tok(v.ident).text()) + describe_fields(item, v.fields);
      if (!v.discriminant.empty()) s += " = " + compact(item, v.discriminant);
    }
    s += "}";
  } else {
    const std::string fields = describe_fields(item, d.fields);
    // A unit struct has no field text, and the check keeps a trailing space out of `struct S`.
    if (!fields.empty()) s += " " + fields;
  }
  return s;
}

// Lexes and parses in one step. The tokens go to the caller's `lexed` rather than a local, because
// covered() needs them afterwards to map a diagnostic to its source text.
Result<ParsedItem> parse_text(std::string_view src, Lexed& lexed) {
  lexed = lex_ok(src);
  return parse_derive_input(lexed.tokens);
}

// ---- Accepted items ----

struct AcceptCase {
  // Becomes the last part of the test's name, so it must be unique within the table and hold just
  // letters, digits and underscores, as GoogleTest demands.
  const char* name;
  const char* src;
  // What describe_item must return, which is not always valid Rust: counts and tags such as `#1`
  // and `tuple(` belong to the rendering.
  const char* shape;
};

// Has no state of its own; it gives TEST_P access to the row through GetParam.
class Accepts : public testing::TestWithParam<AcceptCase> {};

// Besides the shape, checks that the item's range spans the whole token stream, from the first
// attribute or keyword to the last token.
TEST_P(Accepts, Shape) {
  Lexed lexed;
  Result<ParsedItem> item = parse_text(GetParam().src, lexed);
  // Must be an ASSERT, since the lines below dereference the result. The streamed text is
  // evaluated just on failure, when there is an error to read.
  ASSERT_TRUE(item.ok()) << item.error().entries()[0].message << " at `"
                         << covered(GetParam().src, lexed, item.error()) << "`";
  EXPECT_EQ(describe_item(*item), GetParam().shape);
  EXPECT_EQ(item->input.range.begin, 0u);
  EXPECT_EQ(item->input.range.end, item->tokens.size());
}

// Rows exist mostly for grammar that is easy to get wrong. In `Vec<Vec<u8>>>` adjacent `>`
// characters must close one list each. In `Tr<A<u8>>= u8` the run `>>=` closes two lists and
// leaves `=` to introduce the default. In `f::<u8, u16>(x, y), C = ...` the commas inside the
// arguments must not end the discriminant, while the comma after the call does. In `pub (crate::A,
// B)` the parentheses are a tuple type, not a restricted visibility.
const AcceptCase kAccepts[] = {
    // Structs in every field shape.
    {.name = "unit", .src = "struct S;", .shape = "struct S"},
    {.name = "empty_named", .src = "struct S {}", .shape = "struct S {}"},
    {.name = "empty_tuple", .src = "struct S();", .shape = "struct S ()"},
    {.name = "named",
     .src = "pub struct S { a: u8, pub b: String, }",
     .shape = "pub struct S {a: u8, pub b: String}"},
    {.name = "tuple",
     .src = "struct S(pub(crate) u8, i32);",
     .shape = "struct S (pub(crate) u8, i32)"},
    {.name = "raw_names",
     .src = "struct r#type { r#fn: r#struct }",
     .shape = "struct type {fn: struct}"},
    {.name = "doc_and_attrs",
     .src = "/// docs\n#[derive(Error)] #[error(\"x {0}\")] struct S(#[source] E);",
     .shape = "#3 struct S (#1 E)"},
    {.name = "visibilities",
     .src = "pub(in crate::a) struct S { pub(self) a: u8, pub(super) b: u8, crate c: u8 }",
     .shape = "pub(in crate::a) struct S {pub(self) a: u8, pub(super) b: u8, crate c: u8}"},
    {.name = "tuple_vis_then_paren_type",
     .src = "struct S(pub (crate::A, B));",
     .shape = "struct S (pub tuple(crate::A, B))"},
    {.name = "field_default",
     .src = "struct S { a: u8 = 1 + 2, b: u8 }",
     .shape = "struct S {a: u8, b: u8}"},
    // Generics and where clauses.
    {.name = "generics",
     .src = "struct S<'a, 'b: 'a + 'static, T: ?Sized + Clone = u8, #[cfg(x)] const N: usize = 3> "
            "{ a: &'a T }",
     .shape = "struct S<'a, 'b: 2, T: ?Sized + Clone = u8, #1 const N: usize = 3> {a: &'a T}"},
    {.name = "const_defaults",
     .src = "struct S<const A: i32 = -1, const B: u8 = { 1 + 2 }, const C: u8 = M, const D: bool = "
            "true>;",
     .shape =
         "struct S<const A: i32 = -1, const B: u8 = {1+2}, const C: u8 = M, const D: bool = true>"},
    {.name = "bound_modifiers",
     .src = "struct S<T: ~const Tr + const Tr + for<'a> Fn(&'a u8) -> u8 + (Tr) + 'static + "
            "?Sized>(T);",
     .shape = "struct S<T: ~const Tr + const Tr + for<'a> Fn(&'a u8) -> u8 + (Tr) + 'static + "
              "?Sized> (T)"},
    {.name = "where_named",
     .src = "struct S<'a, T> where 'a: 'static + 'a, T: A + B, for<'b> &'b T: Tr, Vec<T>: Tr<Item "
            "= u8>, { a: T }",
     .shape = "struct S<'a, T> where('a: 2, T: A + B, for<'b> &'b T: Tr, Vec<T>: Tr<Item = u8>,) "
              "{a: T}"},
    {.name = "where_after_tuple",
     .src = "struct S<T>(T) where T: Clone;",
     .shape = "struct S<T> where(T: Clone) (T)"},
    {.name = "where_empty",
     .src = "struct S<T> where { a: T }",
     .shape = "struct S<T> where() {a: T}"},
    {.name = "where_unit", .src = "struct S<T> where T: Tr;", .shape = "struct S<T> where(T: Tr)"},
    {.name = "where_empty_bounds",
     .src = "struct S<T> where T: { a: T }",
     .shape = "struct S<T> where(T: ) {a: T}"},
    {.name = "shift_closes",
     .src = "struct S<T = Vec<Vec<u8>>> { a: Option<Vec<Box<u8>>>, b: Vec<Vec<u8>>, }",
     .shape = "struct S<T = Vec<Vec<u8>>> {a: Option<Vec<Box<u8>>>, b: Vec<Vec<u8>>}"},
    {.name = "shift_eq_closes",
     .src = "struct S<T: Tr<A<u8>>= u8> { a: T }",
     .shape = "struct S<T: Tr<A<u8>> = u8> {a: T}"},
    // Every type form.
    {.name = "paths",
     .src = "struct S { a: ::std::a::B<'a, T, 3, -1, { N }, \"s\", true>, b: Self, c: self::X, d: "
            "super::X, "
            "e: crate::X, f: Vec::<u8> }",
     .shape =
         "struct S {a: ::std::a::B<'a, T, const 3, const -1, const {N}, const \"s\", const true>, "
         "b: Self, c: self::X, d: super::X, e: crate::X, f: Vec::<u8>}"},
    {.name = "assoc_args",
     .src = "struct S { a: dyn Iterator<Item = u8, Item<'a> = T, N = 3, M = { 1 }, Item: Clone + "
            "Send> }",
     .shape = "struct S {a: dyn(Iterator<Item = u8, Item<'a> = T, N = const 3, M = const {1}, "
              "Item: Clone + Send>)}"},
    {.name = "fn_sugar",
     .src = "struct S { a: Box<dyn Fn(A, B) -> C + Send + 'static>, b: Box<dyn FnMut()> }",
     .shape = "struct S {a: Box<dyn(Fn(A, B) -> C + Send + 'static)>, b: Box<dyn(FnMut())>}"},
    {.name = "qualified",
     .src = "struct S { a: <T as Tr>::X, b: <T>::X, c: <Vec<T> as a::Tr<u8>>::X::Y, d: <<T as "
            "A>::B as C>::D }",
     .shape = "struct S {a: <T as Tr>::X, b: <T>::X, c: <Vec<T> as a::Tr>::X::Y, "
              "d: <<T as A>::B as C>::D}"},
    {.name = "nested_qualified",
     .src = "struct S<T> { a: Vec<<T as Tr>::X>, b: Foo<T>::Bar, c: PhantomData<fn() -> T>, "
            "d: Box<dyn Fn(&u8) -> bool + Send> }",
     .shape = "struct S<T> {a: Vec<<T as Tr>::X>, b: Foo<T>::Bar, c: PhantomData<fn() -> T>, "
              "d: Box<dyn(Fn(&u8) -> bool + Send)>}"},
    {.name = "pointers",
     .src = "struct S<'a> { a: &'a mut T, b: &&T, c: *const T, d: *mut *const T, e: &'a dyn Tr }",
     .shape = "struct S<'a> {a: &'a mut T, b: &&T, c: *const T, d: *mut *const T, e: &'a dyn(Tr)}"},
    {.name = "slices_arrays",
     .src = "struct S { a: [u8], b: [u8; 4], c: [[u8; N * 2]; { M }], d: [u8; <T as Tr>::N] }",
     .shape = "struct S {a: [u8], b: [u8; 4], c: [[u8; N*2]; {M}], d: [u8; <T as Tr>::N]}"},
    {.name = "tuples",
     .src = "struct S { a: (), b: (u8,), c: (u8, u16), d: (u8), e: (u8, u16,) }",
     .shape =
         "struct S {a: tuple(), b: tuple(u8), c: tuple(u8, u16), d: paren(u8), e: tuple(u8, u16)}"},
    {.name = "never_infer", .src = "struct S(!, _);", .shape = "struct S (!, _)"},
    {.name = "bare_fns",
     .src = "struct S { a: fn(), b: for<'a> unsafe extern \"C\" fn(x: &'a u8, _: u8, ...) -> u8, "
            "c: extern fn(u8, #[attr] u16,) -> !, d: unsafe extern \"C\" fn(a: u8, args: ...) }",
     .shape =
         "struct S {a: fn(), b: for<'a> fn(&'a u8, u8) -> u8, c: fn(u8, u16) -> !, d: fn(u8)}"},
    {.name = "trait_objects",
     .src = "struct S { a: Box<dyn A + B + 'a>, b: Box<A + Send>, c: &'a (dyn A + Send), "
            "d: Box<dyn for<'a> Tr<'a>>, e: Box<for<'a> Tr<'a> + Send>, f: Box<dyn ?Sized + 'a>, "
            "g: Box<'a + A> }",
     .shape =
         "struct S {a: Box<dyn(A + B + 'a)>, b: Box<bare(A + Send)>, c: &'a paren(dyn(A + Send)), "
         "d: Box<dyn(for<'a> Tr<'a>)>, e: Box<bare(for<'a> Tr<'a> + Send)>, f: Box<dyn(?Sized + "
         "'a)>, "
         "g: Box<bare('a + A)>}"},
    {.name = "impl_trait",
     .src = "struct S { a: impl Fn() + use<'a, T> + Send, b: impl ?Sized }",
     .shape = "struct S {a: impl(Fn() + use<'a, T> + Send), b: impl(?Sized)}"},
    {.name = "macros",
     .src = "struct S { a: m!(x y), b: a::m![1, 2], c: m! { } }",
     .shape = "struct S {a: macro(m!(x y)), b: macro(a::m![1, 2]), c: macro(m!{})}"},
    // Enums.
    {.name = "enum_shapes",
     .src = "enum E { A, B(u8, u16), C { a: u8 }, #[error(\"d\")] D, }",
     .shape = "enum E {A, B(u8, u16), C{a: u8}, #1 D}"},
    {.name = "enum_where",
     .src = "pub enum E<T> where T: Tr { A(T) }",
     .shape = "pub enum E<T> where(T: Tr) {A(T)}"},
    {.name = "empty_enum", .src = "enum E {}", .shape = "enum E {}"},
    {.name = "discriminants",
     .src = "enum E { A = 1, B = f::<u8, u16>(x, y), C = <T as Tr<A, B>>::N + 1, D = 1 << 2, "
            "E = 2 as Foo<A, B>, F = { (1, 2).0 }, G = X::<A, B>::C, H = -1 }",
     .shape = "enum E {A = 1, B = f::<u8, u16>(x, y), C = <T as Tr<A, B>>::N+1, D = 1<<2, "
              "E = 2 as Foo<A, B>, F = {(1, 2).0}, G = X::<A, B>::C, H = -1}"},
    {.name = "variant_vis", .src = "enum E { pub A(pub u8) }", .shape = "enum E {A(pub u8)}"},
    // Unions.
    {.name = "union",
     .src = "pub union U<T: Copy> where T: Clone { a: T, b: u8 }",
     .shape = "pub union U<T: Copy> where(T: Clone) {a: T, b: u8}"},
};

// Names each test after its row, as in `Syntax/Accepts.Shape/unit`, instead of by its index.
INSTANTIATE_TEST_SUITE_P(Syntax, Accepts, testing::ValuesIn(kAccepts),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Rejected inputs: the message and the source text it covers ----

struct RejectCase {
  const char* name;
  const char* src;
  // The full text of the diagnostic, compared exactly, so the order and wording of the listed
  // alternatives matter.
  const char* message;
  // The source text under the diagnostic's span. When input runs out inside a group this is the
  // closing delimiter: `struct S { a: }` points at `}`. When the whole stream runs out it is the
  // last token, as with `pub` after `#[a] pub`.
  const char* covers;
};

class Rejects : public testing::TestWithParam<RejectCase> {};

// The mirror of Accepts: if the parse succeeds by mistake, the failure prints the shape that was
// accepted.
TEST_P(Rejects, Message) {
  Lexed lexed;
  Result<ParsedItem> item = parse_text(GetParam().src, lexed);
  ASSERT_FALSE(item.ok()) << describe_item(*item);
  // One entry exactly, so that a first error does not bring follow-up errors with it; the next
  // line reads entry 0.
  ASSERT_EQ(item.error().entries().size(), 1u);
  EXPECT_EQ(item.error().entries()[0].message, GetParam().message);
  EXPECT_EQ(covered(GetParam().src, lexed, item.error()), GetParam().covers);
}

// A missing delimiter kind points at the token found instead, so `union U(u8);` covers `(`. A
// complete group left over after the item is covered whole: `struct S {} (a b)` covers `(a b)`.
const RejectCase kRejects[] = {
    {.name = "empty",
     .src = "",
     .message = "unexpected end of input, expected one of: `struct`, `enum`, `union`",
     .covers = ""},
    {.name = "not_an_item",
     .src = "fn f() {}",
     .message = "expected one of: `struct`, `enum`, `union`",
     .covers = "fn"},
    {.name = "attrs_only",
     .src = "#[a] pub",
     .message = "unexpected end of input, expected one of: `struct`, `enum`, `union`",
     .covers = "pub"},
    {.name = "keyword_name",
     .src = "struct fn;",
     .message = "expected identifier, found keyword `fn`",
     .covers = "fn"},
    {.name = "no_name", .src = "struct {}", .message = "expected identifier", .covers = "{"},
    {.name = "bad_body",
     .src = "struct S !",
     .message = "expected one of: `where`, parentheses, curly braces, `;`",
     .covers = "!"},
    {.name = "tuple_no_semi",
     .src = "struct S(u8)",
     .message = "unexpected end of input, expected `where` or `;`",
     .covers = ")"},
    {.name = "field_no_comma",
     .src = "struct S { a: u8 b: u8 }",
     .message = "expected `,`",
     .covers = "b"},
    {.name = "field_no_type",
     .src = "struct S { a: }",
     .message =
         "unexpected end of input, expected one of: `for`, parentheses, `fn`, `unsafe`, `extern`, "
         "identifier, `::`, `<`, `dyn`, square brackets, `*`, `&`, `!`, `impl`, `_`, lifetime",
     .covers = "}"},
    {.name = "unclosed_generics",
     .src = "struct S(Vec<u8);",
     .message = "unexpected end of input, expected `>`",
     .covers = ")"},
    {.name = "generic_args_no_comma",
     .src = "struct S(Vec<u8 u16>);",
     .message = "expected `>`",
     .covers = "u16"},
    {.name = "bad_param",
     .src = "struct S<1>;",
     .message = "expected one of: lifetime, identifier, `const`",
     .covers = "1"},
    {.name = "params_unclosed",
     .src = "struct S<T",
     .message = "unexpected end of input, expected `>`",
     .covers = "T"},
    {.name = "leftover",
     .src = "struct S; struct T;",
     .message = "unexpected token",
     .covers = "struct"},
    {.name = "leftover_group",
     .src = "struct S {} (a b)",
     .message = "unexpected token",
     .covers = "(a b)"},
    {.name = "enum_no_braces", .src = "enum E;", .message = "expected curly braces", .covers = ";"},
    {.name = "union_tuple",
     .src = "union U(u8);",
     .message = "expected curly braces",
     .covers = "("},
    {.name = "empty_discriminant",
     .src = "enum E { A = , B }",
     .message = "expected an expression",
     .covers = ","},
    {.name = "pointer_needs_mutability",
     .src = "struct S(*u8);",
     .message = "expected `const` or `mut`",
     .covers = "u8"},
    {.name = "attr_needs_brackets",
     .src = "#(a) struct S;",
     .message = "expected square brackets",
     .covers = "("},
    {.name = "attr_leftover",
     .src = "#[a b] struct S;",
     .message = "unexpected token",
     .covers = "b"},
    {.name = "array_needs_semi",
     .src = "struct S([u8 4]);",
     .message = "expected `;`",
     .covers = "4"},
    {.name = "macro_needs_group",
     .src = "struct S(m!);",
     .message = "unexpected end of input, expected one of: "
                "parentheses, square brackets, curly braces",
     .covers = ")"},
};

INSTANTIATE_TEST_SUITE_P(Syntax, Rejects, testing::ValuesIn(kRejects),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The impl split of generics ----

struct SplitCase {
  const char* name;
  const char* src;
  // These three are written as Rust source and passed through canon before the comparison, so a
  // row's spacing need not match what to_string prints.
  const char* impl_params;
  const char* type_args;
  const char* where_clause;
};

// Carries the row for TEST_P, whose tests run as `Syntax/Split`. The plain TESTs below use the
// suite name `Split` and do not derive from this class.
class Split : public testing::TestWithParam<SplitCase> {};

// Parses a row and compares the three pieces an impl header needs: `impl` parameters, the
// arguments that go after the type's name, and the where clause.
TEST_P(Split, Pieces) {
  Lexed lexed;
  Result<ParsedItem> item = parse_text(GetParam().src, lexed);
  ASSERT_TRUE(item.ok()) << item.error().entries()[0].message;
  SplitGenerics split = split_for_impl(*item);
  EXPECT_EQ(split.impl_params.to_string(), canon(GetParam().impl_params));
  EXPECT_EQ(split.type_args.to_string(), canon(GetParam().type_args));
  EXPECT_EQ(split.where_clause.to_string(), canon(GetParam().where_clause));
}

// In `<T, 'a: 'b, const N: u8, 'b, U>` the lifetimes move to the front, and both groups keep their
// own order: `'a`, `'b`, then `T`, `N`, `U`. Defaults are dropped from the parameters, and the
// arguments are reduced to bare names without bounds or attributes. An empty list gives no tokens
// at all, not `<>`, and a `where` without predicates gives none either, while a written trailing
// comma in the clause is kept.
const SplitCase kSplits[] = {
    {.name = "none", .src = "struct S;", .impl_params = "", .type_args = "", .where_clause = ""},
    {.name = "empty_list",
     .src = "struct S<>;",
     .impl_params = "",
     .type_args = "",
     .where_clause = ""},
    {.name = "defaults_dropped",
     .src = "struct E<'a, T: Clone = u8, const N: usize = 3>(&'a T);",
     .impl_params = "<'a, T: Clone, const N: usize>",
     .type_args = "<'a, T, N>",
     .where_clause = ""},
    {.name = "lifetimes_first",
     .src = "struct S<T, 'a: 'b, const N: u8, 'b, U>(T);",
     .impl_params = "<'a: 'b, 'b, T, const N: u8, U>",
     .type_args = "<'a, 'b, T, N, U>",
     .where_clause = ""},
    {.name = "attributes_kept",
     .src = "struct S<#[a] 'a, #[b] T: ?Sized>(T);",
     .impl_params = "< #[a] 'a, #[b] T: ?Sized>",
     .type_args = "<'a, T>",
     .where_clause = ""},
    {.name = "trailing_comma",
     .src = "struct S<T,>(T) where T: Clone,;",
     .impl_params = "<T>",
     .type_args = "<T>",
     .where_clause = "where T: Clone,"},
    {.name = "where_as_written",
     .src = "struct S<T> where T: A + B, for<'a> &'a T: C { a: T }",
     .impl_params = "<T>",
     .type_args = "<T>",
     .where_clause = "where T: A + B, for<'a> &'a T: C"},
    {.name = "bare_where",
     .src = "enum E<T> where { A(T) }",
     .impl_params = "<T>",
     .type_args = "<T>",
     .where_clause = ""},
};

INSTANTIATE_TEST_SUITE_P(Syntax, Split, testing::ValuesIn(kSplits),
                         [](const auto& info) { return std::string(info.param.name); });

// Punctuation that the split inserts gets the call-site span, while tokens taken from the input
// keep theirs, so an error about them still points at the user's code.
TEST(Split, SpansOfInsertedAndKeptTokens) {
  Lexed lexed = lex_ok("struct S<'a, T>(&'a T) where T: Tr;");
  Result<ParsedItem> item = parse_derive_input(lexed.tokens);
  ASSERT_TRUE(item.ok());
  SplitGenerics split = split_for_impl(*item);
  const TokenStream& p = split.impl_params;
  // A lifetime takes two tokens, the apostrophe and the name, so `<'a, T>` has six. Indices 0, 3
  // and 5 are the inserted `<`, `,` and `>`, and index 4 is `T`.
  ASSERT_EQ(p.size(), 6u);  // < ' a , T >
  for (size_t i : {0u, 3u, 5u}) EXPECT_EQ(p[i].span, Span::call_site()) << i;
  EXPECT_EQ(p[4].span, item->tok(item->input.generics.params[1].name.begin).span);
  EXPECT_EQ(split.where_clause[0].span,
            item->tok(item->input.generics.where_clause.range.begin).span);
}

TEST(Split, PiecesThroughInvisibleGroupsStayBalanced) {
  // `struct S<T: $b>(T);` with `$b` = `Tr + Send`: the parameter's range
  // ends inside the fragment's group.
  TokenStream ts;
  // Distinct input spans mark the pieces; just the two opening words share one.
  for (const char* word : {"struct", "S"}) ts.push_ident(word, Span::input(1));
  ts.push_punct('<', Spacing::Alone, Span::input(2));
  ts.push_ident("T", Span::input(3));
  ts.push_punct(':', Spacing::Alone, Span::input(4));
  // The returned index must be handed to close_group, which ends the group opened there.
  size_t frag = ts.open_group(Delimiter::None, Span::input(5));
  ts.push_ident("Tr", Span::input(6));
  ts.push_punct('+', Spacing::Alone, Span::input(7));
  ts.push_ident("Send", Span::input(8));
  ts.close_group(frag);
  ts.push_punct('>', Spacing::Alone, Span::input(9));
  size_t body = ts.open_group(Delimiter::Parenthesis, Span::input(10));
  ts.push_ident("T", Span::input(11));
  ts.close_group(body);
  ts.push_punct(';', Spacing::Alone, Span::input(12));
  Result<ParsedItem> item = parse_derive_input(ts);
  ASSERT_TRUE(item.ok()) << item.error().entries()[0].message;
  SplitGenerics split = split_for_impl(*item);
  // Copying the parameter's tokens up to the end of its range would take the group's opening
  // without its closing; the result must still pass validation as a balanced stream.
  EXPECT_TRUE(TokenStream::validate(split.impl_params.tokens()));
  // Invisible delimiters print nothing, so the expected text has none around `Tr + Send`.
  EXPECT_EQ(split.impl_params.to_string(), canon("< T: Tr + Send >"));
}

// ---- Nesting depth ----

std::string nested_options(size_t depth) {
  // Gives `depth` nested `Option`s around `u8`, which makes `depth + 1` levels of types. A depth
  // of 2 yields `struct S { a: Option<Option<u8>> }`.
  std::string src = "struct S { a: ";
  for (size_t i = 0; i < depth; ++i) src += "Option<";
  src += "u8";
  src.append(depth, '>');
  src += " }";
  return src;
}

// A stack well below the compiler's 8 MiB; sanitizer builds need a few
// times more for the same frames.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kSmallStack = size_t{4} << 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through `__has_feature`. The test is nested because a preprocessor
// without that macro cannot parse the call, even behind a false `defined`.
constexpr size_t kSmallStack = size_t{4} << 20;
#else
// 1 MiB for an ordinary build, against 4 MiB under the sanitizer.
constexpr size_t kSmallStack = size_t{1} << 20;
#endif
#else
// For compilers that have no `__has_feature` and did not define the sanitizer macro.
constexpr size_t kSmallStack = size_t{1} << 20;
#endif

// Runs `fn` on a thread with a small stack (kSmallStack).
template <typename Fn>
void on_small_stack(Fn fn) {
  // Returns void because the ASSERT macros leave the function with a plain return. An ASSERT
  // inside `fn` likewise ends just `fn`, on its own thread.
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, kSmallStack), 0);
  pthread_t thread;
  // Captures nothing, so that it converts to the function pointer pthread_create takes; the
  // callable travels through the `void*` argument instead.
  auto run = [](void* arg) -> void* {
    (*static_cast<Fn*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, &fn), 0);
  // Waiting here keeps `fn`, and the test's locals it captures by reference, alive for as long as
  // the thread uses them.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// Far deeper than the limit, so that a parser recursing to the bottom before checking would
// overflow the small stack instead of returning the error.
TEST(Depth, TooDeepTypeIsAnError) {
  const std::string src = nested_options(100000);
  // Lexed on the ordinary stack, so that just the parser is put to the test. Angle brackets are
  // plain punctuation, not token groups, so the lexer's own group limit does not come into play.
  Lexed lexed = lex_ok(src);
  on_small_stack([&] {
    Result<ParsedItem> item = parse_derive_input(lexed.tokens);
    ASSERT_FALSE(item.ok());
    EXPECT_EQ(item.error().entries()[0].message, kTooDeepMessage);
    // The field's type is level 1; the level past the limit is an `Option`.
    const Span at = item.error().entries()[0].first;
    // `struct S { a :` takes indices 0 to 4, and each `Option <` takes two more. Level 1 is
    // therefore at index 5, level 2 at 7, and level kMaxNesting + 1 at 5 + 2 * kMaxNesting.
    EXPECT_EQ(at, lexed.tokens[5 + 2 * kMaxNesting].span);
    EXPECT_EQ(covered(src, lexed, item.error()), "Option");
  });
}

TEST(Depth, DeepestAcceptedTypeFitsASmallStack) {
  // One less than the limit, because `u8` adds a level of its own: the type is exactly kMaxNesting
  // levels deep. The parsed item is also destroyed on the small stack, at the end of the lambda.
  Lexed lexed = lex_ok(nested_options(kMaxNesting - 1));
  on_small_stack([&] {
    Result<ParsedItem> item = parse_derive_input(lexed.tokens);
    EXPECT_TRUE(item.ok());
  });
}

TEST(Depth, BoundsAndParenthesesCountToo) {
  std::string bounds = "struct S<T: ";
  for (size_t i = 0; i < 2000; ++i) bounds += "(";
  bounds += "Tr";
  bounds.append(2000, ')');
  bounds += ">;";
  // Lexing stops at its own group limit; build the deepest the lexer allows.
  std::string src = "struct S<T: ";
  // Opens kMaxNesting - 1 parentheses around `Tr`; the same number is appended as closers below.
  // This item must still be accepted.
  for (size_t i = 0; i + 1 < kMaxNesting; ++i) src += "(";
  src += "Tr";
  src.append(kMaxNesting - 1, ')');
  src += "> (T);";
  Lexed lexed = lex_ok(src);
  Result<ParsedItem> item = parse_derive_input(lexed.tokens);
  ASSERT_TRUE(item.ok()) << item.error().entries()[0].message;
  // One more level of `Fn(...)` nesting inside the deepest bound goes over.
  std::string refs = "struct S { a: ";
  // Each `&` is one level, so the `u8` after kMaxNesting of them sits one level past the limit,
  // and the error covers that token.
  for (size_t i = 0; i < kMaxNesting; ++i) refs += "&";
  refs += "u8 }";
  Lexed lexed2 = lex_ok(refs);
  Result<ParsedItem> deep = parse_derive_input(lexed2.tokens);
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().entries()[0].message, kTooDeepMessage);
  EXPECT_EQ(covered(refs, lexed2, deep.error()), "u8");
}

// ---- The parse stream ----

TEST(ParseStream, LookaheadWording) {
  // The wording depends on how many alternatives were tried: none gives `unexpected token`, one
  // gives `expected X`, two are joined with `or`, and three or more are listed after `expected one
  // of:`. At the end of input the text starts with `unexpected end of input`.
  struct Row {
    const char* src;
    // Listed in the order they are tried, which is also their order in the message.
    Vec<Peek> peeks;
    const char* message;
  };
  const Row rows[] = {
      {.src = "x", .peeks = {Peek::punct(",")}, .message = "expected `,`"},
      {.src = "x",
       .peeks = {Peek::literal(), Peek::lifetime()},
       .message = "expected literal or lifetime"},
      {.src = "1",
       .peeks = {Peek::str_lit(), custom_keyword("transparent"), custom_keyword("fmt")},
       .message = "expected one of: string literal, `transparent`, `fmt`"},
      {.src = "",
       .peeks = {Peek::ident()},
       .message = "unexpected end of input, expected identifier"},
      {.src = "x", .peeks = {}, .message = "unexpected token"},
  };
  for (const Row& row : rows) {
    Lexed lexed = lex_ok(row.src);
    ParseStream in(lexed.tokens);
    Lookahead look = in.lookahead();
    // Each peek must fail: the lookahead collects what was asked for, and error() then builds its
    // message from that list.
    for (const Peek& p : row.peeks) EXPECT_FALSE(look.peek(p)) << row.src;
    EXPECT_EQ(look.error().entries()[0].message, row.message);
  }
}

TEST(ParseStream, PeeksAndEndSpans) {
  // Tokens by index: `(` 0, `a` 1, the two colons 2 and 3, `b` 4, `->` 5 and 6, `'x` 7 and 8,
  // `r#fn` 9, `fn` 10, `)` 11, `c` 12, `>>=` 13 to 15, and `1` 16.
  const std::string src = "(a::b -> 'x r#fn fn) c >>= 1";
  Lexed lexed = lex_ok(src);
  ParseStream top(lexed.tokens);
  uint32_t open = 0;
  // Hands back a stream over the group's contents and moves `top` past the group. `open` receives
  // the index of the opening delimiter, here 0.
  Result<ParseStream> inner = top.parse_group(Delimiter::Parenthesis, &open);
  ASSERT_TRUE(inner.ok());
  EXPECT_EQ(open, 0u);
  ParseStream& in = *inner;
  EXPECT_TRUE(in.peek(Peek::ident()));
  // Looks one token past the next one; `::` matches there because its two colons are adjacent,
  // while `:::` would need a third.
  EXPECT_TRUE(in.peek2(Peek::punct("::")));
  EXPECT_FALSE(in.peek2(Peek::punct(":::")));
  ParseStream fork = in.fork();
  ASSERT_TRUE(fork.parse_ident().ok());
  ASSERT_TRUE(fork.parse_punct("::").ok());
  // Positions count from the start of the whole stream, not of the group: `a` is at 1 because `(`
  // is at 0.
  EXPECT_EQ(in.pos(), 1u);  // the fork moved alone
  // Commits what the fork consumed, so `in` now stands at `b`.
  in.advance_to(fork);
  EXPECT_EQ(in.cursor(), fork.cursor());
  ASSERT_TRUE(in.parse_ident().ok());
  EXPECT_TRUE(in.peek(Peek::punct("->")));
  EXPECT_FALSE(in.peek(Peek::punct("-=")));
  ASSERT_TRUE(in.parse_punct("->").ok());
  ASSERT_TRUE(in.parse_lifetime().ok());
  EXPECT_TRUE(in.peek(Peek::ident()));  // raw keyword
  ASSERT_TRUE(in.parse_ident().ok());
  // The plain keyword `fn` is no identifier, though custom_keyword matches it by its text; the raw
  // `r#fn` before it did count as one.
  EXPECT_FALSE(in.peek(Peek::ident()));
  EXPECT_TRUE(in.peek(custom_keyword("fn")));
  ASSERT_TRUE(in.parse_keyword("fn").ok());
  // At the end of a group, errors point at its closing delimiter.
  Diagnostic end = in.error("expected `;`");
  // The stream adds the end-of-input prefix by itself when nothing is left to read.
  EXPECT_EQ(end.entries()[0].message, "unexpected end of input, expected `;`");
  EXPECT_EQ(covered(src, lexed, end), ")");
  EXPECT_TRUE(in.expect_empty().ok());
  // Joint `>>=` splits logically: `>` matches its first character.
  ASSERT_TRUE(top.parse_ident().ok());
  // Both match at the same place. Taking the first `>` leaves `>=`, which the next parse must
  // accept as one operator.
  EXPECT_TRUE(top.peek(Peek::punct(">")));
  EXPECT_TRUE(top.peek(Peek::punct(">>=")));
  ASSERT_TRUE(top.parse_punct(">").ok());
  ASSERT_TRUE(top.parse_punct(">=").ok());
  ASSERT_TRUE(top.parse_literal().ok());
  // At the end of the whole stream: the last token.
  EXPECT_EQ(covered(src, lexed, top.error("expected `x`")), "1");
  // An empty stream has no token to point at, so the span falls back to the call site.
  EXPECT_TRUE(ParseStream(TokenStream()).error("x").entries()[0].first == Span::call_site());
}

TEST(ParseStream, InvisibleGroupsAreTransparentToLeafPeeks) {
  // `pub` and a type handed through a macro fragment, and an empty fragment.
  TokenStream ts;
  // Puts the visibility in an invisible group; the parser must look through it to find `pub`.
  size_t vis = ts.open_group(Delimiter::None, Span::input(1));
  ts.push_ident("pub", Span::input(2));
  ts.close_group(vis);
  ts.push_ident("struct", Span::input(3));
  ts.push_ident("S", Span::input(4));
  size_t body = ts.open_group(Delimiter::Parenthesis, Span::input(5));
  // A group with nothing in it must not count as a field; the body is expected to hold just one.
  size_t empty = ts.open_group(Delimiter::None, Span::input(6));
  ts.close_group(empty);
  size_t ty = ts.open_group(Delimiter::None, Span::input(7));
  ts.push_ident("u8", Span::input(8));
  ts.close_group(ty);
  ts.close_group(body);
  ts.push_punct(';', Spacing::Alone, Span::input(9));
  Result<ParsedItem> item = parse_derive_input(ts);
  ASSERT_TRUE(item.ok()) << item.error().entries()[0].message;
  EXPECT_EQ(item->input.vis.kind, VisibilityKind::Public);
  // The range's text shows the keyword alone, without a trace of the group around it.
  EXPECT_EQ(item->text(item->input.vis.range), "pub");
  ASSERT_EQ(item->input.fields.fields.size(), 1u);
  const Type& t = item->type(item->input.fields.fields[0].ty);
  EXPECT_EQ(t.kind, TypeKind::Group);
  // The type keeps the group as a node of its own, with a range of three tokens: the opening, `u8`
  // and the closing.
  EXPECT_EQ(t.range.begin, ty);  // the group whole
  EXPECT_EQ(t.range.end, ty + 3);
}

TEST(Syntax, PathIsIdent) {
  Lexed lexed = lex_ok("#[error] #[r#error] #[a::error] #[::error] #[error(x)] struct S;");
  Result<ParsedItem> item = parse_derive_input(lexed.tokens);
  ASSERT_TRUE(item.ok());
  const Vec<Attribute>& attrs = item->input.attrs;
  ASSERT_EQ(attrs.size(), 5u);
  // Just the path is compared, so arguments as in `#[error(x)]` do not matter. A raw name, a
  // second segment or a leading `::` each make it a different path.
  EXPECT_TRUE(path_is_ident(*item, attrs[0].path, "error"));
  EXPECT_FALSE(path_is_ident(*item, attrs[1].path, "error"));
  EXPECT_FALSE(path_is_ident(*item, attrs[2].path, "error"));
  EXPECT_FALSE(path_is_ident(*item, attrs[3].path, "error"));
  EXPECT_TRUE(path_is_ident(*item, attrs[4].path, "error"));
  EXPECT_EQ(attrs[4].meta, MetaKind::List);
  EXPECT_EQ(item->text(attrs[4].args), "x");
}

TEST(Syntax, AttributeForms) {
  // The doc comment becomes an attribute of its own, equal to `#[doc = " doc "]`, which makes six.
  Lexed lexed = lex_ok("#[a] #[b(1, 2)] #[c[x]] #[d{}] #[e = 1 + 2] /** doc */ struct S;");
  Result<ParsedItem> item = parse_derive_input(lexed.tokens);
  ASSERT_TRUE(item.ok());
  const Vec<Attribute>& a = item->input.attrs;
  ASSERT_EQ(a.size(), 6u);
  const MetaKind kinds[] = {MetaKind::Path, MetaKind::List,      MetaKind::List,
                            MetaKind::List, MetaKind::NameValue, MetaKind::NameValue};
  // Text of the arguments without their delimiters; `#[a]` and `#[d{}]` both give an empty string
  // and differ just in their MetaKind.
  const char* args[] = {"", "1 , 2", "x", "", "1 + 2", "\" doc \""};
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].meta, kinds[i]) << i;
    EXPECT_EQ(item->text(a[i].args), args[i]) << i;
    EXPECT_EQ(item->tok(a[i].range.begin).ch, '#');
    // `group_len` is the distance from the opening to the closing bracket, so the range ends just
    // past `]`. For `#[a]` at the start, the bracket is at 1, its length is 2, the closing bracket
    // is at 3 and the range ends at 4.
    EXPECT_EQ(a[i].range.end - 1, a[i].bracket + item->tok(a[i].bracket).group_len);
  }
}

// ---- Entry points for later stages: each stops where its grammar ends ----

TEST(EntryPoints, StopWhereTheirGrammarEnds) {
  using Run = bool (*)(ParseStream&, Vec<Type>&);
  struct Row {
    const char* src;
    // A plain function pointer; the row's lambdas capture nothing and so convert to it.
    Run run;
    const char* rest;
  };
  // What stays unread is the point of each row. Passing false to parse_type leaves `+ B` to the
  // caller, while the default takes further bounds. In expression style `<` opens arguments just
  // after `::`, so `a::b<c>` stops before `<c>`; module style takes no arguments and stops even
  // before `::<c>`.
  const Row rows[] = {
      {.src = "&dyn A + B",
       .run = [](ParseStream& in, Vec<Type>& a) { return parse_type(in, a, false).ok(); },
       .rest = "+ B"},
      {.src = "dyn A + B, x",
       .run = [](ParseStream& in, Vec<Type>& a) { return parse_type(in, a).ok(); },
       .rest = ", x"},
      {.src = "<T as Tr>::f::<u8> < 3",
       .run =
           [](ParseStream& in, Vec<Type>& a) {
             // The path's segments are `Tr` and `f`; position 1 puts `Tr` inside the brackets. The
             // turbofish belongs to `f`, and the `<` after it is left as a comparison.
             Result<QualifiedPath> q = parse_qualified_path(in, a, PathStyle::Expr);
             return q.ok() && q->qself && q->qself->position == 1 && q->path.segments.size() == 2;
           },
       .rest = "< 3"},
      {.src = "a::b<c>",
       .run = [](ParseStream& in, Vec<Type>& a) { return parse_path(in, a, PathStyle::Expr).ok(); },
       .rest = "<c>"},
      {.src = "a::b::<c>",
       .run = [](ParseStream& in, Vec<Type>& a) { return parse_path(in, a, PathStyle::Mod).ok(); },
       .rest = "::<c>"},
      {.src = "::<A, B> ()",
       .run =
           [](ParseStream& in, Vec<Type>& a) {
             Result<GenericArgs> g = parse_generic_args(in, a);
             return g.ok() && g->turbofish && g->args.size() == 2;
           },
       .rest = "()"},
      {.src = "#[a] #[b(c)] pub(crate) x",
       .run =
           [](ParseStream& in, Vec<Type>&) {
             // Attributes must be read first: each call stops where its own grammar ends, so the
             // second one starts at `pub`.
             Result<Vec<Attribute>> attrs = parse_outer_attributes(in);
             Result<Visibility> vis = parse_visibility(in);
             return attrs.ok() && attrs->size() == 2 && vis.ok() &&
                    vis->kind == VisibilityKind::Restricted;
           },
       .rest = "x"},
      {.src = "where T: A, 'a: 'b {}",
       .run =
           [](ParseStream& in, Vec<Type>& a) {
             Result<WhereClause> w = parse_where_clause(in, a);
             return w.ok() && w->predicates.size() == 2;
           },
       .rest = "{}"},
  };
  for (const Row& row : rows) {
    Lexed lexed = lex_ok(row.src);
    ParseStream in(lexed.tokens);
    // Receives the types a parse creates; a fresh one for each row keeps their ids independent of
    // earlier rows.
    Vec<Type> arena;
    EXPECT_TRUE(row.run(in, arena)) << row.src;
    const Token* base = lexed.tokens.tokens().data();
    // Prints the tokens from the stream's position to the end, so the check fails if the parse
    // stopped too early or read too far.
    EXPECT_EQ(to_string(base + in.pos(), base + lexed.tokens.size()), canon(row.rest)) << row.src;
  }
}

TEST(EntryPoints, DeriveInputPrefixEndsAfterTheItem) {
  Lexed lexed = lex_ok("fn f() {} #[a] enum E { A } struct S;");
  // Starts at index 6, the `#`, since `fn f() {}` takes 0 to 5. The item runs through the `}` at
  // 14, and the result is the index after it. The `struct S;` that follows is no error here,
  // unlike with parse_derive_input.
  Result<size_t> end = parse_derive_input_prefix(lexed.tokens, 6, lexed.tokens.size());
  ASSERT_TRUE(end.ok());
  EXPECT_EQ(*end, 15u);  // `#` through `}`
  // From index 0 the next token is `fn`, which does not start an item this parser accepts.
  EXPECT_FALSE(parse_derive_input_prefix(lexed.tokens, 0, lexed.tokens.size()).ok());
}

// ---- Literal values ----

TEST(Literal, StringValues) {
  struct Row {
    const char* src;
    // Empty when the token has no string value: bad escapes, a char literal or a byte string.
    Optional<String> value;
    const char* suffix;
  };
  const Row rows[] = {
      {.src = R"("a\nb\t\\\"\'\0")", .value = String("a\nb\t\\\"'\0", 8), .suffix = ""},
      {.src = R"("\x41\u{1F600}\u{e9}")", .value = "A\xF0\x9F\x98\x80\xC3\xA9", .suffix = ""},
      {.src = "\"a\\\n    b\"", .value = "ab", .suffix = ""},
      {.src = R"##(r#"a"b"#)##", .value = "a\"b", .suffix = ""},
      {.src = R"(r"\n")", .value = "\\n", .suffix = ""},
      {.src = R"("x"suf)", .value = "x", .suffix = "suf"},
      {.src = R"("\x80")", .value = vexor::nullopt, .suffix = ""},
      {.src = R"("\q")", .value = vexor::nullopt, .suffix = ""},
      {.src = "'c'", .value = vexor::nullopt, .suffix = ""},
      {.src = R"(b"x")", .value = vexor::nullopt, .suffix = ""},
  };
  for (const Row& row : rows) {
    // As the lexer keeps it: the literal's text as written (the lexer itself
    // refuses the bad escapes, the compiler's literals never have them).
    TokenStream ts;
    ts.push_input_literal(row.src, 0, Span::call_site());
    EXPECT_EQ(string_value(ts[0]), row.value) << row.src;
    EXPECT_EQ(literal_suffix(ts[0]), row.suffix) << row.src;
  }
  TokenStream made;
  made.push_str_literal("a\"b", Span::call_site());
  // Reading the value back undoes the escaping that a quote inside the literal needs.
  EXPECT_EQ(string_value(made[0]), "a\"b");
}

TEST(Literal, IntValues) {
  struct Row {
    const char* src;
    Optional<uint64_t> value;
    const char* suffix;
  };
  // Underscores are skipped, so `0x_ff_u8` is 255 with suffix `u8`. In `0x1f32` the `f32` is made
  // of hex digits and so belongs to the number, with no suffix left. One past UINT64_MAX gives no
  // value rather than wrapping to 0, and a float has no integer value but still reports its
  // suffix.
  const Row rows[] = {
      {.src = "0", .value = 0, .suffix = ""},
      {.src = "1_000", .value = 1000, .suffix = ""},
      {.src = "0x_ff_u8", .value = 255, .suffix = "u8"},
      {.src = "0x1f32", .value = 0x1f32, .suffix = ""},
      {.src = "0b101", .value = 5, .suffix = ""},
      {.src = "0o17i64", .value = 15, .suffix = "i64"},
      {.src = "18446744073709551615", .value = UINT64_MAX, .suffix = ""},
      {.src = "18446744073709551616", .value = vexor::nullopt, .suffix = ""},
      {.src = "1.5f32", .value = vexor::nullopt, .suffix = "f32"},
      {.src = "1e3", .value = vexor::nullopt, .suffix = ""},
  };
  for (const Row& row : rows) {
    Lexed lexed = lex_ok(row.src);
    ASSERT_EQ(lexed.tokens.size(), 1u) << row.src;
    Optional<IntValue> v = int_value(lexed.tokens[0]);
    EXPECT_EQ(v.has_value(), row.value.has_value()) << row.src;
    // The check above does not stop the test, so both sides are tested again before either is
    // dereferenced.
    if (v && row.value) {
      EXPECT_EQ(v->value, *row.value) << row.src;
    }
    EXPECT_EQ(literal_suffix(lexed.tokens[0]), row.suffix) << row.src;
  }
}

}  // namespace
}  // namespace vexor
