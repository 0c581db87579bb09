#pragma once
// The outcome of one command: a JSON value on success, an error value (normally a text) on failure.
// Objects keep their members in the order the program put them in.
#include <nlohmann/json.hpp>
#include <string>

namespace lv {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

struct Answer {  // NOLINT(bugprone-exception-escape): json's only throw on this path is behind a case handled before it
  bool ok = true;
  ordered_json value;

  static Answer success(ordered_json v = nullptr) { return {true, std::move(v)}; }
  static Answer error(std::string text) { return {false, ordered_json(std::move(text))}; }
  // A few commands refuse with a bare JSON null instead of a text.
  static Answer error_value(ordered_json v) { return {false, std::move(v)}; }
};

}  // namespace lv
