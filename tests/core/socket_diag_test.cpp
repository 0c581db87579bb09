/*
 * Opens real sockets in the test process and checks what the lookups say about them: the owner of
 * an abstract Unix name and the listeners on a TCP port. The helpers answer -1 on failure, else a
 * descriptor that the test must close. Expected owners are the process's own effective user, and a
 * TCP listener is recognised by its inode.
 */
#include "core/socket_diag.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace lv {
namespace {

int bound_abstract(const std::string& name) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path[0] stays zero, which marks the name as abstract; no file is made.
  std::memcpy(addr.sun_path + 1, name.data(), name.size());
  // Every byte within the length belongs to an abstract name, so it must end right after the last
  // character: 2 + 1 + 10 = 13 for a name of ten.
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), size) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(SocketDiag, AnAbstractNameIsOwnedByWhoeverBoundIt) {
  const std::string name = "lv_diag_" + std::to_string(getpid());
  EXPECT_EQ(abstract_socket_owner(name), std::nullopt);
  const int fd = bound_abstract(name);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(abstract_socket_owner(name), geteuid()) << "bound, not listening";
  ASSERT_EQ(listen(fd, 1), 0);
  EXPECT_EQ(abstract_socket_owner(name), geteuid()) << "listening";
  EXPECT_EQ(abstract_socket_owner(name + "x"), std::nullopt) << "another name";
  close(fd);
  EXPECT_EQ(abstract_socket_owner(name), std::nullopt);
}

// Answers the socket listening on [::]:port (port 0: any free one) and its port.
int listen_v6(bool v6only, unsigned short& port) {
  const int fd = socket(AF_INET6, SOCK_STREAM, 0);
  const int flag = v6only ? 1 : 0;
  // Set both ways, as the default is a system setting, and before bind, after which Linux refuses
  // the change.
  setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &flag, sizeof flag);
  sockaddr_in6 addr{};
  addr.sin6_family = AF_INET6;
  addr.sin6_addr = in6addr_any;
  socklen_t size = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), size) != 0 || listen(fd, 1) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
    close(fd);
    return -1;
  }
  port = ntohs(addr.sin6_port);
  return fd;
}

std::uint64_t inode_of(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? st.st_ino : 0;
}

TEST(SocketDiag, ListenersTellTheirOwnerAndWhetherTheyAreIpv6Only) {
  for (const bool v6only : {true, false}) {
    SCOPED_TRACE(v6only ? "IPv6 only" : "both families");
    unsigned short port = 0;
    const int fd = listen_v6(v6only, port);
    ASSERT_GE(fd, 0);
    const auto listeners = tcp_listeners(port);
    ASSERT_TRUE(listeners.has_value());
    // Another socket may listen on the same port number, for instance over IPv4, so the port alone
    // does not identify ours.
    const auto it = std::find_if(listeners->begin(), listeners->end(),
                                 [&](const TcpListener& l) { return l.inode == inode_of(fd); });
    ASSERT_NE(it, listeners->end());
    EXPECT_EQ(it->family, AF_INET6);
    EXPECT_EQ(it->owner, geteuid());
    EXPECT_EQ(it->v6only, v6only);
    close(fd);
  }
}

}  // namespace
}  // namespace lv
