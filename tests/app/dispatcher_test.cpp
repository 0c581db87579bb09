/*
 * Follows a command from its name through argument reading to its answer, using the application's
 * command table on top of a test shell. Most tests install the subsystems, and one leaves them out
 * to see the fallback answer. Error texts are compared literally, so a change of wording breaks
 * these tests. Synchronous commands answer inside dispatch; asynchronous ones answer from another
 * thread, and a test waiting for one must keep the main loop turning when the command needs it.
 */
#include "core/dispatcher.h"

#include <gtest/gtest.h>

#include <future>

#include "app/app_config.h"
#include "app/commands.h"
#include "floating/shell_window_system.h"
#include "support/app_harness.h"

namespace lv {
namespace {

// Every subsystem's commands installed, as in the application.
struct Harness : test::AppHarness {
  // The body runs after the members below are built, so the services handed over here are already
  // constructed.
  Harness() { install_commands(table, {shell, device, content, monitor, floating}); }
  // The body runs before those members are destroyed, so the runtime is stopped while the services
  // that use it still exist.
  ~Harness() { runtime.stop(); }
  // An empty result means that no command has this name. A refused argument still gives an answer,
  // with ok false.
  std::optional<Answer> call(std::string_view name, RequestBody body) { return try_call(name, std::move(body)); }

  const AppConfig config = build_app_config();
  // Declared before device, whose callback asks it whether it is running, so it is built earlier
  // and destroyed later.
  monitor::MonitorService monitor{runtime, shell};
  device::DeviceService device{shell, runtime, {"lumivorne-studio"}, [this] { return monitor.running(); }};
  content::ContentService content{runtime,
                                  {shell, shell},
                                  {content::production_store(config.store_host), config.manifest_public_key},
                                  std::make_shared<content::MountRootDrives>(std::vector<std::filesystem::path>{})};
  floating::ShellWindowSystem floating_windows{shell, shell, shell};
  floating::FloatingService floating{floating_windows, [this] { return std::optional(shell.config_dir()); }};
};

TEST(CommandTable, HoldsAllSixtyOneCommandsWithTheirKinds) {
  CommandTable table;
  ASSERT_EQ(table.all().size(), 61u);
  int sync = 0;
  for (const auto& c : table.all()) {
    // The comparison adds 1 for each synchronous command, so 12 of the 61 are synchronous and 49
    // are not.
    sync += c.kind == CommandKind::Sync;
    // The bounds are inclusive: cli_status has exactly 10 characters, the shortest length
    // accepted.
    EXPECT_GE(c.name.size(), 10u) << c.name;
    EXPECT_LE(c.name.size(), 34u) << c.name;
  }
  EXPECT_EQ(sync, 12);
  // Pins the order of the table at both ends.
  EXPECT_EQ(table.all().front().name, "transport_send_data");
  EXPECT_EQ(table.all().back().name, "activate_slot");
}

TEST(Dispatcher, MatchesOnlyExactNames) {
  Harness h;
  // Near misses: another case, a trailing space, a bare prefix, an empty name, a plugin command,
  // and names one character too long or too short.
  for (const char* name : {"Main_window_show", "main_window_show ", "main_window", "", "plugin:event|listen",
                           "deepseek_observer_launch_monitored_", "cli_statu"})
    EXPECT_FALSE(h.call(name, json::object()).has_value()) << name;
  // The exact name is found in the same harness, so the refusals above are due to the names and
  // not to an empty table.
  EXPECT_TRUE(h.call("cli_status", json::object()).has_value());
}

struct ArgCase {
  const char* command;
  json body;
  const char* expected_error;  // nullptr: the arguments were accepted and the body ran
};

TEST(Dispatcher, ReadsArgumentsInTableOrderWithExactTexts) {
  // A u8 holds 0 to 255, so 300 and -1 are reported as invalid values, while 1.5, a string and
  // null are invalid types; an absent key has a text of its own. connectionId is optional, so
  // leaving it out or passing null is accepted, but -7 is still checked against u64.
  const std::vector<ArgCase> cases = {
      {"activate_slot",
       {{"slot", 300}},
       "invalid args `slot` for command `activate_slot`: invalid value: integer `300`, expected u8"},
      {"activate_slot",
       {{"slot", -1}},
       "invalid args `slot` for command `activate_slot`: invalid value: integer `-1`, expected u8"},
      {"activate_slot",
       {{"slot", 1.5}},
       "invalid args `slot` for command `activate_slot`: invalid type: floating point `1.5`, expected u8"},
      {"activate_slot",
       {{"slot", "1"}},
       "invalid args `slot` for command `activate_slot`: invalid type: string \"1\", expected u8"},
      {"activate_slot", json::object(),
       "invalid args `slot` for command `activate_slot`: command activate_slot missing required key slot"},
      {"activate_slot",
       {{"slot", nullptr}},
       "invalid args `slot` for command `activate_slot`: invalid type: null, expected u8"},
      {"activate_slot", {{"slot", 4}}, nullptr},
      // First failing argument in table order wins.
      {"write_uf2_to_drive",
       {{"sha256", 5}},
       "invalid args `drive` for command `write_uf2_to_drive`: command write_uf2_to_drive missing required key drive"},
      {"write_uf2_to_drive",
       {{"drive", "/x"}, {"data", {1, 256}}, {"sha256", "a"}},
       "invalid args `data` for command `write_uf2_to_drive`: invalid value: integer `256`, expected u8"},
      {"transport_close", json::object(), nullptr},
      {"transport_close", {{"connectionId", nullptr}}, nullptr},
      {"transport_close", {{"connectionId", 7}}, nullptr},
      {"transport_close",
       {{"connectionId", -7}},
       "invalid args `connectionId` for command `transport_close`: invalid value: integer `-7`, expected u64"},
      {"floating_move", {{"x", 1}, {"y", 2}, {"z", 3}}, nullptr},
      {"floating_move",
       {{"x", 1}},
       "invalid args `y` for command `floating_move`: command floating_move missing required key y"},
      {"monitor_push_mapping",
       {{"mapping", {{"1", 2}}}},
       "invalid args `mapping` for command `monitor_push_mapping`: invalid type: integer `2`, expected a string"},
      {"floating_detail_action", {{"action", "dock"}, {"revision", nullptr}}, nullptr},
  };
  Harness h;
  for (const auto& c : cases) {
    auto answer = h.call(c.command, c.body);
    ASSERT_TRUE(answer) << c.command;
    // An accepted command may answer with any JSON value; one that is not a string becomes empty
    // text here.
    const std::string text = answer->value.is_string() ? answer->value.get<std::string>() : "";
    if (c.expected_error) {
      EXPECT_FALSE(answer->ok) << c.command << " " << c.body.dump();
      EXPECT_EQ(text, c.expected_error) << c.body.dump();
    } else {
      // Accepted means only that no argument was refused. The command itself may still fail, so ok
      // is not checked.
      EXPECT_EQ(text.find("invalid args"), std::string::npos) << c.command << " " << c.body.dump() << ": " << text;
    }
  }
}

TEST(Dispatcher, BytesPayloadFailsEveryJsonKey) {
  Harness h;
  // Raw bytes have no keys to look up, so the first argument fails, with a text that differs from
  // the one for a key missing from an object.
  auto answer = h.call("fetch_layer_preset", Bytes{1, 2, 3});
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->value,
            "invalid args `file` for command `fetch_layer_preset`: command fetch_layer_preset expected a value "
            "for key file but the IPC call used a bytes payload");
}

// Gives a value that each argument type accepts, so arguments can be made up from a command's own
// table entry. A type outside the listed cases would get null.
json valid_value(ArgType type) {
  switch (type) {
    case ArgType::U64:
      return 7;
    case ArgType::U8:
      return 1;
    case ArgType::F64:
      return 1.5;
    case ArgType::Bool:
      return true;
    case ArgType::Text:
      return "x";
    case ArgType::ByteArray:
      return json::array({1, 2});
    case ArgType::TextMap:
      return json{{"1", "codex"}};
    case ArgType::Object:
      return json::object();
  }
  return nullptr;
}

TEST(Dispatcher, EveryCommandWithoutItsSubsystemSaysItIsNotAvailable) {
  test::AppHarness h;  // no subsystem installed
  const CommandTable& bare = h.table;
  Dispatcher& dispatcher = h.dispatcher;
  for (const auto& c : bare.all()) {
    json args = json::object();
    // Valid arguments keep an argument error from taking the place of the answer expected below.
    for (const auto& a : c.args) args[std::string(a.key)] = valid_value(a.type);
    // The callback shares ownership of the promise, so it stays alive for an answer given on
    // another thread.
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    ASSERT_TRUE(dispatcher.dispatch(c.name, "main", args, [promise](Answer a) { promise->set_value(std::move(a)); }));
    // Blocks without running the main loop, so the fallback answer must not depend on a task
    // posted there.
    Answer answer = future.get();
    EXPECT_FALSE(answer.ok) << c.name;
    EXPECT_EQ(answer.value, std::string(c.name) + ": not available in this build");
  }
}

TEST(Dispatcher, SyncCommandsAnswerBeforeDispatchReturns) {
  Harness h;
  bool answered = false;
  // Nothing waits after this call, so the check relies on the callback having run inside it. That
  // is also why a reference to the local flag is enough.
  h.dispatcher.dispatch("floating_transparency_supported", "main", json::object(), [&](Answer) { answered = true; });
  EXPECT_TRUE(answered);
}

TEST(Dispatcher, AsyncCommandsRunOffTheCallingThread) {
  Harness h;
  auto promise = std::make_shared<std::promise<std::thread::id>>();
  auto future = promise->get_future();
  h.dispatcher.dispatch("main_window_visible", "main", json::object(),
                        [promise](Answer) { promise->set_value(std::this_thread::get_id()); });
  // The body asks the main thread about the window; the test thread plays the main loop.
  while (future.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) h.shell.run_pending();
  // The loop above polls every 5 ms because a plain get() would block the one thread that runs
  // main loop tasks, and the command would wait for its task forever.
  EXPECT_NE(future.get(), std::this_thread::get_id());
}

TEST(ProductContentCommands, AreInstalledInTheCommandTable) {
  Harness h;
  // Refused before any network access, so this runs without a store.
  auto answer = h.call("download_firmware_asset", json{{"name", "settings_reset-nrfmicro_13-fw.UF2"}, {"sha256", ""}});
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  // This text differs from the "not available in this build" answer, which shows that the command
  // was installed with its subsystem.
  EXPECT_EQ(answer->value, "Firmware asset is not allowlisted");
}

}  // namespace
}  // namespace lv
