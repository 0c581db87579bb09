#pragma once
// The 61 commands of the page-to-back-end surface, in registration order.
#include <optional>
#include <string_view>
#include <vector>

#include "core/command.h"

namespace lv {

class CommandTable {
 public:
  // Every command with its kind and arguments; bodies answer "{name}: not available in this build"
  // until their subsystem installs its own.
  CommandTable();

  void set_sync(std::string_view name, SyncBody body);
  void set_async(std::string_view name, AsyncBody body, QuickBody quick = {});
  void set_deferred(std::string_view name, DeferredBody body);

  const Command* find(std::string_view name) const;
  const std::vector<Command>& all() const { return commands_; }

 private:
  Command& at(std::string_view name);
  std::vector<Command> commands_;
};

}  // namespace lv
