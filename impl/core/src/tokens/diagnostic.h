// Compile errors and the value-or-error result type.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "common/str.h"
#include "common/vec.h"
#include "tokens/tokens.h"

namespace vexor {

namespace detail {
// Reading the side a Result does not hold is a broken invariant: an internal
// error, reported at the bridge.
[[noreturn]] void bad_result_access();
}  // namespace detail

// One or more error messages, each covering the span range first..last.
class Diagnostic {
 public:
  struct Entry {
    String message;
    Span first;
    Span last;
  };

  Diagnostic(Span span, String message) : Diagnostic(span, span, std::move(message)) {}
  Diagnostic(Span first, Span last, String message) {
    entries_.push_back(Entry{std::move(message), first, last});
  }
  // Spans a token range [begin, end) of the input, from its first token to
  // its last (a group counts by its delimiters). An empty range spans the
  // call site.
  static Diagnostic spanning(const Token* begin, const Token* end, String message);

  const Vec<Entry>& entries() const { return entries_; }
  void combine(Diagnostic other);

  // One `::core::compile_error! { "message" }` per entry, in order: the path
  // and `!` carry the entry's first span, the braces and the literal its last.
  TokenStream to_compile_errors() const;
  void to_compile_errors(TokenStream& out) const;

 private:
  Vec<Entry> entries_;
};

// A value or the Diagnostic that prevented it. A tagged union written out by
// hand: std::variant costs much more to compile, once per Result type.
//
// Assignment destroys what the Result holds before it moves the new side
// in, which is sound only if that move cannot throw: a Result of a T whose
// move can is not assignable.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : ok_(true) { ::new (static_cast<void*>(&value_)) T(std::move(value)); }
  Result(Diagnostic error) : ok_(false) {
    ::new (static_cast<void*>(&error_)) Diagnostic(std::move(error));
  }
  Result(const Result& other) : ok_(other.ok_) {
    if (ok_) {
      ::new (static_cast<void*>(&value_)) T(other.value_);
    } else {
      ::new (static_cast<void*>(&error_)) Diagnostic(other.error_);
    }
  }
  Result(Result&& other) noexcept(std::is_nothrow_move_constructible_v<T>) : ok_(other.ok_) {
    move_from(other);
  }
  Result& operator=(const Result& other) requires std::is_nothrow_move_constructible_v<T> {
    if (this != &other) *this = Result(other);
    return *this;
  }
  Result& operator=(Result&& other) noexcept requires std::is_nothrow_move_constructible_v<T> {
    if (this != &other) {
      destroy();
      ok_ = other.ok_;
      move_from(other);
    }
    return *this;
  }
  ~Result() { destroy(); }

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok(); }
  T& value() & {
    if (!ok_) detail::bad_result_access();
    return value_;
  }
  const T& value() const& {
    if (!ok_) detail::bad_result_access();
    return value_;
  }
  T&& value() && { return std::move(value()); }
  T& operator*() & { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  Diagnostic& error() & {
    if (ok_) detail::bad_result_access();
    return error_;
  }
  Diagnostic&& error() && { return std::move(error()); }

 private:
  // Precondition: ok_ == other.ok_ and nothing is constructed here.
  void move_from(Result& other) {
    if (ok_) {
      ::new (static_cast<void*>(&value_)) T(std::move(other.value_));
    } else {
      ::new (static_cast<void*>(&error_)) Diagnostic(std::move(other.error_));
    }
  }
  void destroy() {
    if (ok_) {
      value_.~T();
    } else {
      error_.~Diagnostic();
    }
  }

  union {
    T value_;
    Diagnostic error_;
  };
  bool ok_;
};
static_assert(std::is_nothrow_move_constructible_v<Diagnostic>);

struct Ok {};
using Status = Result<Ok>;
inline Status ok_status() { return Status(Ok{}); }

}  // namespace vexor

#define VX_CONCAT_INNER(a, b) a##b
#define VX_CONCAT(a, b) VX_CONCAT_INNER(a, b)

// Returns the Diagnostic of a failed Result/Status from the enclosing
// function (whose return type is any Result).
#define VX_TRY(expr)                                                  \
  do {                                                                \
    auto&& vx_try_result = (expr);                                    \
    if (!vx_try_result.ok()) return std::move(vx_try_result).error(); \
  } while (0)

#define VX_ASSIGN_OR_RETURN_IMPL(tmp, lhs, expr) \
  auto tmp = (expr);                             \
  if (!tmp.ok()) return std::move(tmp).error();  \
  lhs = std::move(tmp).value()

// `VX_ASSIGN_OR_RETURN(auto x, f());` declares x from f()'s value or returns
// its Diagnostic.
#define VX_ASSIGN_OR_RETURN(lhs, expr) \
  VX_ASSIGN_OR_RETURN_IMPL(VX_CONCAT(vx_result_, __LINE__), lhs, expr)
