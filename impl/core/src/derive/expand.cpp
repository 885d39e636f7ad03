#include "derive/expand.h"

#include <utility>
#include <variant>

#include "common/check.h"
#include "derive/ast.h"
#include "derive/fallback.h"

namespace vexor {

TokenStream derive(const ParsedItem& item) {
  Result<TokenStream> expanded = try_expand(item);
  if (expanded.ok()) return std::move(expanded).value();
  return fallback::expand(item, expanded.error());
}

Result<TokenStream> try_expand(const ParsedItem& item) {
  VX_ASSIGN_OR_RETURN(ast::Input input, ast::Input::from_parsed(item));
  VX_TRY(input.validate());
  if (ast::Struct* s = std::get_if<ast::Struct>(&input.data)) return impl_struct(std::move(*s));
  return impl_enum(std::move(std::get<ast::Enum>(input.data)));
}

Token call_site_ident(const Token& ident) {
  Token copy = ident;
  copy.span = ident.span.resolved_at(Span::call_site());
  return copy;
}

// ---- Expansion helpers ----

TokenStream fields_pat(const std::vector<ast::Field>& fields) {
  static_cast<void>(fields);
  VX_CHECK(false, "not implemented: fields_pat");
  return TokenStream{};
}

TokenStream from_initializer(const ast::Field& from_field, const ast::Field* backtrace_field,
                             const Token& source_var) {
  static_cast<void>(from_field);
  static_cast<void>(backtrace_field);
  static_cast<void>(source_var);
  VX_CHECK(false, "not implemented: from_initializer");
  return TokenStream{};
}

TypeId type_parameter_of_option(const ParsedItem& item, TypeId ty) {
  static_cast<void>(item);
  static_cast<void>(ty);
  VX_CHECK(false, "not implemented: type_parameter_of_option");
  return kNoType;
}

bool type_is_option(const ParsedItem& item, TypeId ty) {
  return type_parameter_of_option(item, ty) != kNoType;
}

TokenStream unoptional_type(const ParsedItem& item, TypeId ty) {
  static_cast<void>(item);
  static_cast<void>(ty);
  VX_CHECK(false, "not implemented: unoptional_type");
  return TokenStream{};
}

// ---- Struct and enum expansion ----

// Until the expansions exist, an accepted item gets the minimal impls,
// without any error, so that code using it still compiles.
TokenStream impl_struct(ast::Struct input) { return fallback::impls(*input.item); }

TokenStream impl_enum(ast::Enum input) { return fallback::impls(*input.item); }

}  // namespace vexor
