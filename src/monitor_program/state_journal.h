#pragma once
// The saved state as a journal: lines appended for what changed since the last save, read back in order (a
// later line of a file or a response stands for the earlier ones), and written whole anew when it has grown
// well past what it holds. A cut last line (the program stopped while writing) is passed by.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "monitor_program/agent_source.h"

namespace lv::monitor_program {

inline constexpr std::string_view kJournalVersion = "V 3";

// JSON text of any value: a text that is not UTF-8 is mended, never a fault.
std::string json_text(const nlohmann::json& value);

// The lines, each ending in a line end; texts that are not UTF-8 are kept byte for byte.
std::string misc_line(const nlohmann::json& misc);
std::string file_line(std::string_view agent, const std::filesystem::path& path, const WatchedFile& file);
std::string dropped_line(std::string_view agent, std::uint32_t number);
std::string gone_line(std::string_view agent, const DayTally& days);
std::string response_line(std::string_view agent, std::uint64_t key, const ResponseLedger::Counted& counted);
std::string message_line(std::string_view agent, std::uint64_t message, std::uint64_t request);

struct JournalReader {
  std::function<void(const nlohmann::json&)> misc;
  std::function<void(std::string_view agent, std::filesystem::path, WatchedFile)> file;
  std::function<void(std::string_view agent, std::uint32_t number)> dropped;
  std::function<void(std::string_view agent, DayTally)> gone;
  std::function<void(std::string_view agent, std::uint64_t key, ResponseLedger::Counted)> response;
  std::function<void(std::string_view agent, std::uint64_t message, std::uint64_t request)> message;
};

// Reads a journal of this version; false (nothing read) when there is none.
bool read_journal(const std::filesystem::path& file, const JournalReader& reader);

}  // namespace lv::monitor_program
