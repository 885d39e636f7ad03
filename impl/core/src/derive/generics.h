// Generic parameters in scope while the model is built, and the per-impl
// collector of inferred `type: bound` predicates.
#pragma once

#include "common/str.h"
#include "common/vec.h"
#include "derive/fmt.h"
#include "syntax/tree.h"
#include "tokens/tokens.h"

namespace vexor {

// The names of an item's type parameters (not its lifetimes or consts).
class ParamsInScope {
 public:
  ParamsInScope(const ParsedItem& item, const Generics& generics);

  // Whether `ty` (a type of `item`) mentions one of the parameters.
  bool intersects(TypeId ty) const;

  const ParsedItem& item() const { return *item_; }
  bool contains(Str name) const;

 private:
  const ParsedItem* item_;
  Vec<Str> param_names_;  // sorted, unique
};

// The walk behind `intersects`: sets `found` when a plain-identifier path
// type names a parameter; looks only into the angle-bracketed type
// arguments of path segments, and through a macro's fragments.
void crawl(const ParamsInScope& scope, TypeId ty, bool& found);

// `type: bound + bound` predicates for one impl, in order of first
// insertion, types and bounds de-duplicated by their canonical text.
class InferredBounds {
 public:
  InferredBounds() = default;

  void insert(const TokenStream& ty, const TokenStream& bound);
  void insert(const TokenStream& ty, Trait bound);

  // `where_clause`, the item's as written (SplitGenerics::where_clause), its
  // predicates first and unchanged, with one predicate appended per recorded
  // type, ready to print into an impl header: empty when there are no
  // predicates at all.
  TokenStream augment_where_clause(const TokenStream& where_clause) const;

 private:
  struct Entry {
    String key;          // canonical text of the type
    TokenStream ty;      // the first insertion's tokens
    Vec<String> texts;   // canonical text of each bound
    TokenStream bounds;  // the bounds with `+` between them
  };
  Vec<Entry> entries_;    // in order of first insertion
  Vec<uint32_t> by_key_;  // indices into entries_, sorted by key
};

}  // namespace vexor
