#include "monitor/monitor_commands.h"

#include <fmt/format.h>

#include <map>
#include <memory>

#include "monitor/agent_controls.h"
#include "monitor/diagnostics.h"
#include "monitor/monitor_status.h"
#include "shell/resource_folder.h"
#include "shell/reveal_in_folder.h"

namespace lv {
namespace {

namespace fs = std::filesystem;
using Options = std::shared_ptr<const MonitorCommandOptions>;

asio::awaitable<Answer> monitor_status_command(CommandCall& call) {
  try {
    auto read_status = [] { return monitor::status(); };
    auto s = co_await call.app.runtime.run_blocking(read_status);
    co_return Answer::success(json(monitor::to_json(s)));
  } catch (const std::exception&) {
    co_return Answer::success(json(monitor::to_json(monitor::MonitorStatus{})));
  }
}

asio::awaitable<Answer> monitor_check_integrity_command(CommandCall& call) {
  try {
    auto check = [] { return monitor::integrity(); };
    auto i = co_await call.app.runtime.run_blocking(check);
    co_return Answer::success(json(monitor::to_json(i)));
  } catch (const std::exception&) {
    monitor::MonitorIntegrity failed;
    failed.missing = {"完整性检查执行失败"};
    co_return Answer::success(json(monitor::to_json(failed)));
  }
}

monitor::LifecycleEnvironment lifecycle_environment(const Options& options, CommandCall& call) {
  shell::Shell& shell = call.app.shell;
  return {options->resource_folder,
          [&shell](std::string_view progress) -> monitor::Check {
            shell.emit("monitor_progress", json(std::string(progress)));
            return std::nullopt;
          },
          options->timings};
}

Answer status_answer(const monitor::StatusOrError& r) {
  if (r.error) return Answer::error(*r.error);
  return Answer::success(json(monitor::to_json(r.status)));
}

Answer check_answer(const monitor::Check& error) { return error ? Answer::error(*error) : Answer::success(); }

using LifecycleStep = monitor::StatusOrError (*)(const monitor::LifecycleEnvironment&);

// The life-cycle steps poll, sleep and wait for scripts: they run on the blocking pool, not on a worker.
asio::awaitable<Answer> run_lifecycle(Options options, LifecycleStep step, std::string failure_prefix,
                                      CommandCall& call) {
  try {
    auto run = [env = lifecycle_environment(options, call), step] { return step(env); };
    co_return status_answer(co_await call.app.runtime.run_blocking(run));
  } catch (const std::exception& e) {
    co_return Answer::error(failure_prefix + e.what());
  }
}

// Coroutine functions rather than capturing coroutine lambdas, whose captures g++ 12 mishandles.
AsyncBody lifecycle_command(Options options, LifecycleStep step, std::string failure_prefix) {
  return [=](CommandCall& call) { return run_lifecycle(options, step, failure_prefix, call); };
}

asio::awaitable<Answer> set_mode(Options options, CommandCall& call) {
  try {
    auto run = [env = lifecycle_environment(options, call), mode = call.args["mode"].get<std::string>()] {
      return monitor::monitor_set_mode(mode, env);
    };
    co_return status_answer(co_await call.app.runtime.run_blocking(run));
  } catch (const std::exception& e) {
    co_return Answer::error(e.what());
  }
}

AsyncBody set_mode_command(Options options) {
  return [=](CommandCall& call) { return set_mode(options, call); };
}

asio::awaitable<Answer> push_mapping_command(CommandCall& call) {
  std::map<std::string, std::string> mapping;
  for (const auto& [key, value] : call.args["mapping"].items()) mapping.emplace(key, value.get<std::string>());
  auto run = [mapping = std::move(mapping)] { return monitor::monitor_push_mapping(mapping); };
  co_return check_answer(co_await call.app.runtime.run_blocking(run));
}

asio::awaitable<Answer> activate_slot_command(CommandCall& call) {
  auto run = [slot = call.args["slot"].get<std::uint8_t>()] { return monitor::activate_slot(slot); };
  co_return check_answer(co_await call.app.runtime.run_blocking(run));
}

asio::awaitable<Answer> export_diagnostics(Options options, CommandCall& call) {
  try {
    auto run = [] {
      std::string error;
      auto path = monitor::monitor_export_diagnostics_blocking(error);
      return path ? Answer::success(json(*path)) : Answer::error(error);
    };
    Answer answer = co_await call.app.runtime.run_blocking(run);
    // Shown without waiting for the file manager.
    if (answer.ok && options->reveal)
      asio::post(call.app.runtime.blocking_pool(),
                 [reveal = options->reveal, path = answer.value.get<std::string>()] { reveal(fs::path(path)); });
    co_return answer;
  } catch (const std::exception& e) {
    co_return Answer::error(fmt::format("导出诊断失败：{}", e.what()));
  }
}

AsyncBody export_diagnostics_command(Options options) {
  return [=](CommandCall& call) { return export_diagnostics(options, call); };
}

Options with_defaults(MonitorCommandOptions options) {
  if (!options.resource_folder) options.resource_folder = shell::resource_folder;
  if (!options.reveal) options.reveal = [](const fs::path& file) { shell::reveal_in_folder(file); };
  return std::make_shared<const MonitorCommandOptions>(std::move(options));
}

}  // namespace

void install_monitor_commands(CommandTable& table, MonitorCommandOptions given) {
  const Options options = with_defaults(std::move(given));
  table.set_async("monitor_status", monitor_status_command);
  table.set_async("monitor_check_integrity", monitor_check_integrity_command);
  table.set_async("monitor_install", lifecycle_command(options, monitor::monitor_install, ""));
  table.set_async("monitor_start", lifecycle_command(options, monitor::monitor_start, ""));
  table.set_async("monitor_stop", lifecycle_command(options, monitor::monitor_stop, "停止监控失败："));
  table.set_async("monitor_uninstall", lifecycle_command(options, monitor::monitor_uninstall, ""));
  table.set_async("monitor_set_mode", set_mode_command(options));
  table.set_async("monitor_push_mapping", push_mapping_command);
  table.set_async("activate_slot", activate_slot_command);
  table.set_async("monitor_export_diagnostics", export_diagnostics_command(options));
}

}  // namespace lv
