#pragma once
// The outcome of a content operation: a value, or the plain error text the command answers with.
#include <optional>
#include <string>
#include <utility>

namespace lv::content {

template <class T>
class Result {
 public:
  Result() = default;  // an empty failure; the runtime needs a default-constructible result
  static Result success(T value) {
    Result r;
    r.value_ = std::move(value);
    return r;
  }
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

// Empty on success, else the error text.
using Check = std::optional<std::string>;

}  // namespace lv::content
