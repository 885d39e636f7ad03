// Finds the end of one expression in format arguments without a full
// expression parser: a table-driven scanner that only consumes tokens.
#pragma once

#include "common/diagnostic.h"
#include "syntax/parse_stream.h"

namespace vexor {

// Consumes one expression from `input`, leaving it at the end of the input
// or just before the `,` that follows. On failure tokens may already be
// consumed: run it on a fork.
Status scan_expr(ParseStream& input);

}  // namespace vexor
