// The derive keeps no state between calls and shares nothing between
// threads: expanding a corpus on several threads at once gives, byte for
// byte, what one thread gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bridge/entry.h"
#include "bridge/wire.h"
#include "common/str_io.h"
#include "common/vec.h"
#include "derive/lib.h"
#include "lex/lex.h"

namespace vexor {
namespace {

namespace fs = std::filesystem;

// The fuzz seeds of the whole derive: real error types, valid and invalid.
Vec<std::string> corpus() {
  const fs::path dir = fs::path(__FILE__).parent_path() / "../fuzz/seeds/fuzz_derive";
  Vec<fs::path> paths;
  for (const auto& entry : fs::directory_iterator(dir)) paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  Vec<std::string> items;
  for (const fs::path& p : paths) {
    std::ifstream in(p, std::ios::binary);
    items.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return items;
}

// What the compiler would receive, spans included: the canonical text, then
// every token's span handles.
std::string expansion(const std::string& source) {
  const Lexed lexed = lex(source);
  if (lexed.error) return "lex error: " + lexed.error->entries()[0].message;
  const TokenStream out = derive_error(lexed.tokens);
  std::string text = out.to_string();
  for (const Token& t : out.tokens()) {
    text += ' ' + std::to_string(t.span.loc) + ':' + std::to_string(t.span.res);
  }
  return text;
}

// The bridge's output bytes for the item, its literals numbered as the Rust
// side numbers them.
Vec<uint8_t> bridged(const std::string& source) {
  const Lexed lexed = lex(source);
  Vec<Token> tokens = lexed.tokens.tokens();
  uint32_t next = 1;
  for (Token& t : tokens) {
    if (t.kind == TokenKind::Literal) t.lit_handle = next++;
  }
  TokenStream numbered;
  if (!numbered.assign(std::move(tokens))) return {};
  const Vec<uint8_t> in = encode_input(numbered);
  Vec<uint8_t> out;
  if (!derive_buffer(in.data(), in.size(), derive_error, out)) return {};
  return out;
}

struct Expansion {
  std::string text;
  Vec<uint8_t> bytes;
  friend bool operator==(const Expansion&, const Expansion&) = default;
};

Vec<Expansion> expand_all(const Vec<std::string>& items, size_t start) {
  Vec<Expansion> out(items.size());
  // Each thread walks the corpus from its own starting point, so that
  // different items are in flight at the same moment.
  for (size_t k = 0; k < items.size(); ++k) {
    const size_t i = (start + k) % items.size();
    out[i] = Expansion{expansion(items[i]), bridged(items[i])};
  }
  return out;
}

TEST(Determinism, ThreadsExpandAsOneThreadDoes) {
  const Vec<std::string> items = corpus();
  ASSERT_GE(items.size(), 10u);
  constexpr size_t kThreads = 4;
  constexpr size_t kRounds = 8;

  // Threads first, so that they race on the first use of anything the core
  // initialises lazily (the quasi-quoter's lexed templates).
  Vec<Vec<Vec<Expansion>>> results(kThreads);
  // An exception escaping a thread would abort the whole test binary: each
  // thread keeps what it caught, and the test fails on it after the join.
  Vec<std::string> escaped(kThreads);
  Vec<std::thread> threads;
  for (size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      try {
        for (size_t r = 0; r < kRounds; ++r) {
          results[t].push_back(expand_all(items, t * items.size() / kThreads + r));
        }
      } catch (const std::exception& e) {
        escaped[t] = e.what();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (size_t t = 0; t < kThreads; ++t) ASSERT_EQ(escaped[t], "") << "thread " << t;

  const Vec<Expansion> single = expand_all(items, 0);
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_FALSE(single[i].bytes.empty()) << items[i];
  }
  for (size_t t = 0; t < kThreads; ++t) {
    for (size_t r = 0; r < kRounds; ++r) {
      for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(results[t][r][i], single[i]) << "thread " << t << " round " << r << ":\n"
                                               << items[i];
      }
    }
  }
}

}  // namespace
}  // namespace vexor
