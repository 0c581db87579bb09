#pragma once
// Reading fields of a parsed line without caring whether they exist or have the expected type.
#include <simdjson.h>

#include <cmath>
#include <string_view>

#include "monitor_program/count_ledger.h"

namespace lv::monitor_program {

using JsonValue = simdjson::simdjson_result<simdjson::dom::element>;

// The result type takes its value by rvalue only; the element is a small handle, so a copy it is.
inline JsonValue wrap(simdjson::dom::element element) { return JsonValue(simdjson::dom::element{element}); }

inline std::string_view text_of(JsonValue value) {
  std::string_view out;
  return value.get_string().get(out) ? std::string_view{} : out;
}

// A token count: a whole number in [0, kMaxTokens]; anything else counts nothing.
inline long long number_of(JsonValue value) {
  int64_t i = 0;
  if (!value.get_int64().get(i)) return i >= 0 && i <= kMaxTokens ? i : 0;
  double d = 0;
  if (!value.get_double().get(d) && d >= 0 && d <= static_cast<double>(kMaxTokens) && d == std::floor(d))
    return static_cast<long long>(d);
  return 0;
}

inline bool has(JsonValue value) { return value.error() == simdjson::SUCCESS; }

inline bool is_null(JsonValue value) { return has(value) && value.is_null(); }

inline bool flag_of(JsonValue value) {
  bool b = false;
  return !value.get_bool().get(b) && b;
}

}  // namespace lv::monitor_program
