// Enumeration through libudev against a faked USB keypad, a USB serial adapter and a placeholder UART,
// run in umockdev's testbed (it fakes /sys and /dev for a dynamically linked child process).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/process.h"

namespace lv {
namespace {

TEST(SerialEnumeration, FakedUsbDevicesAreListedWithTheirIdentity) {
  test::Child child({"/usr/bin/umockdev-run", "-d",
                     std::string(LV_SOURCE_DIR) + "/tests/device/data/keypad_acm.umockdev", "--",
                     std::string(LV_BINARY_DIR) + "/tests/list_serial_ports"});
  const auto ports_line = child.line();
  const auto rows_line = child.line();
  ASSERT_EQ(child.wait(), 0);
  ASSERT_TRUE(ports_line && rows_line);
  const auto ports = nlohmann::json::parse(*ports_line);
  ASSERT_EQ(ports.size(), 2u) << *ports_line;  // the placeholder ttyS3 (port type 0) is skipped
  EXPECT_EQ(ports[0], (nlohmann::json{{"path", "/dev/ttyACM0"},
                                      {"usb", true},
                                      {"vendorId", 0x1D50},
                                      {"productId", 0x615E},
                                      {"product", "Zarvi Q.1 Test"},
                                      {"serial", "LV-0001"}}));
  EXPECT_EQ(ports[1]["path"], "/dev/ttyUSB0");
  EXPECT_EQ(ports[1]["vendorId"], 0x0403);
  EXPECT_EQ(ports[1]["product"], "FT232R USB UART");

  // The keypad is recognised by its ids and probed; the testbed's node refuses the exclusive mark, so it
  // is listed busy with the open error, under its product name. The adapter opens and locks, which is all
  // the scan asks of a port that is not the keypad's, so it is listed as it is.
  const auto rows = nlohmann::json::parse(*rows_line);
  ASSERT_EQ(rows.size(), 2u) << *rows_line;
  EXPECT_EQ(rows[0]["id"], "/dev/ttyUSB0");
  EXPECT_EQ(rows[0]["kind"], "other");
  EXPECT_EQ(rows[0]["label"], "FT232R USB UART");
  EXPECT_EQ(rows[1]["id"], "/dev/ttyACM0");
  EXPECT_EQ(rows[1]["kind"], "busy");
  EXPECT_EQ(rows[1]["label"], "Zarvi Q.1 Test \u00B7 串口参数无效，无法连接设备");
}

}  // namespace
}  // namespace lv
