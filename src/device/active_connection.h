#pragma once
// The one keypad connection the application manages; empty until a connection is made.
namespace lv::device {

struct ActiveConnection {};

}  // namespace lv::device
