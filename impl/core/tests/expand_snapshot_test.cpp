// Whole expansions against snapshot files. Each file under
// fixtures/expand/ holds one derive input, the separator line, then the
// expected output: the canonical text of each emitted item (compile errors
// included) on a line of its own.
//
// After a reviewed change to the expansion, VEXOR_AUTOUPDATE=1 rewrites the
// expected part of every file from the current output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "common/vec.h"
#include "derive/lib.h"
#include "lex/lex.h"
#include "test_util.h"

namespace vexor {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSeparator = "// ---- expansion ----\n";

fs::path snapshot_dir() { return fs::path(__FILE__).parent_path() / "fixtures" / "expand"; }

Vec<fs::path> snapshot_files() {
  Vec<fs::path> paths;
  for (const auto& entry : fs::directory_iterator(snapshot_dir())) {
    if (entry.path().extension() == ".rs") paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The output split into top-level items: every emitted item starts with an
// attribute or `::core::compile_error!` and ends with a brace group, so an
// item ends at a top-level brace group that is followed by `#`, `:` or
// nothing (a brace group inside a where clause is followed by neither).
std::string item_lines(const TokenStream& out) {
  const Vec<Token>& t = out.tokens();
  std::string lines;
  size_t begin = 0;
  for (size_t i = 0; i < t.size();) {
    const bool brace = t[i].is_open(Delimiter::Brace);
    i += t[i].kind == TokenKind::Open ? t[i].group_len + 1 : 1;
    if (brace && (i == t.size() || t[i].is_punct('#') || t[i].is_punct(':'))) {
      lines += to_string(t.data() + begin, t.data() + i);
      lines += '\n';
      begin = i;
    }
  }
  if (begin != t.size()) lines += to_string(t.data() + begin, t.data() + t.size()) + "\n";
  return lines;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ExpandSnapshot, EveryFileMatches) {
  const bool autoupdate = [] {
    const char* v = std::getenv("VEXOR_AUTOUPDATE");
    return v != nullptr && std::string_view(v) == "1";
  }();
  const Vec<fs::path> files = snapshot_files();
  ASSERT_FALSE(files.empty()) << "no snapshots under " << snapshot_dir();
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    const std::string text = read_file(path);
    const size_t sep = text.find(kSeparator);
    ASSERT_NE(sep, std::string::npos) << "no separator line: " << kSeparator;
    const std::string input = text.substr(0, sep);
    const std::string expected = text.substr(sep + kSeparator.size());
    const std::string actual = item_lines(derive_error(lex_ok(input).tokens));
    if (autoupdate && actual != expected) {
      std::ofstream(path, std::ios::binary) << input << kSeparator << actual;
      continue;
    }
    EXPECT_EQ(actual, expected) << "rerun with VEXOR_AUTOUPDATE=1 after reviewing the change";
  }
}

}  // namespace
}  // namespace vexor
