// Field roles: which field is the source, the `From` field and the
// backtrace, and what a whole enum has. The queries are declared with the
// model (derive/ast.h); this header adds the type test they rest on.
#pragma once

#include "derive/ast.h"
#include "syntax/tree.h"

namespace vexor::ast {

// A path type whose last segment is `Backtrace` without generic arguments
// (an empty `<>` counts as none), whatever comes before it, written out or
// passed by a macro as a fragment.
bool type_is_backtrace(const ParsedItem& item, TypeId ty);

}  // namespace vexor::ast
