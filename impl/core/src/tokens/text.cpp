/*
 * Bump allocation for token characters: `keep` copies a view behind the bytes already used in the
 * newest chunk and links a new chunk when the rest is too small. `keep_text` and `TextScope` share
 * one arena per thread. A scope takes a mark when it opens and rolls back to it when it ends, so
 * nested scopes must end innermost first.
 */
#include "tokens/text.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace vexor {

namespace {

constexpr size_t kChunkBytes = 16 * 1024;

// Each chunk starts with this header, its bytes follow.
struct ChunkHeader {
  void* previous;
  size_t capacity;
};

ChunkHeader& header(void* chunk) { return *static_cast<ChunkHeader*>(chunk); }
char* bytes(void* chunk) { return static_cast<char*>(chunk) + sizeof(ChunkHeader); }

// One per thread: the compiler may run derives on several threads at once.
thread_local TextArena thread_arena;

}  // namespace

Str TextArena::keep(Str text) {
  if (text.empty()) return Str();
  // `used_` stays within the newest chunk's capacity, so this subtraction cannot wrap.
  if (chunk_ == nullptr || header(chunk_).capacity - used_ < text.size()) {
    const size_t capacity = text.size() > kChunkBytes ? text.size() : kChunkBytes;
    void* fresh = std::malloc(sizeof(ChunkHeader) + capacity);
    if (fresh == nullptr) throw std::bad_alloc();
    header(fresh) = ChunkHeader{chunk_, capacity};
    chunk_ = fresh;
    used_ = 0;
  }
  char* at = bytes(chunk_) + used_;
  std::memcpy(at, text.data(), text.size());
  used_ += text.size();
  return Str(at, text.size());
}

void TextArena::release_to(Mark m) {
  // A null mark matches no chunk, so the loop then frees the whole list.
  while (chunk_ != nullptr && chunk_ != m.chunk) {
    void* prev = header(chunk_).previous;
    std::free(chunk_);
    chunk_ = prev;
  }
  used_ = chunk_ != nullptr ? m.used : 0;
}

Str keep_text(Str text) { return thread_arena.keep(text); }

TextScope::TextScope() : mark_(thread_arena.mark()) {}

TextScope::~TextScope() { thread_arena.release_to(mark_); }

}  // namespace vexor
