/*
 * Asks the Linux kernel for its socket tables over a netlink socket and filters the answers. Both
 * lookups build a request, a netlink header followed by a family-specific part, and give it to
 * dump with a callback that sees one answer at a time; attributes then walks the variable part of
 * that answer. What the callbacks receive points into dump's buffer and holds only during the
 * call, so they copy out what they keep. A result counts only if dump saw the end marker, because
 * a partial table could hide a socket.
 */
#include "core/socket_diag.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>

namespace lv {
namespace {

// The netlink macros cast in C's way; these are the same steps.
const char* payload_of(const nlmsghdr& h) { return reinterpret_cast<const char*>(&h) + NLMSG_LENGTH(0); }
const char* payload_of(const rtattr& a) { return reinterpret_cast<const char*>(&a) + RTA_LENGTH(0); }
// Needs rta_len to cover the header, or the subtraction wraps; attributes checks that before it
// calls back.
std::size_t payload_size(const rtattr& a) { return a.rta_len - RTA_LENGTH(0); }

// Sends one dump request and hands each answer to `each`; false when the table could not be read whole.
bool dump(const void* request, std::size_t size, const std::function<void(const nlmsghdr&)>& each) {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return false;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  iovec iov{const_cast<void*>(request), size};
  msghdr message{&kernel, sizeof kernel, &iov, 1, nullptr, 0, 0};
  bool whole = false;
  if (::sendmsg(fd, &message, 0) == static_cast<ssize_t>(size)) {
    alignas(nlmsghdr) std::array<char, 32768> buffer;
    // A dump may span several datagrams, each with several messages: the outer loop receives until
    // an end or error message, and the inner one steps through the buffer.
    for (bool done = false; !done;) {
      const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      auto left = static_cast<std::size_t>(n);
      for (const char* at = buffer.data(); left >= sizeof(nlmsghdr);) {
        const auto* h = reinterpret_cast<const nlmsghdr*>(at);
        if (h->nlmsg_len < sizeof(nlmsghdr) || h->nlmsg_len > left) break;
        // Messages are padded to 4 bytes: a length of 18 moves on by 20. The last may lack its
        // padding, and min keeps left from wrapping below zero.
        const std::size_t step = std::min<std::size_t>(NLMSG_ALIGN(h->nlmsg_len), left);
        at += step;
        left -= step;
        if (h->nlmsg_type == NLMSG_DONE) {
          whole = done = true;
          break;
        }
        if (h->nlmsg_type == NLMSG_ERROR) {
          // Ends the reading with whole still false, so the caller drops what was collected.
          done = true;
          break;
        }
        each(*h);
      }
    }
  }
  ::close(fd);
  return whole;
}

// Calls `each` with every attribute after the fixed part `Fixed` of an answer.
template <class Fixed>
void attributes(const nlmsghdr& h, const std::function<void(const rtattr&)>& each) {
  if (h.nlmsg_len < NLMSG_LENGTH(NLMSG_ALIGN(sizeof(Fixed)))) return;
  const char* at = payload_of(h) + NLMSG_ALIGN(sizeof(Fixed));
  std::size_t left = h.nlmsg_len - NLMSG_LENGTH(NLMSG_ALIGN(sizeof(Fixed)));
  while (left >= sizeof(rtattr)) {
    const auto* a = reinterpret_cast<const rtattr*>(at);
    if (a->rta_len < sizeof(rtattr) || a->rta_len > left) return;
    each(*a);
    const std::size_t step = std::min<std::size_t>(RTA_ALIGN(a->rta_len), left);
    at += step;
    left -= step;
  }
}

}  // namespace

std::optional<uid_t> abstract_socket_owner(const std::string& name) {
  struct {
    nlmsghdr header;
    unix_diag_req request;
  } ask{};
  ask.header.nlmsg_len = sizeof ask;
  ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  ask.request.sdiag_family = AF_UNIX;
  // Unix sockets reuse the TCP state numbers; one that is neither listening nor connected is in
  // TCP_CLOSE.
  ask.request.udiag_states = (1U << TCP_LISTEN) | (1U << TCP_CLOSE);
  ask.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_UID;
  // An abstract address starts with a zero byte, so "app" is compared as 4 bytes and a path of the
  // same letters cannot match.
  const std::string address = std::string(1, '\0') + name;
  std::optional<uid_t> owner;
  const bool read = dump(&ask, sizeof ask, [&](const nlmsghdr& h) {
    std::optional<uid_t> uid;
    bool named = false;
    attributes<unix_diag_msg>(h, [&](const rtattr& a) {
      const char* data = payload_of(a);
      const std::size_t length = payload_size(a);
      if (a.rta_type == UNIX_DIAG_NAME)
        named = length == address.size() && std::memcmp(data, address.data(), length) == 0;
      if (a.rta_type == UNIX_DIAG_UID && length >= sizeof(std::uint32_t)) {
        std::uint32_t value = 0;
        std::memcpy(&value, data, sizeof value);
        uid = value;
      }
    });
    // Decided after the attributes are read, so their order does not matter.
    if (named && uid) owner = uid;
  });
  return read ? owner : std::nullopt;
}

std::optional<std::vector<TcpListener>> tcp_listeners(unsigned short port) {
  std::vector<TcpListener> listeners;
  for (const int family : {AF_INET, AF_INET6}) {
    struct {
      nlmsghdr header;
      inet_diag_req_v2 request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.request.sdiag_family = static_cast<std::uint8_t>(family);
    ask.request.sdiag_protocol = IPPROTO_TCP;
    ask.request.idiag_states = 1U << TCP_LISTEN;
    const bool read = dump(&ask, sizeof ask, [&](const nlmsghdr& h) {
      if (h.nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return;
      inet_diag_msg m_copy;
      std::memcpy(&m_copy, payload_of(h), sizeof m_copy);
      const inet_diag_msg* m = &m_copy;
      // The request leaves the port at zero, so listeners on every port come back; the kernel
      // gives the port in network byte order.
      if (ntohs(m->id.idiag_sport) != port) return;
      TcpListener listener{family, m->idiag_inode, m->idiag_uid, false};
      attributes<inet_diag_msg>(h, [&](const rtattr& a) {
        if (a.rta_type == INET_DIAG_SKV6ONLY && payload_size(a) >= 1) listener.v6only = *payload_of(a) != 0;
      });
      listeners.push_back(listener);
    });
    // One unread family voids the whole answer; an empty list therefore means that nothing listens
    // on the port.
    if (!read) return std::nullopt;
  }
  return listeners;
}

}  // namespace lv
