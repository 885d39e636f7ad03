#include "derive/generics.h"

#include "common/check.h"
#include "syntax/parse.h"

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
  std::string key = ty.to_string();
  std::string text = bound.to_string();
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
  for (const std::string& seen : entry.texts) {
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

TokenStream InferredBounds::augment_where_clause(const ParsedItem& item) const {
  const Span call = Span::call_site();
  // As written, or empty for none and for a bare `where`.
  TokenStream out = split_for_impl(item).where_clause;
  if (entries_.empty()) return out;
  if (out.empty()) {
    out.push_ident("where", call);
  } else if (!out.tokens().back().is_punct(',')) {
    out.push_punct(',', Spacing::Alone, call);
  }
  bool first = true;
  for (const Entry& entry : entries_) {
    TokenStream predicate = entry.ty;
    predicate.push_punct(':', Spacing::Alone, call);
    predicate.append(entry.bounds);
    // Every predicate is a type, `:` and bounds, so it must read back as one.
    ParseStream stream(predicate);
    std::vector<Type> arena;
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
