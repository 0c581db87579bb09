/*
 * Guards both ends of a preset fetch: the name asked for is checked as a store key before its
 * ending is looked at, and the body received becomes a string only after it passes as UTF-8.
 */
#include "content/preset_checks.h"

#include "content/object_key.h"
#include "core/utf8_check.h"

namespace lv::content {

Result<void> check_preset_file_name(std::string_view file) {
  if (auto valid = validate_oss_key(file, kPresetFileMax); !valid.ok()) return valid;
  if (!file.ends_with(".json")) return Result<void>::failure("Preset file must be JSON");
  return Result<void>::success();
}

Result<std::string> preset_text(std::span<const std::uint8_t> body) {
  if (auto text = validate_utf8(body); !text.ok()) return failure_of<std::string>(text);
  return Result<std::string>::success(std::string(body.begin(), body.end()));
}

}  // namespace lv::content
