/*
 * Asks the X11 window manager to activate the window of a process or of its nearest ancestor that
 * has one, as a program in a terminal has no window of its own. `raise_window_of` connects, maps
 * process ids to windows once, then climbs the parents; its outcome carries a text for either
 * result.
 */
#include "monitor_program/window_raise.h"

#include <fmt/format.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "monitor_program/agent_processes.h"

namespace lv::monitor_program {
namespace {

struct Connection {
  xcb_connection_t* xcb = nullptr;
  int screen = 0;
  xcb_ewmh_connection_t ewmh{};
  bool ewmh_ready = false;
  ~Connection() {
    // The wipe comes before the disconnect and only after a successful init, when there is
    // something to free.
    if (ewmh_ready) xcb_ewmh_connection_wipe(&ewmh);
    if (xcb) xcb_disconnect(xcb);
  }
};

std::map<pid_t, xcb_window_t> windows_by_pid(Connection& c) {
  std::map<pid_t, xcb_window_t> out;
  xcb_ewmh_get_windows_reply_t list{};
  if (!xcb_ewmh_get_client_list_reply(&c.ewmh, xcb_ewmh_get_client_list(&c.ewmh, c.screen), &list, nullptr)) return out;
  for (uint32_t i = 0; i < list.windows_len; ++i) {
    uint32_t pid = 0;
    // A window that names no process is left out; of several with one process id, `emplace` keeps
    // the first listed.
    if (xcb_ewmh_get_wm_pid_reply(&c.ewmh, xcb_ewmh_get_wm_pid(&c.ewmh, list.windows[i]), &pid, nullptr))
      out.emplace(static_cast<pid_t>(pid), list.windows[i]);
  }
  xcb_ewmh_get_windows_reply_wipe(&list);
  return out;
}

}  // namespace

RaiseOutcome raise_window_of(pid_t pid) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return {false, "no DISPLAY in the monitor's environment"};
  Connection c;
  c.xcb = xcb_connect(display, &c.screen);
  // `xcb_connect` returns an object even when it fails, and the destructor releases that too.
  if (xcb_connection_has_error(c.xcb)) return {false, fmt::format("cannot open display {}", display)};
  if (!xcb_ewmh_init_atoms_replies(&c.ewmh, xcb_ewmh_init_atoms(c.xcb, &c.ewmh), nullptr))
    return {false, "the window manager's properties are not available"};
  c.ewmh_ready = true;
  const auto windows = windows_by_pid(c);
  for (std::optional<pid_t> at = pid; at && *at > 1; at = parent_of(*at)) {
    const auto it = windows.find(*at);
    if (it == windows.end()) continue;
    xcb_ewmh_request_change_active_window(&c.ewmh, c.screen, it->second, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                          XCB_CURRENT_TIME, XCB_WINDOW_NONE);
    // Requests wait in a buffer, so this sends it before the connection closes. Success means
    // asked: the window manager may still decline.
    xcb_flush(c.xcb);
    return {true, fmt::format("window 0x{:x} of process {}", it->second, *at)};
  }
  return {false, fmt::format("no window belongs to process {} or its parents", pid)};
}

}  // namespace lv::monitor_program
