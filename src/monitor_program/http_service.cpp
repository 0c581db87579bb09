/*
 * Serves prepared answers as JSON over loopback HTTP. One loop accepts connections, turns away
 * other users' and those above the limit, and gives each remaining one a detached thread. That
 * thread gathers bytes up to a blank line, has the head checked and answered, and sends the result
 * under a deadline, again and again until the connection must close. Listening must succeed before
 * serving starts, and the service object must outlive the threads, which use it through `this`.
 */
#include "monitor_program/http_service.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "monitor_program/peer_owner.h"
#include "monitor_program/program_log.h"
#include "monitor_program/text.h"

namespace lv::monitor_program {
namespace {

constexpr std::size_t kMaxHead = std::size_t{16} * 1024;
constexpr int kMaxConnections = 32;  // of the monitor's own user
constexpr int kIdleSeconds = 15;
constexpr std::chrono::milliseconds kIdle = std::chrono::seconds(kIdleSeconds);
// No connection holds its place for good: after this long, or this many answers, it is closed.
constexpr auto kConnectionLife = std::chrono::seconds(60);
constexpr int kMaxRequests = 100;
constexpr auto kRefusalLogPause = std::chrono::seconds(60);
// The accept loop tests and raises this count, and the connection threads only lower it. With one
// thread in serve(), the limit therefore cannot be passed between the test and the raise.
std::atomic<int> open_connections{0};

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view trim_blanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The value of a header (names compared without case); empty when absent.
std::string header_of(std::string_view head, std::string_view name) {
  const std::string wanted = lower(name);
  // Starting at the first line break skips the request line. When a header is repeated, its first
  // line wins.
  std::size_t at = head.find("\r\n");
  while (at != std::string_view::npos && at < head.size()) {
    at += 2;
    // The head comes without its final line break, so the last header line ends where the head
    // does.
    const auto end = std::min(head.find("\r\n", at), head.size());
    const std::string_view line = head.substr(at, end - at);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && lower(trim_blanks(line.substr(0, colon))) == wanted)
      return std::string(trim_blanks(line.substr(colon + 1)));
    at = end;
    if (end == head.size()) break;
  }
  return {};
}

std::string_view reason_of(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 431:
      return "Request Header Fields Too Large";
    default:
      return "Error";
  }
}

HttpAnswer error_answer(int status, std::string_view why, bool close = false) {
  return {status, nlohmann::json{{"error", why}}.dump(), close};
}

void set_receive_wait(int fd, std::chrono::steady_clock::duration wait) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(wait).count();
  // The wait is split into whole seconds and the rest: 14.5 seconds become 14 and 500000
  // microseconds.
  timeval tv{static_cast<time_t>(micros / 1000000), static_cast<suseconds_t>(micros % 1000000)};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
}

// One line a minute at most, however many connections another user makes.
void log_refusal() {
  // These statics have no lock: only the accept loop calls this function, and it must stay on one
  // thread.
  static std::chrono::steady_clock::time_point logged_at;
  static long long unlogged = 0;
  ++unlogged;
  const auto now = std::chrono::steady_clock::now();
  // The first refusal is logged at once. If 40 more come within the minute, they are only counted,
  // and the next one after it logs 41.
  if (logged_at != std::chrono::steady_clock::time_point{} && now - logged_at < kRefusalLogPause) return;
  log_info(fmt::format("refused {} connection{} from another user", unlogged, unlogged == 1 ? "" : "s"));
  unlogged = 0;
  logged_at = now;
}

bool from_own_user(int fd) {
  sockaddr_in peer{}, local{};
  socklen_t peer_size = sizeof(peer), local_size = sizeof(local);
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 || peer.sin_family != AF_INET)
    return false;
  // The owner is looked up from both ends of the connection. When none is found, the connection is
  // refused like another user's.
  const auto owner = loopback_peer_owner(peer, local);
  return owner && *owner == ::getuid();
}

}  // namespace

std::string origin_of(std::string_view head) { return header_of(head, "Origin"); }

bool send_before(int fd, std::string_view bytes, std::chrono::steady_clock::time_point deadline,
                 std::chrono::milliseconds idle) {
  while (!bytes.empty()) {
    // The time left is worked out anew each round, so a peer that takes a few bytes at a time
    // restarts the idle wait but never moves the deadline.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds::zero()) return false;
    pollfd p{fd, POLLOUT, 0};
    // The cast above rounds down to whole milliseconds, so one is added: with 3.7 ms left the wait
    // is 4 ms, not one that ends just before the deadline.
    const int ready = ::poll(&p, 1, static_cast<int>(std::min(left, idle).count()) + 1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE, which by default ends
    // the process. MSG_DONTWAIT keeps a large answer from blocking past the deadline; what was not
    // taken goes out in a later round.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

HttpAnswer answer_request(std::string_view head, const Answers& answers, std::string_view updated) {
  const std::string_view request_line = head.substr(0, head.find("\r\n"));
  const auto first_space = request_line.find(' ');
  const auto second_space = request_line.find(' ', first_space + 1);
  // Without a first space, `first_space + 1` wraps to 0, so the second search is still valid and
  // finds nothing either.
  if (first_space == std::string_view::npos || second_space == std::string_view::npos)
    return error_answer(400, "bad request line", true);
  // "GET /live?x=1 HTTP/1.1" splits into "GET", "/live?x=1" and "HTTP/1.1"; the query is cut off
  // further down. A further space would land in the version and be refused there.
  const std::string_view method = request_line.substr(0, first_space);
  const std::string_view target = request_line.substr(first_space + 1, second_space - first_space - 1);
  const std::string_view version = request_line.substr(second_space + 1);
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return error_answer(400, "unsupported HTTP version", true);
  bool close = version == "HTTP/1.0" || lower(header_of(head, "Connection")) == "close";
  // A page whose own name was pointed at 127.0.0.1 sends its own name: it reads nothing.
  const std::string host = lower(header_of(head, "Host"));
  // The port is part of the match, so a bare "localhost" is refused, as is a request without a
  // Host header.
  if (host != fmt::format("127.0.0.1:{}", kServicePort) && host != fmt::format("localhost:{}", kServicePort))
    return error_answer(403, "unknown host", close);
  if (method != "GET") {
    HttpAnswer a = error_answer(405, "only GET is served", close);
    return a;
  }
  // A body is never read here. Its bytes would stay in the connection's buffer and be taken for
  // the next request's head, so the connection closes.
  if (!header_of(head, "Content-Length").empty() && header_of(head, "Content-Length") != "0")
    return error_answer(400, "a GET request has no body", true);
  if (!header_of(head, "Transfer-Encoding").empty()) return error_answer(400, "a GET request has no body", true);
  const std::string_view path = target.substr(0, target.find('?'));
  HttpAnswer a;
  a.close = close;
  if (path == "/live") {
    // The answers are shared and const, so the time is written into a copy made for this request.
    nlohmann::json live = answers.live;
    live["updated"] = updated;
    // The replace handler writes U+FFFD for bytes that are not valid UTF-8, so such text cannot
    // make this dump throw.
    a.body = live.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } else if (path == "/harness-history") {
    a.body = answers.harness_history.dump();
  } else if (path == "/history") {
    a.body = answers.history.dump();
  } else {
    return error_answer(404, "not found", close);
  }
  return a;
}

std::string format_answer(const HttpAnswer& answer, std::string_view origin) {
  // Content-Length counts the body's bytes; on a connection kept open, it is how the client knows
  // where this answer ends.
  std::string out = fmt::format(
      "HTTP/1.1 {} {}\r\nContent-Type: application/json; charset=utf-8\r\n"
      "Content-Length: {}\r\nCache-Control: no-store\r\n",
      answer.status, reason_of(answer.status), answer.body.size());
  if (answer.status == 405) out += "Allow: GET\r\n";
  // A page of another origin gets the answer without this header, and its browser then withholds
  // the content from the page's script. Vary tells caches that the answer depends on the origin.
  if (origin == kPageOrigin) out += fmt::format("Access-Control-Allow-Origin: {}\r\nVary: Origin\r\n", kPageOrigin);
  out += answer.close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
  out += answer.body;
  return out;
}

// The callback runs on the connection threads, several at a time, and its result is dereferenced
// unchecked: it must allow concurrent calls and never return null.
HttpService::HttpService(std::function<std::shared_ptr<const Answers>()> answers) : answers_(std::move(answers)) {}

std::string HttpService::listen() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) return std::strerror(errno);
  // With SO_REUSEADDR a restarted monitor can bind while connections of the previous run are still
  // in TIME_WAIT.
  const int on = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kServicePort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener_, 64) != 0) {
    // The text is taken before the socket is closed, as close may change errno.
    std::string why = std::strerror(errno);
    ::close(listener_);
    listener_ = -1;
    return why;
  }
  return {};
}

void HttpService::serve() {
  for (;;) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno != EINTR && errno != ECONNABORTED) log_error(fmt::format("accept failed: {}", std::strerror(errno)));
      continue;
    }
    // Task titles are the user's own prompts: another user's program reads none of them. Refused before
    // anything is counted, so that their connections never take this user's places.
    if (!from_own_user(fd)) {
      const std::string refusal =
          format_answer(error_answer(403, "connections are served for the monitor's own user only", true), "");
      // One try without waiting, its result ignored: a peer that does not read cannot hold up the
      // accept loop.
      [[maybe_unused]] const auto sent = ::send(fd, refusal.data(), refusal.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      ::close(fd);
      log_refusal();
      continue;
    }
    // Above the limit the connection is closed without an answer, which costs neither a thread nor
    // a wait.
    if (open_connections.load() >= kMaxConnections) {
      ::close(fd);
      continue;
    }
    ++open_connections;
    // The thread owns the descriptor from here: it closes it first and then gives up its place in
    // the count.
    std::thread([this, fd] {
      serve_connection(fd);
      ::close(fd);
      --open_connections;
    }).detach();
  }
}

void HttpService::serve_connection(int fd) {
  const auto end_of_life = std::chrono::steady_clock::now() + kConnectionLife;
  std::string buffer;
  char chunk[4096];
  for (int served = 0;;) {
    const auto end = buffer.find("\r\n\r\n");
    if (end == std::string::npos) {
      // The size is tested before each receive, so a buffer of exactly 16384 bytes may still grow
      // by one chunk, to 20480 at most.
      if (buffer.size() > kMaxHead) {
        send_before(fd, format_answer(error_answer(431, "request head too large", true), ""), end_of_life, kIdle);
        return;
      }
      // A head sent a byte at a time holds the connection no longer than its life.
      const auto left = end_of_life - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) return;
      // The wait is the shorter of the idle time and the life left: 50 seconds in, it is 10
      // seconds rather than 15.
      set_receive_wait(fd, std::min<std::chrono::steady_clock::duration>(left, std::chrono::seconds(kIdleSeconds)));
      const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
      if (n < 0 && errno == EINTR) continue;
      // Zero means the peer has closed and a negative result includes a timeout; both end the
      // connection without an answer.
      if (n <= 0) return;
      buffer.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    const std::string head = buffer.substr(0, end);
    // The 4 covers the blank line. Bytes after it begin the next request, which is looked for in
    // the buffer before more is received.
    buffer.erase(0, end + 4);
    // Holding this pointer keeps one set of answers alive while the reply is built, even if the
    // callback's owner moves on to a newer one.
    const auto answers = answers_();
    HttpAnswer answer = answer_request(head, *answers, local_time_text(std::time(nullptr)));
    // A refused request ends its connection: a page asking under another name keeps no place open.
    if (answer.status >= 400 || ++served >= kMaxRequests || std::chrono::steady_clock::now() >= end_of_life)
      answer.close = true;
    if (!send_before(fd, format_answer(answer, origin_of(head)), end_of_life, kIdle) || answer.close) return;
  }
}

}  // namespace lv::monitor_program
