#pragma once
// One running instance per user: a later launch hands its arguments and working folder to the
// running one over a Unix-domain socket and ends. Which launch runs is decided by an advisory lock
// on a file beside the socket, held for as long as the running instance lives.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/hand_over_message.h"
#include "core/result.h"
#include "core/runtime.h"

namespace lv {

// The socket's file name: the identifier with "." and "-" as "_", then "_si.sock".
std::string single_instance_socket_name(const std::string& identifier);

// The socket's path in this user's own runtime folder: $XDG_RUNTIME_DIR when it is a folder of this user
// that nobody else may enter, else <cache folder>/<identifier>, made with mode 0700 ($XDG_CACHE_HOME, else
// $HOME/.cache). Never a shared folder: fails with the reason when neither is usable.
Result<std::string> single_instance_socket_path(const std::string& identifier);

// How long either end of the socket waits for the other.
inline constexpr std::chrono::seconds kHandOverTimeLimit{2};

class SingleInstance {
 public:
  enum class Outcome {
    Primary,     // this process is the running instance and listens for later launches
    HandedOver,  // another instance of this user took the launch: exit 0
    Unanswered,  // another instance runs but did not take the launch in time: `message` says so
    Unguarded,   // the socket or its lock belongs to someone else: run without the guard
  };

  SingleInstance() = default;
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  Outcome acquire(const std::string& path, const HandOver& self, std::string& message);

  // Stops being the running instance: the socket goes, so the next launch starts afresh.
  void release();

  // Accepts later launches as a task of the runtime; `callback` runs for each accepted hand-over.
  // Each client has the time limit to send its line.
  void serve(Runtime& runtime, std::function<void(HandOver)> callback) const;

 private:
  std::string path_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
};

}  // namespace lv
