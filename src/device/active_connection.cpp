/*
 * Numbers connections from 1 upward, atomically, since 0 marks an idle slot.
 */
#include "device/active_connection.h"

namespace lv::device {
namespace {
std::atomic<ConnectionId> next_connection_id{1};
}

ConnectionId take_next_connection_id() { return next_connection_id.fetch_add(1); }

}  // namespace lv::device
