#pragma once
// What a port answered the keypad probe's "PING": at most 64 bytes are read, and the monitor port's
// answer is a "PONG" anywhere in them, also split across reads.
#include <cstddef>
#include <string>
#include <string_view>

namespace lv::device {

class ProbeAnswer {
 public:
  static constexpr std::size_t kLimit = 64;

  // How many bytes the next read may take.
  std::size_t room() const { return kLimit - received_.size(); }
  bool full() const { return received_.size() >= kLimit; }
  bool empty() const { return received_.empty(); }

  // Adds what one read gave (beyond room() is cut off); answers whether "PONG" has arrived.
  bool take(std::string_view bytes);
  bool answered() const;

 private:
  std::string received_;
};

}  // namespace lv::device
