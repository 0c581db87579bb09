#pragma once
// The floating windows' state: the detail card's current request.
#include <mutex>
#include <optional>

#include "core/answer.h"
#include "shell/windows.h"

namespace lv::floating {

class FloatingService {
 public:
  explicit FloatingService(shell::Windows& windows) : windows_(windows) {}
  FloatingService(const FloatingService&) = delete;
  FloatingService& operator=(const FloatingService&) = delete;

  void set_detail(json request);
  std::optional<json> detail() const;

  // Forgets the stored detail request and closes window "floating-detail" if it is open.
  // Main thread only.
  void close_detail();

 private:
  shell::Windows& windows_;
  mutable std::mutex m_;
  std::optional<json> detail_;
};

}  // namespace lv::floating
