// The serial link against a keypad on pseudo-terminals: listing and probing, connecting, bytes both
// ways, unplugging, a port locked by another program, reconnecting and closing while data flows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/inotify.h>

#include <fstream>
#include <iostream>

#include "device/connection_log.h"
#include "device/serial_port.h"
#include "device/serial_scan.h"
#include "device_harness.h"
#include "fixtures/pty_keypad.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace lv {
namespace {

using device::SerialPortInfo;
using test::send_body;

// The product is optional because the row label depends on it: without one, the busy rows below
// are labelled "Zarvi Q.1". The serial number is "SN1" for every port built here, so two keypads
// in one test are told apart by their paths and not by their identity.
SerialPortInfo keypad_port(const std::string& path, std::optional<std::string> product = std::nullopt) {
  return {path, true, device::kKeypadVendorId, device::kKeypadProductId, std::move(product), "SN1"};
}

// Replaces the scan's view of the machine with fixed answers. Both lambdas capture by value, so
// they stay valid after this function's parameters are gone, and repeated enumeration gives the
// same ports in the same order.
device::ScanSources sources(std::vector<SerialPortInfo> ports, bool monitor_running = false) {
  device::ScanSources s;
  s.enumerate = [ports] { return std::optional(ports); };
  s.monitor_running = [monitor_running] { return monitor_running; };
  return s;
}

// Holds an exclusive advisory lock on a port, as another serial program would.
struct LockedByOther {
  // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling terminal.
  explicit LockedByOther(const std::string& path) : fd(::open(path.c_str(), O_RDWR | O_NOCTTY)) {
    // flock belongs to the open file description, so this lock conflicts with a later open of the
    // same path even inside this process. LOCK_NB makes a refused lock show up as locked == false
    // instead of hanging; tests assert the flag before relying on the lock.
    locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  }
  ~LockedByOther() { ::close(fd); }
  int fd;
  bool locked;
};

// Returns 0 when the command fails. EXPECT_TRUE records the failure without leaving the caller, so
// a test that goes on to use the id checks it against 0 itself.
std::uint64_t connect(test::DeviceHarness& h, const std::string& path) {
  Answer a = h.call("serial_connect", json{{"id", path}});
  EXPECT_TRUE(a.ok) << a.value.dump();
  return a.ok ? a.value.get<std::uint64_t>() : 0;
}

TEST(SerialScan, KeypadWithBothPortsFreeListsOnlyTheStudioPort) {
  fixtures::PtyKeypad keypad;
  // The monitor port is enumerated first, yet the one row carries the studio port's path: the pair
  // collapses into its studio port whatever comes first.
  const auto list = device::scan_devices_blocking(
      std::nullopt, sources({keypad_port(keypad.monitor.path()), keypad_port(keypad.studio.path())}));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].label, "Studio 改键口");
  EXPECT_EQ(list[0].id, keypad.studio.path());
  EXPECT_EQ(list[0].kind, "studio");
  EXPECT_FALSE(list[0].busy_reason.has_value());
  // The monitor port must have received the probe, which shows that the two ports, identical in
  // their ids, were told apart by talking to them. Taking the first five bytes leaves room for
  // further traffic after the PING.
  const auto pinged = keypad.monitor.received();
  EXPECT_EQ(std::string(pinged.begin(), pinged.end()).substr(0, 5), "PING\n");
}

TEST(SerialScan, SeveralKeypadsProbedTogetherKeepTheirEnumerationOrder) {
  fixtures::PtyKeypad first, second;
  // The two pairs are interleaved on purpose. The studio ports stand at positions 0 and 2, so the
  // rows must come out as second, then first, even though probes that run together may finish in
  // another order.
  const auto list = device::scan_devices_blocking(
      std::nullopt, sources({keypad_port(second.studio.path()), keypad_port(first.monitor.path()),
                             keypad_port(first.studio.path()), keypad_port(second.monitor.path())}));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, second.studio.path());
  EXPECT_EQ(list[1].id, first.studio.path());
  for (const auto& row : list) EXPECT_EQ(row.label, "Studio 改键口");
}

TEST(SerialScan, BusyKeypadPortsGiveTheirReason) {
  fixtures::PtyKeypad keypad;
  LockedByOther held(keypad.studio.path());
  ASSERT_TRUE(held.locked);
  struct Case {
    bool monitor_running;
    std::string reason;
  };
  // The port is locked in the same way in both cases; only the monitor flag differs, and it alone
  // selects the reason. The free monitor port adds no row of its own, and the busy row carries the
  // studio path.
  for (const auto& c :
       {Case{true, "被监控占用"}, Case{false, "端口不可用：设备可能未连接、正在重启，或被其他程序占用"}}) {
    const auto list = device::scan_devices_blocking(
        std::nullopt,
        sources({keypad_port(keypad.monitor.path()), keypad_port(keypad.studio.path())}, c.monitor_running));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].kind, "busy");
    EXPECT_EQ(list[0].id, keypad.studio.path());
    EXPECT_EQ(list[0].label, "Zarvi Q.1 \u00B7 " + c.reason);
    EXPECT_EQ(list[0].busy_reason, c.reason);
  }
}

TEST(SerialScan, MonitorPortHeldWhileStudioPortIsFreeListsTheStudioPort) {
  fixtures::PtyKeypad keypad;
  LockedByOther held(keypad.monitor.path());
  // The mirror of the busy case: a held monitor port cannot answer a probe, but the free studio
  // port is still found and listed as usable, with no extra busy row.
  const auto list = device::scan_devices_blocking(std::nullopt, sources({keypad_port(keypad.monitor.path(), "Q1 Pro"),
                                                                         keypad_port(keypad.studio.path(), "Q1 Pro")}));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, keypad.studio.path());
  EXPECT_EQ(list[0].kind, "studio");
}

// Counts every open of the watched paths, by anyone.
class OpenWatch {
 public:
  // IN_NONBLOCK is what lets opens() finish: once the queue is empty, read fails instead of
  // waiting for the next event.
  OpenWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~OpenWatch() { ::close(fd_); }
  bool watch(const std::string& path) { return ::inotify_add_watch(fd_, path.c_str(), IN_OPEN) >= 0; }
  // Reading removes events from the queue, so a call returns the opens since the previous call,
  // not a running total.
  int opens() {
    // The buffer is read through inotify_event pointers below, so it needs that type's alignment.
    alignas(inotify_event) char buffer[4096];
    int count = 0;
    // One read may return several events of varying size: a fixed header followed by len bytes of
    // name. The inner loop therefore advances by header plus len; a plain step of
    // sizeof(inotify_event) would land inside a name.
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
      for (char* p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
        if (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) ++count;
    return count;
  }

 private:
  int fd_;
};

// Another program that keeps a port open, without any lock.
struct HeldOpenByOther {
  // The path is passed as $0, so the shell never parses it as script text. "holding" is printed
  // after descriptor 3 has been opened, and exec turns the shell into sleep with that descriptor
  // still open. Waiting for the line ensures that the port is held before the test continues.
  explicit HeldOpenByOther(const std::string& path)
      : child({"/bin/sh", "-c", "exec 3<>\"$0\" && echo holding && exec sleep 60", path}) {
    holding = child.line() == "holding";
  }
  test::Child child;
  bool holding = false;
};

TEST(SerialScan, PortsThatAreNotTheKeypadsAreJudgedWithoutBeingOpened) {
  // The holder starts first: it inherits the descriptors open at its start, and so holds no other port.
  fixtures::PtyPort held_port(fixtures::PtyPort::Role::Studio);
  HeldOpenByOther held(held_port.path());
  ASSERT_TRUE(held.holding);
  fixtures::PtyPort free_port(fixtures::PtyPort::Role::Studio), locked_port(fixtures::PtyPort::Role::Studio);
  LockedByOther locked(locked_port.path());
  ASSERT_TRUE(locked.locked);
  test::TempFolder folder("lv-scan");
  const std::string plain_file = (folder.path / "ttyUSB-file").string();
  std::ofstream(plain_file) << "not a port";
  fixtures::PtyKeypad keypad;

  // The watches are set after the fixtures, the lock and the holder have opened their ports, so
  // those opens are not counted. The keypad's own ports are left out because the scan has to open
  // them to probe.
  OpenWatch opens;
  for (const auto& path : {free_port.path(), locked_port.path(), held_port.path(), plain_file})
    ASSERT_TRUE(opens.watch(path)) << path;
  // Confirms a quiet start and drains the queue, so the later count covers the scan alone.
  ASSERT_EQ(opens.opens(), 0);
  // The free port is given twice, first as a USB device with a product and then bare; the
  // surviving row has the label "Arduino Uno", so the first entry wins. The keypad is enumerated
  // last but listed first.
  const auto list = device::scan_devices_blocking(
      std::nullopt, sources({{free_port.path(), true, 0x2341, 0x0043, "Arduino Uno", std::nullopt},
                             {"/dev/ttyUSB-gone", true, 0x0403, 0x6001, std::nullopt, std::nullopt},
                             {locked_port.path(), true, 0x0403, 0x6001, "Locked", std::nullopt},
                             {held_port.path(), true, 0x0403, 0x6001, "Held", std::nullopt},
                             {plain_file, false, 0, 0, std::nullopt, std::nullopt},
                             {free_port.path(), false, 0, 0, std::nullopt, std::nullopt},
                             keypad_port(keypad.monitor.path()),
                             keypad_port(keypad.studio.path())}));
  EXPECT_EQ(opens.opens(), 0) << "the scan opened a port that is not the keypad's";
  // The duplicate path counts once; the missing, locked, held and plain ones are dropped.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, keypad.studio.path());
  EXPECT_EQ(list[1].label, "Arduino Uno");
  EXPECT_EQ(list[1].kind, "other");
}

TEST(SerialScan, CommandLinePortRow) {
  struct Case {
    std::vector<std::string> argv;
    std::optional<std::string> id;
  };
  // Both spellings of the option are accepted, and an empty value still gives a row, with an empty
  // id. In the fourth case the trailing --serial-port has no value after it, and the earlier
  // /dev/a stays in force.
  const std::vector<Case> cases = {
      {{"app", "--serial-port", "/dev/tty.x"}, "/dev/tty.x"},
      {{"app", "--serial-port=/dev/pts/7"}, "/dev/pts/7"},
      {{"app", "--serial-port="}, ""},
      {{"app", "--serial-port=/dev/a", "--serial-port"}, "/dev/a"},
      {{"app", "--other"}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto row = device::command_line_port_row(c.argv);
    // Must be an ASSERT: the lines below dereference c.id on the strength of this equality.
    ASSERT_EQ(row.has_value(), c.id.has_value());
    if (!row) continue;
    EXPECT_EQ(row->id, *c.id);
    EXPECT_EQ(row->label, "CLI Port: " + *c.id);
    EXPECT_EQ(row->kind, "other");
  }
}

TEST(SerialPort, OpenFailuresHaveTheirTexts) {
  fixtures::PtyPort port(fixtures::PtyPort::Role::Studio);
  LockedByOther held(port.path());
  ASSERT_TRUE(held.locked);
  // The four failures take different paths: a lock held elsewhere, a missing node, a regular file,
  // and /dev/null, which is a character device but refuses terminal settings. The regular file's
  // text names the path.
  auto locked = device::open_serial_port(port.path());
  EXPECT_EQ(device::serial_error_text(locked.error()), "端口不可用：设备可能未连接、正在重启，或被其他程序占用");
  auto missing = device::open_serial_port("/dev/ttyACM-not-there");
  EXPECT_EQ(device::serial_error_text(missing.error()), "端口不存在：设备可能未连接或仍在重启，请稍候重试");
  auto file = device::open_serial_port("/etc/hostname");
  EXPECT_EQ(device::serial_error_text(file.error()), "端口不是串口设备：/etc/hostname");
  auto not_a_tty = device::open_serial_port("/dev/null");
  EXPECT_EQ(device::serial_error_text(not_a_tty.error()), "串口参数无效，无法连接设备");
  // Only the prefix "/dev/tty." with its dot is rewritten, to the macOS call-out name "/dev/cu.";
  // "/dev/tty" and "/dev/ttyACM0" have no dot there and pass through unchanged.
  EXPECT_EQ(device::normalized_port_path("/dev/tty.usbmodem1"), "/dev/cu.usbmodem1");
  EXPECT_EQ(device::normalized_port_path("/dev/tty"), "/dev/tty");
  EXPECT_EQ(device::normalized_port_path("/dev/ttyACM0"), "/dev/ttyACM0");
}

TEST(SerialConnection, RelaysBothWaysAndUnplugEndsOnce) {
  test::TempEnvironment env;
  fixtures::PtyKeypad keypad;
  // The option on the command line is what adds the "CLI Port" row expected at the end of the
  // device list further down.
  test::DeviceHarness h({"lumivorne-studio", "--serial-port", keypad.studio.path()});
  const auto id = connect(h, keypad.studio.path());
  ASSERT_NE(id, 0u);
  EXPECT_EQ(h.call("serial_last_port").value, keypad.studio.path());

  const device::Bytes frame = {0xAB, 0x0A, 0x02, 0x08, 0x01, 0xAD};
  // Six separate one-byte sends must arrive as one frame in the same order, so the comparison also
  // checks that queued writes are not reordered.
  for (auto b : frame) ASSERT_TRUE(h.call("transport_send_data", send_body(id, {b})).ok);
  ASSERT_TRUE(h.call("transport_send_data", send_body(id, {})).ok);  // writes nothing
  ASSERT_TRUE(keypad.studio.wait_received(frame.size(), std::chrono::seconds(2)));
  EXPECT_EQ(keypad.studio.received(), frame);

  ASSERT_TRUE(keypad.studio.send({0xAB, 0x01, 0x02, 0xAD}));
  // Waits for the byte count and not for an event count, since four bytes may be delivered in more
  // than one read.
  ASSERT_TRUE(h.wait_until([&] { return h.data_of(id).size() == 4; }));
  EXPECT_EQ(h.data_of(id), (device::Bytes{0xAB, 0x01, 0x02, 0xAD}));

  // The list shows the connected port; the scan cannot open it, the connection holds its lock.
  auto listed = h.call("serial_list_devices").value;
  bool connected_row = false;
  for (auto& row : listed)
    if (row["id"] == keypad.studio.path() && row["connected"] == true) connected_row = true;
  EXPECT_TRUE(connected_row) << listed.dump();
  EXPECT_EQ(listed.back()["label"], "CLI Port: " + keypad.studio.path());

  keypad.studio.unplug();
  ASSERT_TRUE(h.wait_until([&] { return !h.events("connection_disconnected").empty(); }));
  // A second disconnect event would arrive after the first, so the test gives it time to appear
  // before counting.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto disconnects = h.events("connection_disconnected");
  ASSERT_EQ(disconnects.size(), 1u);
  EXPECT_EQ(disconnects[0].payload, (json{{"connectionId", id}}));
  const auto lines = env.log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("] serial: 读循环结束（拔线或设备复位）"), std::string::npos);
  EXPECT_EQ(lines[0][0], '[');
  // The id died with the connection: sending to it is now refused, not queued for a later one.
  EXPECT_FALSE(h.call("transport_send_data", send_body(id, {1})).ok);
  EXPECT_EQ(h.call("serial_last_port").value, keypad.studio.path());  // kept after the end
}

TEST(SerialConnection, PortLockedByAnotherProgramGivesTheHeldText) {
  fixtures::PtyPort port(fixtures::PtyPort::Role::Studio);
  LockedByOther held(port.path());
  ASSERT_TRUE(held.locked);
  test::DeviceHarness h;
  const auto start = std::chrono::steady_clock::now();
  Answer a = h.call("serial_connect", json{{"id", port.path()}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.value, "端口不可用：设备可能未连接、正在重启，或被其他程序占用");
  // The lower bound is 9 × 250 = 2250 ms. A connect that gave up at the first refused lock would
  // answer well below it.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(9 * 250));  // retried
  // A failed connect leaves nothing behind that would accept data.
  EXPECT_FALSE(h.call("transport_send_data", send_body(0, {1})).ok);
}

TEST(SerialConnection, NotACharacterDeviceIsRefusedAtOnce) {
  test::DeviceHarness h;
  Answer a = h.call("serial_connect", json{{"id", "/etc/hostname"}});
  EXPECT_FALSE(a.ok);
  // The answer is the same text that open_serial_port gives for this file, passed on unchanged.
  EXPECT_EQ(a.value, "端口不是串口设备：/etc/hostname");
}

TEST(SerialConnection, ReconnectToTheSamePortReplacesSilently) {
  test::TempEnvironment env;
  fixtures::PtyPort port(fixtures::PtyPort::Role::Studio);
  test::DeviceHarness h;
  const auto first = connect(h, port.path());
  // The first connection still holds the port's lock here, so the second can succeed only if the
  // first gives it up during this call. The replacement takes the next id and, unlike an unplug,
  // produces neither a disconnect event nor a log line.
  const auto second = connect(h, port.path());
  ASSERT_NE(second, 0u);
  EXPECT_EQ(second, first + 1);
  ASSERT_TRUE(h.call("transport_send_data", send_body(second, {0x42})).ok);
  EXPECT_FALSE(h.call("transport_send_data", send_body(first, {0x41})).ok);
  ASSERT_TRUE(port.wait_received(1, std::chrono::seconds(2)));
  ASSERT_TRUE(port.send({7}));
  ASSERT_TRUE(h.wait_until([&] { return h.data_of(second).size() == 1; }));
  EXPECT_TRUE(h.data_of(first).empty());
  EXPECT_TRUE(h.events("connection_disconnected").empty());
  EXPECT_TRUE(env.log_lines().empty());
}

TEST(SerialConnection, CloseWhileDataFlowsEndsWithOneEvent) {
  test::TempEnvironment env;
  fixtures::PtyPort port(fixtures::PtyPort::Role::Studio);
  test::DeviceHarness h;
  const auto id = connect(h, port.path());
  // Shared between the test thread and the feeder, hence atomic.
  std::atomic<bool> flowing{true};
  std::thread feeder([&] {
    while (flowing) {
      port.send({1, 2, 3, 4});
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // More than 40 bytes means over ten feeder sends have come through, so the reader is busy when
  // the close arrives.
  ASSERT_TRUE(h.wait_until([&] { return h.data_of(id).size() > 40; }));
  // Started without waiting for answers, so that the close also meets writes under way.
  for (int i = 0; i < 5; ++i) h.start("transport_send_data", send_body(id, {9}));
  ASSERT_TRUE(h.call("transport_close", json{{"connectionId", id}}).ok);
  const auto data_events_at_close = h.events("connection_data").size();
  // The feeder keeps sending during this pause, so a reader that outlived the close would raise
  // the event count far beyond the one extra allowed below.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  flowing = false;
  feeder.join();
  EXPECT_EQ(h.events("connection_disconnected").size(), 1u);
  EXPECT_LE(h.events("connection_data").size(), data_events_at_close + 1);  // one read may have raced the close
  EXPECT_TRUE(env.log_lines().empty());
  // The port was released: a new connection opens it at once.
  EXPECT_EQ(connect(h, port.path()), id + 1);
}

// Fills the port's buffers of a keypad that no longer reads, so that the connection's writer blocks.
void block_the_writer(test::DeviceHarness& h, std::uint64_t id) {
  // Queues 4 × 256 KiB = 1 MiB. The sends are started and not awaited, because with nobody reading
  // they might not be answered; callers must turn reading off first.
  for (int i = 0; i < 4; ++i) h.start("transport_send_data", send_body(id, device::Bytes(256 * 1024, 0x55)));
}

TEST(SerialConnection, AKeypadThatStopsReadingIsReleasedAtOnceOnClose) {
  test::TempEnvironment env;
  fixtures::PtyPort port(fixtures::PtyPort::Role::Studio);
  port.set_reading(false);
  test::DeviceHarness h;
  const auto id = connect(h, port.path());
  block_the_writer(h, id);
  ASSERT_TRUE(h.call("transport_close", json{{"connectionId", id}}).ok);
  // The clock starts once the close is answered. One second is well under the 2250 ms that
  // connecting to a locked port spends on retries, so a writer still holding the port would show.
  const auto closed = std::chrono::steady_clock::now();
  Answer again = h.call("serial_connect", json{{"id", port.path()}});
  EXPECT_TRUE(again.ok) << again.value.dump();
  EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::seconds(1)) << "the old writer kept the port";
  // The single event comes from the close; the abandoned writes add no event and no log line.
  EXPECT_EQ(h.events("connection_disconnected").size(), 1u);
  EXPECT_TRUE(env.log_lines().empty());
}

TEST(SerialConnection, AWriteWithoutProgressFor5SecondsEndsTheConnection) {
  test::TempEnvironment env;
  fixtures::PtyPort port(fixtures::PtyPort::Role::Studio);
  port.set_reading(false);
  test::DeviceHarness h;
  const auto id = connect(h, port.path());
  block_the_writer(h, id);
  // The wait is twice the five seconds, to leave room for a slow machine. Unlike a requested
  // close, this end writes a log line.
  ASSERT_TRUE(h.wait_until([&] { return !h.events("connection_disconnected").empty(); }, std::chrono::seconds(10)));
  EXPECT_EQ(h.events("connection_disconnected")[0].payload, (json{{"connectionId", id}}));
  const auto lines = env.log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("] serial: 写失败"), std::string::npos);
  EXPECT_FALSE(h.call("transport_send_data", send_body(id, {1})).ok);
  EXPECT_TRUE(connect(h, port.path()) != 0) << "the port was released";
}

// The VmRSS line looks like "VmRSS:   5120 kB": substr(6) drops the label, and stoul skips the
// blanks and stops at the unit. Returns 0 if the line is not found.
std::size_t resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6));
  return 0;
}

TEST(SerialConnection, AKeypadStreamingFasterThanThePageTakesIsHeldBackAndLosesNothing) {
  test::TempEnvironment env;
  fixtures::PtyPort port(fixtures::PtyPort::Role::Studio);
  test::DeviceHarness h;
  const auto id = connect(h, port.path());
  h.shell.hold_paced_events(true);  // a page that takes nothing
  // Taken after connecting, so the growth measured is that of the streaming and not of the set-up.
  const std::size_t before_kib = resident_kib();

  const std::size_t sent = port.stream_for(std::chrono::seconds(10));

  const std::size_t grown_kib = resident_kib() - before_kib;
  const std::size_t held_events = h.events("connection_data").size();
  std::cout << "streamed " << sent << " bytes in 10 s; " << held_events << " events untaken; resident memory grew "
            << grown_kib << " KiB\n";
  // Held events are still recorded by the harness, so both counts must agree: 16 reads handed out
  // and none taken.
  EXPECT_EQ(held_events, 16u) << "the reader stops at the limit of untaken reads";
  EXPECT_EQ(h.shell.untaken_paced_events(), 16u);
  EXPECT_LT(grown_kib, 8u * 1024);
  EXPECT_LT(sent, 1024u * 1024) << "the port held the keypad back";

  // Once the page takes events again, the reader must resume and deliver exactly the bytes the
  // port accepted.
  h.shell.hold_paced_events(false);
  ASSERT_TRUE(h.wait_until([&] { return h.data_of(id).size() == sent; }, std::chrono::seconds(20)))
      << h.data_of(id).size() << " of " << sent;
  const auto got = h.data_of(id);
  // The stream counts 0 to 250 and starts again. Because 251 does not divide a power of two, a
  // lost or repeated block shifts the pattern: 4096 missing bytes would move it by 4096 mod 251 =
  // 80.
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], i % 251) << "at byte " << i;
  EXPECT_TRUE(h.events("connection_disconnected").empty());
}

}  // namespace
}  // namespace lv
