// The single-instance message: anything read back is sent again unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/hand_over_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const lv::HandOver read = lv::parse_hand_over({reinterpret_cast<const char*>(data), size});
  const lv::HandOver again = lv::parse_hand_over(lv::hand_over_message(read));
  if (again.args != read.args || again.cwd != read.cwd) std::abort();
  return 0;
}
