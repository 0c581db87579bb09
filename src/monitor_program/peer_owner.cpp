/*
 * Asks the kernel over a sock_diag netlink socket which user owns the TCP socket at the far end of
 * a connection. One request is sent and one reply read, on a descriptor opened and closed within
 * the call, so calls share no state. A failure at any step gives an empty result, which means
 * unknown.
 */
#include "monitor_program/peer_owner.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace lv::monitor_program {

std::optional<uid_t> loopback_peer_owner(const sockaddr_in& peer, const sockaddr_in& local) {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return std::nullopt;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } query{};
  query.header.nlmsg_len = sizeof(query);
  query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  // Without NLM_F_DUMP this asks for one exact socket, so a single recv is enough.
  query.header.nlmsg_flags = NLM_F_REQUEST;
  query.request.sdiag_family = AF_INET;
  query.request.sdiag_protocol = IPPROTO_TCP;
  query.request.idiag_states = ~0u;
  // The peer's own socket: its source is the peer's address, its destination ours.
  query.request.id.idiag_sport = peer.sin_port;
  query.request.id.idiag_dport = local.sin_port;
  std::memcpy(query.request.id.idiag_src, &peer.sin_addr, sizeof(peer.sin_addr));
  std::memcpy(query.request.id.idiag_dst, &local.sin_addr, sizeof(local.sin_addr));
  query.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  query.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  std::optional<uid_t> owner;
  if (::sendto(fd, &query, sizeof(query), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel)) ==
      static_cast<ssize_t>(sizeof(query))) {
    alignas(nlmsghdr) char buffer[8192];
    const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
    const auto* message = reinterpret_cast<const nlmsghdr*>(buffer);
    constexpr std::size_t header = (sizeof(nlmsghdr) + NLMSG_ALIGNTO - 1) & ~std::size_t{NLMSG_ALIGNTO - 1};
    // A failed lookup is answered with NLMSG_ERROR, which the type test turns away. The signed
    // cast matters: a recv result of -1 compared as unsigned would pass for a huge length.
    if (got >= static_cast<ssize_t>(header + sizeof(inet_diag_msg)) && message->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
        message->nlmsg_len <= static_cast<std::uint32_t>(got)) {
      inet_diag_msg info{};
      std::memcpy(&info, buffer + header, sizeof(info));
      owner = info.idiag_uid;
    }
  }
  ::close(fd);
  return owner;
}

}  // namespace lv::monitor_program
