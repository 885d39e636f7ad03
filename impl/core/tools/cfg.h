// Conditional compilation as vexor-expand applies it to an item before the
// derive sees it: `#[cfg_attr(predicate, attrs...)]` becomes `#[attrs]...`
// when the predicate holds (and disappears when it does not), and a variant
// or field under a `#[cfg(predicate)]` that does not hold is removed, as the
// compiler does before it calls a derive.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "tokens/tokens.h"

namespace vexor::tool {

// The container a TokenStream keeps its tokens in.
using TokenBuffer = std::remove_cvref_t<decltype(std::declval<const TokenStream&>().tokens())>;

// The configuration options that are set. By default every option is set,
// whatever its value (`unix`, `feature = "std"` and `feature = "alloc"` all
// hold), so `not(...)` of an option never holds: the build of a crate with
// all its features on. Once options are added, exactly those are set, as
// with rustc's `--cfg`.
class CfgSet {
 public:
  // `name` or `name="value"` (the quotes are optional), as rustc's --cfg
  // takes it; false when the text is neither.
  bool add(std::string_view spec);
  bool holds(std::string_view name, std::optional<std::string_view> value) const;

 private:
  struct Option {
    std::string name;
    std::optional<std::string> value;
  };
  bool everything_ = true;
  std::vector<Option> options_;
};

// Whether the predicate in tokens [begin, end) holds: `name`,
// `name = "value"`, `all(...)`, `any(...)`, `not(...)`, `true`, `false`.
// nullopt when it is malformed (the compiler rejects those).
std::optional<bool> eval_cfg(const Token* begin, const Token* end, const CfgSet& cfg);

// The attributes that the contents [begin, end) of one attribute's brackets
// stand for under `cfg`: itself, or for `cfg_attr(predicate, a, b)` the
// ones `a` and `b` stand for when the predicate holds, and none when it does
// not (or is malformed). Ranges point into the same buffer.
struct TokenSpan {
  const Token* begin;
  const Token* end;
};
std::vector<TokenSpan> configured_attrs(const Token* begin, const Token* end, const CfgSet& cfg);

// Whether an attribute's contents [begin, end) is a `cfg(predicate)` whose
// predicate does not hold, so that what it stands on is removed.
bool cfg_removes(const Token* begin, const Token* end, const CfgSet& cfg);

// The item in tokens [begin, end) as the derive sees it under `cfg`: every
// cfg_attr applied (with the spans of the attribute it came from, so that
// messages still point into the source), the item's derive attributes
// taken off, and variants and fields under a false `#[cfg]` removed. When the item cannot be parsed
// its variants and fields are left alone and the parser's message comes later.
TokenStream configure_item(const Token* begin, const Token* end, const CfgSet& cfg);

}  // namespace vexor::tool
