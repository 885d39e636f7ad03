/*
 * Builds the tokens that stand in for a rejected item's derive output: `expand` starts from the
 * diagnostic's compile errors and has `impls` append two stub impls to the same stream.
 */
#include "derive/fallback.h"

#include "derive/idents.h"
#include "quote/quote.h"
#include "syntax/parse.h"

namespace vexor::fallback {

TokenStream expand(const ParsedItem& item, const Diagnostic& diagnostic) {
  TokenStream out = diagnostic.to_compile_errors();
  impls(item, out);
  return out;
}

void impls(const ParsedItem& item, TokenStream& out) {
  const Span call = Span::call_site();
  const Token ty = call_site_ident(item.tok(item.input.ident));
  const SplitGenerics split = split_for_impl(item);

  // The where clause as written, extended by a bound that mentions the type
  // under a higher-ranked lifetime nothing else names.
  TokenStream fallback_where_clause = split.where_clause;
  // Has to run before the append below, which writes a bare predicate with no `where` of its own.
  open_where_clause(fallback_where_clause);
  // For a `Foo<T>` this adds `for<'x> Foo<T>: ::core::fmt::Debug,` with a fresh name for `'x`.
  // Rust rejects a plainly false bound on a concrete type, but not a higher-ranked one, so a type
  // without `Debug` causes no extra error here.
  VX_QUOTE_INTO(fallback_where_clause, call, "for< #lt> #ty #type_args: ::core::fmt::Debug,",
                {"lt", fresh_lifetime(item, "workaround")}, {"ty", ty},
                {"type_args", split.type_args});

  VX_QUOTE_INTO(out, call,
                "#[allow(unused_qualifications)] #[automatically_derived] "
                "impl #impl_params ::vexor::__private::Error for #ty #type_args "
                "#fallback_where_clause {}",
                {"impl_params", split.impl_params}, {"ty", ty}, {"type_args", split.type_args},
                {"fallback_where_clause", fallback_where_clause});
  // Takes the clause as written, since `Display` does not need the `Debug` bound. `unreachable!()`
  // has type `!`, which coerces to the `Result` the signature promises.
  VX_QUOTE_INTO(out, call,
                "#[allow(unused_qualifications)] #[automatically_derived] "
                "impl #impl_params ::core::fmt::Display for #ty #type_args #where_clause {"
                "  fn fmt(&self, #formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {"
                "    ::core::unreachable!()"
                "  }"
                "}",
                {"impl_params", split.impl_params}, {"ty", ty}, {"type_args", split.type_args},
                {"where_clause", split.where_clause}, {"formatter", formatter_ident()});
}

}  // namespace vexor::fallback
