#include "derive/ast.h"

namespace vexor::ast {

Result<Input> Input::from_parsed(const ParsedItem& item) {
  const DeriveInput& input = item.input;
  switch (input.kind) {
    case DataKind::Struct:
      return Input{Struct{&item}};
    case DataKind::Enum:
      return Input{Enum{&item}};
    case DataKind::Union:
      break;
  }
  return Diagnostic::spanning(item.begin(input.range), item.end(input.range),
                              "union as errors are not supported");
}

}  // namespace vexor::ast
