#include "derive/prop.h"

#include "common/check.h"

namespace vexor::ast {

const Field* from_field(const std::vector<Field>& fields) {
  static_cast<void>(fields);
  VX_CHECK(false, "not implemented: from_field");
  return nullptr;
}

const Field* source_field(const std::vector<Field>& fields) {
  static_cast<void>(fields);
  VX_CHECK(false, "not implemented: source_field");
  return nullptr;
}

const Field* backtrace_field(const std::vector<Field>& fields) {
  static_cast<void>(fields);
  VX_CHECK(false, "not implemented: backtrace_field");
  return nullptr;
}

const Field* distinct_backtrace_field(const std::vector<Field>& fields) {
  static_cast<void>(fields);
  VX_CHECK(false, "not implemented: distinct_backtrace_field");
  return nullptr;
}

bool Field::is_backtrace() const {
  VX_CHECK(false, "not implemented: Field::is_backtrace");
  return false;
}

Span Field::source_span() const {
  VX_CHECK(false, "not implemented: Field::source_span");
  return Span::call_site();
}

bool Enum::has_source() const {
  VX_CHECK(false, "not implemented: Enum::has_source");
  return false;
}

bool Enum::has_backtrace() const {
  VX_CHECK(false, "not implemented: Enum::has_backtrace");
  return false;
}

bool Enum::has_display() const {
  VX_CHECK(false, "not implemented: Enum::has_display");
  return false;
}

bool type_is_backtrace(const ParsedItem& item, TypeId ty) {
  static_cast<void>(item);
  static_cast<void>(ty);
  VX_CHECK(false, "not implemented: type_is_backtrace");
  return false;
}

}  // namespace vexor::ast
