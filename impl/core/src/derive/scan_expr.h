// Finds the end of one expression in format arguments without a full
// expression parser: a table-driven scanner that only consumes tokens.
#pragma once

#include <cstddef>
#include <cstdint>

#include "syntax/parse_stream.h"
#include "tokens/diagnostic.h"

namespace vexor {

// Consumes one expression from `input`, leaving it at the end of the input
// or just before the `,` that follows. On failure tokens may already be
// consumed: run it on a fork.
Status scan_expr(ParseStream& input);

namespace scan_detail {

// The scanner's state tables, named for where in an expression they apply.
enum class Table : uint8_t {
  INIT,
  POSTFIX,
  CAST,
  RANGE,
  DOT,
  METHOD,
  IF_THEN,
  IF_ELSE,
  ASYNC,
  CLOSURE_ARGS,
  CLOSURE_RET,
  CLOSURE_TYPE,
  BLOCK,
  BREAK_LABEL,
  BREAK_VALUE,
  CONST,
  CONTINUE,
  FOR,
  CLOSURE,
  PATTERN,
  RETURN,
  ATTRIBUTE,
  REFERENCE,
  RAW,
  LABEL,
  PATH,
};
inline constexpr size_t kTableCount = static_cast<size_t>(Table::PATH) + 1;

// The number of rules in `table`, and its name as written above.
size_t table_size(Table table);
const char* table_name(Table table);

// Told of every rule the scanner applies: `rule` is its 0-based index in
// `table`. For tests that check which rules a set of inputs reaches.
class ScanObserver {
 public:
  virtual void on_rule(Table table, size_t rule) = 0;

 protected:
  ~ScanObserver() = default;
};

// scan_expr, reporting each applied rule to `observer` when it is not null.
Status scan_expr(ParseStream& input, ScanObserver* observer);

}  // namespace scan_detail

}  // namespace vexor
