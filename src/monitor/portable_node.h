#pragma once
// The private Node.js installed into the configuration folder when no npm exists: the newest LTS
// release of the distribution, checked against its official SHA-256 list before it is unpacked.
#include "core/result.h"
#include "monitor/agent_tools.h"
#include "monitor/node_index.h"

namespace lv::monitor {

// Downloads, verifies and installs the portable Node unless its bin/node exists. Nothing of a failed
// attempt is left behind: the download folder always goes, a portable folder made by it as well.
Result<void> ensure_portable_node(const CliEnvironment& env);

}  // namespace lv::monitor
