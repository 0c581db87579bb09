#pragma once
// One open keypad connection as the connection slot drives it, whatever carries the bytes (a serial
// port; Bluetooth LE alike). The reader and the writer run on executor(), one step at a time.
#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/result.h"

namespace lv::device {

// What the connection log says when a link of this kind ends by itself.
struct LinkEndings {
  std::string_view name;          // "serial": the prefix of the write-failure line on stderr
  std::string_view read_ended;    // the peer went away
  std::string_view write_failed;  // a write was refused
};

class Link {
 public:
  virtual ~Link() = default;
  virtual asio::any_io_executor executor() = 0;
  // Waits for bytes and reads at most the buffer's size; 0 or a failure ends the connection.
  virtual asio::awaitable<Result<std::size_t>> read_some(std::span<std::uint8_t> buffer) = 0;
  // Writes every byte of `message`, or fails with the cause. An empty message is the link's to judge
  // (nothing on a serial port, an empty write on Bluetooth LE).
  virtual asio::awaitable<Result<void>> write_all(std::span<const std::uint8_t> message) = 0;
  // Ends a read or write in progress.
  virtual void cancel() = 0;
  // The connection was closed while its writer may still be blocked on a peer that takes nothing: no
  // write may wait on the peer any more.
  virtual void release() { cancel(); }
  virtual const LinkEndings& endings() const = 0;
};

}  // namespace lv::device
