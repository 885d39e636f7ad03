#include "derive/valid.h"

#include <variant>

#include "common/check.h"

namespace vexor::ast {

Status Input::validate() const {
  return ok_status();  // TODO(valid)
}

Status Struct::validate() const {
  VX_CHECK(false, "not implemented: Struct::validate");
  return ok_status();
}

Status Enum::validate() const {
  VX_CHECK(false, "not implemented: Enum::validate");
  return ok_status();
}

Status Variant::validate() const {
  VX_CHECK(false, "not implemented: Variant::validate");
  return ok_status();
}

Status Field::validate() const {
  VX_CHECK(false, "not implemented: Field::validate");
  return ok_status();
}

Status check_non_field_attrs(const ParsedItem& item, const Attrs& attrs) {
  static_cast<void>(item);
  static_cast<void>(attrs);
  VX_CHECK(false, "not implemented: check_non_field_attrs");
  return ok_status();
}

Status check_field_attrs(const ParsedItem& item, const std::vector<Field>& fields) {
  static_cast<void>(item);
  static_cast<void>(fields);
  VX_CHECK(false, "not implemented: check_field_attrs");
  return ok_status();
}

bool contains_non_static_lifetime(const ParsedItem& item, TypeId ty) {
  static_cast<void>(item);
  static_cast<void>(ty);
  VX_CHECK(false, "not implemented: contains_non_static_lifetime");
  return false;
}

}  // namespace vexor::ast
