#pragma once
// One running instance per user: a later launch hands its arguments and working folder to the
// running one over a Unix-domain socket and ends. The socket is abstract, named after the application
// and the user id: no folder or environment variable changes the name, whoever binds it first is the
// running instance, and the name goes with the process that held it, so none is ever left stale.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/hand_over_message.h"
#include "core/runtime.h"

namespace lv {

// The guard's abstract socket name for this user: the identifier with "." and "-" as "_", then
// "_si.sock." and the user id.
std::string single_instance_name(const std::string& identifier);

// How long either end of the socket waits for the other.
inline constexpr std::chrono::seconds kHandOverTimeLimit{2};

class SingleInstance {
 public:
  enum class Outcome {
    Primary,     // this process is the running instance and listens for later launches
    HandedOver,  // another instance of this user took the launch: exit 0
    Unanswered,  // another instance runs but did not take the launch in time: `message` says so
    Unguarded,   // the name is held by another user, or cannot be bound: run without the guard
  };

  SingleInstance() = default;
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // `name` is an abstract socket name, as `single_instance_name` gives.
  Outcome acquire(const std::string& name, const HandOver& self, std::string& message);

  // Stops being the running instance: the name is free for the next launch.
  void release();

  // Accepts later launches as a task of the runtime; `callback` runs for each accepted hand-over.
  // Each client has the time limit to send its line.
  void serve(Runtime& runtime, std::function<void(HandOver)> callback) const;

 private:
  int listen_fd_ = -1;
};

}  // namespace lv
