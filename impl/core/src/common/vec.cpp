#include "common/vec.h"

#include <cstdlib>

namespace vexor::detail {

void* vec_allocate(size_t count, size_t size) {
  if (count > SIZE_MAX / size) throw std::bad_alloc();
  void* p = std::malloc(count * size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void vec_free(void* p) noexcept { std::free(p); }

uint32_t vec_grown_capacity(uint32_t cap, size_t need) {
  // Counts are 32-bit: no input comes near, and a smaller header keeps
  // arrays of arrays compact.
  if (need > UINT32_MAX) throw std::bad_alloc();
  size_t grown = cap < 4 ? 4 : size_t{cap} * 2;
  if (grown > UINT32_MAX) grown = UINT32_MAX;
  return static_cast<uint32_t>(grown < need ? need : grown);
}

size_t vec_index_of(const void* p, const void* data, size_t size, size_t size_of) {
  return points_into(p, data, size * size_of)
             ? (reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(data)) / size_of
             : SIZE_MAX;
}

}  // namespace vexor::detail
