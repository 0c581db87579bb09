// Revealing a file: a file manager on a private session bus (python3-dbusmock) gets ShowItems with the
// file's URI; with no file manager on the bus, xdg-open gets the folder.
#include "shell/reveal_in_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "core/child_process.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace lv {
namespace {

namespace fs = std::filesystem;

// Callers pass only the method and its arguments; the destination and object path are put in
// front.
ChildResult gdbus(std::vector<std::string> args) {
  args.insert(args.begin(), {"gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
                             "/org/freedesktop/FileManager1"});
  return run_child({args});
}

// The order is fixed: the bus prints its address, the environment variable passes it on to the
// mock and the gdbus calls, the mock takes the file manager's name, and ShowItems is added before
// the reveal. The recorded calls are read last.
TEST(RevealInFolder, FileManagerIsAskedToShowTheFile) {
  test::TempFolder dir("lv-reveal");
  // With --nofork the daemon stays this direct child, so destroying the object ends it.
  test::Child bus({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1", "--nopidfile"});
  const auto address = bus.line();
  ASSERT_TRUE(address && !address->empty());
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);

  test::Child mock({"/usr/bin/python3", "-m", "dbusmock", "--session", "org.freedesktop.FileManager1",
                    "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1"});
  ASSERT_TRUE(
      run_child({{"gdbus", "wait", "--session", "--timeout", "20", "org.freedesktop.FileManager1"}}).succeeded());
  // "ass" is the D-Bus signature of the arguments: an array of strings, then one string.
  ASSERT_TRUE(gdbus({"--method", "org.freedesktop.DBus.Mock.AddMethod", "org.freedesktop.FileManager1", "ShowItems",
                     "ass", "", ""})
                  .succeeded());

  // The space makes the test cover escaping, as it must arrive as %20 in the URI.
  const fs::path file = dir.path / "diag archive.zip";
  std::ofstream(file) << "zip";
  EXPECT_TRUE(shell::reveal_in_folder(file));

  const auto calls = gdbus({"--method", "org.freedesktop.DBus.Mock.GetCalls"});
  ASSERT_TRUE(calls.succeeded()) << calls.err;
  EXPECT_NE(calls.out.find("'ShowItems'"), std::string::npos) << calls.out;
  EXPECT_NE(calls.out.find("<['file://" + dir.path.string() + "/diag%20archive.zip']>"), std::string::npos)
      << calls.out;
}

TEST(RevealInFolder, WithoutAFileManagerTheFolderIsOpened) {
  test::TempFolder dir("lv-reveal");
  // No bus at all, and an xdg-open that notes what it was asked to open.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir.path / "no-bus").string()).c_str(), 1);
  const fs::path bin = dir.path / "bin";
  fs::create_directories(bin);
  // Each argument goes on its own line, so the first line read back below is the first thing
  // xdg-open was given.
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >\"" << (dir.path / "opened.txt").string()
                                  << "\"\n";
  fs::permissions(bin / "xdg-open", fs::perms(0755));
  // Put in front, so this xdg-open is found before one the system may have.
  const std::string path = bin.string() + ":" + std::getenv("PATH");
  ::setenv("PATH", path.c_str(), 1);

  const fs::path file = dir.path / "archive.zip";
  std::ofstream(file) << "zip";
  EXPECT_TRUE(shell::reveal_in_folder(file, {std::chrono::milliseconds(2000), std::chrono::milliseconds(5000)}));
  // Read with no wait, so the reveal must not return before xdg-open has written its note.
  std::ifstream opened(dir.path / "opened.txt");
  std::string line;
  std::getline(opened, line);
  EXPECT_EQ(line, dir.path.string());

  ::setenv("PATH", (dir.path / "nothing").c_str(), 1);  // no xdg-open at all
  // The script still exists in bin, but PATH no longer leads to it, so neither way is left and the
  // result is false.
  EXPECT_FALSE(shell::reveal_in_folder(file, {std::chrono::milliseconds(2000), std::chrono::milliseconds(5000)}));
}

}  // namespace
}  // namespace lv
