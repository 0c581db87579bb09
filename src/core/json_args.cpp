#include "core/json_args.h"

#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace lv {
std::string describe_value(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case json::value_t::number_float: return fmt::format("floating point `{}`", v.get<double>());
    case json::value_t::string: return fmt::format("string {}", v.dump());
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

std::string argument_error(std::string_view command, std::string_view key, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

namespace {

std::string_view expected_name(ArgType type) {
  switch (type) {
    case ArgType::U64: return "u64";
    case ArgType::U8: return "u8";
    case ArgType::F64: return "f64";
    case ArgType::Bool: return "a boolean";
    case ArgType::Text: return "a string";
    case ArgType::ByteArray: return "a sequence of u8";
    case ArgType::TextMap: return "a map of strings";
    case ArgType::Object: return "a map";
  }
  return "a value";
}

std::string invalid_type(const json& v, ArgType type) {
  return fmt::format("invalid type: {}, expected {}", describe_value(v), expected_name(type));
}

std::optional<std::string> check_unsigned(const json& v, ArgType type, std::uint64_t max) {
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() > max)
      return fmt::format("invalid value: {}, expected {}", describe_value(v), expected_name(type));
    return std::nullopt;
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (i < 0 || static_cast<std::uint64_t>(i) > max)
      return fmt::format("invalid value: {}, expected {}", describe_value(v), expected_name(type));
    return std::nullopt;
  }
  return invalid_type(v, type);
}

}  // namespace

std::optional<std::string> check_arg_value(const json& v, ArgType type) {
  switch (type) {
    case ArgType::U64: return check_unsigned(v, type, std::numeric_limits<std::uint64_t>::max());
    case ArgType::U8: return check_unsigned(v, type, 255);
    case ArgType::F64:
      if (v.is_number()) return std::nullopt;
      return invalid_type(v, type);
    case ArgType::Bool:
      if (v.is_boolean()) return std::nullopt;
      return invalid_type(v, type);
    case ArgType::Text:
      if (v.is_string()) return std::nullopt;
      return invalid_type(v, type);
    case ArgType::ByteArray:
      if (!v.is_array()) return invalid_type(v, type);
      for (const auto& item : v)
        if (auto e = check_unsigned(item, ArgType::U8, 255)) return e;
      return std::nullopt;
    case ArgType::TextMap:
      if (!v.is_object()) return invalid_type(v, type);
      for (const auto& [k, item] : v.items())
        if (!item.is_string()) return invalid_type(item, ArgType::Text);
      return std::nullopt;
    case ArgType::Object:
      if (v.is_object()) return std::nullopt;
      return invalid_type(v, type);
  }
  return invalid_type(v, type);
}

std::optional<std::string> read_args(std::string_view command, const RequestBody& body,
                                     const std::vector<ArgSpec>& specs, json& out) {
  out = json::object();
  auto fail = [&](std::string_view key, const std::string& reason) { return argument_error(command, key, reason); };
  for (const auto& spec : specs) {
    if (std::holds_alternative<Bytes>(body))
      return fail(spec.key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                        command, spec.key));
    const json& obj = std::get<json>(body);
    const json* value = nullptr;
    if (obj.is_object()) {
      auto it = obj.find(spec.key);
      if (it != obj.end()) value = &*it;
    }
    if (value == nullptr || (value->is_null() && spec.nullable)) {
      if (!spec.nullable) return fail(spec.key, fmt::format("command {} missing required key {}", command, spec.key));
      out[std::string(spec.key)] = nullptr;
      continue;
    }
    if (auto e = check_arg_value(*value, spec.type)) return fail(spec.key, *e);
    out[std::string(spec.key)] = *value;
  }
  return std::nullopt;
}

}  // namespace lv
