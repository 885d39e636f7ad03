// Where token text lives.
//
// A token's text is a view, so that tokens are plain values: copying one is a
// memcpy, and streams of them grow and splice without touching the heap per
// token. The characters live in a `TextArena`: templates own one each (they
// outlive every call), and everything else goes into the current thread's,
// through `keep_text`. Inside a `TextScope` (the bridge opens one per derive
// call) the thread's arena gives back what the call kept when the scope ends,
// so a long compilation does not grow it; text kept outside any scope (tests,
// tools) lives until the thread ends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/str.h"

namespace vexor {

// Bump storage for characters, in chunks that never move.
class TextArena {
 public:
  TextArena() = default;
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;
  ~TextArena() { release_to(Mark{nullptr, 0}); }

  // A copy of `text` that lives as long as the arena (or its scope).
  Str keep(Str text);

  // What has been kept so far; `release_to` frees everything kept after it.
  struct Mark {
    void* chunk;
    size_t used;
  };
  Mark mark() const { return Mark{chunk_, used_}; }
  void release_to(Mark m);

 private:
  void* chunk_ = nullptr;  // the newest chunk; each links to the one before
  size_t used_ = 0;        // bytes used in the newest chunk
};

// Copies `text` into the current thread's arena.
Str keep_text(Str text);

// Gives back, when it ends, the text the thread kept while it was open.
// Scopes nest; no token made inside may be used after its end.
class TextScope {
 public:
  TextScope();
  TextScope(const TextScope&) = delete;
  TextScope& operator=(const TextScope&) = delete;
  ~TextScope();

 private:
  TextArena::Mark mark_;
};

}  // namespace vexor
