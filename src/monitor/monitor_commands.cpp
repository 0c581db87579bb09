#include "monitor/monitor_service.h"

namespace lv::monitor {
namespace {

asio::awaitable<Answer> monitor_status_command(MonitorService& service) {
  try {
    auto read_status = [&service] { return service.status(); };
    auto s = co_await service.runtime().run_blocking(read_status);
    co_return Answer::success(to_json(s));
  } catch (const std::exception&) {
    co_return Answer::success(to_json(MonitorStatus{}));
  }
}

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

}  // namespace

void install_monitor_commands(CommandTable& table, MonitorService& service) {
  table.set_async("monitor_status", [&service](CommandCall&) { return monitor_status_command(service); });
  table.set_async("monitor_check_integrity", [&service](CommandCall&) { return monitor_check_integrity_command(service); });
}

}  // namespace lv::monitor
