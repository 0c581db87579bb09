/*
 * Drives the main, floating and detail windows through a headless shell and checks the order of
 * window calls, the events sent and the answers of the window commands. The harness routes window
 * events into on_window_event, which decides whether a close is vetoed. Time moves when a test
 * calls advance, and due tasks run at run_pending, so a timer needs both calls, in that order.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>

#include "floating/shell_window_system.h"
#include "support/app_harness.h"

namespace lv {
namespace {

struct WindowHarness : test::AppHarness {
  WindowHarness() {
    install_main_window_commands(table, shell);
    // The hook keeps a pointer to this harness, so the harness must stay in place while its shell
    // can report events.
    shell.set_window_event_hook([this](shell::Window& w, shell::WindowEventKind k, bool& prevent) {
      on_window_event(shell, floating, w, k, prevent);
    });
  }
  // A failed creation marks the test as failed, but ASSERT leaves only this helper and the calling
  // test goes on.
  void open(const std::string& label) {
    shell::WindowSpec spec;
    spec.label = label;
    auto made = shell.create_window(spec);
    ASSERT_TRUE(made.ok()) << made.error();
  }
  floating::ShellWindowSystem floating_windows{shell, shell, shell};
  floating::FloatingService floating{floating_windows, [this] { return std::optional(shell.config_dir()); }};
};

TEST(MainWindow, BringToFrontRaisesThenClearsAlwaysOnTopAfterAQuarterSecond) {
  WindowHarness h;
  h.open("main");
  show_main_window(h.shell);
  const std::vector<std::string> raise = {"create_window main", "main.show", "main.unminimize",
                                          "main.set_always_on_top(true)", "main.set_focus"};
  EXPECT_EQ(h.shell.log(), raise);
  // At 249 ms the timer is not due yet. One more millisecond reaches 250 and adds exactly one
  // entry, the sixth, to the log.
  h.shell.advance(std::chrono::milliseconds(249));
  h.shell.run_pending();
  EXPECT_EQ(h.shell.log().size(), raise.size()) << "still on top before 250 ms";
  h.shell.advance(std::chrono::milliseconds(1));
  h.shell.run_pending();
  ASSERT_EQ(h.shell.log().size(), raise.size() + 1);
  EXPECT_EQ(h.shell.log().back(), "main.set_always_on_top(false)");
}

TEST(MainWindow, BringToFrontWithoutAMainWindowDoesNothing) {
  WindowHarness h;
  show_main_window(h.shell);
  // Goes past the 250 ms delay, so a timer set in spite of the missing window would have had its
  // chance to act.
  h.shell.advance(std::chrono::milliseconds(300));
  h.shell.run_pending();
  EXPECT_TRUE(h.shell.log().empty());
}

TEST(MainWindow, ClosingItHidesItAndTellsEveryWindow) {
  WindowHarness h;
  h.open("main");
  EXPECT_FALSE(h.shell.request_close("main")) << "the close is cancelled";
  // The close was turned into a hide, so the window must still exist; ASSERT also protects the
  // dereference below.
  ASSERT_NE(h.shell.window("main"), nullptr);
  EXPECT_EQ(h.shell.window("main")->is_visible(), false);
  ASSERT_EQ(h.shell.events().size(), 1u);
  EXPECT_EQ(h.shell.events()[0].event, "main_window_hidden");
  // An empty target means that the event is not addressed to one particular window.
  EXPECT_TRUE(h.shell.events()[0].target.empty());
  EXPECT_TRUE(h.shell.events()[0].payload.is_null());
}

// A page busy flashing the keypad holds a guard: the window stays open and visible and nothing is told,
// and once the guard is released the close hides the window as before.
TEST(MainWindow, AGuardedCloseIsRefused) {
  WindowHarness h;
  h.open("main");
  shell::Window& main = *h.shell.window("main");
  const auto guard = main.guard_close();
  // A close that hides the window returns false as well, so visibility and the absence of events
  // are what tell a refusal apart.
  EXPECT_FALSE(h.shell.request_close("main"));
  EXPECT_EQ(main.is_visible(), true);
  EXPECT_TRUE(h.shell.events().empty());
  // Ids start at 1 for each window and rise by one, so guard is 1 and 2 has not been handed out.
  // The failed release leaves the guard in place.
  EXPECT_FALSE(main.release_close_guard(guard + 1)) << "only the guard's own id releases it";
  EXPECT_TRUE(main.release_close_guard(guard));
  EXPECT_FALSE(h.shell.request_close("main"));
  EXPECT_EQ(main.is_visible(), false);
  EXPECT_EQ(h.event_names(), (std::vector<std::string>{"main_window_hidden"}));
}

TEST(MainWindow, ClosingTheCapsuleClosesItsDetailFirstThenSaysSo) {
  WindowHarness h;
  h.open("floating");
  h.open("floating-detail");
  EXPECT_TRUE(h.shell.request_close("floating"));
  const auto log = h.shell.log();
  EXPECT_NE(std::find(log.begin(), log.end(), "floating-detail.close"), log.end());
  // The list holds a single event, so closing the detail along the way adds none of its own.
  EXPECT_EQ(h.event_names(), std::vector<std::string>{"floating_closed"});
  // The detail card alone closing says nothing.
  WindowHarness g;
  g.open("floating-detail");
  EXPECT_TRUE(g.shell.request_close("floating-detail"));
  EXPECT_TRUE(g.shell.events().empty());
}

TEST(MainWindow, ToggleTwiceHidesThenShowsWithTheirEvents) {
  WindowHarness h;
  h.open("main");
  // A toggle answers with the new visibility: false once it has hidden the window, true once it
  // has shown it.
  Answer first = h.call("main_window_toggle");
  Answer second = h.call("main_window_toggle");
  EXPECT_EQ(first.value, false);
  EXPECT_EQ(second.value, true);
  EXPECT_EQ(h.event_names(), (std::vector<std::string>{"main_window_hidden", "main_window_shown"}));
}

// A missing window is an error for the commands that act on it, while the visibility query still
// succeeds and answers false.
TEST(MainWindow, CommandsWithoutAMainWindow) {
  WindowHarness h;
  EXPECT_EQ(h.call("main_window_show").value, "main window not found");
  EXPECT_EQ(h.call("main_window_toggle").value, "main window not found");
  Answer visible = h.call("main_window_visible");
  EXPECT_TRUE(visible.ok);
  EXPECT_EQ(visible.value, false);
}

TEST(MainWindow, AFailedVisibilityQueryCountsAsHidden) {
  WindowHarness h;
  h.open("main");
  // The window was opened visible, but with its queries failing the toggle cannot tell, so it
  // takes the show branch and answers true.
  static_cast<shell::HeadlessWindow*>(h.shell.window("main"))->set_fail_queries(true);
  EXPECT_EQ(h.call("main_window_visible").value, false);
  EXPECT_EQ(h.call("main_window_toggle").value, true) << "not visible, so it is shown";
}

}  // namespace
}  // namespace lv
