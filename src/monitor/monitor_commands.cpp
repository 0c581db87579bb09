#include "monitor/monitor_commands.h"

#include "monitor/monitor_status.h"

namespace lv {
namespace {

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

}  // namespace

void install_monitor_commands(CommandTable& table) {
  table.set_async("monitor_status", monitor_status_command);
  table.set_async("monitor_check_integrity", monitor_check_integrity_command);
}

}  // namespace lv
