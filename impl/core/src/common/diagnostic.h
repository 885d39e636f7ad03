// Compile errors and the value-or-error result type.
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tokens/tokens.h"

namespace vexor {

// One or more error messages, each covering the span range first..last.
class Diagnostic {
 public:
  struct Entry {
    std::string message;
    Span first;
    Span last;
  };

  Diagnostic(Span span, std::string message) : Diagnostic(span, span, std::move(message)) {}
  Diagnostic(Span first, Span last, std::string message) {
    entries_.push_back(Entry{std::move(message), first, last});
  }
  // Spans a token range [begin, end) of the input, from its first token to
  // its last (a group counts by its delimiters). An empty range spans the
  // call site.
  static Diagnostic spanning(const Token* begin, const Token* end, std::string message);

  const std::vector<Entry>& entries() const { return entries_; }
  void combine(Diagnostic other);

  // One `::core::compile_error! { "message" }` per entry, in order: the path
  // and `!` carry the entry's first span, the braces and the literal its last.
  TokenStream to_compile_errors() const;
  void to_compile_errors(TokenStream& out) const;

 private:
  std::vector<Entry> entries_;
};

// A value or the Diagnostic that prevented it.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Diagnostic error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  Diagnostic& error() & { return std::get<1>(v_); }
  Diagnostic&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Diagnostic> v_;
};

struct Ok {};
using Status = Result<Ok>;
inline Status ok_status() { return Status(Ok{}); }

}  // namespace vexor

#define VX_CONCAT_INNER(a, b) a##b
#define VX_CONCAT(a, b) VX_CONCAT_INNER(a, b)

// Returns the Diagnostic of a failed Result/Status from the enclosing
// function (whose return type is any Result).
#define VX_TRY(expr)                                           \
  do {                                                         \
    auto&& vx_try_result = (expr);                             \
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
