#include "derive/expand.h"

#include "derive/ast.h"
#include "derive/fallback.h"

namespace vexor {

TokenStream derive(const ParsedItem& item) {
  Result<TokenStream> expanded = try_expand(item);
  if (expanded.ok()) return std::move(expanded).value();
  return fallback::expand(item, expanded.error());
}

Result<TokenStream> try_expand(const ParsedItem& item) {
  VX_ASSIGN_OR_RETURN(const ast::Input input, ast::Input::from_parsed(item));
  static_cast<void>(input);
  // Until validation and the struct and enum expansions exist, an accepted
  // item gets the minimal impls, without any error, so that code using it
  // still compiles.
  return fallback::impls(item);
}

Token call_site_ident(const Token& ident) {
  Token copy = ident;
  copy.span = ident.span.resolved_at(Span::call_site());
  return copy;
}

}  // namespace vexor
