/*
 * Enforces the placement and combination rules for the derive's helper attributes on an already
 * parsed item, reporting a violation as a diagnostic that spans the offending tokens. Validation
 * descends from the input to its struct or enum, from an enum to its variants, and from a struct
 * or variant to its fields. At the struct and variant levels, the attributes on the item itself
 * are checked first, then the fields as a set, then each field alone; later checks rely on what
 * earlier ones have refused. The compiler version check for backtrace fields is a separate entry
 * point that the validate methods here do not call.
 */
#include "derive/valid.h"

#include "common/vec.h"
#include "derive/prop.h"

namespace vexor::ast {

namespace {

Diagnostic spanning_variant(const Variant& variant, String message) {
  const ParsedItem& item = *variant.item;
  return Diagnostic::spanning(item.begin(variant.node->range), item.end(variant.node->range),
                              std::move(message));
}

// `ty` is an index resolved through `item`, so it must come from that same item.
Diagnostic spanning_type(const ParsedItem& item, TypeId ty, String message) {
  const TokenRange range = item.type(ty).range;
  return Diagnostic::spanning(item.begin(range), item.end(range), std::move(message));
}

// `quote` is the index of the `'` token, not of the name: for `'static` at tokens 7 and 8, pass 7
// and token 8 is compared.
bool is_static(const ParsedItem& item, uint32_t quote) {
  // A lifetime is `'` followed by its name.
  return item.tok(quote + 1).is_ident("static");
}

}  // namespace

// One of the two pointers must be set: `enum_data` is dereferenced without a test once
// `struct_data` is null.
Status Input::validate() const {
  if (struct_data) return struct_data->validate();
  return enum_data->validate();
}

Status Struct::validate() const {
  VX_TRY(check_non_field_attrs(*item, attrs));
  if (attrs.transparent) {
    // This count must come before `fields[0]` is read below, since a struct may have no fields at
    // all.
    if (fields.size() != 1) {
      return spanning_attr(*item, *attrs.transparent->attribute,
                           "#[error(transparent)] requires exactly one field");
    }
    // Only an explicit `#[source]` is refused; a single field marked `#[from]` passes this test.
    if (fields[0].attrs.source) {
      return spanning_attr(*item, *fields[0].attrs.source->attribute,
                           "transparent error struct can't contain #[source]");
    }
  }
  // A `fmt` that gets this far stands alone, because its combinations with `transparent` and with
  // a display attribute were refused by the first check.
  if (attrs.fmt) {
    return spanning_attr(*item, *attrs.fmt->attribute,
                         "#[error(fmt = ...)] is only supported in enums; for a struct, handwrite "
                         "your own Display impl");
  }
  VX_TRY(check_field_attrs(*item, fields));
  for (const Field& field : fields) VX_TRY(field.validate());
  return ok_status();
}

Status Enum::validate() const {
  VX_TRY(check_non_field_attrs(*item, attrs));
  // Whether variants must say how they display is decided once for the whole enum; when this is
  // false, a variant with no display attribute is accepted.
  const bool display = has_display(*this);
  for (const Variant& variant : variants) {
    VX_TRY(variant.validate());
    // Any one of the three forms satisfies the requirement. The variant's own rules run first, so
    // a misused attribute is reported ahead of a missing one.
    if (display && !variant.attrs.display && !variant.attrs.transparent && !variant.attrs.fmt) {
      return spanning_variant(variant, "missing #[error(\"...\")] display attribute");
    }
  }
  return ok_status();
}

Status Variant::validate() const {
  VX_TRY(check_non_field_attrs(*item, attrs));
  if (attrs.transparent) {
    // Unlike a struct's, this one spans the whole variant: the attribute
    // may have been inherited from the enum.
    if (fields.size() != 1) {
      return spanning_variant(*this, "#[error(transparent)] requires exactly one field");
    }
    if (fields[0].attrs.source) {
      return spanning_attr(*item, *fields[0].attrs.source->attribute,
                           "transparent variant can't contain #[source]");
    }
  }
  // Runs for transparent variants too, so their single field still gets the `#[from]` and lifetime
  // rules.
  VX_TRY(check_field_attrs(*item, fields));
  for (const Field& field : fields) VX_TRY(field.validate());
  return ok_status();
}

// Covers only display and `fmt` attributes on a field; a field-level `transparent` is refused by
// check_field_attrs, which both callers run first.
Status Field::validate() const {
  const Attribute* misplaced = attrs.display ? attrs.display->attribute
                               : attrs.fmt   ? attrs.fmt->attribute
                                             : nullptr;
  if (misplaced != nullptr) {
    return spanning_attr(*item, *misplaced,
                         "not expected here; the #[error(...)] attribute belongs on top of a "
                         "struct or an enum variant");
  }
  return ok_status();
}

Status check_non_field_attrs(const ParsedItem& item, const Attrs& attrs) {
  if (attrs.from) {
    return spanning_attr(item, *attrs.from->attribute,
                         "not expected here; the #[from] attribute belongs on a specific field");
  }
  if (attrs.source) {
    return spanning_attr(item, *attrs.source->attribute,
                         "not expected here; the #[source] attribute belongs on a specific field");
  }
  // Unlike its neighbours, `backtrace` is itself the pointer to the attribute, so it is compared
  // with null and dereferenced once.
  if (attrs.backtrace != nullptr) {
    return spanning_attr(
        item, *attrs.backtrace,
        "not expected here; the #[backtrace] attribute belongs on a specific field");
  }
  if (attrs.location) {
    return spanning_attr(
        item, *attrs.location->attribute,
        "not expected here; the #[location] attribute belongs on a specific field");
  }
  // The three ways to define the output exclude one another: this branch handles the pairs with
  // `transparent`, the next one the remaining pair.
  if (attrs.transparent) {
    if (attrs.display) {
      return spanning_attr(item, *attrs.display->attribute,
                           "cannot have both #[error(transparent)] and a display attribute");
    }
    if (attrs.fmt) {
      return spanning_attr(item, *attrs.fmt->attribute,
                           "cannot have both #[error(transparent)] and #[error(fmt = ...)]");
    }
  } else if (attrs.display && attrs.fmt) {
    return spanning_attr(item, *attrs.display->attribute,
                         "cannot have both #[error(fmt = ...)] and a format arguments attribute");
  }
  // Refused outright rather than linted: no lint level, capped or allowed,
  // can let a Display that calls itself reach run time.
  if (attrs.display && attrs.display->recursive_self_display) {
    return Diagnostic(attrs.display->format_literal.span,
                      "{self} formats this error with the Display impl being derived, which "
                      "recurses forever; name a field instead, or use {self:?}");
  }
  return ok_status();
}

// Only fields marked `#[from]` or `#[source]` count here; a field that is
// the source by its name alone is not checked.
Status check_field_attrs(const ParsedItem& item, const Vec<Field>& fields) {
  const Field* from = nullptr;
  const Field* source = nullptr;
  const Field* backtrace = nullptr;
  const Field* location = nullptr;
  // Wider than `backtrace`, which is set only by an explicit attribute: this is also true when
  // is_backtrace recognises an unmarked field.
  bool has_backtrace = false;
  for (const Field& field : fields) {
    if (field.attrs.from) {
      if (from != nullptr) {
        return spanning_attr(item, *field.attrs.from->attribute, "duplicate #[from] attribute");
      }
      from = &field;
    }
    if (field.attrs.source) {
      if (source != nullptr) {
        return spanning_attr(item, *field.attrs.source->attribute, "duplicate #[source] attribute");
      }
      source = &field;
    }
    if (field.attrs.backtrace != nullptr) {
      if (backtrace != nullptr) {
        return spanning_attr(item, *field.attrs.backtrace, "duplicate #[backtrace] attribute");
      }
      backtrace = &field;
      has_backtrace = true;
    }
    if (field.attrs.location) {
      if (location != nullptr) {
        return spanning_attr(item, *field.attrs.location->attribute,
                             "duplicate #[location] attribute");
      }
      // Keeping location off the `#[from]` field also makes the count below right, since a
      // location then always stands for one additional field.
      if (field.attrs.from) {
        return spanning_attr(item, *field.attrs.location->attribute,
                             "not expected here; the #[location] attribute belongs on a field of "
                             "its own, beside the #[from] field");
      }
      location = &field;
    }
    if (field.attrs.transparent) {
      return spanning_attr(
          item, *field.attrs.transparent->attribute,
          "#[error(transparent)] needs to go outside the enum or struct, not on an individual "
          "field");
    }
    if (is_backtrace(field)) has_backtrace = true;
  }
  // Both attributes may sit on the same field; the error is only for two different members.
  if (from != nullptr && source != nullptr && !(from->member == source->member)) {
    return spanning_attr(item, *from->attrs.from->attribute,
                         "#[from] is only supported on the source field, not any other field");
  }
  if (from != nullptr) {
    // The from field plus at most one backtrace and one location that the
    // conversion fills.
    size_t max_expected_fields = location != nullptr ? 2 : 1;
    // A `#[backtrace]` on the `#[from]` field itself adds no field. With a `#[from]` field, a
    // separate backtrace and a location, the limit is 1 + 1 + 1 = 3, so a fourth field is an
    // error.
    if (backtrace != nullptr) {
      if (!(backtrace->member == from->member)) ++max_expected_fields;
    } else if (has_backtrace) {
      ++max_expected_fields;
    }
    if (fields.size() > max_expected_fields) {
      return spanning_attr(item, *from->attrs.from->attribute,
                           "deriving From requires no fields other than source and backtrace");
    }
  }
  // If both are set they name the same field by now, so the preference for `source` does not
  // change which type is checked.
  const Field* source_or_from = source != nullptr ? source : from;
  if (source_or_from != nullptr && contains_non_static_lifetime(item, source_or_from->ty)) {
    return spanning_type(item, source_or_from->ty,
                         "non-static lifetimes are not allowed in the source of an error, because "
                         "std::error::Error requires the source is dyn Error + 'static");
  }
  return ok_status();
}

Status check_backtrace_rustc(const Input& input, uint32_t old_rustc) {
  if (old_rustc == 0) return ok_status();
  const Field* field = nullptr;
  if (input.struct_data) {
    field = backtrace_field(input.struct_data->fields);
  } else {
    // Stops at the first variant that has a backtrace field, so one error is given however many
    // variants have one.
    for (const Variant& variant : input.enum_data->variants) {
      field = backtrace_field(variant.fields);
      if (field != nullptr) break;
    }
  }
  if (field == nullptr) return ok_status();
  // The text ends in `1.` so that the minor version completes it: 60 gives `this compiler is
  // 1.60`.
  String message = "backtrace fields need Rust 1.65 or newer; this compiler is 1.";
  message += decimal(old_rustc);
  const ParsedItem& item = *field->item;
  return Diagnostic::spanning(item.begin(field->node->range), item.end(field->node->range),
                              std::move(message));
}

// Recursion follows the nesting of the parsed type, which the parser has
// already bounded at kMaxNesting.
bool contains_non_static_lifetime(const ParsedItem& item, TypeId ty) {
  const Type& type = item.type(item.ungroup(ty));
  switch (type.kind) {
    case TypeKind::Path: {
      // An empty path has no last segment to take, so it must be answered before `back()`.
      if (type.path.segments.empty()) return false;
      const PathSegment& last = type.path.segments.back();
      if (last.args_kind != PathArgsKind::AngleBracketed) return false;
      // A `'static` argument does not end the search; later arguments are still examined. For
      // `Wrapper<'static, &'a str>` the first passes, the second recurses into the reference case,
      // and `'a` makes the result true.
      for (const GenericArgument& arg : last.args) {
        if (arg.kind == GenericArgKind::Lifetime) {
          if (!is_static(item, arg.range.begin)) return true;
        } else if (arg.kind == GenericArgKind::Type) {
          if (contains_non_static_lifetime(item, arg.ty)) return true;
        }
      }
      return false;
    }
    // An elided lifetime, as in `&str`, counts as no named lifetime and gives false, as does
    // `&'static str`; `&'a str` gives true.
    case TypeKind::Reference:
      // The referenced type is not looked into.
      return !type.lifetime.empty() && !is_static(item, type.lifetime.begin);
    default:
      return false;
  }
}

}  // namespace vexor::ast
