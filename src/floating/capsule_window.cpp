// The capsule window "floating": opening, closing, preferences, placement and the page's frames.
#include <cmath>

#include "floating/floating_service.h"

namespace lv::floating {
namespace {

// Of the preferences, just always_on_top goes into the spec; click-through and position are
// applied by open_capsule once the window exists.
FloatingWindowSpec capsule_spec(const FloatingConfig& config) {
  return {std::string(kCapsule), "index.html?window=floating", "Lumivorne", 124, 42, config.always_on_top, true, true};
}

Answer failed(const Result<void>& r) { return Answer::error(r.error()); }

// A window operation whose failure does not stop the command.
void attempt(const Result<void>&) {}

// A scale the platform could not give, or one that makes no sense, counts as 1.
double usable_scale(const Result<double>& scale) {
  // get_position divides by this value, so zero, negative, infinite and NaN scales must not get
  // through.
  return scale.ok() && std::isfinite(scale.value()) && scale.value() > 0 ? scale.value() : 1.0;
}

ordered_json monitors_json(const std::vector<DisplayArea>& displays) {
  // Starting from an explicit array makes an empty display list read as [] and not as null.
  ordered_json out = ordered_json::array();
  for (const auto& d : displays) {
    ordered_json entry;
    entry["area"] = rect_json(d.area);
    entry["scale"] = d.scale;
    out.push_back(entry);
  }
  return out;
}

}  // namespace

Answer FloatingService::is_open() { return Answer::success(windows_.exists(kCapsule)); }

// Both branches answer the resulting state: true for open, false for closed.
Answer FloatingService::toggle(bool open, const FloatingConfig& config) {
  return open ? open_capsule(config) : close_capsule();
}

Answer FloatingService::open_capsule(const FloatingConfig& config) {
  // The preferences are stored before any window is touched, so they persist even if creating the
  // window fails. From here on the merged values count, not the ones passed in.
  auto merged = store_.merge_preferences(config);
  if (!merged.ok()) return Answer::error(merged.error());
  const FloatingConfig& c = merged.value();
  // Single window operations here may fail without stopping the opening.
  if (windows_.exists(kCapsule)) {
    attempt(windows_.set_always_on_top(kCapsule, c.always_on_top));
    attempt(windows_.set_click_through(kCapsule, c.click_through));
    attempt(windows_.show(kCapsule));
    attempt(windows_.focus(kCapsule));
    // An open capsule is refreshed and brought to the front but keeps its position.
    return Answer::success(true);
  }
  // Creation is the one window step whose failure ends the command, as the steps after it need the
  // window.
  if (auto built = windows_.create(capsule_spec(c)); !built.ok()) return failed(built);
  attempt(windows_.set_always_on_top(kCapsule, c.always_on_top));
  attempt(windows_.set_click_through(kCapsule, c.click_through));
  attempt(place_initially(c));
  attempt(windows_.set_click_through(kCapsule, c.click_through));
  return Answer::success(true);
}

Answer FloatingService::close_capsule() {
  // The detail window goes first, whether or not the capsule is open.
  close_detail();
  if (windows_.exists(kCapsule)) {
    // Must come before the close request, since the position can be read only while the window
    // exists.
    remember_position();
    if (auto closed = windows_.request_close(kCapsule); !closed.ok()) return failed(closed);
  }
  // Closing a capsule that is not open is a success too.
  return Answer::success(false);
}

void FloatingService::remember_position() {
  auto position = windows_.outer_position(kCapsule);
  // An unreadable position leaves the stored one as it was, and closing goes on.
  if (!position.ok()) return;
  const double scale = usable_scale(windows_.scale_factor(kCapsule));
  store_.remember_position(position.value().x, position.value().y, scale);
}

// Uses the first position it finds: the saved placement in physical pixels, then the stored x and
// y in logical ones, then a default on the primary display. An x without a y, or the reverse, is
// passed over.
Result<void> FloatingService::place_initially(const FloatingConfig& config) {
  if (config.placement)
    return windows_.move_physical(kCapsule, {truncated(config.placement->x), truncated(config.placement->y)});
  if (config.x && config.y) return windows_.move_logical(kCapsule, {*config.x, *config.y});
  auto primary = windows_.primary_display();
  if (!primary.ok()) return Result<void>::failure(primary.error());
  // Without a primary display the window stays where the platform put it, which is no error.
  if (!primary.value()) return Result<void>::success();
  return windows_.move_physical(kCapsule, initial_position(*primary.value()));
}

Answer FloatingService::set_config(const FloatingConfig& config) {
  // Stored first, so with no window open the change still takes effect at the next opening.
  auto merged = store_.merge_preferences(config);
  if (!merged.ok()) return Answer::error(merged.error());
  const FloatingConfig& c = merged.value();
  if (windows_.exists(kCapsule)) {
    attempt(windows_.set_always_on_top(kCapsule, c.always_on_top));
    attempt(windows_.set_click_through(kCapsule, c.click_through));
  }
  if (windows_.exists(kDetail)) {
    // The card follows the capsule's stacking, so that one does not sink behind other windows
    // while the other stays on top.
    attempt(windows_.set_always_on_top(kDetail, c.always_on_top));
    // The stored detail request stays: the card comes back once click-through is off.
    if (c.click_through) attempt(windows_.hide(kDetail));
  }
  // Answers the merged configuration, so the caller sees what is in force and not just what it
  // sent.
  return Answer::success(config_json(c));
}

Answer FloatingService::reset_position() {
  // The three fields go together: place_initially would otherwise pick up whichever is left
  // instead of the default position.
  auto cleared = store_.update_config([](FloatingConfig& c) {
    c.x.reset();
    c.y.reset();
    c.placement.reset();
  });
  if (!cleared.ok()) return Answer::error(cleared.error());
  if (windows_.exists(kCapsule)) {
    attempt(place_initially(cleared.value()));
    // Sent after the move, so a page that reacts by asking for its position is not told the old
    // one. With the capsule closed, the cleared configuration works at the next opening.
    attempt(windows_.emit("floating-layout-reset", nullptr));
  }
  return Answer::success(nullptr);
}

Answer FloatingService::get_config() { return Answer::success(config_json(store_.load_config())); }

Answer FloatingService::get_position() {
  if (!windows_.exists(kCapsule)) return Answer::success(nullptr);
  auto position = windows_.outer_position(kCapsule);
  if (!position.ok()) return Answer::error(position.error());
  const double scale = usable_scale(windows_.scale_factor(kCapsule));
  // The platform reports physical pixels and the answer is logical, the unit move() takes: 300,
  // 150 at scale 1.5 gives [200, 100].
  return Answer::success(json::array({position.value().x / scale, position.value().y / scale}));
}

Answer FloatingService::move(double x, double y) {
  // A closed capsule is answered with null, not an error; get_position and set_size do the same.
  if (!windows_.exists(kCapsule)) return Answer::success(nullptr);
  if (auto moved = windows_.move_logical(kCapsule, {x, y}); !moved.ok()) return failed(moved);
  return Answer::success(nullptr);
}

Answer FloatingService::set_size(double width, double height) {
  if (!windows_.exists(kCapsule)) return Answer::success(nullptr);
  // The requested size goes through capsule_width and capsule_height before it reaches the window.
  auto sized = windows_.resize_logical(kCapsule, capsule_width(width), capsule_height(height));
  if (!sized.ok()) return failed(sized);
  return Answer::success(nullptr);
}

Answer FloatingService::transparency_supported() { return Answer::success(windows_.compositing()); }

// Takes one snapshot for the page's layout. The first query that fails ends it with that error, so
// the page never gets a partial answer.
Answer FloatingService::get_environment() {
  if (!windows_.exists(kCapsule)) return Answer::error("Floating window is closed");
  auto cursor = windows_.cursor_position();
  if (!cursor.ok()) return Answer::error(cursor.error());
  auto displays = windows_.displays(kCapsule);
  if (!displays.ok()) return Answer::error(displays.error());
  auto position = windows_.outer_position(kCapsule);
  if (!position.ok()) return Answer::error(position.error());
  auto size = windows_.inner_size(kCapsule);
  if (!size.ok()) return Answer::error(size.error());
  const FloatingConfig config = store_.load_config();
  auto scale = windows_.scale_factor(kCapsule);
  // Unlike get_position, this does not fall back to 1: an unknown scale is reported as an error.
  if (!scale.ok()) return Answer::error(scale.error());

  ordered_json out;
  out["cursor"] = {{"x", cursor.value().x}, {"y", cursor.value().y}};
  out["monitors"] = monitors_json(displays.value());
  // An explicit null keeps the key present when no placement is saved.
  out["placement"] = config.placement ? placement_json(*config.placement) : ordered_json(nullptr);
  // Combines the outer position with the inner size, so window decorations would count in the
  // first but not in the second.
  out["window"] = rect_json({position.value().x, position.value().y, size.value().width, size.value().height});
  out["scale"] = scale.value();
  return Answer::success(out);
}

Answer FloatingService::apply_frame(const FloatingRect& frame) {
  // The frame is checked before the window, so a bad frame gives the same error whether or not the
  // capsule is open.
  if (!frame_passes(frame)) return Answer::error("Invalid floating window frame");
  if (!windows_.exists(kCapsule)) return Answer::error("Floating window is closed");
  // Moving and sizing come before showing, so a hidden capsule appears already in place. A failure
  // stops here without undoing the steps done before it.
  if (auto r = windows_.move_physical(kCapsule, {rounded(frame.x), rounded(frame.y)}); !r.ok()) return failed(r);
  if (auto r = windows_.resize_physical(kCapsule, {ceiled(frame.width), ceiled(frame.height)}); !r.ok())
    return failed(r);
  if (auto r = windows_.show(kCapsule); !r.ok()) return failed(r);
  return Answer::success(nullptr);
}

Answer FloatingService::save_placement(const CapsulePlacement& placement) {
  if (!placement_passes(placement)) return Answer::error("Invalid floating window placement");
  // Just stores the placement; the window does not move. place_initially prefers it over x and y
  // at the next opening.
  if (auto saved = store_.save_placement(placement); !saved.ok()) return failed(saved);
  return Answer::success(nullptr);
}

}  // namespace lv::floating
