// Plays one launch of the application's single-instance guard on a given abstract socket name, or with
// "--default" on the name the application itself uses.
// Prints "primary", "handed-over", "unguarded: " with the message, or why the running instance did not answer; a
// primary then prints each hand-over it receives as one JSON line and ends after the first.
#include <filesystem>
#include <future>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string_view>

#include "app/single_instance.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  lv::HandOver self;
  for (int i = 0; i < argc; ++i) self.args.emplace_back(argv[i]);
  self.cwd = std::filesystem::current_path().string();
  lv::SingleInstance guard;
  std::string message;
  const bool default_path = std::string_view(argv[1]) == "--default";
  const std::string name = default_path ? lv::single_instance_name("com.lumivorne.studio") : argv[1];
  switch (guard.acquire(name, self, message)) {
    case lv::SingleInstance::Outcome::HandedOver:
      std::cout << "handed-over" << std::endl;
      return 0;
    case lv::SingleInstance::Outcome::Unguarded:
      std::cout << "unguarded: " << message << std::endl;
      return 3;
    case lv::SingleInstance::Outcome::Unanswered:
      std::cout << message << std::endl;
      return 4;
    case lv::SingleInstance::Outcome::Primary:
      std::cout << "primary" << std::endl;
      break;
  }
  lv::Runtime runtime(1, 1);
  std::promise<lv::HandOver> got;
  guard.serve(runtime, [&](lv::HandOver h) { got.set_value(std::move(h)); });
  lv::HandOver h = got.get_future().get();
  std::cout << nlohmann::json{{"args", h.args}, {"cwd", h.cwd}}.dump() << std::endl;
  return 0;
}
