/*
 * Connects the monitor's command names to the functions that do the work. An asynchronous handler
 * packs its input into a callable, runs that on the runtime's blocking pool, and turns the result
 * into an Answer once the coroutine resumes. Opening a terminal is the one command registered here
 * as synchronous. The handlers hold the service by reference, so it must outlive the command
 * table.
 */
#include <fmt/format.h>

#include <map>

#include "monitor/agent_cli.h"
#include "monitor/agent_controls.h"
#include "monitor/diagnostics.h"
#include "monitor/monitor_service.h"
#include "monitor/observers.h"

namespace lv::monitor {
namespace {

namespace fs = std::filesystem;

// Answers with success even when the query throws: the caller then gets a default-built status in
// place of an error.
asio::awaitable<Answer> monitor_status_command(MonitorService& service) {
  try {
    auto read_status = [&service] { return service.status(); };
    auto s = co_await service.runtime().run_blocking(read_status);
    co_return Answer::success(to_json(s));
  } catch (const std::exception&) {
    co_return Answer::success(to_json(MonitorStatus{}));
  }
}

// As with the status, an exception is not answered as an error. It becomes a successful result
// whose missing list holds the failure text, so the caller has one shape to read.
asio::awaitable<Answer> monitor_check_integrity_command(MonitorService& service) {
  try {
    auto check = [] { return integrity(); };
    auto i = co_await service.runtime().run_blocking(check);
    co_return Answer::success(to_json(i));
  } catch (const std::exception&) {
    MonitorIntegrity failed;
    failed.missing = {"完整性检查执行失败"};
    co_return Answer::success(to_json(failed));
  }
}

// Gathers what a life-cycle step needs into one value that can be captured and taken to the pool.
// The progress callback keeps a reference to the service's event sink and runs on whichever thread
// the step runs on.
LifecycleEnvironment lifecycle_environment(MonitorService& service) {
  shell::Events& events = service.events();
  return {service, service.options().resource_folder,
          [&events](std::string_view progress) -> Check {
            events.emit("monitor_progress", json(std::string(progress)));
            // Emitting counts as success here, so progress reporting does not cut a step short
            // unless it throws.
            return Check::success();
          },
          service.options().timings};
}

// For steps that hand back a status: the failure text as it is, or the status as JSON.
Answer status_answer(const StatusOrError& r) {
  if (!r.ok()) return Answer::error(r.error());
  return Answer::success(to_json(r.value()));
}

// For steps with no result of their own: success carries no value.
Answer check_answer(const Check& done) { return done.ok() ? Answer::success() : Answer::error(done.error()); }

using LifecycleStep = StatusOrError (*)(const LifecycleEnvironment&);

// The life-cycle steps poll, sleep and wait for scripts: they run on the blocking pool, not on a worker.
asio::awaitable<Answer> run_lifecycle(MonitorService& service, LifecycleStep step, std::string failure_prefix) {
  try {
    // The environment is captured by value, so the callable owns its copy while it waits for and
    // runs on the pool.
    auto run = [env = lifecycle_environment(service), step] { return step(env); };
    co_return status_answer(co_await service.runtime().run_blocking(run));
  } catch (const std::exception& e) {
    co_return Answer::error(failure_prefix + e.what());
  }
}

// Coroutine functions rather than capturing coroutine lambdas, whose captures g++ 12 mishandles.
AsyncBody lifecycle_command(MonitorService& service, LifecycleStep step, std::string failure_prefix) {
  // The table may call this handler many times, so the prefix is copied into each run and not
  // moved out. The coroutine takes it by value and keeps it in its own frame.
  return [&service, step, failure_prefix = std::move(failure_prefix)](CommandCall&) {
    return run_lifecycle(service, step, failure_prefix);
  };
}

asio::awaitable<Answer> set_mode(MonitorService& service, CommandCall& call) {
  try {
    // The mode is read from the call before the hop to the pool and inside the try, so a value
    // that is not a string is answered as an error.
    auto run = [env = lifecycle_environment(service), mode = call.args["mode"].get<std::string>()] {
      return monitor_set_mode(mode, env);
    };
    co_return status_answer(co_await service.runtime().run_blocking(run));
  } catch (const std::exception& e) {
    co_return Answer::error(e.what());
  }
}

asio::awaitable<Answer> push_mapping_command(MonitorService& service, CommandCall& call) {
  std::map<std::string, std::string> mapping;
  // The JSON object is copied into a plain map first, so the pool's work does not touch the call.
  for (const auto& [key, value] : call.args["mapping"].items()) mapping.emplace(key, value.get<std::string>());
  auto run = [mapping = std::move(mapping)] { return monitor_push_mapping(mapping); };
  co_return check_answer(co_await service.runtime().run_blocking(run));
}

asio::awaitable<Answer> activate_slot_command(MonitorService& service, CommandCall& call) {
  // The slot number is taken out of the call here, and the pool's work needs nothing else.
  auto run = [slot = call.args["slot"].get<std::uint8_t>()] { return activate_slot(slot); };
  co_return check_answer(co_await service.runtime().run_blocking(run));
}

asio::awaitable<Answer> export_diagnostics(MonitorService& service) {
  try {
    // Both outcomes are folded into an Answer on the pool, so the coroutine only has to look at ok
    // before it uses the path.
    auto run = [] {
      auto path = monitor_export_diagnostics_blocking();
      return path.ok() ? Answer::success(json(path.value())) : Answer::error(path.error());
    };
    Answer answer = co_await service.runtime().run_blocking(run);
    // Shown without waiting for the file manager.
    if (answer.ok && service.options().reveal)
      asio::post(
          service.runtime().blocking_pool(),
          [reveal = service.options().reveal, path = answer.value.get<std::string>()] { reveal(fs::path(path)); });
    co_return answer;
  } catch (const std::exception& e) {
    co_return Answer::error(fmt::format("导出诊断失败：{}", e.what()));
  }
}

asio::awaitable<Answer> cli_status_command(MonitorService& service) {
  try {
    // The rows are turned into JSON on the pool as well. ordered_json keeps the keys in the order
    // to_json adds them.
    auto run = [env = service.options().cli] {
      ordered_json rows = ordered_json::array();
      for (const auto& row : cli_status_blocking(env)) rows.push_back(to_json(row));
      return rows;
    };
    co_return Answer::success(co_await service.runtime().run_blocking(run));
  } catch (const std::exception& e) {
    co_return Answer::error(fmt::format("检测 CLI 状态失败：{}", e.what()));
  }
}

asio::awaitable<Answer> cli_install_command(MonitorService& service, CommandCall& call) {
  try {
    // The CLI settings and the harness name are copied into the callable, so the installation
    // depends on neither the call nor the options object while it runs.
    auto run = [env = service.options().cli, harness = call.args["harness"].get<std::string>()] {
      return cli_install_blocking(env, harness);
    };
    auto installed = co_await service.runtime().run_blocking(run);
    co_return installed.ok() ? Answer::success(installed.value()) : Answer::error(installed.error());
  } catch (const std::exception& e) {
    co_return Answer::error(fmt::format("安装 CLI 失败：{}", e.what()));
  }
}

// Runs directly on the calling thread, without the pool and without a catch of its own.
Answer cli_open_terminal_command(MonitorService& service, CommandCall& call) {
  auto opened = cli_open_terminal(service.options().cli, call.args["harness"].get<std::string>());
  return opened.ok() ? Answer::success() : Answer::error(opened.error());
}

}  // namespace

void install_monitor_commands(CommandTable& table, MonitorService& service) {
  table.set_async("monitor_status", [&service](CommandCall&) { return monitor_status_command(service); });
  table.set_async("monitor_check_integrity",
                  [&service](CommandCall&) { return monitor_check_integrity_command(service); });
  // The last argument goes in front of the text of an exception only. Failures that a step returns
  // are passed on unchanged, so an empty prefix leaves the exception's own words.
  table.set_async("monitor_install", lifecycle_command(service, monitor_install, ""));
  table.set_async("monitor_start", lifecycle_command(service, monitor_start, ""));
  table.set_async("monitor_stop", lifecycle_command(service, monitor_stop, "停止监控失败："));
  table.set_async("monitor_uninstall", lifecycle_command(service, monitor_uninstall, ""));
  table.set_async("monitor_set_mode", [&service](CommandCall& call) { return set_mode(service, call); });
  table.set_async("monitor_push_mapping",
                  [&service](CommandCall& call) { return push_mapping_command(service, call); });
  table.set_async("activate_slot", [&service](CommandCall& call) { return activate_slot_command(service, call); });
  table.set_async("monitor_export_diagnostics", [&service](CommandCall&) { return export_diagnostics(service); });
  table.set_async("cli_status", [&service](CommandCall&) { return cli_status_command(service); });
  table.set_async("cli_install", [&service](CommandCall& call) { return cli_install_command(service, call); });
  table.set_sync("cli_open_terminal",
                 [&service](CommandCall& call) { return cli_open_terminal_command(service, call); });
  // The observers register their own commands in the same table and need only the runtime, not the
  // service.
  install_observer_commands(table, service.runtime());
}

}  // namespace lv::monitor
