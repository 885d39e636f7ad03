// The error-type model built from a parsed derive input.
//
// The model refers to the parsed item, which outlives it. For now a struct
// or enum record holds only that reference; attributes, fields and variants
// join it as the readers that build them are added.
#pragma once

#include <variant>

#include "common/diagnostic.h"
#include "syntax/tree.h"

namespace vexor::ast {

struct Struct {
  const ParsedItem* item = nullptr;
};

struct Enum {
  const ParsedItem* item = nullptr;
};

// A struct or an enum: a union is rejected while the model is built.
struct Input {
  std::variant<Struct, Enum> data;

  // Fails for a union, spanning the whole item from its first attribute.
  static Result<Input> from_parsed(const ParsedItem& item);
};

}  // namespace vexor::ast
