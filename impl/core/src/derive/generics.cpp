#include "derive/generics.h"

#include "common/check.h"

namespace vexor {

// ---- Type parameters in scope ----

ParamsInScope::ParamsInScope(const ParsedItem& item, const Generics& generics) : item_(&item) {
  for (const GenericParam& param : generics.params) {
    if (param.kind != GenericParamKind::Type || param.name.empty()) continue;
    const std::string_view name = item.tok(param.name.begin).text;
    // Kept sorted by hand: an item has a handful of parameters.
    size_t at = param_names_.size();
    while (at > 0 && name < param_names_[at - 1]) --at;
    if (at > 0 && param_names_[at - 1] == name) continue;
    param_names_.insert(param_names_.begin() + static_cast<std::ptrdiff_t>(at), name);
  }
}

bool ParamsInScope::contains(std::string_view name) const {
  size_t lo = 0;
  size_t hi = param_names_.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (param_names_[mid] < name) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo < param_names_.size() && param_names_[lo] == name;
}

bool ParamsInScope::intersects(TypeId ty) const {
  bool found = false;
  crawl(*this, ty, found);
  return found;
}

// Recursion follows the nesting of the parsed type, which the parser has
// already bounded at kMaxNesting, so the depth here is bounded too.
void crawl(const ParamsInScope& scope, TypeId ty, bool& found) {
  const ParsedItem& item = scope.item();
  const Type& type = item.type(ty);
  if (type.kind != TypeKind::Path) return;
  const Path& path = type.path;
  if (!type.qself && !path.leading_colon && path.segments.size() == 1 &&
      path.segments[0].args_kind == PathArgsKind::None &&
      scope.contains(item.tok(path.segments[0].ident).text)) {
    found = true;
  }
  for (const PathSegment& segment : path.segments) {
    if (segment.args_kind != PathArgsKind::AngleBracketed) continue;
    for (const GenericArgument& arg : segment.args) {
      if (arg.kind == GenericArgKind::Type) crawl(scope, arg.ty, found);
    }
  }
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
