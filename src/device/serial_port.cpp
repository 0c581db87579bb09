/*
 * Opens serial devices so that one holder at a time gets through, and turns failures into kinds
 * that callers can retry or show. An open goes through a fixed order: check the file type, open,
 * take the advisory lock, set the exclusive mark, apply the line settings. The SerialFd owns the
 * descriptor from the moment it exists, so an early return at a later step undoes the mark and
 * closes. A connection that keeps the port then relaxes both locks through share_serial_port,
 * while a probe simply lets the port go.
 */
#include "device/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lv::device {
namespace {

// Keeps the system's wording next to the kind, since serial_error_text shows it for kinds without
// a text of their own. Take errno before any other call can change it.
OpenFailure failure_from_errno(int err, const std::string& path) {
  OpenFailure f;
  f.path = path;
  f.description = std::strerror(err);
  switch (err) {
    case ENOENT:
      f.kind = OpenFailureKind::NotFound;
      break;
    case EACCES:
    case EPERM:
      f.kind = OpenFailureKind::PermissionDenied;
      break;
    case EBUSY:
    case ENODEV:
    case ENXIO:
      f.kind = OpenFailureKind::NoDevice;
      break;
    case EAGAIN:
      f.kind = OpenFailureKind::WouldBlock;
      break;
    case EINVAL:
    case ENOTTY:
      f.kind = OpenFailureKind::InvalidInput;
      break;
    case ETIMEDOUT:
      f.kind = OpenFailureKind::TimedOut;
      break;
    case EINTR:
      f.kind = OpenFailureKind::Interrupted;
      break;
    default:
      f.kind = OpenFailureKind::Other;
      break;
  }
  return f;
}

OpenFailure not_a_character_device(const std::string& path) {
  return {OpenFailureKind::NotCharacterDevice, "not a character device", path};
}

// A held advisory lock is reported as a busy device, not as "try again".
OpenFailure lock_failure(int err, const std::string& path) {
  OpenFailure f = failure_from_errno(err, path);
  // On Linux EWOULDBLOCK equals EAGAIN, which failure_from_errno has just mapped to WouldBlock.
  // Both kinds are retried, but the user reads a different text.
  if (err == EWOULDBLOCK) f.kind = OpenFailureKind::NoDevice;
  return f;
}

// Starts from the port's present settings and changes them in place. On false, errno still belongs
// to the call that failed, and open_serial_port reads it.
bool apply_line_settings(int fd) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return false;
  ::cfmakeraw(&tio);
  // HUPCL off: the last close leaves DTR as it is, so boards that reset on DTR are not reset.
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 1;  // with VMIN 0 an empty non-blocking read answers 0, which reads as end of file
  tio.c_cc[VTIME] = 0;
  if (::cfsetispeed(&tio, B9600) != 0 || ::cfsetospeed(&tio, B9600) != 0) return false;
  return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

}  // namespace

SerialFd& SerialFd::operator=(SerialFd&& o) noexcept {
  // Without this test a self-move would close the port it is meant to keep.
  if (this != &o) {
    close_port();
    fd_ = std::exchange(o.fd_, -1);
    exclusive_ = std::exchange(o.exclusive_, false);
  }
  return *this;
}

SerialFd::~SerialFd() { close_port(); }

// A refused ioctl leaves exclusive_ false, so closing later does not clear a mark this object
// never set.
bool SerialFd::mark_exclusive() {
  exclusive_ = ::ioctl(fd_, TIOCEXCL) == 0;
  return exclusive_;
}

void SerialFd::clear_exclusive() {
  if (exclusive_) ::ioctl(fd_, TIOCNXCL);
  exclusive_ = false;
}

// The mark stays on the port for as long as anyone holds it open, so it is cleared before closing.
void SerialFd::close_port() {
  // A moved-from or released object holds -1 and has nothing to close.
  if (fd_ < 0) return;
  clear_exclusive();
  ::close(fd_);
  fd_ = -1;
}

std::string normalized_port_path(std::string_view path) {
  constexpr std::string_view tty = "/dev/tty.";
  // "/dev/tty.usb1" becomes "/dev/cu.usb1", while "/dev/ttyACM0" has no dot after tty and stays as
  // it is.
  if (path.size() > 8 && path.substr(0, tty.size()) == tty) return "/dev/cu." + std::string(path.substr(tty.size()));
  return std::string(path);
}

// Opens a character device and takes its exclusive advisory lock without waiting; nothing else.
OpenResult open_and_lock(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return OpenResult::failure(failure_from_errno(errno, path));
  // Never write a probe into a file, a pipe or a socket.
  if (!S_ISCHR(st.st_mode)) return OpenResult::failure(not_a_character_device(path));
  // O_NONBLOCK keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the port from
  // becoming the process's controlling terminal.
  SerialFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return OpenResult::failure(failure_from_errno(errno, path));
  // Replaced between the two checks.
  if (::fstat(fd.get(), &st) != 0 || !S_ISCHR(st.st_mode)) return OpenResult::failure(not_a_character_device(path));
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return OpenResult::failure(lock_failure(errno, path));
  return OpenResult::success(std::move(fd));
}

OpenResult open_serial_port(const std::string& path) {
  OpenResult opened = open_and_lock(path);
  if (!opened.ok()) return opened;
  SerialFd& fd = opened.value();
  // ENOTTY and EINVAL both map to InvalidInput, which is not retried; the swap changes just the
  // description. The failure is built before opened is destroyed, so closing cannot disturb errno.
  if (!fd.mark_exclusive()) return OpenResult::failure(failure_from_errno(errno == ENOTTY ? EINVAL : errno, path));
  if (!apply_line_settings(fd.get()))
    return OpenResult::failure(failure_from_errno(errno == ENOTTY ? EINVAL : errno, path));
  return opened;
}

Result<void, OpenFailure> share_serial_port(SerialFd& port) {
  // The mark goes first, as it would make other programs' opens fail before they could ask for a
  // shared lock. Changing a flock is not atomic: another process can take the lock in between, and
  // the call then fails as NoDevice.
  port.clear_exclusive();
  if (::flock(port.get(), LOCK_SH | LOCK_NB) != 0) return Result<void, OpenFailure>::failure(lock_failure(errno, ""));
  return Result<void, OpenFailure>::success();
}

std::string serial_error_text(const OpenFailure& f) {
  switch (f.kind) {
    case OpenFailureKind::NotFound:
      return "端口不存在：设备可能未连接或仍在重启，请稍候重试";
    case OpenFailureKind::PermissionDenied:
      return std::string(kNoAccessText).append(f.path).append(kNoAccessHowTo);
    case OpenFailureKind::NoDevice:
      return "端口不可用：设备可能未连接、正在重启，或被其他程序占用";
    case OpenFailureKind::WouldBlock:
      return "端口忙：设备可能刚重启，请等待几秒后重试，或重新插拔 USB";
    case OpenFailureKind::InvalidInput:
      return "串口参数无效，无法连接设备";
    case OpenFailureKind::NotCharacterDevice:
      return "端口不是串口设备：" + f.path;
    // Covers TimedOut, Interrupted and Other, which show the system's description.
    default:
      return "串口打开失败：" + f.description;
  }
}

bool open_failure_is_retried(OpenFailureKind kind) {
  switch (kind) {
    case OpenFailureKind::NoDevice:
    case OpenFailureKind::NotFound:
    case OpenFailureKind::PermissionDenied:
    case OpenFailureKind::WouldBlock:
    case OpenFailureKind::TimedOut:
    case OpenFailureKind::Interrupted:
      return true;
    default:
      return false;
  }
}

long read_with_timeout(int fd, void* buffer, std::size_t size, std::chrono::milliseconds timeout) {
  pollfd p{fd, POLLIN, 0};
  const int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
  if (ready < 0) return -1;
  if (ready == 0) return 0;
  const auto n = ::read(fd, buffer, size);
  // EAGAIN and EINTR mean no bytes this time and count as a time-out, so a caller may simply ask
  // again.
  if (n < 0) return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
  // With VMIN 1 an idle port does not read as 0 bytes, so 0 together with a hang-up means the port
  // is gone.
  if (n == 0 && (p.revents & POLLHUP)) return -1;
  return n;
}

}  // namespace lv::device
