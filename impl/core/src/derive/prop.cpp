#include "derive/prop.h"

#include "common/vec.h"

namespace vexor::ast {

const Field* from_field(const Vec<Field>& fields) {
  for (const Field& field : fields) {
    if (field.attrs.from) return &field;
  }
  return nullptr;
}

// An attribute wins over the name, and of the attributes whichever comes
// first: a `#[from]` before a `#[source]` is the source.
const Field* source_field(const Vec<Field>& fields) {
  for (const Field& field : fields) {
    if (field.attrs.from || field.attrs.source) return &field;
  }
  // As written: `r#source` is not the name `source`.
  for (const Field& field : fields) {
    if (field.member.equals_str("source")) return &field;
  }
  return nullptr;
}

const Field* backtrace_field(const Vec<Field>& fields) {
  for (const Field& field : fields) {
    if (field.attrs.backtrace != nullptr) return &field;
  }
  for (const Field& field : fields) {
    if (is_backtrace(field)) return &field;
  }
  return nullptr;
}

// A backtrace field that a `From` conversion must fill apart from the field
// it converts into.
const Field* distinct_backtrace_field(const Vec<Field>& fields) {
  const Field* backtrace = backtrace_field(fields);
  if (backtrace == nullptr) return nullptr;
  const Field* from = from_field(fields);
  if (from != nullptr && from->member == backtrace->member) return nullptr;
  return backtrace;
}

const Field* location_field(const Vec<Field>& fields) {
  for (const Field& field : fields) {
    if (field.attrs.location) return &field;
  }
  return nullptr;
}

bool is_backtrace(const Field& field) { return type_is_backtrace(*field.item, field.ty); }

Span source_span(const Field& field) {
  if (field.attrs.source) return field.attrs.source->span;
  if (field.attrs.from) return field.attrs.from->span;
  return field.member.span();
}

bool has_source(const Enum& e) {
  for (const Variant& variant : e.variants) {
    if (source_field(variant.fields) != nullptr || variant.attrs.transparent) return true;
  }
  return false;
}

bool has_backtrace(const Enum& e) {
  for (const Variant& variant : e.variants) {
    if (backtrace_field(variant.fields) != nullptr) return true;
  }
  return false;
}

bool has_display(const Enum& e) {
  if (e.attrs.display || e.attrs.transparent || e.attrs.fmt) return true;
  for (const Variant& variant : e.variants) {
    if (variant.attrs.display || variant.attrs.fmt) return true;
  }
  // Every variant transparent; vacuously so for an enum without variants.
  for (const Variant& variant : e.variants) {
    if (!variant.attrs.transparent) return false;
  }
  return true;
}

bool type_is_backtrace(const ParsedItem& item, TypeId ty) {
  const Type& type = item.type(item.ungroup(ty));
  if (type.kind != TypeKind::Path || type.path.segments.empty()) return false;
  const PathSegment& last = type.path.segments.back();
  // By the identifier's text: `r#Backtrace` names the same type.
  if (item.tok(last.ident).text() != "Backtrace") return false;
  switch (last.args_kind) {
    case PathArgsKind::None:
      return true;
    case PathArgsKind::AngleBracketed:
      return last.args.empty();
    case PathArgsKind::Parenthesized:
      return false;
  }
  return false;
}

}  // namespace vexor::ast
