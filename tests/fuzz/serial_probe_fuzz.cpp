// The serial probe's answer, read the way a port delivers it: each input byte below 0x10 ends a read,
// the rest are what the port sent. "PONG" is recognised exactly when it is among the first 64 bytes
// sent, however the reads cut it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "device/probe_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> reads(1);
  std::string sent;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] < 0x10) {
      reads.emplace_back();
      continue;
    }
    reads.back() += static_cast<char>(data[i]);
    sent += static_cast<char>(data[i]);
  }
  lv::device::ProbeAnswer answer;
  bool answered = false;
  for (const auto& read : reads) {
    if (answered || answer.full()) break;
    if (read.empty()) continue;
    answered = answer.take(read);
  }
  const bool expected = sent.substr(0, lv::device::ProbeAnswer::kLimit).find("PONG") != std::string::npos;
  if (answered != expected || answer.answered() != expected) std::abort();
  return 0;
}
