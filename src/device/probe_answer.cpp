#include "device/probe_answer.h"

namespace lv::device {

bool ProbeAnswer::take(std::string_view bytes) {
  received_.append(bytes.substr(0, room()));
  return answered();
}

// Invalid UTF-8 would be replaced, which never creates or removes an ASCII "PONG".
bool ProbeAnswer::answered() const { return received_.find("PONG") != std::string::npos; }

}  // namespace lv::device
