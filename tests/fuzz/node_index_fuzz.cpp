// The Node.js distribution's release index: any text gives a version, none, or the parser's error, and
// a version is only ever "v" and dotted digits short enough to name a URL and a folder.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "monitor/node_index.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto listed = lv::monitor::lts_version({reinterpret_cast<const char*>(data), size});
  if (!listed.ok() || !listed.value()) return 0;
  const std::string& version = *listed.value();
  if (version.size() < 2 || version.size() > lv::monitor::kNodeVersionMax || version[0] != 'v') std::abort();
  bool digit_before = false;
  for (std::size_t i = 1; i < version.size(); ++i) {
    const char c = version[i];
    if (c == '.' ? !digit_before : c < '0' || c > '9') std::abort();
    digit_before = c != '.';
  }
  if (!digit_before) std::abort();
  return 0;
}
