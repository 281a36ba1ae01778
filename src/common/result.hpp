#pragma once
// The outcome of a step that can fail: its value, or an error that says what
// failed. Every fallible boundary answers one of these.
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace kelvora::common {

// What failed, for a diagnostic line or the user; never carries a secret.
struct Error {
  std::string message;
  std::string code;  // the other side's error code, when it gave one
  friend bool operator==(const Error&, const Error&) = default;
};

// The error side of a Result while it is being returned: `return failure(e);`.
template <typename E>
struct Failure {
  E error;
};

template <typename E, typename = std::enable_if_t<!std::is_convertible_v<E, std::string>>>
Failure<std::decay_t<E>> failure(E&& error) {
  return {std::forward<E>(error)};
}

// Out of line: a failure is the rare path, and each of its many call sites
// stays a call.
Failure<Error> failure(std::string message, std::string code = {});

template <typename T, typename E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value)
      : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit on purpose
  template <typename F, typename = std::enable_if_t<std::is_convertible_v<F, E>>>
  Result(Failure<F> failed) : state_(std::in_place_index<1>, std::move(failed.error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // The value; asking a failed result for it throws std::bad_variant_access.
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  T value_or(T fallback) const& { return ok() ? value() : std::move(fallback); }

  // The error; asking a successful result for it throws std::bad_variant_access.
  const E& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};

template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  template <typename F, typename = std::enable_if_t<std::is_convertible_v<F, E>>>
  Result(Failure<F> failed) : error_(std::move(failed.error)), failed_(true) {}  // NOLINT

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  // The error; an empty one when the step succeeded.
  const E& error() const { return error_; }

 private:
  E error_{};
  bool failed_ = false;
};

}  // namespace kelvora::common
