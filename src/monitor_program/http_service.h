#pragma once
// The monitor's HTTP/1.1 service on 127.0.0.1: GET only, only for requests addressed to it by name and
// coming from the monitor's own user, with cross-origin reads for the application's page alone.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "monitor_program/monitor_core.h"

namespace lv::monitor_program {

inline constexpr unsigned short kServicePort = 9753;
inline constexpr std::string_view kPageOrigin = "lumivorne://localhost";

struct HttpAnswer {
  int status = 200;
  std::string body;
  bool close = false;
};

// The answer to one request's head (request line and header lines, without the blank line).
HttpAnswer answer_request(std::string_view head, const Answers& answers, std::string_view updated);

// The bytes of an answer, with the headers the page's origin needs.
std::string format_answer(const HttpAnswer& answer, std::string_view origin);

// The Origin header of a request's head, or empty.
std::string origin_of(std::string_view head);

// Sends every byte before `deadline`, waiting at most `idle` for the peer to take more; false when it did not.
// A connection's life holds while its answer is written, however slowly the peer reads.
bool send_before(int fd, std::string_view bytes, std::chrono::steady_clock::time_point deadline,
                 std::chrono::milliseconds idle);

class HttpService {
 public:
  explicit HttpService(std::function<std::shared_ptr<const Answers>()> answers);
  // Binds 127.0.0.1:kServicePort; the system's error text on failure.
  std::string listen();
  // Serves until the process ends.
  void serve();

 private:
  void serve_connection(int fd);
  std::function<std::shared_ptr<const Answers>()> answers_;
  int listener_ = -1;
};

}  // namespace lv::monitor_program
