#pragma once
// The outcome of an operation: a value, or the plain error text a command answers with.
#include <optional>
#include <string>
#include <utility>

namespace lv {

template <class T = void>
class Result {
 public:
  Result() = default;  // an empty failure; the runtime needs a default-constructible result
  Result(T value) : value_(std::move(value)) {}  // NOLINT: a value converts to its success
  static Result success(T value) { return Result(std::move(value)); }
  static Result failure(std::string error) {
    Result r;
    r.error_ = std::move(error);
    return r;
  }

  bool ok() const { return value_.has_value(); }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  const std::string& error() const { return error_; }

 private:
  std::optional<T> value_;
  std::string error_;
};

template <>
class Result<void> {
 public:
  Result() = default;  // success
  static Result success() { return {}; }
  static Result failure(std::string error) {
    Result r;
    r.error_ = std::move(error);
    return r;
  }

  bool ok() const { return !error_.has_value(); }
  const std::string& error() const { return *error_; }

 private:
  std::optional<std::string> error_;
};

}  // namespace lv
