/*
 * Lexes and parses small Rust items, expands them and compares the result with expected Rust text
 * brought to the same canonical form by canon. The fallback tests call fallback::expand and
 * fallback::impls directly on a parsed item, while the DeriveError tests feed tokens to
 * derive_error and so cover parsing, the model and the expansion together. Because comparing text
 * says nothing about source positions, separate tests look at the output tokens and read back the
 * text their spans cover. The last test expands the same items with the provide option at its
 * default and switched off.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/vec.h"
#include "derive/ast.h"
#include "derive/expand.h"
#include "derive/fallback.h"
#include "derive/idents.h"
#include "derive/lib.h"
#include "syntax/parse.h"
#include "test_util.h"

namespace vexor {
namespace {

// The two fallback impls, for writing expected output compactly.
std::string fallback_impls(const std::string& params, const std::string& ty,
                           const std::string& error_where, const std::string& display_where) {
  // Both impls share the parameters and the type, but each takes its own where text, since the
  // Error impl carries an extra Debug bound that the Display impl lacks. An empty string leaves
  // that clause out.
  return "#[allow(unused_qualifications)] #[automatically_derived] impl" + params +
         " ::vexor::__private::Error for " + ty + " " + error_where +
         " {}"
         " #[allow(unused_qualifications)] #[automatically_derived] impl" +
         params + " ::core::fmt::Display for " + ty + " " + display_where +
         " { fn fmt(&self, __formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {"
         " ::core::unreachable!() } }";
}

struct FallbackCase {
  const char* name;
  const char* item;
  // The first message builds the Diagnostic and the later ones are combined into it, so a row
  // needs at least one.
  Vec<const char*> messages;
  const char* expected;
};

TEST(Fallback, Expand) {
  const FallbackCase cases[] = {
      {.name = "no generics",
       .item = "struct E;",
       .messages = {"bad"},
       .expected =
           "::core::compile_error! { \"bad\" }"
           "#[allow(unused_qualifications)] #[automatically_derived]"
           " impl ::vexor::__private::Error for E where for<'workaround> E: ::core::fmt::Debug, {}"
           "#[allow(unused_qualifications)] #[automatically_derived]"
           " impl ::core::fmt::Display for E {"
           "  fn fmt(&self, __formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {"
           "    ::core::unreachable!()"
           "  }"
           "}"},
      {.name = "every entry, in order, before the impls",
       .item = "struct E;",
       .messages = {"first", "second", "third"},
       .expected =
           "::core::compile_error! { \"first\" } ::core::compile_error! { \"second\" }"
           "::core::compile_error! { \"third\" }"
           "#[allow(unused_qualifications)] #[automatically_derived]"
           " impl ::vexor::__private::Error for E where for<'workaround> E: ::core::fmt::Debug, {}"
           "#[allow(unused_qualifications)] #[automatically_derived]"
           " impl ::core::fmt::Display for E {"
           "  fn fmt(&self, __formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {"
           "    ::core::unreachable!()"
           "  }"
           "}"},
  };
  for (const FallbackCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Lexed lexed = lex_ok(c.item);
    const ParsedItem item = parse_ok(lexed);
    ASSERT_FALSE(c.messages.empty());
    Diagnostic diag(Span::call_site(), c.messages[0]);
    for (size_t i = 1; i < c.messages.size(); ++i)
      diag.combine(Diagnostic(Span::call_site(), c.messages[i]));
    EXPECT_EQ(fallback::expand(item, diag).to_string(), canon(c.expected));
  }
}

struct ImplSplitCase {
  const char* name;
  const char* item;
  const char* params;
  // Type arguments are names without bounds or defaults: `T: Clone = u8` appears as `T: Clone` in
  // params and as `T` here.
  const char* ty;
  // The bound's lifetime is `'workaround` unless the item already declares that name; the last row
  // declares `'workaround` and `'_workaround`, and the bound then uses `'__workaround`.
  const char* error_where;
  const char* display_where;
};

TEST(Fallback, GenericsAndWhereClauses) {
  const ImplSplitCase cases[] = {
      {.name = "defaults dropped, names only after the type",
       .item = "struct E<'a, T: Clone = u8, const N: usize = 3>(&'a [T; N]);",
       .params = "<'a, T: Clone, const N: usize>",
       .ty = "E<'a, T, N>",
       .error_where = "where for<'workaround> E<'a, T, N> : ::core::fmt::Debug,",
       .display_where = ""},
      {.name = "lifetimes first",
       .item = "enum E<T, 'a> { A(&'a T) }",
       .params = "<'a, T>",
       .ty = "E<'a, T>",
       .error_where = "where for<'workaround> E<'a, T> : ::core::fmt::Debug,",
       .display_where = ""},
      {.name = "a comma is inserted after the last predicate",
       .item = "struct E<T>(T) where T: Clone;",
       .params = "<T>",
       .ty = "E<T>",
       .error_where = "where T: Clone, for<'workaround> E<T> : ::core::fmt::Debug,",
       .display_where = "where T: Clone"},
      {.name = "a trailing comma is not doubled",
       .item = "struct E<T> where T: Clone, { t: T }",
       .params = "<T>",
       .ty = "E<T>",
       .error_where = "where T: Clone, for<'workaround> E<T> : ::core::fmt::Debug,",
       .display_where = "where T: Clone,"},
      {.name = "several predicates, one ending in a group",
       .item = "struct E<F, T> where T: Clone, F: Fn(T,) { f: F, t: T }",
       .params = "<F, T>",
       .ty = "E<F, T>",
       .error_where = "where T: Clone, F: Fn(T,), for<'workaround> E<F, T> : ::core::fmt::Debug,",
       .display_where = "where T: Clone, F: Fn(T,)"},
      {.name = "a bare where counts as none",
       .item = "struct E<T> where { t: T }",
       .params = "<T>",
       .ty = "E<T>",
       .error_where = "where for<'workaround> E<T> : ::core::fmt::Debug,",
       .display_where = ""},
      {.name = "a raw name is kept raw",
       .item = "union r#type { a: u8 }",
       .params = "",
       .ty = "r#type",
       .error_where = "where for<'workaround> r#type: ::core::fmt::Debug,",
       .display_where = ""},
      {.name = "the bound's own lifetime differs from the item's",
       .item = "struct E<'_workaround, 'workaround, T>(&'workaround T, &'_workaround T);",
       .params = "<'_workaround, 'workaround, T>",
       .ty = "E<'_workaround, 'workaround, T>",
       .error_where =
           "where for<'__workaround> E<'_workaround, 'workaround, T> : ::core::fmt::Debug,",
       .display_where = ""},
  };
  for (const ImplSplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Lexed lexed = lex_ok(c.item);
    const ParsedItem item = parse_ok(lexed);
    EXPECT_EQ(fallback::impls(item).to_string(),
              canon(fallback_impls(c.params, c.ty, c.error_where, c.display_where)));
  }
}

// True when `out` is nothing but `::core::compile_error! { "..." }` calls.
bool only_compile_errors(const TokenStream& out) {
  // The call is ten tokens: `:`, `:`, `core`, `:`, `:`, `compile_error`, `!`, `{`, the literal and
  // `}`. That gives the stride of 10 below and puts the message at index 8.
  static const std::string one = canon("::core::compile_error! { \"m\" }");
  // An empty stream is refused, so a derive that silently emitted nothing for a bad item does not
  // count as having reported an error.
  if (out.empty() || out.size() % 10 != 0) return false;
  for (size_t i = 0; i < out.size(); i += 10) {
    TokenStream call;
    call.append(out.tokens().data() + i, out.tokens().data() + i + 10);
    // Ten tokens cut from the stream need not form balanced groups, so the slice is validated
    // before its literal is replaced.
    if (!TokenStream::validate(call.tokens()) || out[i + 8].kind != TokenKind::Literal) {
      return false;
    }
    // The message is overwritten with `m` on a copy, kind included, so that calls differing just
    // in their wording compare equal to the one canonical text.
    Vec<Token> tokens = call.tokens();
    tokens[8].lit_kind = LiteralKind::Str;
    tokens[8].set_text("m");
    TokenStream normal;
    if (!normal.assign(std::move(tokens)) || normal.to_string() != one) return false;
  }
  return true;
}

struct DeriveCase {
  const char* name;
  const char* item;
  const char* expected;  // nullptr: compile errors only
};

TEST(DeriveError, WholePath) {
  // The where clause of the item is kept in both impls: the Error impl gets `T: 'a` plus the Debug
  // bound, the Display impl `T: 'a` alone.
  const std::string union_out =
      canon("::core::compile_error! { \"union as errors are not supported\" }" +
            fallback_impls("<'a, T: Copy>", "U<'a, T>",
                           "where T: 'a, for<'workaround> U<'a, T> : ::core::fmt::Debug,",
                           "where T: 'a"));
  const std::string struct_out = canon(
      "#[allow(unused_qualifications)] #[automatically_derived]"
      " impl ::vexor::__private::Error for S {}"
      "#[allow(unused_qualifications)] #[automatically_derived]"
      " impl ::core::fmt::Display for S {"
      "  #[allow(clippy::used_underscore_binding)]"
      "  fn fmt(&self, __formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {"
      "    #[allow(unused_variables, deprecated)] let Self {} = self;"
      "    __formatter.write_str(\"x\")"
      "  }"
      "}");
  const std::string enum_out = canon(
      "#[allow(unused_qualifications)] #[automatically_derived]"
      " impl<T> ::vexor::__private::Error for E<T>"
      " where Self: ::core::fmt::Debug + ::core::fmt::Display {}");
  const DeriveCase cases[] = {
      {.name = "a union gets the error, then both impls under its name and generics",
       .item = "#[derive(Error)] pub union U<'a, T: Copy> where T: 'a { a: &'a T }",
       .expected = union_out.c_str()},
      {.name = "an accepted struct gets its impls and no error",
       .item = "#[error(\"x\")] struct S;",
       .expected = struct_out.c_str()},
      {.name = "an enum without messages gets only the error-trait impl",
       .item = "enum E<T> { A(T) }",
       .expected = enum_out.c_str()},
      {.name = "a parse failure gives only errors", .item = "struct ;", .expected = nullptr},
      {.name = "trailing tokens are a parse failure",
       .item = "struct S; struct T;",
       .expected = nullptr},
      {.name = "not an item", .item = "fn f() {}", .expected = nullptr},
  };
  for (const DeriveCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TokenStream out = derive_error(lex_ok(c.item).tokens);
    if (c.expected != nullptr) {
      EXPECT_EQ(out.to_string(), c.expected);
    } else {
      EXPECT_TRUE(only_compile_errors(out)) << out.to_string();
    }
  }
}

// The rejection is checked twice, on the Diagnostic the model returns and on the tokens of the
// emitted call, because the range has to survive being split over those tokens.
TEST(DeriveError, UnionErrorSpansTheWholeItem) {
  const char* src =
      "#[derive(Error)]\n#[repr(C)]\npub union U<T: Copy> where T: Send {\n  a: T,\n  b: u8,\n}";
  const Lexed lexed = lex_ok(src);
  const ParsedItem item = parse_ok(lexed);
  Result<ast::Input> input = ast::Input::from_parsed(item);
  ASSERT_FALSE(input.ok());
  ASSERT_EQ(input.error().entries().size(), 1u);
  EXPECT_EQ(input.error().entries()[0].message, "union as errors are not supported");
  EXPECT_EQ(covered(src, lexed, input.error()), src);

  // The emitted compile error points at the same range: `::` ... `!` carry
  // the first span, the literal the last.
  const TokenStream out = derive_error(lexed.tokens);
  ASSERT_GT(out.size(), 6u);
  // Token 0 is the first `:` and token 8 the message literal; the text from the start of one to
  // the end of the other must be the whole item, attributes and line breaks included.
  EXPECT_EQ(lexed.map.text(src, out[0].span, out[8].span), src);
}

struct SpanCase {
  const char* src;
  // The second row's 13 is 7 + 2 + 2 + 2. The 7 uses of T are the parameter list, the type
  // arguments and the user's predicate in both impls, plus the Debug bound in the Error impl. A
  // `where` made by the template is at the call site and does not count, hence 0 for the first
  // row.
  size_t input_tokens;  // tokens of the generics and where clause in the output
};

// Template tokens are at the call site, the name at the user's identifier
// resolving at the call site, generics and predicates at their input spans.
TEST(Derive, Spans) {
  const SpanCase cases[] = {
      {.src = "struct Err;", .input_tokens = 0},
      // T x7, Clone x2, where x2, `:` x2.
      {.src = "struct Err<T>(T) where T: Clone;", .input_tokens = 13},
  };
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(c.src);
    const Lexed lexed = lex_ok(c.src);
    const ParsedItem item = parse_ok(lexed);
    const Token& name = item.tok(item.input.ident);
    // call_site_ident keeps the location of the name, so errors point at the user's text, and
    // replaces the resolution part of the span with that of the call site.
    const Token ty = call_site_ident(name);
    EXPECT_EQ(ty.text(), "Err");
    EXPECT_EQ(ty.span.loc, name.span.loc);
    EXPECT_EQ(ty.span.res, Span::call_site().res);

    const TokenStream out = fallback::impls(item);
    size_t names = 0;
    size_t inputs = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      const Token& t = out[i];
      SCOPED_TRACE(to_string(&t, &t + 1));
      // A delimiter carries two spans, its own and that of the whole group, and a template group
      // must have both at the call site.
      if (t.kind == TokenKind::Open || t.kind == TokenKind::Close) {
        EXPECT_EQ(t.span, Span::call_site());
        EXPECT_EQ(t.group().whole, Span::call_site());
      } else if (t.is_ident("Err")) {
        ++names;
        EXPECT_EQ(t.span, ty.span);
      } else if (t.is_ident("__formatter")) {
        EXPECT_EQ(t.span, Span::mixed_site());
      } else if (t.span != Span::call_site()) {
        ++inputs;
        // A token copied from the input still has location and resolution equal, and its span
        // reads back as its own text.
        EXPECT_EQ(t.span.loc, t.span.res);
        EXPECT_EQ(lexed.map.text(c.src, t.span), to_string(&t, &t + 1));
      }
    }
    // The name stands in the Error header, in the Debug bound and in the Display header.
    EXPECT_EQ(names, 3u);
    EXPECT_EQ(inputs, c.input_tokens);
  }
}

}  // namespace
}  // namespace vexor

namespace vexor {
namespace {

// Where the compiler lacks the generic member access API, nothing may name
// it: types with a backtrace get no `provide` method, and nothing else
// changes.
TEST(DeriveError, WithoutProvide) {
  const char* items[] = {
      "#[error(\"x\")] struct S { #[from] source: std::io::Error, backtrace: Backtrace }",
      "enum E { #[error(\"a\")] A { #[backtrace] trace: Option<Backtrace> }, #[error(\"b\")] B }",
  };
  for (const char* src : items) {
    SCOPED_TRACE(src);
    const Lexed lexed = lex_ok(src);
    const std::string with = derive_error(lexed.tokens).to_string();
    const std::string without =
        derive_error(lexed.tokens, DeriveOptions{.provide = false}).to_string();
    // This first check shows that the item does yield the method by default, so its absence in the
    // second expansion is due to the option.
    EXPECT_NE(with.find("fn provide"), std::string::npos) << with;
    EXPECT_EQ(without.find("provide"), std::string::npos) << without;
    // Output consisting of errors would lack `provide` as well, so that outcome is ruled out
    // separately.
    EXPECT_EQ(without.find("compile_error"), std::string::npos) << without;
  }
}

}  // namespace
}  // namespace vexor
