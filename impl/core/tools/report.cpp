/*
 * Renders one message about a byte range: the range's start is clamped to the text, the line
 * holding it is cut out, and the header, the line and a caret row are joined into one string. The
 * indent and the caret run are measured by the same rule that expands tabs for display, so the
 * carets stay under the text.
 */
#include "report.h"

#include <algorithm>

#include "lex/lex.h"

namespace vexor::tool {
namespace {

// UTF-8 continuation bytes have the form 10xxxxxx; skipping them makes a two-byte `é` one column
// wide.
bool starts_char(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// How many columns bytes [0, n) of `line` take on screen.
size_t width(std::string_view line, size_t n) {
  size_t w = 0;
  for (size_t i = 0; i < n && i < line.size(); ++i) {
    if (line[i] == '\t') {
      w += 4;
    } else if (starts_char(line[i])) {
      ++w;
    }
  }
  return w;
}

}  // namespace

std::string render_message(std::string_view file, std::string_view source, uint32_t lo, uint32_t hi,
                           std::string_view kind, std::string_view message) {
  lo = std::min<uint32_t>(lo, static_cast<uint32_t>(source.size()));
  hi = std::max(hi, lo);
  const SourceMap::LineCol at = SourceMap::line_col(source, lo);
  // Searching from `lo - 1` keeps a range that starts on a newline on the line which that newline
  // ends.
  const size_t newline = lo == 0 ? std::string_view::npos : source.rfind('\n', lo - 1);
  const size_t begin = newline == std::string_view::npos ? 0 : newline + 1;
  size_t end = source.find('\n', lo);
  if (end == std::string_view::npos) end = source.size();
  std::string_view line = source.substr(begin, end - begin);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

  const size_t from = lo - begin;
  const size_t to = std::min<size_t>(hi - begin, line.size());
  const size_t indent = width(line, from);
  // With "\tab", `from` 1 and `to` 3, the indent is 4 and 6 - 4 gives two carets.
  const size_t carets = std::max<size_t>(1, width(line, to) - std::min(width(line, to), indent));

  std::string shown;
  for (char c : line) {
    if (c == '\t') {
      shown += "    ";
    } else {
      shown += c;
    }
  }
  const std::string number = std::to_string(at.line);
  const std::string gutter(number.size(), ' ');
  std::string out;
  out.append(file).append(":").append(number).append(":").append(std::to_string(at.column));
  out.append(": ").append(kind).append(": ").append(message).append("\n");
  out.append(gutter).append(" |\n");
  out.append(number).append(" |");
  if (!shown.empty()) out.append(" ").append(shown);
  out.append("\n");
  out.append(gutter).append(" | ").append(indent, ' ').append(carets, '^').append("\n");
  return out;
}

}  // namespace vexor::tool
