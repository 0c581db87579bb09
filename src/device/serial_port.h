#pragma once
// What every serial open of the program shares: path normalisation, the line settings
// (9600 8N1 raw, no flow control, DTR untouched, exclusive at open), and the open-error texts.
// A port is marked exclusive only once its advisory lock is held, and the mark goes when the port does.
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

// An open port; when it goes away it clears the exclusive mark it set and closes (which drops its
// advisory lock).
class SerialFd {
 public:
  SerialFd() = default;
  explicit SerialFd(int fd) : fd_(fd) {}
  SerialFd(SerialFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)), exclusive_(std::exchange(o.exclusive_, false)) {}
  SerialFd& operator=(SerialFd&& o) noexcept;
  SerialFd(const SerialFd&) = delete;
  ~SerialFd();
  int get() const { return fd_; }
  // Hands the descriptor over as it is (a shared port carries no mark).
  int release() {
    exclusive_ = false;
    return std::exchange(fd_, -1);
  }
  explicit operator bool() const { return fd_ >= 0; }

  // Marks the port exclusive (TIOCEXCL); answers whether the system took the mark.
  bool mark_exclusive();
  void clear_exclusive();

 private:
  void close_port();
  int fd_ = -1;
  bool exclusive_ = false;
};

using OpenResult = Result<SerialFd, OpenFailure>;

// "/dev/tty.X" (longer than 8 bytes) becomes "/dev/cu.X"; every other path is returned unchanged.
std::string normalized_port_path(std::string_view path);

// Opens a character device non-blocking, takes an exclusive advisory lock without waiting, then
// marks it exclusive and applies the line settings.
OpenResult open_serial_port(const std::string& path);

// Turns the exclusive access of a fresh open into shared access: clears the exclusive mark and
// replaces the exclusive advisory lock by a shared one.
Result<void, OpenFailure> share_serial_port(SerialFd& port);

// The text the user sees for a failed open. Permission denied reads kNoAccessText, the port, then
// kNoAccessHowTo.
std::string serial_error_text(const OpenFailure& failure);
inline constexpr std::string_view kNoAccessText = "没有权限打开端口 ";
inline constexpr std::string_view kNoAccessHowTo =
    "：请安装 Lumivorne Studio 的 udev 规则（70-lumivorne-keypad.rules），或将当前用户加入 dialout 组后重新登录";

// Whether a failed connect attempt of this kind is worth another try. Permission denied is: udev grants
// the seated user access a moment after a re-plugged or reset keypad's port appears.
bool open_failure_is_retried(OpenFailureKind kind);

// Waits up to `timeout` for bytes and reads at most `size`; answers the count, 0 on time-out, -1 on error.
long read_with_timeout(int fd, void* buffer, std::size_t size, std::chrono::milliseconds timeout);

}  // namespace lv::device
