#pragma once
// The outcome of an operation that can fail for a reason the user sees: a value, or the error
// (normally the plain text a command answers with). Result<void> carries no value.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace lv {

template <class T, class E = std::string>
class [[nodiscard]] Result {
 public:
  Result() = default;  // an empty failure; the runtime needs a default-constructible result
  static Result success(T value) {
    Result r;
    r.state_.template emplace<1>(std::move(value));
    return r;
  }
  static Result failure(E error) {
    Result r;
    r.state_.template emplace<0>(std::move(error));
    return r;
  }

  bool ok() const { return state_.index() == 1; }
  T& value() { return std::get<1>(state_); }
  const T& value() const { return std::get<1>(state_); }
  const E& error() const { return std::get<0>(state_); }

 private:
  std::variant<E, T> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() : error_(E{}) {}
  static Result success() {
    Result r;
    r.error_.reset();
    return r;
  }
  static Result failure(E error) {
    Result r;
    r.error_ = std::move(error);
    return r;
  }

  bool ok() const { return !error_.has_value(); }
  const E& error() const { return *error_; }

 private:
  std::optional<E> error_;
};

// The failure of another result with the same error type, for passing a failure on unchanged.
template <class T, class U, class E>
Result<T, E> failure_of(const Result<U, E>& other) {
  return Result<T, E>::failure(other.error());
}

}  // namespace lv
