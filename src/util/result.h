#pragma once
// Result<T, E>: the value of a fallible call, or its error. GCC 12 in C++20
// mode has no std::expected, so this is the small subset we use.
//
// Reading the value of an error, or the error of a value, is a programming
// error: it ends the process with the failed check and its place on
// standard error, in every build (these checks do not depend on NDEBUG).

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

// QV_CHECK(cond): aborts with "file:line: check failed: cond" unless cond
// holds. Always compiled in.
#define QV_CHECK(cond)                                                   \
  do {                                                                   \
    if (!(cond)) [[unlikely]]                                            \
      ::quorvane::detail::check_failed(#cond, __FILE__, __LINE__);       \
  } while (0)

namespace quorvane {

namespace detail {
[[noreturn]] inline void check_failed(const char* expr, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, expr);
  std::fflush(stderr);
  std::abort();
}
}  // namespace detail

template <class E>
struct Unexpected {
  E error;
};

template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& e) {
  return {std::forward<E>(e)};
}

template <class T, class E>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  template <class G>
  Result(Unexpected<G> e) : v_(std::in_place_index<1>, E(std::move(e.error))) {}  // NOLINT

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { QV_CHECK(has_value()); return std::get<0>(v_); }
  const T& value() const& { QV_CHECK(has_value()); return std::get<0>(v_); }
  T&& value() && { QV_CHECK(has_value()); return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & { QV_CHECK(!has_value()); return std::get<1>(v_); }
  const E& error() const& { QV_CHECK(!has_value()); return std::get<1>(v_); }
  E&& error() && { QV_CHECK(!has_value()); return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, E> v_;
};

// The error is kept in an optional, so E needs no default constructor.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Result() = default;
  template <class G>
  Result(Unexpected<G> e) : err_(std::in_place, std::move(e.error)) {}  // NOLINT

  bool has_value() const { return !err_.has_value(); }
  explicit operator bool() const { return has_value(); }
  void value() const { QV_CHECK(has_value()); }
  E& error() & { QV_CHECK(!has_value()); return *err_; }
  const E& error() const& { QV_CHECK(!has_value()); return *err_; }
  E&& error() && { QV_CHECK(!has_value()); return std::move(*err_); }

 private:
  std::optional<E> err_;
};

}  // namespace quorvane

// QV_TRY(result): pass an error of the same kind on with an early return.
#define QV_TRY(expr)                                   \
  do {                                                 \
    auto qv_try_r_ = (expr);                           \
    if (!qv_try_r_) return ::quorvane::unexpected(std::move(qv_try_r_).error()); \
  } while (0)

// QV_ASSIGN_OR_RETURN(lhs, result): bind the value or pass the error on.
#define QV_CONCAT_INNER(a, b) a##b
#define QV_CONCAT(a, b) QV_CONCAT_INNER(a, b)
#define QV_ASSIGN_OR_RETURN(lhs, expr) QV_ASSIGN_OR_RETURN_IMPL(QV_CONCAT(qv_r_, __LINE__), lhs, expr)
#define QV_ASSIGN_OR_RETURN_IMPL(tmp, lhs, expr)        \
  auto tmp = (expr);                                    \
  if (!tmp) return ::quorvane::unexpected(std::move(tmp).error()); \
  lhs = std::move(tmp).value()
