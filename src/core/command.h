#pragma once
// A command's shape: its name, how it runs, its arguments and its body.
#include <asio/awaitable.hpp>
#include <functional>
#include <optional>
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
// A synchronous command whose work is too long for the main thread: it starts on the main thread,
// hands the work on, and answers through `respond` once the work is done.
using DeferredBody = std::function<void(CommandCall&, Responder respond)>;
// An asynchronous command's answer when it is ready at once on the calling thread, or nothing to run
// its asynchronous body as usual. It spares the hops to a worker and back on a hot path.
using QuickBody = std::function<std::optional<Answer>(CommandCall&)>;

struct Command {
  std::string_view name;
  CommandKind kind;
  std::vector<ArgSpec> args;
  SyncBody sync_body;          // set for Sync commands
  AsyncBody async_body;        // set for Async commands
  DeferredBody deferred_body;  // replaces sync_body where set
  QuickBody quick_body;        // tried before async_body where set
};

}  // namespace lv
