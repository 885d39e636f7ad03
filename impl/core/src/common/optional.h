// An optional value with the part of std::optional's interface the core
// uses, for the same reason as Vec: std::optional costs a dozen functions
// per type in base classes and payload helpers, this one a few.
//
// Its moves cannot throw when T's cannot. An assignment or emplace whose
// construction throws leaves the Optional empty.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

namespace vexor {

// The empty value, as in `return nullopt;`.
struct NullOpt {
  explicit constexpr NullOpt(int) {}
};
inline constexpr NullOpt nullopt{0};

namespace detail {
// Reading an empty Optional is a broken invariant (an internal error).
[[noreturn]] void bad_optional_access();
}  // namespace detail

template <typename T>
class Optional {
 public:
  Optional() noexcept : empty_() {}
  Optional(NullOpt) noexcept : empty_() {}
  Optional(const T& value) : has_(true) { ::new (static_cast<void*>(&value_)) T(value); }
  Optional(T&& value) : has_(true) { ::new (static_cast<void*>(&value_)) T(std::move(value)); }
  // From anything a T can be made of (a string literal for a string).
  template <typename U>
  requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
           !std::is_same_v<std::remove_cvref_t<U>, Optional>) Optional(U&& value)
      : has_(true) {
    ::new (static_cast<void*>(&value_)) T(std::forward<U>(value));
  }
  Optional(const Optional& other) : has_(other.has_) {
    if (has_) ::new (static_cast<void*>(&value_)) T(other.value_);
  }
  Optional(Optional&& other) noexcept(std::is_nothrow_move_constructible_v<T>) : has_(other.has_) {
    if (has_) ::new (static_cast<void*>(&value_)) T(std::move(other.value_));
  }
  Optional& operator=(const Optional& other) {
    if (this != &other) {
      reset();
      if (other.has_) emplace(other.value_);
    }
    return *this;
  }
  Optional& operator=(Optional&& other) noexcept(std::is_nothrow_move_constructible_v<T>) {
    if (this != &other) {
      reset();
      if (other.has_) emplace(std::move(other.value_));
    }
    return *this;
  }
  Optional& operator=(NullOpt) noexcept {
    reset();
    return *this;
  }
  ~Optional() { reset(); }

  bool has_value() const { return has_; }
  explicit operator bool() const { return has_; }

  T& value() & {
    if (!has_) detail::bad_optional_access();
    return value_;
  }
  const T& value() const& {
    if (!has_) detail::bad_optional_access();
    return value_;
  }
  T&& value() && { return std::move(value()); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(value()); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  template <typename... Args>
  T& emplace(Args&&... args) {
    reset();
    ::new (static_cast<void*>(&value_)) T(std::forward<Args>(args)...);
    has_ = true;
    return value_;
  }
  friend bool operator==(const Optional& a, const Optional& b) {
    return a.has_ == b.has_ && (!a.has_ || a.value_ == b.value_);
  }
  template <typename U>
  friend bool operator==(const Optional& a, const U& b) {
    return a.has_ && a.value_ == b;
  }

  void reset() noexcept {
    if (has_) {
      value_.~T();
      has_ = false;
    }
  }

 private:
  union {
    char empty_;  // the member an empty Optional holds
    T value_;
  };
  bool has_ = false;
};

}  // namespace vexor
