#pragma once
// A back end without a display for command tests: the real runtime, command table and dispatcher,
// and a headless shell that records window operations and events. No subsystem is installed:
// a test installs the commands it exercises into `table`.
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dispatcher.h"
#include "shell/headless/headless_shell.h"

namespace lv::test {

struct AppHarness {
  // Dispatches from window "main"; nothing when no command has the name.
  std::optional<std::future<Answer>> start(std::string_view name, RequestBody body = json::object()) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    if (!dispatcher.dispatch(name, "main", std::move(body), [promise](Answer a) { promise->set_value(std::move(a)); }))
      return std::nullopt;
    return future;
  }

  // Waits for the answer while this thread plays the main loop, so bodies that ask a window can finish.
  std::optional<Answer> try_call(std::string_view name, RequestBody body = json::object()) {
    auto future = start(name, std::move(body));
    if (!future) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (future->wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
      shell.run_pending();
      if (std::chrono::steady_clock::now() > deadline) return Answer::error("test: no answer");
    }
    shell.run_pending();
    return future->get();
  }

  Answer call(std::string_view name, RequestBody body = json::object()) {
    auto answer = try_call(name, std::move(body));
    return answer ? std::move(*answer) : Answer::error("test: no command named " + std::string(name));
  }

  std::vector<shell::EmittedEvent> events(const std::string& name) {
    std::vector<shell::EmittedEvent> out;
    for (auto& e : shell.events())
      if (e.event == name) out.push_back(e);
    return out;
  }

  std::vector<std::string> event_names() {
    std::vector<std::string> out;
    for (const auto& e : shell.events()) out.push_back(e.event);
    return out;
  }

  shell::HeadlessShell shell;
  Runtime runtime{2, 4};
  CommandTable table;
  Dispatcher dispatcher{table, runtime};
};

}  // namespace lv::test
