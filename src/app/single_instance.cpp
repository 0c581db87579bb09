#include "app/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "core/user_folders.h"

namespace lv {
namespace {

using Clock = std::chrono::steady_clock;
using asio::experimental::as_tuple;
constexpr std::size_t kMaxMessage = 1 << 20;
constexpr auto kLockRetryPause = std::chrono::milliseconds(10);

bool fill_address(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool peer_is_me(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == geteuid();
}

bool owned_by_me(const struct stat& st) { return st.st_uid == geteuid(); }

// A real folder (not a link) of this user that no one else may enter or write.
bool is_private_folder(const std::filesystem::path& folder) {
  struct stat st {};
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && owned_by_me(st) && (st.st_mode & 077) == 0;
}

// Creates the folder (and its parents) for this user alone; a folder of this user that others may enter is
// closed to them. Fails when the name belongs to someone else or is no folder.
Result<void> make_private_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder.parent_path(), ec);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return Result<void>::failure("could not create the folder " + folder.string() + ": " + std::strerror(errno));
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !owned_by_me(st))
    return Result<void>::failure("the folder " + folder.string() + " is not this user's own");
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
    return Result<void>::failure("could not close the folder " + folder.string() + ": " + std::strerror(errno));
  return Result<void>::success();
}

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `fd` until the deadline; answers whether they came.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int ready = ::poll(&p, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

enum class Sent { Acknowledged, Refused, TimedOut };

Sent send_until(int fd, const std::string& data, Clock::time_point deadline) {
  std::size_t done = 0;
  while (done < data.size()) {
    if (!wait_for(fd, POLLOUT, deadline)) return Sent::TimedOut;
    const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return Sent::Refused;
    done += static_cast<std::size_t>(n);
  }
  return Sent::Acknowledged;
}

// Sends this launch to the instance behind `fd` and waits for its acknowledgement, each with the limit.
Sent hand_over(int fd, const HandOver& self) {
  const auto deadline = Clock::now() + kHandOverTimeLimit;
  if (const Sent sent = send_until(fd, hand_over_message(self), deadline); sent != Sent::Acknowledged) return sent;
  char ack[4];
  for (;;) {
    if (!wait_for(fd, POLLIN, deadline)) return Sent::TimedOut;
    const ssize_t n = ::recv(fd, ack, sizeof ack, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return n >= 2 && std::strncmp(ack, "ok", 2) == 0 ? Sent::Acknowledged : Sent::Refused;
  }
}

enum class Probe { HandedOver, NotListening, Unanswered, Foreign };

Probe probe(const std::string& path, const HandOver& self) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return Probe::NotListening;
  if (!S_ISSOCK(st.st_mode) || !owned_by_me(st)) return Probe::Foreign;
  sockaddr_un addr;
  if (!fill_address(path, addr)) return Probe::Foreign;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Probe::Foreign;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return Probe::NotListening;
  }
  if (!peer_is_me(fd)) {
    ::close(fd);
    return Probe::Foreign;
  }
  const Sent sent = hand_over(fd, self);
  ::close(fd);
  switch (sent) {
    case Sent::Acknowledged:
      return Probe::HandedOver;
    case Sent::TimedOut:
      return Probe::Unanswered;
    case Sent::Refused:
      return Probe::NotListening;  // it went away mid-way: try again
  }
  return Probe::NotListening;
}

// The lock file beside the socket, opened without following a link; -1 when it is not this user's own.
int open_lock_file(const std::string& path) {
  const std::string lock_path = path + ".lock";
  const mode_t old = ::umask(0177);
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  ::umask(old);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !owned_by_me(st)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Binds under a temporary name and renames it into place, so the socket appears whole or not at all.
int listen_on(const std::string& path) {
  const std::string temp = path + "." + std::to_string(::getpid()) + ".new";
  sockaddr_un addr;
  if (!fill_address(temp, addr)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  ::unlink(temp.c_str());
  const mode_t old = ::umask(0177);  // the socket is for this user only
  const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::umask(old);
  if (bound != 0 || ::listen(fd, 8) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

std::string foreign_message(const std::string& path) {
  return "single-instance socket " + path + " belongs to another user; running without the guard";
}

// Reads one hand-over line from a client within the time limit and acknowledges it. Runs on a strand
// of its own; the timer's handler keeps the socket alive, since it may run after this task ended.
asio::awaitable<void> serve_client(std::shared_ptr<asio::local::stream_protocol::socket> socket,
                                   std::shared_ptr<std::function<void(HandOver)>> callback) {
  asio::steady_timer limit(co_await asio::this_coro::executor, kHandOverTimeLimit);
  limit.async_wait([socket](const asio::error_code& ec) {
    if (!ec) socket->cancel();
  });
  std::string buffer;
  auto [ec, n] = co_await asio::async_read_until(*socket, asio::dynamic_buffer(buffer, kMaxMessage), '\n',
                                                 as_tuple(asio::use_awaitable));
  if (ec) co_return;
  HandOver h = parse_hand_over(std::string_view(buffer).substr(0, n));
  co_await asio::async_write(*socket, asio::buffer(std::string("ok\n")), as_tuple(asio::use_awaitable));
  limit.cancel();
  (*callback)(std::move(h));
}

}  // namespace

std::string single_instance_socket_name(const std::string& identifier) {
  std::string name = identifier;
  for (char& c : name)
    if (c == '.' || c == '-') c = '_';
  return name + "_si.sock";
}

Result<std::string> single_instance_socket_path(const std::string& identifier) {
  const std::string name = single_instance_socket_name(identifier);
  if (auto runtime_dir = folder_from_env("XDG_RUNTIME_DIR"); runtime_dir && is_private_folder(*runtime_dir))
    return Result<std::string>::success((*runtime_dir / name).string());
  std::optional<std::filesystem::path> cache = folder_from_env("XDG_CACHE_HOME");
  if (!cache)
    if (auto home = home_folder()) cache = *home / ".cache";
  if (!cache)
    return Result<std::string>::failure(
        "no runtime folder for the single-instance socket: neither "
        "XDG_RUNTIME_DIR nor HOME names a folder of this user");
  const std::filesystem::path folder = *cache / identifier;
  if (auto made = make_private_folder(folder); !made.ok()) return failure_of<std::string>(made);
  return Result<std::string>::success((folder / name).string());
}

SingleInstance::~SingleInstance() { release(); }

void SingleInstance::release() {
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    ::unlink(path_.c_str());  // still under the lock: nobody else can own this name yet
    listen_fd_ = -1;
  }
  if (lock_fd_ >= 0) {
    ::close(lock_fd_);
    lock_fd_ = -1;
  }
}

SingleInstance::Outcome SingleInstance::acquire(const std::string& path, const HandOver& self, std::string& message) {
  path_ = path;
  const int lock_fd = open_lock_file(path);
  if (lock_fd < 0) {
    message = foreign_message(path + ".lock");
    return Outcome::Unguarded;
  }
  const auto deadline = Clock::now() + kHandOverTimeLimit;
  for (;;) {
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
      // No running instance holds the lock, so a socket left at the name is stale.
      struct stat st {};
      if (::lstat(path.c_str(), &st) == 0 && !(S_ISSOCK(st.st_mode) && owned_by_me(st))) {
        ::close(lock_fd);
        message = foreign_message(path);
        return Outcome::Unguarded;
      }
      listen_fd_ = listen_on(path);
      if (listen_fd_ < 0) {
        message = "could not create the single-instance socket " + path + ": " + std::strerror(errno);
        ::close(lock_fd);
        return Outcome::Unguarded;
      }
      lock_fd_ = lock_fd;
      return Outcome::Primary;
    }
    // A running instance holds the lock; it may still be setting up its socket.
    switch (probe(path, self)) {
      case Probe::HandedOver:
        ::close(lock_fd);
        return Outcome::HandedOver;
      case Probe::Foreign:
        ::close(lock_fd);
        message = foreign_message(path);
        return Outcome::Unguarded;
      case Probe::Unanswered:
        break;
      case Probe::NotListening:
        if (Clock::now() < deadline) {
          std::this_thread::sleep_for(kLockRetryPause);
          continue;
        }
        break;
    }
    ::close(lock_fd);
    message = "the running instance did not answer within " + std::to_string(kHandOverTimeLimit.count()) +
              " s; it may be stuck: end it and launch again";
    return Outcome::Unanswered;
  }
}

void SingleInstance::serve(Runtime& runtime, std::function<void(HandOver)> callback) const {
  if (listen_fd_ < 0) return;
  using asio::local::stream_protocol;
  auto acceptor = std::make_shared<stream_protocol::acceptor>(runtime.io(), stream_protocol(), ::dup(listen_fd_));
  auto cb = std::make_shared<std::function<void(HandOver)>>(std::move(callback));
  asio::co_spawn(
      runtime.executor(),
      [acceptor, cb]() -> asio::awaitable<void> {
        for (;;) {
          auto [ec, socket] = co_await acceptor->async_accept(as_tuple(asio::use_awaitable));
          if (ec) {
            if (ec == asio::error::operation_aborted) co_return;
            continue;
          }
          if (!peer_is_me(socket.native_handle())) continue;  // another user's process: ignored unread
          auto strand = asio::make_strand(acceptor->get_executor());
          auto client = std::make_shared<stream_protocol::socket>(strand, stream_protocol(), socket.release());
          asio::co_spawn(strand, serve_client(std::move(client), cb), asio::detached);
        }
      },
      asio::detached);
}

}  // namespace lv
