#include "app/single_instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

namespace lv {
namespace {

using nlohmann::json;
constexpr std::size_t kMaxMessage = 1 << 20;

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

bool write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Sends this launch to the instance behind `fd` and waits for its acknowledgement.
bool hand_over(int fd, const HandOver& self) {
  const std::string message = json{{"args", self.args}, {"cwd", self.cwd}}.dump() + "\n";
  if (!write_all(fd, message)) return false;
  char ack[4];
  ssize_t n = ::read(fd, ack, sizeof ack);
  return n >= 2 && std::strncmp(ack, "ok", 2) == 0;
}

enum class Probe { HandedOver, Stale, Foreign };

Probe probe(const std::string& path, const HandOver& self) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return Probe::Stale;
  if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) return Probe::Foreign;
  sockaddr_un addr;
  if (!fill_address(path, addr)) return Probe::Foreign;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Probe::Foreign;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return Probe::Stale;  // nobody listens: left behind by an instance that died
  }
  if (!peer_is_me(fd)) {
    ::close(fd);
    return Probe::Foreign;
  }
  const bool ok = hand_over(fd, self);
  ::close(fd);
  return ok ? Probe::HandedOver : Probe::Stale;
}

int listen_on(const std::string& path) {
  sockaddr_un addr;
  if (!fill_address(path, addr)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const mode_t old = ::umask(0177);  // the socket is for this user only
  const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::umask(old);
  if (bound != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string single_instance_socket_path(const std::string& identifier) {
  std::string name = identifier;
  for (char& c : name)
    if (c == '.' || c == '-') c = '_';
  return "/tmp/" + name + "_si.sock";
}

SingleInstance::~SingleInstance() { release(); }

void SingleInstance::release() {
  if (listen_fd_ < 0) return;
  ::close(listen_fd_);
  ::unlink(path_.c_str());
  listen_fd_ = -1;
}

SingleInstance::Outcome SingleInstance::acquire(const std::string& path, const HandOver& self, std::string& message) {
  path_ = path;
  for (int attempt = 0; attempt < 3; ++attempt) {
    switch (probe(path, self)) {
      case Probe::HandedOver: return Outcome::HandedOver;
      case Probe::Foreign:
        message = "single-instance socket " + path + " belongs to another user; running without the guard";
        return Outcome::Unguarded;
      case Probe::Stale: break;
    }
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == geteuid()) ::unlink(path.c_str());
    listen_fd_ = listen_on(path);
    if (listen_fd_ >= 0) return Outcome::Primary;
    // Another launch bound it between our probe and our bind: try handing over to it.
  }
  message = "could not create the single-instance socket " + path + ": " + std::strerror(errno);
  return Outcome::Unguarded;
}

void SingleInstance::serve(Runtime& runtime, std::function<void(HandOver)> callback) {
  if (listen_fd_ < 0) return;
  using asio::local::stream_protocol;
  auto acceptor = std::make_shared<stream_protocol::acceptor>(runtime.io(), stream_protocol(), ::dup(listen_fd_));
  auto cb = std::make_shared<std::function<void(HandOver)>>(std::move(callback));
  asio::co_spawn(runtime.executor(), [acceptor, cb]() -> asio::awaitable<void> {
    for (;;) {
      auto [ec, socket] = co_await acceptor->async_accept(asio::experimental::as_tuple(asio::use_awaitable));
      if (ec) {
        if (ec == asio::error::operation_aborted) co_return;
        continue;
      }
      if (!peer_is_me(socket.native_handle())) continue;  // another user's process: ignored unread
      std::string buffer;
      auto [rec, n] = co_await asio::async_read_until(socket, asio::dynamic_buffer(buffer, kMaxMessage), '\n',
                                                      asio::experimental::as_tuple(asio::use_awaitable));
      if (rec) continue;
      json message = json::parse(buffer.substr(0, n), nullptr, false);
      HandOver h;
      if (message.is_object()) {
        if (message.contains("args") && message["args"].is_array())
          for (const auto& a : message["args"])
            if (a.is_string()) h.args.push_back(a.get<std::string>());
        if (message.contains("cwd") && message["cwd"].is_string()) h.cwd = message["cwd"].get<std::string>();
      }
      co_await asio::async_write(socket, asio::buffer(std::string("ok\n")), asio::experimental::as_tuple(asio::use_awaitable));
      (*cb)(std::move(h));
    }
  }, asio::detached);
}

}  // namespace lv
