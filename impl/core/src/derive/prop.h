// Field roles: which field is the source, the `From` field and the
// backtrace, and what a whole enum has, read from the model.
#pragma once

#include "common/vec.h"
#include "derive/ast.h"
#include "syntax/tree.h"
#include "tokens/tokens.h"

namespace vexor::ast {

// Whether the field's type is a backtrace (type_is_backtrace).
bool is_backtrace(const Field& field);
// Where code generated for the field as a source points: its `#[source]`,
// else its `#[from]`, else its name.
Span source_span(const Field& field);

// First-field queries over one struct's or variant's fields; null for none.
const Field* from_field(const Vec<Field>& fields);
const Field* source_field(const Vec<Field>& fields);
const Field* backtrace_field(const Vec<Field>& fields);
const Field* distinct_backtrace_field(const Vec<Field>& fields);
const Field* location_field(const Vec<Field>& fields);

// Whether a variant has a source (or is transparent), a backtrace, and
// whether the enum has a `Display` for every variant.
bool has_source(const Enum& e);
bool has_backtrace(const Enum& e);
bool has_display(const Enum& e);

// A path type whose last segment is `Backtrace` without generic arguments
// (an empty `<>` counts as none), whatever comes before it, written out or
// passed by a macro as a fragment.
bool type_is_backtrace(const ParsedItem& item, TypeId ty);

}  // namespace vexor::ast
