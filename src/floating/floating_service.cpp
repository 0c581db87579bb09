/*
 * Keeps the detail request behind a mutex and closes the detail window after dropping that
 * request.
 */
#include "floating/floating_service.h"

namespace lv::floating {

void FloatingService::set_detail(json request) {
  std::lock_guard lock(m_);
  detail_ = std::move(request);
}

std::optional<json> FloatingService::detail() const {
  std::lock_guard lock(m_);
  return detail_;
}

void FloatingService::close_detail() {
  {
    std::lock_guard lock(m_);
    detail_.reset();
  }
  // Runs after the lock is released, so code called during the close can use detail() without
  // locking m_ twice.
  if (shell::Window* w = windows_.window("floating-detail")) w->close();
}

}  // namespace lv::floating
