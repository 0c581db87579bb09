#pragma once
// The two tasks that carry one connection's bytes over its link: the reader turns bytes into
// "connection_data" events, the writer drains the outgoing queue. Whichever ends first ends the
// connection, once.
#include <memory>

#include "device/device_service.h"
#include "device/link.h"

namespace lv::device {

void start_link_session(DeviceService& service, std::shared_ptr<Link> link, OutgoingReceiver outgoing, ConnectionId id);

}  // namespace lv::device
