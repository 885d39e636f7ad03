#include "derive/ast.h"

#include <utility>

#include "common/vec.h"
#include "derive/generics.h"

namespace vexor::ast {

namespace {

ContainerKind kind_of(FieldsKind fields, ContainerKind named, ContainerKind unnamed,
                      ContainerKind unit) {
  switch (fields) {
    case FieldsKind::Named:
      return named;
    case FieldsKind::Unnamed:
      return unnamed;
    case FieldsKind::Unit:
      return unit;
  }
  return unit;
}

}  // namespace

// By the shape of the list, not the count: `struct S {}` is a Struct.
ContainerKind from_struct(const Fields& fields) {
  return kind_of(fields.kind, ContainerKind::Struct, ContainerKind::TupleStruct,
                 ContainerKind::UnitStruct);
}

ContainerKind from_variant(const vexor::Variant& variant) {
  return kind_of(variant.fields.kind, ContainerKind::StructVariant, ContainerKind::TupleVariant,
                 ContainerKind::UnitVariant);
}

Str to_string(ContainerKind kind) {
  switch (kind) {
    case ContainerKind::Struct:
      return "struct";
    case ContainerKind::TupleStruct:
      return "tuple struct";
    case ContainerKind::UnitStruct:
      return "unit struct";
    case ContainerKind::StructVariant:
      return "struct variant";
    case ContainerKind::TupleVariant:
      return "tuple variant";
    case ContainerKind::UnitVariant:
      return "unit variant";
  }
  return {};
}

Result<Vec<Field>> Field::multiple_from_parsed(const ParsedItem& item, const Fields& fields,
                                               const ParamsInScope& scope) {
  Vec<Field> out;
  out.reserve(fields.fields.size());
  for (size_t i = 0; i < fields.fields.size(); ++i) {
    VX_ASSIGN_OR_RETURN(
        Field field, Field::from_parsed(item, static_cast<uint32_t>(i), fields.fields[i], scope));
    out.push_back(std::move(field));
  }
  return out;
}

Result<Field> Field::from_parsed(const ParsedItem& item, uint32_t position,
                                 const vexor::Field& node, const ParamsInScope& scope) {
  Field field;
  VX_ASSIGN_OR_RETURN(field.attrs, get(item, node.attrs));
  // A positional member carries the call site: code that needs the field's
  // location takes it from the node or the type.
  field.member = node.ident != kNoToken ? MemberUnraw::named(IdentUnraw(item.tok(node.ident)))
                                        : MemberUnraw::positional(position, Span::call_site());
  field.mentions_type_param = scope.intersects(node.ty);
  field.item = &item;
  field.node = &node;
  field.ty = node.ty;
  return field;
}

Vec<MemberUnraw> members_of(const Vec<Field>& fields) {
  Vec<MemberUnraw> out;
  out.reserve(fields.size());
  for (const Field& field : fields) out.push_back(field.member);
  return out;
}

Result<Variant> Variant::from_parsed(const ParsedItem& item, const vexor::Variant& node,
                                     const ParamsInScope& scope) {
  Variant v;
  VX_ASSIGN_OR_RETURN(v.attrs, get(item, node.attrs));
  v.ident = item.tok(node.ident);
  VX_ASSIGN_OR_RETURN(v.fields, Field::multiple_from_parsed(item, node.fields, scope));
  v.item = &item;
  v.node = &node;
  return v;
}

// The order of the steps decides which fault is reported: the struct's
// attributes, each field's, then the format string.
Result<Struct> Struct::from_parsed(const ParsedItem& item) {
  const DeriveInput& input = item.input;
  Struct s;
  VX_ASSIGN_OR_RETURN(s.attrs, get(item, input.attrs));
  const ParamsInScope scope(item, input.generics);
  VX_ASSIGN_OR_RETURN(s.fields, Field::multiple_from_parsed(item, input.fields, scope));
  if (s.attrs.display) {
    VX_TRY(s.attrs.display->expand_shorthand(members_of(s.fields),
                                             to_string(from_struct(input.fields))));
  }
  s.item = &item;
  s.ident = item.tok(input.ident);
  s.generics = &input.generics;
  return s;
}

// The enum's attributes first, then each variant whole (its attributes, its
// fields', its format string) before the next is looked at.
Result<Enum> Enum::from_parsed(const ParsedItem& item) {
  const DeriveInput& input = item.input;
  Enum e;
  VX_ASSIGN_OR_RETURN(e.attrs, get(item, input.attrs));
  const ParamsInScope scope(item, input.generics);
  e.variants.reserve(input.variants.size());
  for (const vexor::Variant& node : input.variants) {
    VX_ASSIGN_OR_RETURN(Variant v, Variant::from_parsed(item, node, scope));
    // All three display-related entries or none: a variant's own
    // `#[error(transparent)]` keeps out the enum's `fmt` too. The copies are
    // deep, so expanding one variant's display leaves the enum's as read.
    if (!v.attrs.display && !v.attrs.transparent && !v.attrs.fmt) {
      v.attrs.display = e.attrs.display;
      v.attrs.transparent = e.attrs.transparent;
      v.attrs.fmt = e.attrs.fmt;
    }
    if (v.attrs.display) {
      VX_TRY(
          v.attrs.display->expand_shorthand(members_of(v.fields), to_string(from_variant(node))));
    }
    e.variants.push_back(std::move(v));
  }
  e.item = &item;
  e.ident = item.tok(input.ident);
  e.generics = &input.generics;
  return e;
}

Result<Input> Input::from_parsed(const ParsedItem& item) {
  const DeriveInput& input = item.input;
  switch (input.kind) {
    case DataKind::Struct: {
      Input out;
      VX_ASSIGN_OR_RETURN(out.struct_data, Struct::from_parsed(item));
      return out;
    }
    case DataKind::Enum: {
      Input out;
      VX_ASSIGN_OR_RETURN(out.enum_data, Enum::from_parsed(item));
      return out;
    }
    case DataKind::Union:
      break;
  }
  return Diagnostic::spanning(item.begin(input.range), item.end(input.range),
                              "union as errors are not supported");
}

}  // namespace vexor::ast
