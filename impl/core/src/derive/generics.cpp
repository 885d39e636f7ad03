#include "derive/generics.h"

#include "common/check.h"
#include "common/vec.h"
#include "syntax/parse.h"

namespace vexor {

// ---- Type parameters in scope ----

ParamsInScope::ParamsInScope(const ParsedItem& item, const Generics& generics) : item_(&item) {
  for (const GenericParam& param : generics.params) {
    if (param.kind != GenericParamKind::Type || param.name.empty()) continue;
    const Str name = item.tok(param.name.begin).text();
    // Kept sorted by hand: an item has a handful of parameters.
    size_t at = param_names_.size();
    while (at > 0 && name < param_names_[at - 1]) --at;
    if (at > 0 && param_names_[at - 1] == name) continue;
    param_names_.insert(param_names_.begin() + static_cast<std::ptrdiff_t>(at), name);
  }
}

bool ParamsInScope::contains(Str name) const {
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
  const Type& type = item.type(item.ungroup(ty));
  if (type.kind != TypeKind::Path) return;
  const Path& path = type.path;
  if (!type.qself && !path.leading_colon && path.segments.size() == 1 &&
      path.segments[0].args_kind == PathArgsKind::None &&
      scope.contains(item.tok(path.segments[0].ident).text())) {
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
  String key = ty.to_string();
  String text = bound.to_string();
  // Binary search of by_key_ for the type's entry, or where it goes.
  size_t lo = 0;
  size_t hi = by_key_.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (entries_[by_key_[mid]].key < key) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == by_key_.size() || entries_[by_key_[lo]].key != key) {
    by_key_.insert(by_key_.begin() + static_cast<std::ptrdiff_t>(lo),
                   static_cast<uint32_t>(entries_.size()));
    entries_.push_back(Entry{.key = std::move(key), .ty = ty, .texts = {}, .bounds = {}});
  }
  Entry& entry = entries_[by_key_[lo]];
  for (const String& seen : entry.texts) {
    if (seen == text) return;
  }
  entry.texts.push_back(std::move(text));
  if (!entry.bounds.empty()) entry.bounds.push_punct('+', Spacing::Alone, Span::call_site());
  entry.bounds.append(bound);
}

void InferredBounds::insert(const TokenStream& ty, Trait bound) {
  TokenStream path;
  trait_to_tokens(bound, path);
  insert(ty, path);
}

TokenStream InferredBounds::augment_where_clause(const TokenStream& where_clause) const {
  const Span call = Span::call_site();
  TokenStream out = where_clause;
  if (entries_.empty()) return out;
  open_where_clause(out);
  bool first = true;
  for (const Entry& entry : entries_) {
    TokenStream predicate = entry.ty;
    predicate.push_punct(':', Spacing::Alone, call);
    predicate.append(entry.bounds);
    // Every predicate is a type, `:` and bounds, so it must read back as one.
    ParseStream stream(predicate);
    Vec<Type> arena;
    const Result<WherePredicate> parsed = parse_where_predicate(stream, arena);
    VX_CHECK(parsed.ok() && stream.is_empty(),
             "an inferred bound is not a where predicate: " + predicate.to_string());
    if (!first) out.push_punct(',', Spacing::Alone, call);
    first = false;
    out.append(predicate);
  }
  return out;
}

}  // namespace vexor
