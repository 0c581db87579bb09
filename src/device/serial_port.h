#pragma once
// What every serial open of the program shares: path normalisation, the line settings
// (9600 8N1 raw, no flow control, DTR untouched, exclusive at open), and the open-error texts.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.h"

namespace lv::device {

enum class OpenFailureKind {
  NotFound,
  PermissionDenied,
  NoDevice,  // busy, or another holder has the port's advisory lock
  WouldBlock,
  InvalidInput,
  NotCharacterDevice,
  TimedOut,
  Interrupted,
  Other,
};

struct OpenFailure {
  OpenFailureKind kind = OpenFailureKind::Other;
  std::string description;  // the system's own words, for "any other cause"
  std::string path;
};

// An open port; closes (and so drops its advisory lock) when it goes away.
class SerialFd {
 public:
  SerialFd() = default;
  explicit SerialFd(int fd) : fd_(fd) {}
  SerialFd(SerialFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  SerialFd& operator=(SerialFd&& o) noexcept;
  SerialFd(const SerialFd&) = delete;
  ~SerialFd();
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

using OpenResult = Result<SerialFd, OpenFailure>;

// "/dev/tty.X" (longer than 8 bytes) becomes "/dev/cu.X"; every other path is returned unchanged.
std::string normalized_port_path(std::string_view path);

// Opens a character device non-blocking with the line settings, marked exclusive and holding an
// exclusive advisory lock taken without waiting.
OpenResult open_serial_port(const std::string& path);

// Turns the exclusive access of a fresh open into shared access: clears the exclusive mark and
// replaces the exclusive advisory lock by a shared one.
Result<void, OpenFailure> share_serial_port(int fd);

// The text the user sees for a failed open.
std::string serial_error_text(const OpenFailure& failure);

// Whether a failed connect attempt of this kind is worth another try.
bool open_failure_is_retried(OpenFailureKind kind);

// Waits up to `timeout` for bytes and reads at most `size`; answers the count, 0 on time-out, -1 on error.
long read_with_timeout(int fd, void* buffer, std::size_t size, std::chrono::milliseconds timeout);

// Up to 3 opens; a success closes the port again and answers true; every failure pauses 300 ms.
bool port_openable_retry(const std::string& path);

}  // namespace lv::device
