#pragma once
// The saved state as a journal: lines appended for what changed since the last save, read back in order (a
// later line of a file or a response stands for the earlier ones), and written whole anew when it has grown
// well past what it holds. Each save ends in a mark with its length and digest; a load keeps the saves up to
// the first one that is not whole (the program stopped while writing it, or the disk damaged it).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/sha256.h"
#include "monitor_program/agent_source.h"

namespace lv::monitor_program {

inline constexpr std::string_view kJournalVersion = "V 4";
// The longest line the journal holds: its longest lines are a path or a day tally, well below this.
inline constexpr std::size_t kMaxJournalLine = std::size_t{4} << 20;

// JSON text of any value: a text that is not UTF-8 is mended, never a fault.
std::string json_text(const nlohmann::json& value);

// The lines, each ending in a line end; texts that are not UTF-8 are kept byte for byte.
std::string misc_line(const nlohmann::json& misc);
std::string file_line(std::string_view agent, std::string_view path, const WatchedFile& file);
std::string dropped_line(std::string_view agent, std::uint32_t number);
std::string gone_line(std::string_view agent, const DayTally& days);
std::string response_line(std::string_view agent, std::uint64_t key, const ResponseLedger::Counted& counted);

// The mark that ends a save: the length and SHA-256 digest of its lines, each with its line end.
std::string save_mark(std::uint64_t length, const Sha256Digest& digest);

// Writes lines to the journal as they come, a little at a time: appended, or (`whole`) into a new file that
// `finish` puts in the old one's place. `finish` ends the save with its mark, when it holds any line.
class JournalWriter {
 public:
  JournalWriter(std::filesystem::path file, bool whole);
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;
  void add(std::string_view line);
  // The system's error text when any of it could not be written.
  std::string finish();
  std::uint64_t written() const { return written_; }

 private:
  void flush();
  std::filesystem::path file_, target_;
  int fd_ = -1;
  std::string buffer_, error_;
  std::uint64_t written_ = 0, save_length_ = 0;
  Sha256Stream digest_;
};

struct JournalReader {
  std::function<void(const nlohmann::json&)> misc;
  std::function<void(std::string_view agent, std::string path, WatchedFile)> file;
  std::function<void(std::string_view agent, std::uint32_t number)> dropped;
  std::function<void(std::string_view agent, DayTally)> gone;
  std::function<void(std::string_view agent, std::uint64_t key, ResponseLedger::Counted)> response;
};

struct JournalLoad {
  bool found = false;                // a journal of this version
  bool whole = false;                // every byte of it belongs to a whole save
  std::uint64_t first_save_end = 0;  // the bytes up to the end of its first save: the state written whole
  std::uint64_t whole_end = 0;       // the bytes up to the end of its last whole save
};

// Reads the whole saves of a journal of this version, in order; what follows the first save that is not
// whole is passed by.
JournalLoad read_journal(const std::filesystem::path& file, const JournalReader& reader);

}  // namespace lv::monitor_program
