// The kernel's socket table as the port-owner check reads it (the first two bytes give the port):
// every owner it names comes from a listening line of that port, so there are never more owners than
// lines.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "monitor/port_owner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto port = static_cast<unsigned short>(data[0] << 8 | data[1]);
  const std::string_view table(reinterpret_cast<const char*>(data + 2), size - 2);
  const auto owners = lv::monitor::loopback_listener_owners(table, port);
  const auto lines = static_cast<std::size_t>(std::count(table.begin(), table.end(), '\n'));
  if (owners.size() > lines) std::abort();
  if (!owners.empty() && table.find(" 0A ") == std::string_view::npos) std::abort();
  return 0;
}
