// The detail window "floating-detail": stored request, placement, and showing it only for the
// revision the detail page acknowledged.
#include <algorithm>
#include <array>

#include "floating/floating_service.h"

namespace lv::floating {
namespace {

// The words detail_action accepts. The first two are answered by acknowledge, the rest are passed
// on as events. The array size has to match the list: a larger number would add empty entries, and
// an empty action would then be accepted.
constexpr std::array<std::string_view, 13> kActions = {"ready",  "ready-focus", "enter", "leave", "focus",
                                                       "blur",   "dismiss",     "left",  "right", "top",
                                                       "bottom", "open-client", "close"};

// update_detail calls place_detail straight after creating a window from this, so the request's
// frame decides the final position and size.
FloatingWindowSpec detail_spec(bool always_on_top) {
  return {std::string(kDetail),
          "index.html?window=floating-detail",
          "Lumivorne task details",
          276,
          276,
          always_on_top,
          false,
          false};
}

}  // namespace

// Returns a copy, so callers can work with it after the lock is released; another thread may have
// stored a newer request by then.
std::optional<FloatingDetailRequest> FloatingService::stored_detail() {
  std::lock_guard hold(detail_lock_);
  return detail_;
}

void FloatingService::store_detail(std::optional<FloatingDetailRequest> request) {
  std::lock_guard hold(detail_lock_);
  detail_ = std::move(request);
}

void FloatingService::close_detail() {
  // The request is dropped before the window is asked to close, so a late acknowledgement finds
  // nothing stored and cannot show the window again.
  store_detail(std::nullopt);
  // Failures are ignored: the window may already be going.
  if (windows_.exists(kDetail)) static_cast<void>(windows_.request_close(kDetail));
}

Result<void> FloatingService::place_detail(const FloatingRect& frame) {
  // The position goes to the nearest pixel and the size is rounded up, so the window is not
  // smaller than the frame: x 10.4 becomes 10 and width 200.2 becomes 201. If the move fails, the
  // size is left alone.
  if (auto r = windows_.move_physical(kDetail, {rounded(frame.x), rounded(frame.y)}); !r.ok()) return r;
  return windows_.resize_physical(kDetail, {ceiled(frame.width), ceiled(frame.height)});
}

// Stores the request, places the window and then announces the request to the page. The window is
// not shown here: that waits until the page answers through detail_action with the same revision.
Answer FloatingService::update_detail(const std::optional<FloatingDetailRequest>& request) {
  if (!request) {
    // Cleared before the window is touched, so an acknowledgement that arrives in between no
    // longer matches and does not show the window.
    store_detail(std::nullopt);
    if (windows_.exists(kDetail)) {
      if (auto r = windows_.emit("floating-detail-update", nullptr); !r.ok()) return Answer::error(r.error());
      if (auto r = windows_.hide(kDetail); !r.ok()) return Answer::error(r.error());
    }
    return Answer::success(nullptr);
  }
  // With no capsule, or with click-through on, the request is dropped but answered as a success.
  // The stored request is not replaced.
  if (!windows_.exists(kCapsule)) return Answer::success(nullptr);
  const FloatingConfig config = store_.load_config();
  if (config.click_through) return Answer::success(nullptr);
  // Tested before storing, so a bad frame cannot replace the request already held.
  if (!frame_passes(request->frame)) return Answer::error("Invalid floating detail frame");

  // Has to be read before the next line overwrites it, since the frame comparison below needs the
  // old request.
  const auto previous = stored_detail();
  // Stored before the window is created and the event sent, so a page that asks for the detail or
  // acknowledges it at once finds this request.
  store_detail(request);
  if (!windows_.exists(kDetail)) {
    if (auto built = windows_.create(detail_spec(config.always_on_top)); !built.ok())
      return Answer::error(built.error());
    if (auto placed = place_detail(request->frame); !placed.ok()) return Answer::error(placed.error());
  } else if (!previous || !(previous->frame == request->frame)) {
    // An existing window is moved only when the frame differs or no request was stored. A new
    // revision with the same frame just sends the event.
    if (auto placed = place_detail(request->frame); !placed.ok()) return Answer::error(placed.error());
  }
  if (auto r = windows_.emit("floating-detail-update", json(detail_request_json(*request))); !r.ok())
    return Answer::error(r.error());
  return Answer::success(nullptr);
}

Answer FloatingService::get_detail() {
  auto request = stored_detail();
  // Answers null when no request is stored.
  return Answer::success(request ? detail_request_json(*request) : ordered_json(nullptr));
}

Answer FloatingService::detail_action(const std::string& action, std::optional<std::uint64_t> revision) {
  if (std::find(kActions.begin(), kActions.end(), action) == kActions.end())
    return Answer::error("Invalid floating detail action");
  // These two go no further than acknowledge; for the other actions the revision is ignored.
  if (action == "ready" || action == "ready-focus") return acknowledge(action == "ready-focus", revision);
  // Without a capsule window nobody is told of the action, and the answer is still a success.
  if (windows_.exists(kCapsule))
    if (auto r = windows_.emit("floating-detail-action", action); !r.ok()) return Answer::error(r.error());
  return Answer::success(nullptr);
}

// Shows the detail window only when the acknowledged revision is still the stored one.
Answer FloatingService::acknowledge(bool focus, std::optional<std::uint64_t> revision) {
  const auto stored = stored_detail();
  // A late answer is normal, not an error: with revision 7 stored, acknowledging 6 succeeds and
  // does nothing. A missing revision is treated the same way.
  if (!stored || !revision || *revision != stored->revision) return Answer::success(nullptr);
  if (!windows_.exists(kDetail)) return Answer::success(nullptr);
  auto visible = windows_.is_visible(kDetail);
  if (!visible.ok()) return Answer::error(visible.error());
  if (!visible.value()) {
    // Set before the window is shown, so that a plain "ready" brings it up unable to take the
    // focus.
    if (auto r = windows_.set_focusable(kDetail, focus); !r.ok()) return Answer::error(r.error());
    if (auto r = windows_.show(kDetail); !r.ok()) return Answer::error(r.error());
  }
  if (focus) {
    // Needed even after the block above, because a window already made visible by a plain "ready"
    // is still not focusable.
    if (auto r = windows_.set_focusable(kDetail, true); !r.ok()) return Answer::error(r.error());
    if (auto r = windows_.focus(kDetail); !r.ok()) return Answer::error(r.error());
  }
  return Answer::success(nullptr);
}

}  // namespace lv::floating
