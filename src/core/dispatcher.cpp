#include "core/dispatcher.h"

#include <fmt/format.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <exception>

namespace lv {
namespace {

// Bodies answer texts; an escaped exception is a fault in the body, still answered as a text.
Answer fault(std::string_view name, const std::exception& e) {
  return Answer::error(fmt::format("{}: {}", name, e.what()));
}

void run_deferred(const Command& c, CommandCall& call, const Responder& respond) {
  try {
    c.deferred_body(call, respond);
  } catch (const std::exception& e) {
    respond(fault(c.name, e));
  }
}

Answer run_sync(const Command& c, CommandCall& call) {
  try {
    return c.sync_body(call);
  } catch (const std::exception& e) {
    return fault(c.name, e);
  }
}

// The answer when the command's quick body has it at once; an argument that cannot be read is
// answered here just as the asynchronous body would answer it.
std::optional<Answer> try_quick(const Command& c, CommandCall& call) {
  auto args = read_args(c.name, call.body, c.args);
  if (!args.ok()) return Answer::error(args.error());
  call.args = std::move(args.value());
  try {
    return c.quick_body(call);
  } catch (const std::exception& e) {
    return fault(c.name, e);
  }
}

asio::awaitable<void> run_async(const Command* c, CommandCall call, Responder respond) {
  auto args = read_args(c->name, call.body, c->args);
  if (!args.ok()) {
    respond(Answer::error(args.error()));
    co_return;
  }
  call.args = std::move(args.value());
  Answer answer;
  try {
    answer = co_await c->async_body(call);
  } catch (const std::exception& e) {
    answer = fault(c->name, e);
  }
  respond(std::move(answer));
}

}  // namespace

bool Dispatcher::dispatch(std::string_view name, std::string window, RequestBody body, Responder respond) {
  const Command* c = table_.find(name);
  if (c == nullptr) return false;
  CommandCall call{std::move(window), json::object(), std::move(body)};
  if (c->kind == CommandKind::Sync) {
    auto args = read_args(c->name, call.body, c->args);
    if (!args.ok()) {
      respond(Answer::error(args.error()));
      return true;
    }
    call.args = std::move(args.value());
    if (c->deferred_body)
      run_deferred(*c, call, respond);
    else
      respond(run_sync(*c, call));
    return true;
  }
  if (c->quick_body) {
    if (auto now = try_quick(*c, call)) {
      respond(std::move(*now));
      return true;
    }
  }
  asio::co_spawn(runtime_.executor(), run_async(c, std::move(call), std::move(respond)), asio::detached);
  return true;
}

}  // namespace lv
