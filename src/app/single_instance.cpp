#include "app/single_instance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <thread>

#include "core/socket_diag.h"

namespace lv {
namespace {

using Clock = std::chrono::steady_clock;
using asio::experimental::as_tuple;
constexpr std::size_t kMaxMessage = 1 << 20;
constexpr auto kRetryPause = std::chrono::milliseconds(10);

// The abstract address of `name`: a leading NUL, then the name, its length given by the address size.
std::optional<socklen_t> fill_address(const std::string& name, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (name.empty() || name.size() >= sizeof addr.sun_path) return std::nullopt;
  std::memcpy(addr.sun_path + 1, name.data(), name.size());
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

bool peer_is_me(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == geteuid();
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

// Sends this launch to the instance behind `fd` and waits for its acknowledgement, both by the deadline.
Sent hand_over(int fd, const HandOver& self, Clock::time_point deadline) {
  if (const Sent sent = send_until(fd, hand_over_message(self), deadline); sent != Sent::Acknowledged) return sent;
  char ack[4];
  for (;;) {
    if (!wait_for(fd, POLLIN, deadline)) return Sent::TimedOut;
    const ssize_t n = ::recv(fd, ack, sizeof ack, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return n >= 2 && std::strncmp(ack, "ok", 2) == 0 ? Sent::Acknowledged : Sent::Refused;
  }
}

enum class Probe { HandedOver, NotYet, Unanswered, Foreign };

// A name that takes no connection now (bound without listening, or a full backlog) belongs to whoever
// holds the socket; without a way to tell, it is taken for this user's.
Probe not_reached(const std::string& name) {
  const auto owner = abstract_socket_owner(name);
  return owner && *owner != ::geteuid() ? Probe::Foreign : Probe::NotYet;
}

// Connects without blocking: a listener whose backlog is full would hold a blocking connect for good.
Probe probe(const std::string& name, const HandOver& self, Clock::time_point deadline) {
  sockaddr_un addr;
  const auto size = fill_address(name, addr);
  if (!size) return Probe::Foreign;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Probe::Foreign;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), *size) != 0) {
    ::close(fd);
    return not_reached(name);  // refused or backlog full; or just gone, and the next bind tells
  }
  if (!peer_is_me(fd)) {
    ::close(fd);
    return Probe::Foreign;
  }
  const Sent sent = hand_over(fd, self, deadline);
  ::close(fd);
  switch (sent) {
    case Sent::Acknowledged:
      return Probe::HandedOver;
    case Sent::TimedOut:
      return Probe::Unanswered;
    case Sent::Refused:
      return Probe::NotYet;  // it went away mid-way: try again
  }
  return Probe::NotYet;
}

// Binding the name is what makes this launch the running instance; -1 with errno when it cannot.
int listen_on(const std::string& name) {
  sockaddr_un addr;
  const auto size = fill_address(name, addr);
  if (!size) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), *size) != 0 || ::listen(fd, 8) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

std::string foreign_message(const std::string& name) {
  return "single-instance socket @" + name + " belongs to another user; running without the guard";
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

std::string single_instance_name(const std::string& identifier) {
  std::string name = identifier;
  for (char& c : name)
    if (c == '.' || c == '-') c = '_';
  return name + "_si.sock." + std::to_string(::geteuid());
}

SingleInstance::~SingleInstance() { release(); }

void SingleInstance::release() {
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
  }
}

SingleInstance::Outcome SingleInstance::acquire(const std::string& name, const HandOver& self, std::string& message) {
  const auto deadline = Clock::now() + kHandOverTimeLimit;
  for (;;) {
    listen_fd_ = listen_on(name);
    if (listen_fd_ >= 0) return Outcome::Primary;
    if (errno != EADDRINUSE) {
      message = "could not create the single-instance socket @" + name + ": " + std::strerror(errno);
      return Outcome::Unguarded;
    }
    // A running instance holds the name; it may still be setting up, or just ending.
    switch (probe(name, self, deadline)) {
      case Probe::HandedOver:
        return Outcome::HandedOver;
      case Probe::Foreign:
        message = foreign_message(name);
        return Outcome::Unguarded;
      case Probe::Unanswered:
        break;
      case Probe::NotYet:
        if (Clock::now() < deadline) {
          std::this_thread::sleep_for(kRetryPause);
          continue;
        }
        break;
    }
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
