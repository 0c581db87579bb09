#pragma once
// A check's outcome as tests compare it: nothing on success, else the error text.
#include <optional>
#include <string>

#include "core/result.h"

namespace lv::test {

inline std::optional<std::string> error_text(const Result<void>& check) {
  if (check.ok()) return std::nullopt;
  return check.error();
}

}  // namespace lv::test
