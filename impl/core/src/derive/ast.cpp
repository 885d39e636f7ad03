#include "derive/ast.h"

#include "common/check.h"
#include "derive/generics.h"

namespace vexor::ast {

ContainerKind from_struct(const Fields& fields) {
  static_cast<void>(fields);
  VX_CHECK(false, "not implemented: from_struct");
  return ContainerKind::Struct;
}

ContainerKind from_variant(const vexor::Variant& variant) {
  static_cast<void>(variant);
  VX_CHECK(false, "not implemented: from_variant");
  return ContainerKind::StructVariant;
}

std::string_view to_string(ContainerKind kind) {
  static_cast<void>(kind);
  VX_CHECK(false, "not implemented: to_string(ContainerKind)");
  return {};
}

Result<std::vector<Field>> Field::multiple_from_parsed(const ParsedItem& item, const Fields& fields,
                                                       const ParamsInScope& scope) {
  static_cast<void>(item);
  static_cast<void>(fields);
  static_cast<void>(scope);
  return std::vector<Field>{};  // TODO(ast)
}

Result<Field> Field::from_parsed(const ParsedItem& item, uint32_t position,
                                 const vexor::Field& node, const ParamsInScope& scope) {
  static_cast<void>(item);
  static_cast<void>(position);
  static_cast<void>(node);
  static_cast<void>(scope);
  VX_CHECK(false, "not implemented: Field::from_parsed");
  return Field{};
}

Result<Variant> Variant::from_parsed(const ParsedItem& item, const vexor::Variant& node,
                                     const ParamsInScope& scope) {
  static_cast<void>(scope);
  Variant v;
  v.item = &item;
  v.node = &node;
  v.ident = item.tok(node.ident);
  return v;  // TODO(ast)
}

Result<Struct> Struct::from_parsed(const ParsedItem& item) {
  Struct s;
  s.item = &item;
  s.ident = item.tok(item.input.ident);
  s.generics = &item.input.generics;
  return s;  // TODO(ast)
}

Result<Enum> Enum::from_parsed(const ParsedItem& item) {
  Enum e;
  e.item = &item;
  e.ident = item.tok(item.input.ident);
  e.generics = &item.input.generics;
  return e;  // TODO(ast)
}

Result<Input> Input::from_parsed(const ParsedItem& item) {
  const DeriveInput& input = item.input;
  switch (input.kind) {
    case DataKind::Struct: {
      VX_ASSIGN_OR_RETURN(Struct s, Struct::from_parsed(item));
      return Input{std::move(s)};
    }
    case DataKind::Enum: {
      VX_ASSIGN_OR_RETURN(Enum e, Enum::from_parsed(item));
      return Input{std::move(e)};
    }
    case DataKind::Union:
      break;
  }
  return Diagnostic::spanning(item.begin(input.range), item.end(input.range),
                              "union as errors are not supported");
}

}  // namespace vexor::ast
