#include "derive/generics.h"

#include "common/check.h"

namespace vexor {

// ---- Type parameters in scope ----

ParamsInScope::ParamsInScope(const ParsedItem& item, const Generics& generics) : item_(&item) {
  static_cast<void>(generics);  // TODO(generics): collect the type parameters
}

bool ParamsInScope::contains(std::string_view name) const {
  static_cast<void>(name);
  return false;  // TODO(generics)
}

bool ParamsInScope::intersects(TypeId ty) const {
  bool found = false;
  crawl(*this, ty, found);
  return found;
}

void crawl(const ParamsInScope& scope, TypeId ty, bool& found) {
  static_cast<void>(scope);
  static_cast<void>(ty);
  static_cast<void>(found);  // TODO(generics)
}

// ---- Inferred bounds ----
//
// (kept apart from the section above)

void InferredBounds::insert(const TokenStream& ty, const TokenStream& bound) {
  static_cast<void>(ty);
  static_cast<void>(bound);
  VX_CHECK(false, "not implemented: InferredBounds::insert");
}

void InferredBounds::insert(const TokenStream& ty, Trait bound) {
  static_cast<void>(ty);
  static_cast<void>(bound);
  VX_CHECK(false, "not implemented: InferredBounds::insert");
}

TokenStream InferredBounds::augment_where_clause(const ParsedItem& item) const {
  static_cast<void>(item);
  VX_CHECK(false, "not implemented: InferredBounds::augment_where_clause");
  return TokenStream{};
}

}  // namespace vexor
