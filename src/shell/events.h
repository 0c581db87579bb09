#pragma once
// Events to the pages: every window, or the windows of one label. Safe from any thread; events keep
// their order.
#include <functional>
#include <string>

#include "core/answer.h"

namespace lv::shell {

class Events {
 public:
  virtual ~Events() = default;
  virtual void emit(const std::string& event, const json& payload) = 0;
  virtual void emit_to(const std::string& label, const std::string& event, const json& payload) = 0;
  // An event to every window whose payload is JSON text already. `taken` runs once, on any thread, when
  // every page listening has taken it (its handlers' promises settled), at once when none listens: the
  // sender holds back while too many are untaken.
  virtual void emit_paced(const std::string& event, std::string payload_json, std::function<void()> taken) = 0;
};

}  // namespace lv::shell
