#include "derive/scan_expr.h"

#include "common/check.h"

namespace vexor {

Status scan_expr(ParseStream& input) {
  static_cast<void>(input);
  VX_CHECK(false, "not implemented: scan_expr");
  return ok_status();
}

}  // namespace vexor
