// The core's text types: `Str`, a view of characters, and `String`, an owned
// run of them.
//
// They stand in for std::string_view and std::string, whose headers cost a
// user's first build about a third of a second per translation unit (more
// than the rest of the standard headers the core includes, together), and
// whose inline members are compiled again in every unit that uses them.
// What the core needs of text is small: views that compare, search and cut,
// and strings that append.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "common/vec.h"

namespace vexor {

class Str;
class String;
constexpr bool operator==(Str a, Str b);

class Str {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  constexpr Str() = default;
  constexpr Str(const char* data, size_t size) : data_(data), size_(size) {}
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
           }) constexpr Str(const S& s)
      : data_(s.data()), size_(s.size()) {}  // NOLINT: implicit

  // To the standard library's strings and views, for tests and tools.
  template <typename S>
  requires(!std::is_same_v<S, String> && !std::is_base_of_v<Str, S> &&
           std::is_constructible_v<S, const char*, size_t>) constexpr
  operator S() const {  // NOLINT: implicit
    return S(data_, size_);
  }

  constexpr const char* data() const { return data_; }
  constexpr size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr const char* begin() const { return data_; }
  constexpr const char* end() const { return data_ + size_; }
  // Preconditions for the accessors: the index is in range, the view is not
  // empty.
  constexpr char operator[](size_t i) const { return data_[i]; }
  constexpr char front() const { return data_[0]; }
  constexpr char back() const { return data_[size_ - 1]; }

  // The characters from `pos` (at most the size), at most `count` of them.
  constexpr Str substr(size_t pos, size_t count = npos) const {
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
  constexpr bool starts_with(char c) const { return size_ != 0 && data_[0] == c; }
  constexpr bool ends_with(Str suffix) const {
    return suffix.size_ <= size_ && Str(data_ + size_ - suffix.size_, suffix.size_) == suffix;
  }

  // Index of the first `c` (or of the first character in `set`, or not in
  // it) at or after `pos`; npos when there is none.
  constexpr size_t find(char c, size_t pos = 0) const {
    for (size_t i = pos; i < size_; ++i) {
      if (data_[i] == c) return i;
    }
    return npos;
  }
  constexpr size_t find(Str needle, size_t pos = 0) const {
    for (size_t i = pos; i + needle.size_ <= size_; ++i) {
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
constexpr bool operator>(Str a, Str b) { return b < a; }
constexpr bool operator<=(Str a, Str b) { return !(b < a); }
constexpr bool operator>=(Str a, Str b) { return !(a < b); }

class String {
 public:
  String() = default;
  String(Str s) { append(s); }               // NOLINT: implicit
  String(const char* s) { append(Str(s)); }  // NOLINT: implicit
  String(const char* data, size_t size) { append(Str(data, size)); }

  const char* data() const { return chars_.data(); }
  char* data() { return chars_.data(); }
  size_t size() const { return chars_.size(); }
  bool empty() const { return chars_.empty(); }
  const char* begin() const { return chars_.begin(); }
  const char* end() const { return chars_.end(); }
  char operator[](size_t i) const { return chars_[i]; }
  char& operator[](size_t i) { return chars_[i]; }
  char back() const { return chars_.back(); }
  Str view() const { return Str(chars_.data(), chars_.size()); }
  // To the standard library's strings and views, for tests and tools.
  template <typename S>
  requires(!std::is_same_v<S, String> && !std::is_base_of_v<Str, S> &&
           std::is_constructible_v<S, const char*, size_t>)
  operator S() const {  // NOLINT: implicit
    return S(data(), size());
  }

  void reserve(size_t n) { chars_.reserve(n); }
  void clear() { chars_.clear(); }
  void push_back(char c) { chars_.push_back(c); }
  void pop_back() { chars_.pop_back(); }
  String& append(Str s) {
    if (!s.empty()) chars_.append(s.data(), s.data() + s.size());
    return *this;
  }
  String& append(size_t count, char c) {
    char* at = chars_.extend(count);
    for (size_t i = 0; i < count; ++i) at[i] = c;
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
  bool ends_with(Str suffix) const { return view().ends_with(suffix); }
  size_t find(char c, size_t pos = 0) const { return view().find(c, pos); }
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
