#pragma once
// Reading a record sent as JSON the way the pages' serialiser expects: an object with named members
// or an array in member order, with the reader's messages for what does not fit.
#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/answer.h"
#include "core/json_args.h"
#include "core/result.h"

namespace lv::floating::record {

inline std::string invalid_type(const json& v, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_value(v), expected);
}

inline Result<bool> read_bool(const json& v) {
  if (v.is_boolean()) return Result<bool>::success(v.get<bool>());
  return Result<bool>::failure(invalid_type(v, "a boolean"));
}

inline Result<double> read_number(const json& v) {
  if (v.is_number()) return Result<double>::success(v.get<double>());
  return Result<double>::failure(invalid_type(v, "f64"));
}

inline Result<std::uint64_t> read_u64(const json& v) {
  if (v.is_number_unsigned()) return Result<std::uint64_t>::success(v.get<std::uint64_t>());
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
    return Result<std::uint64_t>::success(static_cast<std::uint64_t>(v.get<std::int64_t>()));
  return Result<std::uint64_t>::failure(invalid_type(v, "u64"));
}

inline Result<json> read_any(const json& v) { return Result<json>::success(v); }

inline Result<std::optional<double>> read_optional_number(const json& v) {
  using R = Result<std::optional<double>>;
  if (v.is_null()) return R::success(std::nullopt);
  auto n = read_number(v);
  if (!n.ok()) return R::failure(n.error());
  return R::success(n.value());
}

inline Result<std::optional<std::string>> read_optional_text(const json& v) {
  using R = Result<std::optional<std::string>>;
  if (v.is_null()) return R::success(std::nullopt);
  if (v.is_string()) return R::success(v.get<std::string>());
  return R::failure(invalid_type(v, "a string"));
}

// One member of a record: its key and how its value is read into the record being built.
template <class Record>
struct Member {
  const char* key;
  std::function<Result<void>(const json&, Record&)> read;
  bool required_in_object = false;
};

template <class Record, class T, class Read>
std::function<Result<void>(const json&, Record&)> into(T Record::*field, Read read) {
  return [field, read](const json& v, Record& r) -> Result<void> {
    auto got = read(v);
    if (!got.ok()) return Result<void>::failure(got.error());
    r.*field = std::move(got.value());
    return Result<void>::success();
  };
}

// Reads an object (any subset of the members, unknown keys skipped) or an array in member order.
// A short array takes defaults for the rest unless every member is needed.
template <class Record>
Result<Record> read_record(const json& value, const std::vector<Member<Record>>& members, std::string_view name,
                           bool array_needs_all) {
  Record record;
  auto length_error = [&] {
    return Result<Record>::failure(
        fmt::format("invalid length {}, expected struct {} with {} elements", value.size(), name, members.size()));
  };
  if (value.is_object()) {
    for (const auto& m : members) {
      auto it = value.find(m.key);
      if (it == value.end()) {
        if (m.required_in_object) return Result<Record>::failure(fmt::format("missing field `{}`", m.key));
        continue;
      }
      if (auto r = m.read(*it, record); !r.ok()) return Result<Record>::failure(r.error());
    }
    return Result<Record>::success(record);
  }
  if (value.is_array()) {
    if (value.size() > members.size() || (array_needs_all && value.size() < members.size())) return length_error();
    for (std::size_t i = 0; i < value.size(); ++i)
      if (auto r = members[i].read(value[i], record); !r.ok()) return Result<Record>::failure(r.error());
    return Result<Record>::success(record);
  }
  return Result<Record>::failure(invalid_type(value, fmt::format("struct {}", name)));
}

}  // namespace lv::floating::record
