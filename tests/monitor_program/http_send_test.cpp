// An answer is written within its connection's life, however the peer reads.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "monitor_program/http_service.h"

using namespace lv::monitor_program;
using namespace std::chrono_literals;

TEST(HttpSend, AnAnswerEndsWithItsConnectionsLife) {
  enum class Peer { reads_at_once, reads_a_little_now_and_then, never_reads };
  struct Case {
    const char* peer_name;
    Peer peer;
    std::chrono::milliseconds life;
    bool sent;
  };
  const Case cases[] = {
      {"reads at once", Peer::reads_at_once, 20s, true},
      {"reads a little now and then", Peer::reads_a_little_now_and_then, 300ms, false},
      {"never reads", Peer::never_reads, 300ms, false},
  };
  const std::string answer(std::size_t{32} << 20, 'x');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.peer_name);
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    std::atomic<bool> done{false};
    std::size_t received = 0;
    std::thread peer([&] {
      if (c.peer == Peer::never_reads) {
        while (!done) std::this_thread::sleep_for(1ms);
        return;
      }
      const bool little = c.peer == Peer::reads_a_little_now_and_then;
      char buffer[65536];
      while (!done && received < answer.size()) {
        const ssize_t n = ::recv(fds[1], buffer, little ? 1024 : sizeof(buffer), MSG_DONTWAIT);
        if (n == 0) break;
        if (n > 0) received += static_cast<std::size_t>(n);
        if (little || n < 0) std::this_thread::sleep_for(little ? 5ms : 1ms);
      }
    });
    // The service's own wait for a peer that takes nothing: longer than any life here.
    const bool sent = send_before(fds[0], answer, std::chrono::steady_clock::now() + c.life, 15s);
    // A peer that takes everything is left to take it.
    if (!sent) done = true;
    peer.join();
    EXPECT_EQ(sent, c.sent);
    if (c.sent) {
      EXPECT_EQ(received, answer.size());
    }
    ::close(fds[0]);
    ::close(fds[1]);
  }
}
