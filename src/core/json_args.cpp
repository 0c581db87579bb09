/*
 * Turns a page's body into the argument object a command works on, or into one error text.
 * read_args walks the argument list in order, looks each key up in the body and passes the value
 * to check_arg_value, whose reason it wraps through argument_error; the first failure ends the
 * reading. The checks describe the offending value with describe_value and the wanted type with
 * expected_name. Values are copied, so the body stays intact and Dispatcher can read it again when
 * a quick body has no answer.
 */
#include "core/json_args.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace lv {
std::string describe_value(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return fmt::format("boolean `{}`", v.get<bool>());
    case json::value_t::number_integer:
      return fmt::format("integer `{}`", v.get<std::int64_t>());
    case json::value_t::number_unsigned:
      return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case json::value_t::number_float:
      return fmt::format("floating point `{}`", v.get<double>());
    case json::value_t::string:
      // dump supplies the surrounding quotes and escapes inner ones.
      return fmt::format("string {}", v.dump());
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    case json::value_t::binary:
      return "bytes";
    default:
      return "value";
  }
}

std::string argument_error(std::string_view command, std::string_view key, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

namespace {

std::string_view expected_name(ArgType type) {
  switch (type) {
    case ArgType::U64:
      return "u64";
    case ArgType::U8:
      return "u8";
    case ArgType::F64:
      return "f64";
    case ArgType::Bool:
      return "a boolean";
    case ArgType::Text:
      return "a string";
    case ArgType::ByteArray:
      return "a sequence of u8";
    case ArgType::TextMap:
      return "a map of strings";
    case ArgType::Object:
      return "a map";
  }
  return "a value";
}

using Check = Result<void>;

Check invalid_type(const json& v, ArgType type) {
  return Check::failure(fmt::format("invalid type: {}, expected {}", describe_value(v), expected_name(type)));
}

Check invalid_value(const json& v, ArgType type) {
  return Check::failure(fmt::format("invalid value: {}, expected {}", describe_value(v), expected_name(type)));
}

// An integer out of range is an invalid value, anything else an invalid type. With max 255, 255
// passes, 256 and -1 are invalid values, and 1.0 is an invalid type because it is held as a float.
Check check_unsigned(const json& v, ArgType type, std::uint64_t max) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() > max ? invalid_value(v, type) : Check::success();
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    // The sign is tested before the cast: -1 would become 2^64 - 1 and pass as a U64.
    return i < 0 || static_cast<std::uint64_t>(i) > max ? invalid_value(v, type) : Check::success();
  }
  return invalid_type(v, type);
}

Check check_if(bool fits, const json& v, ArgType type) { return fits ? Check::success() : invalid_type(v, type); }

}  // namespace

Result<void> check_arg_value(const json& v, ArgType type) {
  switch (type) {
    case ArgType::U64:
      return check_unsigned(v, type, std::numeric_limits<std::uint64_t>::max());
    case ArgType::U8:
      return check_unsigned(v, type, 255);
    case ArgType::F64:
      return check_if(v.is_number(), v, type);
    case ArgType::Bool:
      return check_if(v.is_boolean(), v, type);
    case ArgType::Text:
      return check_if(v.is_string(), v, type);
    case ArgType::ByteArray:
      if (v.is_binary()) return Check::success();
      if (!v.is_array()) return invalid_type(v, type);
      for (const auto& item : v)
        if (auto c = check_unsigned(item, ArgType::U8, 255); !c.ok()) return c;
      return Check::success();
    case ArgType::TextMap:
      if (!v.is_object()) return invalid_type(v, type);
      // A mismatch inside the map describes the entry, not the map, and expects a string.
      for (const auto& [k, item] : v.items())
        if (!item.is_string()) return invalid_type(item, ArgType::Text);
      return Check::success();
    case ArgType::Object:
      return check_if(v.is_object(), v, type);
  }
  return invalid_type(v, type);
}

Bytes take_byte_arg(json& value) {
  if (value.is_binary()) return std::move(static_cast<Bytes&>(value.get_binary()));
  // Counts on check_arg_value having run: this conversion narrows, so 300 would become 44 instead
  // of failing. A null from a nullable argument throws here.
  return value.get<Bytes>();
}

Result<json> read_args(std::string_view command, const RequestBody& body, const std::vector<ArgSpec>& specs) {
  json out = json::object();
  auto fail = [&](std::string_view key, const std::string& reason) {
    return Result<json>::failure(argument_error(command, key, reason));
  };
  for (const auto& spec : specs) {
    // Tested per argument, so a command that lists none accepts a bytes body.
    if (std::holds_alternative<Bytes>(body))
      return fail(spec.key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                        command, spec.key));
    const json& obj = std::get<json>(body);
    const json* value = nullptr;
    if (obj.is_object()) {
      auto it = obj.find(spec.key);
      if (it != obj.end()) value = &*it;
    }
    // An absent key and a null differ only when the argument is required: absent reports a missing
    // key, while null falls through to the type check and reports "invalid type: null".
    if (value == nullptr || (value->is_null() && spec.nullable)) {
      if (!spec.nullable) return fail(spec.key, fmt::format("command {} missing required key {}", command, spec.key));
      out[std::string(spec.key)] = nullptr;
      continue;
    }
    if (auto c = check_arg_value(*value, spec.type); !c.ok()) return fail(spec.key, c.error());
    out[std::string(spec.key)] = *value;
  }
  return Result<json>::success(std::move(out));
}

}  // namespace lv
