// A keypad on two pseudo-terminals for tests of the real application: prints "studio <path>" and
// "monitor <path>", then serves until its standard input closes. The studio port echoes what it gets
// when started with --echo; the monitor port answers "PONG".
#include <iostream>
#include <string>

#include "../fixtures/pty_keypad.h"

int main(int argc, char** argv) {
  lv::fixtures::PtyKeypad keypad;
  keypad.studio.set_echo(argc > 1 && std::string(argv[1]) == "--echo");
  std::cout << "studio " << keypad.studio.path() << "\nmonitor " << keypad.monitor.path() << std::endl;
  for (std::string line; std::getline(std::cin, line);)
    if (line == "unplug") keypad.studio.unplug();
  return 0;
}
