#pragma once
// Picks a command by its exact name, reads its arguments and runs it on the calling thread (the
// main thread) or on the runtime.
#include <functional>
#include <string>
#include <string_view>

#include "core/command_table.h"
#include "core/runtime.h"

namespace lv {

class Dispatcher {
 public:
  Dispatcher(const CommandTable& table, Runtime& runtime) : table_(table), runtime_(runtime) {}

  // False when no command has this name (the shell then answers "Command {} not found").
  bool dispatch(std::string_view name, std::string window, RequestBody body, Responder respond);

 private:
  const CommandTable& table_;
  Runtime& runtime_;
};

}  // namespace lv
