// Validation: where each helper attribute may stand and how attributes and
// fields combine. `Input::validate` and the per-level `validate` methods
// are declared with the model (derive/ast.h); the shared rules are here.
#pragma once

#include "common/vec.h"
#include "derive/ast.h"
#include "syntax/tree.h"
#include "tokens/diagnostic.h"

namespace vexor::ast {

// The rules on the attributes of a struct, enum or variant itself.
Status check_non_field_attrs(const ParsedItem& item, const Attrs& attrs);
// The rules on the fields of one struct or variant taken together.
Status check_field_attrs(const ParsedItem& item, const Vec<Field>& fields);
// On a rustc older than backtrace fields need (`old_rustc`, its minor
// version; 0 for a newer one), the error at the first backtrace field.
Status check_backtrace_rustc(const Input& input, uint32_t old_rustc);
// Whether `ty` names a lifetime other than `'static` where a source's type
// would keep it from being `dyn Error + 'static`.
bool contains_non_static_lifetime(const ParsedItem& item, TypeId ty);

}  // namespace vexor::ast
