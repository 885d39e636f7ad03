// The core's text types: `Str`, a view of characters, and `String`, an owned
// run of them.
//
// They stand in for std::string_view and std::string, whose headers cost a
// user's first build about a third of a second per translation unit (more
// than the rest of the standard headers the core includes, together), and
// whose inline members are compiled again in every unit that uses them.
// What the core needs of text is small: views that compare, search and cut,
// and strings that append.
//
// Positions past the end clamp, as in LLVM's StringRef: a cut from there is
// empty and a search from there finds nothing (std::string_view would throw;
// the core keeps exceptions for internal errors).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "common/vec.h"

// Under clang, a Str made from a temporary String (`Str s = make();`) is
// a -Wdangling-gsl warning: Str is marked as a pointer into what it views,
// String as an owner of its characters.
#if defined(__clang__)
#define VX_GSL_POINTER [[gsl::Pointer]]
#define VX_GSL_OWNER [[gsl::Owner]]
#else
#define VX_GSL_POINTER
#define VX_GSL_OWNER
#endif

namespace vexor {

class Str;
class String;
constexpr bool operator==(Str a, Str b);

class VX_GSL_POINTER Str {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  constexpr Str() = default;
  VX_INLINE constexpr Str(const char* data, size_t size) : data_(data), size_(size) {}
  constexpr Str(const char* s) : data_(s) {  // NOLINT: implicit
    if (!__builtin_is_constant_evaluated()) {
      size_ = std::strlen(s);
    } else {
      while (s[size_] != 0) ++size_;
    }
  }
  // Any contiguous run of characters that has data() and size(): String, and
  // the standard library's strings where tests and tools hand them in. Like
  // every view, it must not outlive what it views.
  template <typename S>
  requires(!std::is_same_v<S, Str> &&
           requires(const S& s) {
             requires std::is_convertible_v<decltype(s.data()), const char*>;
             s.size();
           }) VX_INLINE constexpr Str(const S& s)
      : data_(s.data()), size_(s.size()) {}  // NOLINT: implicit

  // To the standard library's strings and views, for tests and tools.
  template <typename S>
  requires(!std::is_same_v<S, String> && !std::is_base_of_v<Str, S> &&
           std::is_constructible_v<S, const char*, size_t>) constexpr
  operator S() const {  // NOLINT: implicit
    return S(data_, size_);
  }

  VX_INLINE constexpr const char* data() const { return data_; }
  VX_INLINE constexpr size_t size() const { return size_; }
  VX_INLINE constexpr bool empty() const { return size_ == 0; }
  VX_INLINE constexpr const char* begin() const { return data_; }
  VX_INLINE constexpr const char* end() const { return data_ + size_; }
  // Preconditions for the accessors: the index is in range, the view is not
  // empty.
  VX_INLINE constexpr char operator[](size_t i) const {
    VX_CHECK_INDEX(i < size_);
    return data_[i];
  }
  constexpr char front() const {
    VX_CHECK_INDEX(size_ != 0);
    return data_[0];
  }
  constexpr char back() const {
    VX_CHECK_INDEX(size_ != 0);
    return data_[size_ - 1];
  }

  // The characters from `pos`, at most `count` of them; empty from a `pos`
  // past the end.
  constexpr Str substr(size_t pos, size_t count = npos) const {
    if (pos > size_) pos = size_;
    const size_t rest = size_ - pos;
    return Str(data_ + pos, count < rest ? count : rest);
  }
  constexpr void remove_prefix(size_t n) {
    data_ += n;
    size_ -= n;
  }
  constexpr void remove_suffix(size_t n) { size_ -= n; }

  constexpr bool starts_with(Str prefix) const {
    return prefix.size_ <= size_ && Str(data_, prefix.size_) == prefix;
  }

  // Index of the first `c` (or of the first character in `set`, or not in
  // it) at or after `pos`; npos when there is none (as for any `pos` past
  // the end).
  constexpr size_t find(char c, size_t pos = 0) const {
    for (size_t i = pos; i < size_; ++i) {
      if (data_[i] == c) return i;
    }
    return npos;
  }
  constexpr size_t find(Str needle, size_t pos = 0) const {
    if (needle.size_ > size_) return npos;
    for (size_t i = pos; i <= size_ - needle.size_; ++i) {
      if (Str(data_ + i, needle.size_) == needle) return i;
    }
    return npos;
  }
  constexpr size_t find_first_of(Str set, size_t pos = 0) const {
    for (size_t i = pos; i < size_; ++i) {
      if (set.find(data_[i]) != npos) return i;
    }
    return npos;
  }
  constexpr size_t find_first_not_of(Str set, size_t pos = 0) const {
    for (size_t i = pos; i < size_; ++i) {
      if (set.find(data_[i]) == npos) return i;
    }
    return npos;
  }
  // Index of the last `c` (or character in `set`); npos when there is none.
  constexpr size_t rfind(char c) const {
    for (size_t i = size_; i-- > 0;) {
      if (data_[i] == c) return i;
    }
    return npos;
  }
  constexpr size_t find_last_of(Str set) const {
    for (size_t i = size_; i-- > 0;) {
      if (set.find(data_[i]) != npos) return i;
    }
    return npos;
  }

 private:
  const char* data_ = nullptr;
  size_t size_ = 0;
};

// Not hidden friends: String and the standard strings compare through them
// too, by converting to Str.
// Loops where the answer is a constant (keyword tables are checked at
// compile time), memcmp where it is not.
constexpr bool operator==(Str a, Str b) {
  if (a.size() != b.size()) return false;
  if (!__builtin_is_constant_evaluated()) {
    return a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}
// Byte-wise order (as unsigned characters), shorter first on a common prefix.
constexpr bool operator<(Str a, Str b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  if (!__builtin_is_constant_evaluated()) {
    const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
    return c < 0 || (c == 0 && a.size() < b.size());
  }
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

class VX_GSL_OWNER String {
 public:
  String() = default;
  String(Str s) { append(s); }               // NOLINT: implicit
  String(const char* s) { append(Str(s)); }  // NOLINT: implicit
  String(const char* data, size_t size) { append(Str(data, size)); }

  VX_INLINE const char* data() const { return chars_.data(); }
  char* data() { return chars_.data(); }
  VX_INLINE size_t size() const { return chars_.size(); }
  VX_INLINE bool empty() const { return chars_.empty(); }
  const char* begin() const { return chars_.begin(); }
  const char* end() const { return chars_.end(); }
  char operator[](size_t i) const { return chars_[i]; }
  char& operator[](size_t i) { return chars_[i]; }
  Str view() const { return Str(chars_.data(), chars_.size()); }
  // To the standard library's strings and views, for tests and tools.
  template <typename S>
  requires(!std::is_same_v<S, String> && !std::is_base_of_v<Str, S> &&
           std::is_constructible_v<S, const char*, size_t>)
  operator S() const {  // NOLINT: implicit
    return S(data(), size());
  }

  void reserve(size_t n) { chars_.reserve(n); }
  void push_back(char c) { chars_.push_back(c); }
  // `s` may view this string's own characters (s.append(s)), here and in
  // the members below.
  String& append(Str s) {
    if (!s.empty()) chars_.append(s.data(), s.data() + s.size());
    return *this;
  }
  String& operator+=(Str s) { return append(s); }
  String& operator+=(const char* s) { return append(Str(s)); }
  String& operator+=(char c) {
    push_back(c);
    return *this;
  }
  // Inserts `s` before index `pos` (at most the size).
  void insert(size_t pos, Str s);

  Str substr(size_t pos, size_t count = Str::npos) const { return view().substr(pos, count); }
  bool starts_with(Str prefix) const { return view().starts_with(prefix); }
  size_t find(Str s, size_t pos = 0) const { return view().find(s, pos); }

 private:
  Vec<char> chars_;
};

inline String operator+(Str a, Str b) {
  String out;
  out.reserve(a.size() + b.size());
  out += a;
  out += b;
  return out;
}

// The decimal digits of `value`.
String decimal(uint64_t value);

}  // namespace vexor
