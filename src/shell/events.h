#pragma once
// Events to the pages: every window, or the windows of one label. Safe from any thread; events keep
// their order.
#include <string>

#include "core/answer.h"

namespace lv::shell {

class Events {
 public:
  virtual ~Events() = default;
  virtual void emit(const std::string& event, const json& payload) = 0;
  virtual void emit_to(const std::string& label, const std::string& event, const json& payload) = 0;
};

}  // namespace lv::shell
