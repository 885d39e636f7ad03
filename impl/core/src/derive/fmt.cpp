#include "derive/fmt.h"

#include "common/check.h"
#include "derive/ast.h"
#include "derive/attr.h"
#include "derive/scan_expr.h"

namespace vexor {

// ---- Explicit named arguments ----

bool FmtArguments::has_name(const IdentUnraw& name) const {
  static_cast<void>(name);
  VX_CHECK(false, "not implemented: FmtArguments::has_name");
  return false;
}

FmtArguments explicit_named_args(ParseStream& input) {
  static_cast<void>(input);
  VX_CHECK(false, "not implemented: explicit_named_args");
  return FmtArguments{};
}

Result<FmtArguments> try_explicit_named_args(ParseStream& input) {
  static_cast<void>(input);
  VX_CHECK(false, "not implemented: try_explicit_named_args");
  return FmtArguments{};
}

Result<FmtArguments> fallback_explicit_named_args(ParseStream& input) {
  static_cast<void>(input);
  VX_CHECK(false, "not implemented: fallback_explicit_named_args");
  return FmtArguments{};
}

bool parser_has_full_syntax() {
  VX_CHECK(false, "not implemented: parser_has_full_syntax");
  return false;
}

TokenStream between(const ParseStream& begin, const ParseStream& end) {
  static_cast<void>(begin);
  static_cast<void>(end);
  VX_CHECK(false, "not implemented: between");
  return TokenStream{};
}

// ---- Shorthand expansion ----

std::string_view take_int(std::string_view& read) {
  static_cast<void>(read);
  VX_CHECK(false, "not implemented: take_int");
  return {};
}

std::string_view take_ident(std::string_view& read) {
  static_cast<void>(read);
  VX_CHECK(false, "not implemented: take_ident");
  return {};
}

Status Display::expand_shorthand(const std::vector<ast::Field>& fields, ast::ContainerKind kind) {
  static_cast<void>(fields);
  static_cast<void>(kind);
  return ok_status();  // TODO(fmt): rewrite the placeholders; until then the string stays as read
}

}  // namespace vexor
