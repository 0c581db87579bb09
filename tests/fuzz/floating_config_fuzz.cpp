// "floating.json" as the capsule reads it: any text gives a record or the reader's error, and a record
// read back from its written form is the same record.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "floating/floating_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto read = lv::floating::parse_config_text({reinterpret_cast<const char*>(data), size});
  if (!read.ok()) return 0;
  const auto again = lv::floating::parse_config_text(lv::floating::config_file_text(read.value()));
  if (!again.ok() || !(again.value() == read.value())) std::abort();
  return 0;
}
