#pragma once
// A command's shape: its name, how it runs, its arguments and its body.
#include <asio/awaitable.hpp>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_args.h"

namespace lv {

enum class CommandKind { Sync, Async };

// What a body receives: the calling window, the arguments read from the body (validated, keyed by
// their camelCase names) and the raw request body. What else a body needs its subsystem's service
// hands it when the body is installed.
struct CommandCall {
  std::string window;
  json args;
  RequestBody body;
};

using Responder = std::function<void(Answer)>;  // callable from any thread

using SyncBody = std::function<Answer(CommandCall&)>;
using AsyncBody = std::function<asio::awaitable<Answer>(CommandCall&)>;

struct Command {
  std::string_view name;
  CommandKind kind;
  std::vector<ArgSpec> args;
  SyncBody sync_body;    // set for Sync commands
  AsyncBody async_body;  // set for Async commands
};

}  // namespace lv
