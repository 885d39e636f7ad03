// A growable array with the part of std::vector's interface the core uses.
//
// The core is compiled by every user on their first build, and std::vector
// costs about forty functions per element type (allocator traits, base
// classes, relocation helpers), each instantiated, compiled and, without
// optimisation, called through layers. This one costs a handful: storage is
// a pointer and two 32-bit counts, growth is one function, and trivially
// copyable elements move with memcpy.
//
// An argument may be an element of the array itself (push_back(v[0]),
// append(v.begin(), v.end())): what growth would move is found again by its
// index. Growth moves the elements, so their moves must not throw; a
// constructor that throws part way destroys what it made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

// Marks the one-line accessors the hot loops call per token. The proc-macro
// builds the core without optimisation, where every call to one costs a
// frame (arguments stored, reloaded, returned): GCC and clang inline these
// at every level, which also leaves fewer functions to compile.
#if defined(__GNUC__)
#define VX_INLINE [[gnu::always_inline]]
#else
#define VX_INLINE
#endif

namespace vexor {

namespace detail {
// Allocates room for `count` elements of `size` bytes; on overflow or when
// memory runs out, throws std::bad_alloc (which the bridge reports).
void* vec_allocate(size_t count, size_t size);
void vec_free(void* p) noexcept;
// The capacity to grow to from `cap` so that `need` elements fit.
uint32_t vec_grown_capacity(uint32_t cap, size_t need);
[[noreturn]] void bad_vec_index();
// The index of the element at `p` among the `size` elements of `size_of`
// bytes from `data`; SIZE_MAX if `p` is not one of them.
size_t vec_index_of(const void* p, const void* data, size_t size, size_t size_of);
// Whether `p` points into the `bytes` bytes from `first`.
VX_INLINE inline bool points_into(const void* p, const void* first, size_t bytes) {
  const auto at = reinterpret_cast<uintptr_t>(p);
  const auto begin = reinterpret_cast<uintptr_t>(first);
  return at >= begin && at - begin < bytes;
}
}  // namespace detail

// Checks of an index against the size in operator[], front and back
// (here and in Str, String): compiled into the CMake builds (tests,
// sanitizers), which define VEXOR_CHECKED, and left out of the proc-macro,
// which runs unoptimised.
#ifdef VEXOR_CHECKED
#define VX_CHECK_INDEX(in_range) ((in_range) ? void() : ::vexor::detail::bad_vec_index())
#else
#define VX_CHECK_INDEX(in_range) ((void)0)
#endif

template <typename T>
class Vec {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  Vec() = default;
  // The constructors below delegate to Vec(), so that when an element's
  // constructor throws, the destructor frees the elements made so far.
  // `n` value-initialised elements.
  explicit Vec(size_t n) : Vec() {
    reserve(n);
    for (; size_ < n; ++size_) ::new (static_cast<void*>(data_ + size_)) T();
  }
  Vec(size_t n, const T& value) : Vec() {
    reserve(n);
    for (; size_ < n; ++size_) ::new (static_cast<void*>(data_ + size_)) T(value);
  }
  Vec(std::initializer_list<T> init) : Vec() { append(init.begin(), init.end()); }
  template <typename It>
  requires(!std::is_integral_v<It>) Vec(It first, It last) : Vec() {
    for (; first != last; ++first) push_back(T(*first));
  }
  Vec(const Vec& other) : Vec() { append(other.begin(), other.end()); }
  Vec(Vec&& other) noexcept : data_(other.data_), size_(other.size_), cap_(other.cap_) {
    other.data_ = nullptr;
    other.size_ = other.cap_ = 0;
  }
  Vec& operator=(const Vec& other) {
    if (this != &other) {
      clear();
      append(other.begin(), other.end());
    }
    return *this;
  }
  Vec& operator=(Vec&& other) noexcept {
    if (this != &other) {
      release();
      data_ = other.data_;
      size_ = other.size_;
      cap_ = other.cap_;
      other.data_ = nullptr;
      other.size_ = other.cap_ = 0;
    }
    return *this;
  }
  ~Vec() { release(); }

  VX_INLINE size_t size() const { return size_; }
  VX_INLINE bool empty() const { return size_ == 0; }
  VX_INLINE T* data() { return data_; }
  VX_INLINE const T* data() const { return data_; }
  VX_INLINE T* begin() { return data_; }
  VX_INLINE T* end() { return data_ + size_; }
  VX_INLINE const T* begin() const { return data_; }
  VX_INLINE const T* end() const { return data_ + size_; }
  // Preconditions for the accessors: the index is in range, the array is
  // not empty.
  VX_INLINE T& operator[](size_t i) {
    VX_CHECK_INDEX(i < size_);
    return data_[i];
  }
  VX_INLINE const T& operator[](size_t i) const {
    VX_CHECK_INDEX(i < size_);
    return data_[i];
  }
  // Checked access; out of range is an internal error.
  T& at(size_t i) { return i < size_ ? data_[i] : (detail::bad_vec_index(), data_[0]); }
  const T& at(size_t i) const { return i < size_ ? data_[i] : (detail::bad_vec_index(), data_[0]); }
  T& front() {
    VX_CHECK_INDEX(size_ != 0);
    return data_[0];
  }
  const T& front() const {
    VX_CHECK_INDEX(size_ != 0);
    return data_[0];
  }
  VX_INLINE T& back() {
    VX_CHECK_INDEX(size_ != 0);
    return data_[size_ - 1];
  }
  VX_INLINE const T& back() const {
    VX_CHECK_INDEX(size_ != 0);
    return data_[size_ - 1];
  }

  void reserve(size_t n) {
    if (n > cap_) grow(n);
  }
  // `value` may be an element of this array.
  void push_back(const T& value) {
    const T* from = __builtin_addressof(value);
    if (size_ == cap_) from = grow_keeping(from, 1);
    ::new (static_cast<void*>(data_ + size_)) T(*from);
    ++size_;
  }
  void push_back(T&& value) {
    T* from = __builtin_addressof(value);
    if (size_ == cap_) from = const_cast<T*>(grow_keeping(from, 1));
    ::new (static_cast<void*>(data_ + size_)) T(std::move(*from));
    ++size_;
  }
  // `args` may refer to elements: the value is made before the array grows.
  template <typename... Args>
  T& emplace_back(Args&&... args) {
    T value(std::forward<Args>(args)...);
    push_back(std::move(value));
    return back();
  }
  void pop_back() {
    --size_;
    data_[size_].~T();
  }
  // Drops the elements from index `n` on (n at most the size); for
  // trivially destructible elements.
  void truncate(size_t n) {
    static_assert(std::is_trivially_destructible_v<T>);
    size_ = static_cast<uint32_t>(n);
  }
  void clear() {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      for (uint32_t i = 0; i < size_; ++i) data_[i].~T();
    }
    size_ = 0;
  }
  // Appends copies of [first, last), which may lie in this array.
  void append(const T* first, const T* last) {
    const size_t n = static_cast<size_t>(last - first);
    if (size_ + n > cap_) {
      first = grow_keeping(first, n);
      last = first + n;
    }
    if constexpr (std::is_trivially_copyable_v<T>) {
      if (first != last)
        std::memcpy(static_cast<void*>(data_ + size_), first,
                    static_cast<size_t>(last - first) * sizeof(T));
      size_ += static_cast<uint32_t>(last - first);
    } else {
      for (; first != last; ++first, ++size_) ::new (static_cast<void*>(data_ + size_)) T(*first);
    }
  }
  // Grows by `n` elements left for the caller to write, and returns the
  // first; for trivially copyable elements only (writers of raw bytes).
  T* extend(size_t n) {
    static_assert(std::is_trivially_copyable_v<T>);
    reserve(size_t{size_} + n);
    T* first = data_ + size_;
    size_ += static_cast<uint32_t>(n);
    return first;
  }
  // Inserts `value` before `pos` (a pointer into this array, or end()).
  void insert(const T* pos, T value) {
    const size_t at = static_cast<size_t>(pos - data_);
    push_back(std::move(value));
    for (size_t i = size_ - 1; i > at; --i) std::swap(data_[i], data_[i - 1]);
  }
  void swap(Vec& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(cap_, other.cap_);
  }

  friend bool operator==(const Vec& a, const Vec& b) {
    if (a.size_ != b.size_) return false;
    for (uint32_t i = 0; i < a.size_; ++i) {
      if (!(a.data_[i] == b.data_[i])) return false;
    }
    return true;
  }

 private:
  // Grows so that `n` more elements fit, and returns where `*p` is then: `p`
  // itself, or its new address if it is one of the elements.
  const T* grow_keeping(const T* p, size_t n) {
    const size_t index = detail::vec_index_of(p, data_, size_, sizeof(T));
    grow(size_t{size_} + n);
    return index == SIZE_MAX ? p : data_ + index;
  }
  void grow(size_t need) {
    const uint32_t cap = detail::vec_grown_capacity(cap_, need);
    T* fresh = static_cast<T*>(detail::vec_allocate(cap, sizeof(T)));
    if constexpr (std::is_trivially_copyable_v<T>) {
      if (size_ != 0) std::memcpy(static_cast<void*>(fresh), data_, size_t{size_} * sizeof(T));
    } else {
      // A move that threw part way would leave elements in both arrays.
      static_assert(std::is_nothrow_move_constructible_v<T>, "Vec moves its elements to grow");
      for (uint32_t i = 0; i < size_; ++i) {
        ::new (static_cast<void*>(fresh + i)) T(std::move(data_[i]));
        data_[i].~T();
      }
    }
    detail::vec_free(data_);
    data_ = fresh;
    cap_ = cap;
  }
  void release() {
    clear();
    detail::vec_free(data_);
    data_ = nullptr;
    cap_ = 0;
  }

  T* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t cap_ = 0;
};

// The length of a built-in array (a constant table).
template <typename T, size_t N>
constexpr size_t count_of(const T (&)[N]) {
  return N;
}

}  // namespace vexor
