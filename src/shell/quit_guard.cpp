/*
 * Lets quitting go ahead at once unless a window is close-guarded, and otherwise returns the
 * user's answer to a confirmation dialog.
 */
#include "shell/quit_guard.h"

namespace lv::shell {

bool may_quit(Windows& windows, Desktop& desktop) {
  if (!any_close_guarded(windows)) return true;
  return desktop.confirm({"键盘固件正在更新",
                          "现在退出会中断更新，键盘可能停留在引导模式，之后需要重新更新固件。仍要退出吗？", "仍要退出",
                          "继续更新"});
}

}  // namespace lv::shell
