/*
 * Calls the floating capsule's commands by name and checks three things: the answer, the ordered
 * log of operations on a fake window system, and the configuration left in the file. A typical
 * test stores a configuration, opens the capsule through floating_toggle or open_capsule, and then
 * runs the command in question. Logs are compared as whole lists, so an extra, missing or
 * reordered operation fails the test; open_capsule leaves the log empty, and other set-up steps
 * need clear_log. Failures are injected by operation name before the call, and their text is
 * expected back as the command's answer wherever the error is passed on.
 */
#include <gtest/gtest.h>

#include "floating/floating_harness.h"

namespace lv::floating {
namespace {

using test::FloatingHarness;
using Log = std::vector<std::string>;

// Answers keep the members in this order, so the expectations are ordered too.
const ordered_json kDefaults = {{"alwaysOnTop", true}, {"clickThrough", false}, {"showTokens", true},
                                {"showStates", true},  {"collapsed", false},    {"x", nullptr},
                                {"y", nullptr},        {"placement", nullptr}};

// Serves both as a command argument and as an expected answer, so the member order matters for the
// latter.
ordered_json frame(double x, double y, double w, double h) {
  return ordered_json{{"x", x}, {"y", y}, {"width", w}, {"height", h}};
}

TEST(CapsuleCommands, GetConfigWithoutAFileAnswersTheDefaultsAndCreatesNothing) {
  FloatingHarness h;
  Answer a = h.call("floating_get_config");
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.value, kDefaults);
  // Reading must not write: the file appears with the first command that saves.
  EXPECT_FALSE(std::filesystem::exists(h.file()));
}

TEST(CapsuleCommands, OpeningBuildsTheWindowAppliesPreferencesAndPlacesIt) {
  FloatingHarness h;
  Answer a =
      h.call("floating_toggle", json{{"open", true}, {"config", {{"clickThrough", true}, {"alwaysOnTop", false}}}});
  ASSERT_TRUE(a.ok) << a.value;
  EXPECT_EQ(a.value, true);
  // The spot is the top right of the primary display with a margin of 24: 1920 - 124 - 24 = 1772
  // across and 24 down. Click-through is applied once with the preferences and again after the
  // move, and the exact log pins both.
  EXPECT_EQ(h.windows.log(),
            (Log{"floating.create", "floating.set_always_on_top(false)", "floating.set_click_through(true)",
                 "floating.move_physical(1772, 24)", "floating.set_click_through(true)"}));
  auto w = h.windows.window("floating");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->spec,
            (FloatingWindowSpec{"floating", "index.html?window=floating", "Lumivorne", 124, 42, false, true, true}));
  EXPECT_TRUE(h.stored().click_through) << "the merged preferences are saved first";
}

TEST(CapsuleCommands, OpeningTwiceOnlyReappliesShowsAndFocuses) {
  FloatingHarness h;
  h.open_capsule();
  // There is no create and no move in the expected log: a second opening leaves the window where
  // it is. The given config is partial, yet click-through is reapplied too, from the merged
  // preferences.
  ASSERT_TRUE(h.call("floating_toggle", json{{"open", true}, {"config", {{"alwaysOnTop", false}}}}).ok);
  EXPECT_EQ(h.windows.log(), (Log{"floating.set_always_on_top(false)", "floating.set_click_through(false)",
                                  "floating.show", "floating.focus"}));
}

TEST(CapsuleCommands, InitialPlacementFollowsThePlacementThenTheLogicalPositionThenThePrimaryDisplay) {
  struct Case {
    std::string name;
    FloatingConfig stored;
    std::optional<DisplayArea> primary;
    std::string move;  // empty: not moved
  };
  FloatingConfig placed;
  // This configuration has x and y as well, to show that the placement outranks them. Its
  // fractions are cut toward zero, not rounded: 100.9 becomes 100 and -0.5 becomes 0.
  placed.placement = CapsulePlacement{100.9, -0.5, std::nullopt};
  placed.x = 5;
  placed.y = 6;
  FloatingConfig logical;
  logical.x = 40.5;
  logical.y = 60;
  FloatingConfig only_x;
  only_x.x = 40;
  // In the third case the display has scale 2 and starts at y = 25, so the size and the margin
  // double: 2880 - 248 - 48 = 2584 and 25 + 48 = 73. A lone x is ignored, and without a primary
  // display the window is not moved.
  const std::vector<Case> cases = {
      {"placement truncated", placed, DisplayArea{{0, 0, 1920, 1080}, 1}, "floating.move_physical(100, 0)"},
      {"logical position", logical, DisplayArea{{0, 0, 1920, 1080}, 1}, "floating.move_logical(40.5, 60)"},
      {"x alone is not a position", only_x, DisplayArea{{0, 25, 2880, 1775}, 2}, "floating.move_physical(2584, 73)"},
      {"no primary display", FloatingConfig{}, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    FloatingHarness h;
    h.store(c.stored);
    h.windows.primary = c.primary;
    ASSERT_TRUE(h.call("floating_toggle", json{{"open", true}, {"config", json::object()}}).ok) << c.name;
    Log moves;
    // The preference calls are filtered out, so that a case states just its move.
    for (const auto& entry : h.windows.log())
      if (entry.find(".move_") != std::string::npos) moves.push_back(entry);
    EXPECT_EQ(moves, c.move.empty() ? Log{} : Log{c.move}) << c.name;
  }
}

TEST(CapsuleCommands, FailedWindowOperationsDoNotStopTheOpeningButAFailedBuildIsAnswered) {
  FloatingHarness h;
  h.windows.fail("move_physical", "no room");
  h.windows.fail("set_always_on_top", "refused");
  // Neither the refused preference nor the failed move reaches the answer; only a failed build
  // does, as the second half shows.
  EXPECT_EQ(h.call("floating_toggle", json{{"open", true}, {"config", json::object()}}).value, true);

  FloatingHarness g;
  g.windows.fail("create", "cannot build window");
  Answer a = g.call("floating_toggle", json{{"open", true}, {"config", {{"collapsed", true}}}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.value, "cannot build window");
  EXPECT_TRUE(g.stored().collapsed) << "the preferences were saved before the build";
}

TEST(CapsuleCommands, ClosingRemembersTheLogicalPositionAndAsksTheWindowToClose) {
  FloatingHarness h;
  h.open_capsule();
  // Changed after the opening, so it affects the conversion on close and not the initial
  // placement.
  h.windows.scale = 2;
  ASSERT_TRUE(h.windows.move_physical("floating", {2880, 96}).ok());
  Answer a = h.call("floating_toggle", json{{"open", false}, {"config", json::object()}});
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.value, false);
  EXPECT_FALSE(h.windows.exists("floating"));
  // Physical 2880, 96 divided by the scale of 2 gives logical 1440, 48.
  EXPECT_EQ(h.stored().x, 1440);
  EXPECT_EQ(h.stored().y, 48);
  // Whole coordinates are written with a decimal part, so the file keeps them as floating-point
  // numbers.
  EXPECT_NE(h.file_text().find("\"x\": 1440.0"), std::string::npos);
}

TEST(CapsuleCommands, ClosingWithAStoredPlacementKeepsXAndY) {
  FloatingHarness h;
  FloatingConfig c;
  c.x = 3;
  c.y = 4;
  c.placement = CapsulePlacement{10, 20, "top"};
  h.store(c);
  h.open_capsule();
  ASSERT_TRUE(h.call("floating_toggle", json{{"open", false}, {"config", json::object()}}).ok);
  // The window stood at 10, 20, but x and y stay 3 and 4: with a placement stored, closing does
  // not overwrite the logical position.
  EXPECT_EQ(h.stored(), c);
}

TEST(CapsuleCommands, ClosingWithoutACapsuleAnswersFalseAndStillForgetsTheDetailRequest) {
  FloatingHarness h;
  h.open_capsule();
  ASSERT_TRUE(h.call("floating_update_detail",
                     json{{"detail", {{"revision", 1}, {"frame", frame(0, 0, 100, 100)}, {"view", 1}}}})
                  .ok);
  // Takes the window away behind the commands' back, so the close finds no capsule but a detail
  // request still stored.
  h.windows.remove("floating");
  Answer a = h.call("floating_toggle", json{{"open", false}, {"config", json::object()}});
  EXPECT_EQ(a.value, false);
  EXPECT_TRUE(h.call("floating_get_detail").value.is_null());
  EXPECT_FALSE(h.windows.exists("floating-detail"));
}

TEST(CapsuleCommands, AFailedCloseRequestIsAnswered) {
  FloatingHarness h;
  h.open_capsule();
  // Closing needs the window system's consent: if the request fails, the caller gets that error
  // and not false.
  h.windows.fail("request_close", "the event loop is gone");
  Answer a = h.call("floating_toggle", json{{"open", false}, {"config", json::object()}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.value, "the event loop is gone");
}

TEST(CapsuleCommands, SetConfigAppliesToBothWindowsAndHidesTheDetailForClickThrough) {
  FloatingHarness h;
  h.open_capsule();
  ASSERT_TRUE(h.call("floating_update_detail",
                     json{{"detail", {{"revision", 1}, {"frame", frame(0, 0, 100, 100)}, {"view", 1}}}})
                  .ok);
  // Reports the detail page as ready for the stored revision, so the detail window takes part in
  // what follows. The log is cleared after this for that reason.
  ASSERT_TRUE(h.call("floating_detail_action", json{{"action", "ready"}, {"revision", 1}}).ok);
  h.windows.clear_log();
  Answer a =
      h.call("floating_set_config", json{{"config", {{"clickThrough", true}, {"alwaysOnTop", false}, {"x", nullptr}}}});
  ASSERT_TRUE(a.ok);
  ordered_json expected = kDefaults;
  expected["clickThrough"] = true;
  expected["alwaysOnTop"] = false;
  EXPECT_EQ(a.value, expected);
  // The detail window gets the new always-on-top value but is hidden instead of being made
  // click-through. The answer is the full merged configuration, not just the members that were
  // sent.
  EXPECT_EQ(h.windows.log(), (Log{"floating.set_always_on_top(false)", "floating.set_click_through(true)",
                                  "floating-detail.set_always_on_top(false)", "floating-detail.hide"}));
  EXPECT_EQ(h.call("floating_get_detail").value["revision"], 1) << "the request stays stored";
}

TEST(CapsuleCommands, SetConfigRefusesAnUnreadableConfigWithTheReadersMessage) {
  FloatingHarness h;
  // A placement without y is refused as a whole; the message names both the argument and the
  // command.
  Answer a = h.call("floating_set_config", json{{"config", {{"placement", {{"x", 1}}}}}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.value, "invalid args `config` for command `floating_set_config`: missing field `y`");
  a = h.call("floating_toggle", json{{"open", true}, {"config", {{"alwaysOnTop", "yes"}}}});
  EXPECT_EQ(a.value,
            "invalid args `config` for command `floating_toggle`: invalid type: string \"yes\", expected a boolean");
  // The config is read before anything is built, so a bad one opens no window.
  EXPECT_FALSE(h.windows.exists("floating"));
}

TEST(CapsuleCommands, ASaveErrorIsAnsweredByEveryCommandThatSaves) {
  FloatingHarness h;
  // Putting a file in the folder's place makes saving fail even for root, which a read-only folder
  // would not.
  std::filesystem::remove_all(h.folder);
  std::ofstream(h.folder) << "a file where the folder should be";
  for (auto [name, args] : std::vector<std::pair<std::string, json>>{
           {"floating_toggle", {{"open", true}, {"config", json::object()}}},
           {"floating_set_config", {{"config", json::object()}}},
           {"floating_reset_position", json::object()},
           {"floating_save_placement", {{"placement", {{"x", 1}, {"y", 2}, {"edge", nullptr}}}}}}) {
    Answer a = h.call(name, args);
    EXPECT_FALSE(a.ok) << name;
    EXPECT_EQ(a.value, "Not a directory") << name;
  }
  // The toggle in the list asked to open, but its failed save came first and stopped it.
  EXPECT_FALSE(h.windows.exists("floating"));
  std::filesystem::remove(h.folder);
}

TEST(CapsuleCommands, ResetClearsPositionsReplacesOnThePrimaryDisplayAndTellsThePage) {
  FloatingHarness h;
  FloatingConfig c;
  // The one preference that is set, to show that the reset clears the positions and leaves the
  // rest.
  c.collapsed = true;
  c.x = 1;
  c.y = 2;
  c.placement = CapsulePlacement{300, 400, "left"};
  h.store(c);
  ASSERT_TRUE(h.call("floating_toggle", json{{"open", true}, {"config", {{"collapsed", true}}}}).ok);
  h.windows.clear_log();
  ASSERT_TRUE(h.call("floating_reset_position").ok);
  // The capsule returns to the spot that an opening without stored positions gives, and the page
  // is told by an event without a payload.
  EXPECT_EQ(h.windows.log(), (Log{"floating.move_physical(1772, 24)", "emit floating-layout-reset"}));
  EXPECT_TRUE(h.windows.events().back().second.is_null());
  FloatingConfig cleared;
  cleared.collapsed = true;
  EXPECT_EQ(h.stored(), cleared);

  // With no capsule open the reset still saves the file but touches no window and emits nothing.
  FloatingHarness closed;
  ASSERT_TRUE(closed.call("floating_reset_position").ok);
  EXPECT_TRUE(closed.windows.log().empty());
  EXPECT_TRUE(std::filesystem::exists(closed.file()));
}

TEST(CapsuleCommands, PositionMoveAndSizeAnswerNullWithoutACapsule) {
  FloatingHarness h;
  EXPECT_EQ(h.call("floating_is_open").value, false);
  // A missing capsule is a null answer here, not an error, unlike floating_get_environment and
  // floating_apply_frame, which refuse.
  EXPECT_TRUE(h.call("floating_get_position").value.is_null());
  EXPECT_TRUE(h.call("floating_move", json{{"x", 1}, {"y", 2}}).value.is_null());
  EXPECT_TRUE(h.call("floating_set_size", json{{"width", 1}, {"height", 2}}).value.is_null());
  EXPECT_TRUE(h.windows.log().empty());
}

TEST(CapsuleCommands, PositionIsLogicalMoveIsUncheckedAndSizeIsLimited) {
  FloatingHarness h;
  h.open_capsule();
  EXPECT_EQ(h.call("floating_is_open").value, true);
  h.windows.scale = 2;
  ASSERT_TRUE(h.windows.move_physical("floating", {301, -40}).ok());
  // Physical 301, -40 at scale 2 gives logical 150.5, -20.
  EXPECT_EQ(h.call("floating_get_position").value, json::array({150.5, -20.0}));
  h.windows.clear_log();
  ASSERT_TRUE(h.call("floating_move", json{{"x", -1e9}, {"y", 2.5}}).ok);
  ASSERT_TRUE(h.call("floating_set_size", json{{"width", 10}, {"height", 500}}).ok);
  ASSERT_TRUE(h.call("floating_set_size", json{{"width", 80.5}, {"height", 60}}).ok);
  // The position is passed on as given, however far off the screen. The size is clamped: width 10
  // rises to 42 and height 500 drops to 138, while 80.5 by 60 lies within the limits and stays
  // fractional.
  EXPECT_EQ(h.windows.log(), (Log{"floating.move_logical(-1000000000, 2.5)", "floating.resize_logical(42, 138)",
                                  "floating.resize_logical(80.5, 60)"}));
  h.windows.fail("move_logical", "cannot move");
  EXPECT_EQ(h.call("floating_move", json{{"x", 1}, {"y", 2}}).value, "cannot move");
  h.windows.fail("outer_position", "no position");
  EXPECT_EQ(h.call("floating_get_position").value, "no position");
}

TEST(CapsuleCommands, TransparencyFollowsTheCompositor) {
  FloatingHarness h;
  EXPECT_EQ(h.call("floating_transparency_supported").value, true);
  // Changed between two calls on one harness, which shows that the answer is worked out at the
  // time of the call and not remembered.
  h.windows.composited = false;
  EXPECT_EQ(h.call("floating_transparency_supported").value, false);
}

TEST(CapsuleCommands, EnvironmentDescribesCursorDisplaysPlacementWindowAndScale) {
  FloatingHarness h;
  EXPECT_EQ(h.call("floating_get_environment").value, "Floating window is closed");
  FloatingConfig c;
  // The stored placement positions the window on opening, which is why the expected window frame
  // also starts at 1820, 96.
  c.placement = CapsulePlacement{1820, 96, "right"};
  h.store(c);
  h.open_capsule();
  Answer a = h.call("floating_get_environment");
  ASSERT_TRUE(a.ok) << a.value;
  const ordered_json expected = {
      {"cursor", {{"x", 300.0}, {"y", 200.0}}},
      {"monitors",
       {{{"area", frame(0, 0, 1920, 1040)}, {"scale", 1.0}}, {{"area", frame(1920, 0, 1280, 1024)}, {"scale", 1.0}}}},
      {"placement", {{"x", 1820.0}, {"y", 96.0}, {"edge", "right"}}},
      {"window", frame(1820, 96, 124, 42)},
      {"scale", 1.0},
  };
  EXPECT_EQ(a.value, expected);
  // If one of these five reads fails, the answer is that operation's message and not a partial
  // description.
  for (const char* op : {"cursor_position", "displays", "outer_position", "inner_size", "scale_factor"}) {
    h.windows.fail(op, std::string(op) + " failed");
    EXPECT_EQ(h.call("floating_get_environment").value, std::string(op) + " failed");
  }
}

TEST(CapsuleCommands, ApplyFrameChecksRoundsCeilsAndShows) {
  struct Case {
    json frame;
    std::string answer;  // empty: null
    Log log;
  };
  // Positions round half away from zero (10.5 to 11, -10.5 to -11), while sizes round up (116.2 to
  // 117), so that the content is not cut off. Sides from 20 to 4096 and positions up to a million
  // either way are accepted, limits included; a value just outside is refused before any window
  // operation.
  const std::vector<Case> cases = {
      {frame(10.5, -10.5, 116.2, 42),
       "",
       {"floating.move_physical(11, -11)", "floating.resize_physical(117, 42)", "floating.show"}},
      {frame(-1'000'000, 0, 20, 4096),
       "",
       {"floating.move_physical(-1000000, 0)", "floating.resize_physical(20, 4096)", "floating.show"}},
      {frame(0, 0, 19.5, 100), "Invalid floating window frame", {}},
      {frame(0, 0, 4096.5, 100), "Invalid floating window frame", {}},
      {frame(1'000'000.5, 0, 100, 100), "Invalid floating window frame", {}},
      {frame(1e300, 0, 100, 100), "Invalid floating window frame", {}},
  };
  for (const auto& c : cases) {
    FloatingHarness h;
    h.open_capsule();
    Answer a = h.call("floating_apply_frame", json{{"frame", c.frame}});
    EXPECT_EQ(a.value, c.answer.empty() ? json(nullptr) : json(c.answer)) << c.frame;
    EXPECT_EQ(h.windows.log(), c.log) << c.frame;
  }
  FloatingHarness closed;
  EXPECT_EQ(closed.call("floating_apply_frame", json{{"frame", frame(0, 0, 100, 100)}}).value,
            "Floating window is closed");
  // A bad frame is reported even without a window, so the check of the values comes first.
  EXPECT_EQ(closed.call("floating_apply_frame", json{{"frame", frame(0, 0, 10, 100)}}).value,
            "Invalid floating window frame");
  FloatingHarness failing;
  failing.open_capsule();
  failing.windows.fail("resize_physical", "too big");
  EXPECT_EQ(failing.call("floating_apply_frame", json{{"frame", frame(0, 0, 100, 100)}}).value, "too big");
  // The steps are not undone: the move has happened by the time the resize fails, and the show is
  // not reached.
  EXPECT_EQ(failing.windows.log(), (Log{"floating.move_physical(0, 0)", "floating.resize_physical(100, 100)"}));
}

TEST(CapsuleCommands, SavePlacementChecksAndKeepsEverythingElse) {
  FloatingHarness h;
  FloatingConfig c;
  c.show_tokens = false;
  c.x = 7;
  h.store(c);
  // Edge names are case-sensitive: "Left" is refused although "left" is a known edge. A refused
  // placement leaves the stored file unchanged.
  for (const char* edge : {"Left", "middle"})
    EXPECT_EQ(h.call("floating_save_placement", json{{"placement", {{"x", 1}, {"y", 2}, {"edge", edge}}}}).value,
              "Invalid floating window placement");
  EXPECT_EQ(h.stored(), c);
  // A null edge is valid and is stored as no edge. The existing x and the hidden tokens survive
  // the save.
  ASSERT_TRUE(h.call("floating_save_placement", json{{"placement", {{"x", 1820}, {"y", 2}, {"edge", nullptr}}}}).ok);
  c.placement = CapsulePlacement{1820, 2, std::nullopt};
  EXPECT_EQ(h.stored(), c);
  EXPECT_NE(h.file_text().find("\"x\": 1820.0"), std::string::npos);
  EXPECT_TRUE(h.windows.log().empty()) << "the window is not touched";
}

}  // namespace
}  // namespace lv::floating
