// Messages about a source file in the shape rustc gives them:
//
//   src/lib.rs:4:5: error: duplicate #[from] attribute
//     |
//   4 |     #[from]
//     |     ^^^^^^^
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vexor::tool {

// `FILE:LINE:COLUMN: KIND: MESSAGE` for the byte range [lo, hi) of `source`,
// then the range's first line and a caret under the part of the range on
// that line (one caret at least). Lines and columns count from 1, columns
// in characters; tabs show as four spaces, as rustc shows them.
std::string render_message(std::string_view file, std::string_view source, uint32_t lo, uint32_t hi,
                           std::string_view kind, std::string_view message);

}  // namespace vexor::tool
