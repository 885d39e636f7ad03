// The error-type model built from a parsed derive input: a struct or an
// enum, its variants and fields, and the helper attributes on each.
//
// Records refer into the ParsedItem, which outlives the model; they own
// only what they copy (identifiers, attribute records, child lists). The
// syntax tree has its own `Field` and `Variant`, hence this namespace.
#pragma once

#include <cstdint>

#include "common/optional.h"
#include "common/str.h"
#include "common/vec.h"
#include "derive/attr.h"
#include "derive/unraw.h"
#include "syntax/tree.h"
#include "tokens/diagnostic.h"

namespace vexor {
class ParamsInScope;
}

namespace vexor::ast {

// Which kind of container a list of fields belongs to; named in the
// ambiguous-positional message.
enum class ContainerKind : uint8_t {
  Struct,
  TupleStruct,
  UnitStruct,
  StructVariant,
  TupleVariant,
  UnitVariant,
};

ContainerKind from_struct(const Fields& fields);
ContainerKind from_variant(const vexor::Variant& variant);
// "struct", "tuple struct", "unit struct", "struct variant", ...
Str to_string(ContainerKind kind);

struct Field {
  const ParsedItem* item = nullptr;
  const vexor::Field* node = nullptr;
  Attrs attrs;
  MemberUnraw member = MemberUnraw::positional(0, Span::call_site());
  TypeId ty = kNoType;
  bool mentions_type_param = false;

  static Result<Vec<Field>> multiple_from_parsed(const ParsedItem& item, const Fields& fields,
                                                 const ParamsInScope& scope);
  static Result<Field> from_parsed(const ParsedItem& item, uint32_t position,
                                   const vexor::Field& node, const ParamsInScope& scope);

  Status validate() const;
};

// The fields' members, in order, for `Display::expand_shorthand`.
Vec<MemberUnraw> members_of(const Vec<Field>& fields);

struct Variant {
  const ParsedItem* item = nullptr;
  const vexor::Variant* node = nullptr;
  Attrs attrs;
  Token ident;
  Vec<Field> fields;

  static Result<Variant> from_parsed(const ParsedItem& item, const vexor::Variant& node,
                                     const ParamsInScope& scope);

  Status validate() const;
};

struct Struct {
  const ParsedItem* item = nullptr;
  Attrs attrs;
  Token ident;
  const Generics* generics = nullptr;
  Vec<Field> fields;

  static Result<Struct> from_parsed(const ParsedItem& item);

  Status validate() const;
};

struct Enum {
  const ParsedItem* item = nullptr;
  Attrs attrs;  // the enum's own, never rewritten
  Token ident;
  const Generics* generics = nullptr;
  Vec<Variant> variants;

  static Result<Enum> from_parsed(const ParsedItem& item);

  Status validate() const;
};

// A struct or an enum: a union is rejected while the model is built.
struct Input {
  // Exactly one is set.
  Optional<Struct> struct_data;
  Optional<Enum> enum_data;

  // Fails for a union, spanning the whole item from its first attribute,
  // and with the first malformed attribute or format string otherwise.
  static Result<Input> from_parsed(const ParsedItem& item);

  Status validate() const;
};

}  // namespace vexor::ast
