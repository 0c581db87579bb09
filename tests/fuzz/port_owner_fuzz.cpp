// The kernel's socket table as the port-owner check reads it (the first two bytes give the port):
// every owner it names comes from a listening line of its own.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "monitor/port_owner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto port = static_cast<unsigned short>(data[0] << 8 | data[1]);
  const std::string_view table(reinterpret_cast<const char*>(data + 2), size - 2);
  const auto owners = lv::monitor::loopback_listener_owners(table, port);
  // Each owner comes from its own line after the heading, and a listening one holds "0A".
  std::size_t listening_lines = 0;
  std::size_t start = table.find('\n');
  while (start != std::string_view::npos) {
    const std::size_t end = table.find('\n', start + 1);
    if (table.substr(start + 1, end - start - 1).find("0A") != std::string_view::npos) ++listening_lines;
    start = end;
  }
  if (owners.size() > listening_lines) std::abort();
  return 0;
}
