// What the preset store is asked for and gives: the input is a file name, a zero byte, and a body.
// A name that passes is a store key ending in ".json"; a body that passes is its own bytes as UTF-8.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "content/object_key.h"
#include "content/preset_checks.h"
#include "core/utf8_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = std::min(input.find('\0'), input.size());
  const std::string_view name = input.substr(0, split);
  const std::span<const std::uint8_t> body(data + std::min(split + 1, size), size - std::min(split + 1, size));

  if (lv::content::check_preset_file_name(name).ok()) {
    if (!name.ends_with(".json") || !lv::content::validate_oss_key(name, lv::content::kPresetFileMax).ok())
      std::abort();
  }
  const auto text = lv::content::preset_text(body);
  if (text.ok() != lv::validate_utf8(body).ok()) std::abort();
  if (text.ok() &&
      std::string_view(text.value()) != std::string_view(reinterpret_cast<const char*>(body.data()), body.size()))
    std::abort();
  return 0;
}
