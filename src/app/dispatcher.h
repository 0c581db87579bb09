#pragma once
// Picks a command by its exact name, reads its arguments and runs it on the main thread or the runtime.
#include <functional>
#include <string>
#include <string_view>

#include "app/command_table.h"
#include "shell/command_channel.h"

namespace lv {

using shell::Responder;

class Dispatcher {
 public:
  Dispatcher(const CommandTable& table, AppContext& app) : table_(table), app_(app) {}

  // False when no command has this name (the shell then answers "Command {} not found").
  bool dispatch(std::string_view name, std::string window, RequestBody body, Responder respond);

 private:
  const CommandTable& table_;
  AppContext& app_;
};

}  // namespace lv
