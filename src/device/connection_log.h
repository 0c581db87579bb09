#pragma once
// The connection log: one timestamped line per connection release or failure, appended to
// "$APPDATA/LumivorneStudio/connection.log", or on Linux without APPDATA to
// "$XDG_STATE_HOME/com.lumivorne.studio/connection.log" ("~/.local/state/..." by default).
// When no folder can be found nothing is written. Never fails.
#include <filesystem>
#include <optional>
#include <string_view>

namespace lv::device {

inline constexpr std::string_view kReleaseMessage = "release: 用户主动断开（托盘菜单或退出）";
inline constexpr std::string_view kSerialReadEndedMessage = "serial: 读循环结束（拔线或设备复位）";
inline constexpr std::string_view kSerialWriteFailedMessage = "serial: 写失败";
inline constexpr std::string_view kGattDisconnectedMessage = "gatt: 蓝牙连接事件 Disconnected";
inline constexpr std::string_view kGattWriteFailedMessage = "gatt: 写失败";

std::optional<std::filesystem::path> connection_log_path();
void log_connection_event(std::string_view message);

}  // namespace lv::device
