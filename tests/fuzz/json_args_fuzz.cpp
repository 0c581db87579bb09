// A command body as the page sends it, read against an argument list of every type.
#include <cstdint>
#include <span>

#include "core/command_body.h"
#include "core/json_args.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<lv::ArgSpec> specs = {
      {"id", lv::ArgType::U64, true},      {"slot", lv::ArgType::U8, true},
      {"x", lv::ArgType::F64, true},       {"on", lv::ArgType::Bool, true},
      {"name", lv::ArgType::Text, true},   {"bytes", lv::ArgType::ByteArray, true},
      {"map", lv::ArgType::TextMap, true}, {"config", lv::ArgType::Object, true},
  };
  const lv::CommandBody body = lv::parse_command_body("fuzz", {data, size});
  if (!body.value) return 0;
  (void)lv::read_args("fuzz", lv::RequestBody(*body.value), specs);
  (void)body.value->dump();
  return 0;
}
