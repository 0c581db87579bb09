// A release's "SHASUMS256.txt": the sum found is the lower-cased first field of a line naming the
// archive, never a text with a blank in it, and the list it came from holds it in some case.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "monitor/node_index.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view list(reinterpret_cast<const char*>(data), size);
  const std::string archive = lv::monitor::node_archive_name("v20.11.1");
  const auto sum = lv::monitor::expected_checksum(list, archive);
  if (!sum) return 0;
  if (sum->empty()) std::abort();
  for (const unsigned char c : *sum)
    if (std::isspace(c) || std::isupper(c)) std::abort();
  std::string lowered(list);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lowered.find(*sum) == std::string::npos || list.find(archive) == std::string_view::npos) std::abort();
  return 0;
}
