/*
 * Runs the floating detail commands against a recorded window system and checks the answers, the
 * window log and the emitted events. An update carries a revision, a frame and a view; once
 * accepted it is stored, gives a hidden window its place and is announced. A later "ready" action
 * naming the stored revision makes the window visible, while a null update withdraws the request
 * and hides the window. Each test builds its own Detail, so no windows, logs or planned failures
 * pass from one test to the next.
 */
#include <gtest/gtest.h>

#include "floating/floating_harness.h"

namespace lv::floating {
namespace {

using test::FloatingHarness;
using Log = std::vector<std::string>;

json detail_frame(double x, double y, double w, double h) {
  return json{{"x", x}, {"y", y}, {"width", w}, {"height", h}};
}
// The default width is fractional and the default view is not visible, so a test passes a frame or
// view just where these matter to it.
json request(std::uint64_t revision, json f = detail_frame(100, 200, 276.4, 180), json view = {{"visible", false}}) {
  return {{"revision", revision}, {"frame", std::move(f)}, {"view", std::move(view)}};
}

// Adds short forms of the two detail commands to the harness; the capsule is not opened here, so a
// test that needs one calls open_capsule first.
struct Detail : FloatingHarness {
  // Passing nullptr sends `{"detail": null}`, which is how a request is withdrawn.
  Answer update(json detail) { return call("floating_update_detail", json{{"detail", std::move(detail)}}); }
  Answer action(const std::string& a, std::optional<std::uint64_t> revision = std::nullopt) {
    json args{{"action", a}};
    // Without a revision the key is left out of the arguments altogether, not sent as null.
    if (revision) args["revision"] = *revision;
    return call("floating_detail_action", args);
  }
  // Keeps the order of sending. An emit that was made to fail is in the log but not among the
  // events, so it is not found here.
  std::vector<std::pair<std::string, json>> events_named(const std::string& name) {
    std::vector<std::pair<std::string, json>> out;
    for (auto& e : windows.events())
      if (e.first == name) out.push_back(e);
    return out;
  }
};

// The checks run in order: capsule first, then the frame. A width of 19 is refused once a capsule
// is open, but here it answers null because the frame is never judged.
TEST(DetailHandshake, ARequestWithoutACapsuleOrWithClickThroughIsIgnored) {
  Detail h;
  EXPECT_TRUE(h.update(request(1, detail_frame(0, 0, 19, 100))).value.is_null())
      << "no capsule: even a bad frame answers null";
  EXPECT_TRUE(h.call("floating_get_detail").value.is_null());

  h.open_capsule();
  FloatingConfig c = h.stored();
  // With the capsule open, click-through in the stored configuration is the one thing left that
  // can make the valid request below be ignored.
  c.click_through = true;
  h.store(c);
  EXPECT_TRUE(h.update(request(1)).value.is_null());
  EXPECT_TRUE(h.call("floating_get_detail").value.is_null());
  EXPECT_FALSE(h.windows.exists("floating-detail"));
  EXPECT_TRUE(h.windows.events().empty());
}

TEST(DetailHandshake, ABadFrameIsRefusedAndChangesNothing) {
  Detail h;
  h.open_capsule();
  ASSERT_TRUE(h.update(request(1)).ok);
  // The first request has already logged its create, move, resize and emit; clearing leaves the
  // log to the refused request alone.
  h.windows.clear_log();
  Answer a = h.update(request(2, detail_frame(0, 0, 19, 100)));
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.value, "Invalid floating detail frame");
  // Still revision 1: the frame is checked before the new request replaces the stored one.
  EXPECT_EQ(h.call("floating_get_detail").value["revision"], 1);
  EXPECT_TRUE(h.windows.log().empty());
}

TEST(DetailHandshake, TheFirstRequestBuildsAHiddenUnfocusableWindowPlacesItAndAnnouncesTheRequest) {
  Detail h;
  h.open_capsule();
  const json view = {{"visible", false}, {"model", {{"slot", 2}, {"theme", "dark"}}}};
  ASSERT_TRUE(h.update(request(1, detail_frame(100.5, -3.5, 276.2, 180), view)).ok);
  // The position is rounded with halves going away from zero, so 100.5 becomes 101 and -3.5
  // becomes -4. The size is rounded up, so 276.2 becomes 277 and the content is not cut. The emit
  // comes last, when the window already has its place.
  EXPECT_EQ(h.windows.log(), (Log{"floating-detail.create", "floating-detail.move_physical(101, -4)",
                                  "floating-detail.resize_physical(277, 180)", "emit floating-detail-update"}));
  auto w = h.windows.window("floating-detail");
  ASSERT_TRUE(w);
  // The window is created at a fixed 276 by 276 whatever the request says; the resize after it
  // brings the requested size.
  EXPECT_EQ(w->spec, (FloatingWindowSpec{"floating-detail", "index.html?window=floating-detail",
                                         "Lumivorne task details", 276, 276, true, false, false}));
  EXPECT_FALSE(w->visible) << "showing is the acknowledgement's job";
  const json stored = request(1, detail_frame(100.5, -3.5, 276.2, 180), view);
  // The event carries the request as it was sent, with 100.5 and 276.2 unrounded; rounding affects
  // the window calls alone.
  EXPECT_EQ(h.events_named("floating-detail-update").at(0).second, stored);
  const ordered_json answered = {
      {"revision", 1}, {"frame", {{"x", 100.5}, {"y", -3.5}, {"width", 276.2}, {"height", 180}}}, {"view", view}};
  EXPECT_EQ(h.call("floating_get_detail").value, answered) << "members in the request's own order";
}

TEST(DetailHandshake, TheDetailWindowIsOnTopAsTheFileSaysAtCreation) {
  Detail h;
  h.open_capsule();
  FloatingConfig c = h.stored();
  // The other tests leave this setting at its default of true, so the false found in the window's
  // spec must come from the stored file.
  c.always_on_top = false;
  h.store(c);
  ASSERT_TRUE(h.update(request(1)).ok);
  EXPECT_FALSE(h.windows.window("floating-detail")->spec.always_on_top);
}

TEST(DetailHandshake, TheSameFrameWithAnotherViewMovesTheWindowOnceAndAnnouncesBoth) {
  Detail h;
  h.open_capsule();
  ASSERT_TRUE(h.update(request(1, detail_frame(10, 20, 200, 150), {{"visible", false}})).ok);
  ASSERT_TRUE(h.update(request(2, detail_frame(10, 20, 200, 150), {{"visible", true}})).ok);
  ASSERT_TRUE(h.update(request(3, detail_frame(10, 21, 200, 150), {{"visible", true}})).ok);
  // Requests 1 and 2 share a frame and give one move; request 3 differs by one in y and gives the
  // second. Placement is skipped for an equal frame, the announcement is not.
  Log moves;
  for (const auto& e : h.windows.log())
    if (e.find("move_physical") != std::string::npos) moves.push_back(e);
  EXPECT_EQ(moves, (Log{"floating-detail.move_physical(10, 20)", "floating-detail.move_physical(10, 21)"}));
  const auto updates = h.events_named("floating-detail-update");
  ASSERT_EQ(updates.size(), 3u);
  EXPECT_EQ(updates[1].second["view"]["visible"], true);
}

TEST(DetailHandshake, OnlyTheStoredRevisionShowsTheWindow) {
  Detail h;
  h.open_capsule();
  ASSERT_TRUE(h.update(request(3)).ok);
  ASSERT_TRUE(h.update(request(4)).ok);
  h.windows.clear_log();
  // Revision 4 has replaced 3, so this late acknowledgement answers null, not an error, and must
  // not show a window whose page has yet to draw the newer request.
  EXPECT_TRUE(h.action("ready", 3).value.is_null());
  EXPECT_TRUE(h.action("ready").value.is_null()) << "no revision";
  EXPECT_TRUE(h.windows.log().empty());
  EXPECT_FALSE(h.windows.window("floating-detail")->visible);

  EXPECT_TRUE(h.action("ready", 4).value.is_null());
  // Focusability is set before showing, so the window does not take the keyboard when it appears.
  EXPECT_EQ(h.windows.log(), (Log{"floating-detail.set_focusable(false)", "floating-detail.show"}));
  EXPECT_TRUE(h.windows.window("floating-detail")->visible);
  EXPECT_FALSE(h.windows.window("floating-detail")->focusable);

  h.windows.clear_log();
  EXPECT_TRUE(h.action("ready", 4).value.is_null());
  EXPECT_TRUE(h.windows.log().empty()) << "already visible";
}

TEST(DetailHandshake, ReadyFocusMakesTheWindowFocusableAndFocusesItEvenWhenVisible) {
  Detail h;
  h.open_capsule();
  ASSERT_TRUE(h.update(request(1)).ok);
  h.windows.clear_log();
  ASSERT_TRUE(h.action("ready-focus", 1).ok);
  // The first pair belongs to showing a hidden window, the second to focusing it. On the repeat
  // the window is visible, so the first pair drops out and the focus pair remains.
  EXPECT_EQ(h.windows.log(), (Log{"floating-detail.set_focusable(true)", "floating-detail.show",
                                  "floating-detail.set_focusable(true)", "floating-detail.focus"}));
  h.windows.clear_log();
  ASSERT_TRUE(h.action("ready-focus", 1).ok);
  EXPECT_EQ(h.windows.log(), (Log{"floating-detail.set_focusable(true)", "floating-detail.focus"}));
  EXPECT_TRUE(h.windows.window("floating-detail")->focused);
}

TEST(DetailHandshake, AcknowledgementFailuresCarryTheShellsText) {
  Detail h;
  h.open_capsule();
  ASSERT_TRUE(h.update(request(1)).ok);
  // A planned failure is used up by one call, so the order matters: the failed question and then
  // the failed show both leave the window hidden, and each following action still gets as far as
  // show.
  h.windows.fail("is_visible", "cannot ask");
  EXPECT_EQ(h.action("ready", 1).value, "cannot ask");
  h.windows.fail("show", "cannot show");
  EXPECT_EQ(h.action("ready", 1).value, "cannot show");
  h.windows.fail("focus", "cannot focus");
  EXPECT_EQ(h.action("ready-focus", 1).value, "cannot focus");
}

TEST(DetailHandshake, CardActionsAreRelayedToTheCapsuleOnly) {
  Detail h;
  EXPECT_TRUE(h.action("open-client").value.is_null());
  EXPECT_TRUE(h.windows.events().empty()) << "no capsule, nothing sent";
  h.open_capsule();
  const Log relayed = {"enter", "leave", "focus",  "blur",        "dismiss", "left",
                       "right", "top",   "bottom", "open-client", "close"};
  // No request is stored and 99 matches nothing, yet all are relayed: the revision counts for the
  // ready actions, not for these.
  for (const auto& a : relayed) EXPECT_TRUE(h.action(a, 99).value.is_null()) << a;
  Log sent;
  for (const auto& [event, payload] : h.events_named("floating-detail-action"))
    sent.push_back(payload.get<std::string>());
  EXPECT_EQ(sent, relayed);
  // Names are matched exactly, so a capital letter or a trailing blank is enough for a refusal.
  for (const char* bad : {"Close", "maximize", "", "ready "})
    EXPECT_EQ(h.action(bad).value, "Invalid floating detail action") << bad;
  h.windows.fail("emit", "no event loop");
  EXPECT_EQ(h.action("enter").value, "no event loop");
}

TEST(DetailHandshake, WithdrawingTheCardTellsTheDetailPageThenHidesTheWindow) {
  Detail h;
  EXPECT_TRUE(h.update(nullptr).value.is_null());
  EXPECT_TRUE(h.windows.log().empty()) << "no detail window: only the request is cleared";

  h.open_capsule();
  ASSERT_TRUE(h.update(request(1)).ok);
  ASSERT_TRUE(h.action("ready", 1).ok);
  h.windows.clear_log();
  EXPECT_TRUE(h.update(nullptr).value.is_null());
  EXPECT_EQ(h.windows.log(), (Log{"emit floating-detail-update", "floating-detail.hide"}));
  EXPECT_TRUE(h.events_named("floating-detail-update").back().second.is_null());
  EXPECT_TRUE(h.call("floating_get_detail").value.is_null());
  // Revision 1 was valid a moment ago; after the withdrawal a late acknowledgement must not bring
  // the window back.
  EXPECT_TRUE(h.action("ready", 1).value.is_null());
  EXPECT_FALSE(h.windows.window("floating-detail")->visible);

  h.windows.fail("emit", "cannot send");
  ASSERT_TRUE(h.update(request(2)).value.is_string()) << "the failed announcement of a request is answered";
  h.windows.clear_log();
  // Planned again because the failed announcement above used up the first one.
  h.windows.fail("emit", "cannot send");
  EXPECT_EQ(h.update(nullptr).value, "cannot send");
  EXPECT_EQ(h.windows.log(), (Log{"emit floating-detail-update"})) << "not hidden after a failed send";
}

TEST(DetailHandshake, BuildAndPlacementFailuresAreAnsweredAndTheRequestStaysStored) {
  Detail h;
  h.open_capsule();
  h.windows.fail("create", "no window for you");
  EXPECT_EQ(h.update(request(1)).value, "no window for you");
  // The request is stored before the window is built, so a page can still fetch it after a failed
  // create.
  EXPECT_EQ(h.call("floating_get_detail").value["revision"], 1);
  h.windows.fail("move_physical", "cannot move");
  EXPECT_EQ(h.update(request(2)).value, "cannot move");
  h.windows.fail("resize_physical", "cannot size");
  // The new frame makes placement run again; the move now succeeds and the resize is the step that
  // fails.
  EXPECT_EQ(h.update(request(3, detail_frame(1, 1, 100, 100))).value, "cannot size");
}

TEST(DetailHandshake, CloseDetailForgetsTheRequestAndClosesTheWindow) {
  Detail h;
  h.open_capsule();
  ASSERT_TRUE(h.update(request(5)).ok);
  h.service.close_detail();
  EXPECT_TRUE(h.call("floating_get_detail").value.is_null());
  EXPECT_FALSE(h.windows.exists("floating-detail"));
  EXPECT_TRUE(h.action("ready", 5).value.is_null());
  // A new request builds the window again.
  ASSERT_TRUE(h.update(request(6)).ok);
  EXPECT_TRUE(h.windows.exists("floating-detail"));
}

TEST(DetailHandshake, ClosingTheCapsuleClosesTheDetailFirst) {
  Detail h;
  h.open_capsule();
  ASSERT_TRUE(h.update(request(1)).ok);
  h.windows.clear_log();
  ASSERT_TRUE(h.call("floating_toggle", json{{"open", false}, {"config", json::object()}}).ok);
  // The detail window goes before the capsule it belongs to.
  EXPECT_EQ(h.windows.log(), (Log{"floating-detail.request_close", "floating.request_close"}));
  EXPECT_TRUE(h.update(request(2)).value.is_null());
  EXPECT_TRUE(h.call("floating_get_detail").value.is_null()) << "a request after the capsule went is not stored";
}

TEST(DetailHandshake, AnUnreadableRequestIsRefusedWithTheReadersMessage) {
  Detail h;
  h.open_capsule();
  // A negative revision is refused by the reader instead of wrapping to a huge unsigned number.
  EXPECT_EQ(h.update({{"revision", -1}, {"frame", detail_frame(0, 0, 100, 100)}, {"view", nullptr}}).value,
            "invalid args `detail` for command `floating_update_detail`: invalid type: integer `-1`, expected u64");
  EXPECT_EQ(h.update({{"revision", 1}, {"view", nullptr}}).value,
            "invalid args `detail` for command `floating_update_detail`: missing field `frame`");
}

}  // namespace
}  // namespace lv::floating
