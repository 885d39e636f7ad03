#include "derive/attr.h"

#include "common/check.h"
#include "quote/quote.h"
#include "syntax/parse_stream.h"

namespace vexor {

// ---- Reading ----

Result<Attrs> get(const ParsedItem& item, const std::vector<Attribute>& attrs) {
  static_cast<void>(item);
  static_cast<void>(attrs);
  return Attrs{};  // TODO(attr): read the helper attributes
}

Status parse_error_attribute(const ParsedItem& item, Attrs& attrs, const Attribute& attribute) {
  static_cast<void>(item);
  static_cast<void>(attrs);
  static_cast<void>(attribute);
  VX_CHECK(false, "not implemented: parse_error_attribute");
  return ok_status();
}

Result<TokenStream> parse_token_expr(ParseStream& input, bool begin_expr) {
  static_cast<void>(input);
  static_cast<void>(begin_expr);
  VX_CHECK(false, "not implemented: parse_token_expr");
  return TokenStream{};
}

Diagnostic spanning_attr(const ParsedItem& item, const Attribute& attribute, std::string message) {
  return Diagnostic::spanning(item.begin(attribute.range), item.end(attribute.range),
                              std::move(message));
}

// ---- Emission ----

std::string_view trait_name(Trait t) {
  static_cast<void>(t);
  VX_CHECK(false, "not implemented: trait_name");
  return {};
}

void trait_to_tokens(Trait t, TokenStream& out) {
  static_cast<void>(t);
  static_cast<void>(out);
  VX_CHECK(false, "not implemented: trait_to_tokens");
}

void Display::to_tokens(TokenStream& out) const {
  static_cast<void>(out);
  VX_CHECK(false, "not implemented: Display::to_tokens");
}

std::optional<TokenStream> use_as_display(bool needed) {
  static_cast<void>(needed);
  VX_CHECK(false, "not implemented: use_as_display");
  return std::nullopt;
}

}  // namespace vexor
