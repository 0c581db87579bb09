#pragma once
// Who owns the other end of a loopback TCP connection, asked of the kernel's socket table.
#include <netinet/in.h>
#include <sys/types.h>

#include <optional>

namespace lv::monitor_program {

// The user owning the socket at `peer` that is connected to `local`; none when the kernel cannot say.
std::optional<uid_t> loopback_peer_owner(const sockaddr_in& peer, const sockaddr_in& local);

}  // namespace lv::monitor_program
