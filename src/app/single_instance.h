#pragma once
// One running instance per user: a later launch hands its arguments and working folder to the
// running one over a Unix-domain socket and ends.
#include <functional>
#include <string>
#include <vector>

#include "core/runtime.h"

namespace lv {

struct HandOver {
  std::vector<std::string> args;
  std::string cwd;
};

// "/tmp/" + identifier with "." and "-" as "_" + "_si.sock".
std::string single_instance_socket_path(const std::string& identifier);

class SingleInstance {
 public:
  enum class Outcome {
    Primary,     // this process is the running instance and listens for later launches
    HandedOver,  // another instance of this user took the launch: exit 0
    Unguarded,   // the socket belongs to someone else: run without the guard
  };

  SingleInstance() = default;
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  Outcome acquire(const std::string& path, const HandOver& self, std::string& message);

  // Stops being the running instance: the socket goes, so the next launch starts afresh.
  void release();

  // Accepts later launches as a task of the runtime; `callback` runs for each accepted hand-over.
  void serve(Runtime& runtime, std::function<void(HandOver)> callback);

 private:
  std::string path_;
  int listen_fd_ = -1;
};

}  // namespace lv
