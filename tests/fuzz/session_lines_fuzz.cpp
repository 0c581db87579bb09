// The monitor program's readers of the agents' session lines: any bytes, split into lines, leave every
// session record consistent (counts never negative, new tokens never above all tokens), never crash.
#include <simdjson.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "monitor_program/line_readers.h"

namespace {

using Reader = lv::monitor_program::LineOutcome (*)(simdjson::dom::parser&, std::string_view,
                                                    lv::monitor_program::SessionRecord&);
using HeadReader = lv::monitor_program::LineOutcome (*)(std::string_view, lv::monitor_program::SessionRecord&);

void check(const lv::monitor_program::SessionRecord& s) {
  for (const auto& [day, t] : s.tokens)
    if (t.total < 0 || t.fresh < 0 || t.fresh > t.total) std::abort();
  if (s.title().size() > 4 * lv::monitor_program::kTitleChars) std::abort();
  if (s.activity.size() > 4 * lv::monitor_program::kActivityChars) std::abort();
}

// A line passed by from its first bytes must be one a full parse would also pass by, with the same time.
void check_passed_by(simdjson::dom::parser& parser, std::string_view line) {
  const auto timestamp = lv::monitor_program::passing_response_item(line);
  simdjson::dom::element doc;
  if (!timestamp || parser.parse(line.data(), line.size()).get(doc) || !doc.is_object()) return;
  std::string_view type, item, stamp;
  if (doc["type"].get_string().get(type) || type != "response_item") std::abort();
  if (doc["timestamp"].get_string().get(stamp) || stamp != *timestamp) std::abort();
  if (doc["payload"]["type"].get_string().get(item) || item == "function_call") std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static simdjson::dom::parser parser;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The first byte picks the agent, as each file belongs to one.
  if (text.empty()) return 0;
  const Reader readers[] = {lv::monitor_program::read_codex_line, lv::monitor_program::read_claude_line,
                            lv::monitor_program::read_qwen_line};
  const HeadReader heads[] = {lv::monitor_program::read_codex_head, lv::monitor_program::read_claude_head,
                              lv::monitor_program::read_qwen_head};
  const Reader read = readers[static_cast<unsigned char>(text[0]) % 3];
  // A line's head stands for the whole line when the line is too long to hold.
  const HeadReader read_head = heads[static_cast<unsigned char>(text[0]) % 3];
  text.remove_prefix(1);
  lv::monitor_program::SessionRecord session;
  while (!text.empty()) {
    const auto end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    if (!lv::monitor_program::is_bulk_record(line)) {
      read(parser, line, session);
      read_head(line.substr(0, 4096), session);
    }
    lv::monitor_program::read_codex_index_line(parser, line);
    check_passed_by(parser, line);
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  check(session);
  return 0;
}
