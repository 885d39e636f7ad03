// The syntax tree of a derive input.
//
// Nodes do not copy tokens: each names the tokens it was parsed from as a
// `TokenRange` of indices into the `ParsedItem`'s token stream, so a node's
// first and last span, its canonical text and its tokens for re-emission are
// all one range away. Types live in an arena and are named by `TypeId`.
#pragma once

#include <cstdint>

#include "common/optional.h"
#include "common/str.h"
#include "common/vec.h"
#include "tokens/tokens.h"

namespace vexor {

// Tokens [begin, end) of the parsed stream. A range never splits a group.
struct TokenRange {
  uint32_t begin = 0;
  uint32_t end = 0;
  bool empty() const { return begin == end; }
  uint32_t size() const { return end - begin; }
};

using TypeId = uint32_t;
inline constexpr TypeId kNoType = UINT32_MAX;
inline constexpr uint32_t kNoToken = UINT32_MAX;

enum class AttrStyle : uint8_t { Outer, Inner };
enum class MetaKind : uint8_t { Path, List, NameValue };

// `#[path]`, `#[path(args)]` (any delimiter) or `#[path = value]`.
struct Attribute {
  TokenRange range;  // `#` through `]`
  AttrStyle style = AttrStyle::Outer;
  uint32_t bracket = kNoToken;  // the Open token of `[...]`
  TokenRange path;              // the attribute's path, e.g. `error`, `cfg_attr`, `a::b`
  MetaKind meta = MetaKind::Path;
  uint32_t args_group = kNoToken;  // List: the Open token of the argument group
  TokenRange args;  // List: inside the argument group; NameValue: after `=`; Path: empty
};

enum class VisibilityKind : uint8_t { Inherited, Public, Crate, Restricted };

// `pub`, `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`, or the old
// bare `crate`; Inherited (empty range) when there is none.
struct Visibility {
  VisibilityKind kind = VisibilityKind::Inherited;
  TokenRange range;
};

struct Path;
struct TypeParamBound;

enum class GenericArgKind : uint8_t {
  Lifetime,    // 'a
  Type,        // T
  Const,       // 3, -1, { N + 1 }, "s", true
  AssocType,   // Item = T, Item<'a> = T
  AssocConst,  // N = 3
  Constraint,  // Item: Bound + Bound
};

struct GenericArgument {
  GenericArgKind kind = GenericArgKind::Type;
  TokenRange range;
  TypeId ty = kNoType;         // Type, AssocType
  uint32_t ident = kNoToken;   // AssocType, AssocConst, Constraint: the name token
  TokenRange assoc_generics;   // AssocType/Constraint: `<...>` after the name, if any
  TokenRange expr;             // Const, AssocConst
  Vec<TypeParamBound> bounds;  // Constraint
};

enum class PathArgsKind : uint8_t { None, AngleBracketed, Parenthesized };

struct PathSegment {
  uint32_t ident = kNoToken;  // the segment's identifier (`self`, `Self`, `super`, `crate` too)
  PathArgsKind args_kind = PathArgsKind::None;
  bool turbofish = false;     // `::<...>`
  TokenRange args_range;      // `<...>` or `(...) -> R` as written
  Vec<GenericArgument> args;  // AngleBracketed
  Vec<TypeId> inputs;         // Parenthesized
  TypeId output = kNoType;    // Parenthesized, after `->`
};

struct Path {
  TokenRange range;
  bool leading_colon = false;
  Vec<PathSegment> segments;
};

// `<T as Trait>::`: the self type and how many leading segments of the path
// belong to the trait (0 for `<T>::X`).
struct QSelf {
  TypeId ty = kNoType;
  uint32_t position = 0;
  TokenRange range;  // `<` through `>`
};

enum class BoundKind : uint8_t {
  Trait,     // Path, ?Path, ~const Path, for<'a> Path, (Path)
  Lifetime,  // 'a
  Use,       // use<'a, T>
};

struct TypeParamBound {
  BoundKind kind = BoundKind::Trait;
  TokenRange range;
  bool parenthesized = false;
  bool maybe = false;    // `?Sized`
  TokenRange modifiers;  // `?`, `~const`, `const`, `async` as written
  TokenRange lifetimes;  // `for<...>`
  Path path;             // Trait
};

enum class TypeKind : uint8_t {
  Path,         // a::B<C>, <T as Tr>::X
  Reference,    // &'a mut T
  Ptr,          // *const T, *mut T
  Slice,        // [T]
  Array,        // [T; N]
  Tuple,        // (), (A,), (A, B)
  Paren,        // (T)
  Never,        // !
  Infer,        // _
  BareFn,       // for<'a> unsafe extern "C" fn(A, b: B, ...) -> R
  TraitObject,  // dyn A + 'a, and the old bare `A + B`
  ImplTrait,    // impl A + B
  Macro,        // m!(...)
  Group,        // a None-delimited group around a type
};

struct Type {
  TypeKind kind = TypeKind::Infer;
  TokenRange range;
  TypeId elem = kNoType;       // Reference, Ptr, Slice, Array, Paren, Group
  bool mut_ = false;           // Reference, Ptr
  TokenRange lifetime;         // Reference: `'a` when written
  Optional<QSelf> qself;       // Path
  Path path;                   // Path, Macro
  Vec<TypeId> elems;           // Tuple; BareFn inputs
  TypeId output = kNoType;     // BareFn return type
  TokenRange len;              // Array length expression
  TokenRange lifetimes;        // BareFn `for<...>`
  Vec<TypeParamBound> bounds;  // TraitObject, ImplTrait
  bool dyn_ = false;           // TraitObject written with `dyn`
};

enum class GenericParamKind : uint8_t { Lifetime, Type, Const };

struct GenericParam {
  GenericParamKind kind = GenericParamKind::Type;
  Vec<Attribute> attrs;
  TokenRange range;  // attributes through the default, without the separating comma
  TokenRange name;   // `'a` (two tokens), `T`, or `N`
  TokenRange
      without_default;  // attributes through bounds or const type: what an impl header prints
  Vec<TypeParamBound> bounds;       // Type: `T: A + B`
  Vec<TokenRange> lifetime_bounds;  // Lifetime: `'a: 'b + 'c`
  TypeId const_ty = kNoType;        // Const
  TokenRange default_value;         // after `=`, empty when none
};

enum class WherePredicateKind : uint8_t { Lifetime, Type };

struct WherePredicate {
  WherePredicateKind kind = WherePredicateKind::Type;
  TokenRange range;                 // without the separating comma
  TokenRange lifetimes;             // `for<...>` before the bounded type
  TypeId bounded_ty = kNoType;      // Type
  TokenRange lifetime;              // Lifetime: the bounded lifetime
  Vec<TypeParamBound> bounds;       // Type
  Vec<TokenRange> lifetime_bounds;  // Lifetime
};

struct WhereClause {
  bool present = false;  // the `where` keyword was written (possibly with no predicates)
  TokenRange range;      // `where` through the last predicate and its comma, if any
  Vec<WherePredicate> predicates;
  bool trailing_comma = false;
};

struct Generics {
  TokenRange params_range;  // `<...>`, empty when not written
  Vec<GenericParam> params;
  WhereClause where_clause;
};

enum class FieldsKind : uint8_t { Named, Unnamed, Unit };

struct Field {
  Vec<Attribute> attrs;
  Visibility vis;
  uint32_t ident = kNoToken;  // Named: the field's name token
  TypeId ty = kNoType;
  TokenRange range;  // attributes through the type
};

struct Fields {
  FieldsKind kind = FieldsKind::Unit;
  TokenRange range;  // the `{...}` or `(...)` group; empty for Unit
  Vec<Field> fields;
};

struct Variant {
  Vec<Attribute> attrs;
  uint32_t ident = kNoToken;
  Fields fields;
  TokenRange discriminant;  // the expression after `=`, empty when none
  TokenRange range;         // attributes through the discriminant
};

enum class DataKind : uint8_t { Struct, Enum, Union };

struct DeriveInput {
  Vec<Attribute> attrs;
  Visibility vis;
  DataKind kind = DataKind::Struct;
  uint32_t keyword = kNoToken;  // `struct`, `enum` or `union`
  uint32_t ident = kNoToken;
  Generics generics;
  Fields fields;          // Struct, Union (always Named for a union)
  Vec<Variant> variants;  // Enum
  TokenRange range;       // the whole item, first attribute through last token
};

// A parsed derive input together with the tokens and types it refers to.
struct ParsedItem {
  TokenStream tokens;
  Vec<Type> types;
  DeriveInput input;

  const Token& tok(uint32_t index) const { return tokens[index]; }
  const Type& type(TypeId id) const { return types[id]; }
  // `id` seen through the invisible groups around it: a type that a macro
  // passed as a fragment (`$t:ty`) is what the fragment holds.
  TypeId ungroup(TypeId id) const {
    while (types[id].kind == TypeKind::Group) id = types[id].elem;
    return id;
  }
  const Token* begin(TokenRange r) const { return tokens.tokens().data() + r.begin; }
  const Token* end(TokenRange r) const { return tokens.tokens().data() + r.end; }
  // The tokens of a range, with their spans, ready to interpolate.
  TokenStream slice(TokenRange r) const;
  String text(TokenRange r) const { return to_string(begin(r), end(r)); }
};

// Appends tokens [begin, end) of one buffer to `out`. A range that starts or
// ends inside a group without delimiters (a macro fragment the parser looked
// through) leaves out that group's unmatched delimiters, so that `out` stays
// balanced.
void append_range(TokenStream& out, const Token* begin, const Token* end);

// True when `path` is a single identifier equal to `name` (no `::`, no
// arguments), as attribute names are compared.
bool path_is_ident(const ParsedItem& item, TokenRange path, Str name);

}  // namespace vexor
