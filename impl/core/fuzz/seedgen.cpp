// Writes fuzz_bridge seeds: each text seed lexed, its literals numbered as
// the Rust side numbers input literals, and encoded in the input wire format.
//   vexor_fuzz_seedgen TEXT_SEED_DIR OUT_DIR
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bridge/wire.h"
#include "lex/lex.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TEXT_SEED_DIR OUT_DIR\n", argv[0]);
    return 2;
  }
  std::vector<fs::path> inputs;
  for (const auto& entry : fs::directory_iterator(argv[1])) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  // Directory order is unspecified; sorting makes the messages, and which of two files with the
  // same stem is written last, repeatable.
  std::sort(inputs.begin(), inputs.end());
  fs::create_directories(argv[2]);
  int written = 0;
  for (const fs::path& path : inputs) {
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    vexor::Lexed lexed = vexor::lex(text);
    if (lexed.error) {
      const std::string message = lexed.error->entries()[0].message;
      std::fprintf(stderr, "skipping %s: %s\n", path.c_str(), message.c_str());
      continue;
    }
    // The literals are numbered in a copy, which assign then takes over as a new stream if its
    // groups balance.
    vexor::Vec<vexor::Token> tokens = lexed.tokens.tokens();
    uint32_t next_literal = 1;
    for (vexor::Token& t : tokens) {
      // Counting starts at 1 and includes the strings made from doc comments: `/// a` followed by
      // `"b"` gives them 1 and 2.
      if (t.kind == vexor::TokenKind::Literal) t.lit_handle = next_literal++;
    }
    vexor::TokenStream numbered;
    if (!numbered.assign(std::move(tokens))) return 1;
    const vexor::Vec<uint8_t> bytes = vexor::encode_input(numbered);
    // The name keeps the stem alone, so `a.rs` and `a.txt` both write `a.bin` and the later one
    // replaces the earlier.
    std::ofstream out(fs::path(argv[2]) / (path.stem().string() + ".bin"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ++written;
  }
  std::printf("wrote %d seeds to %s\n", written, argv[2]);
  return 0;
}
