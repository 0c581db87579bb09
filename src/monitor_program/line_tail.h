#pragma once
// Reads the complete lines appended to a file since the last read. A file replaced or cut shorter is read
// again from its start; a last line without its line end waits for the rest; a line too long to hold is
// passed by in pieces and reported as one oversized line. A ".zst" archive is read whole, decompressed.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace lv::monitor_program {

// A growing archive's decoder, kept between reads so that each read decodes only what was added.
struct ArchiveCursor;

struct TailPosition {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t offset = 0;                // bytes taken: up to the end of the last complete line
  bool in_long_line = false;               // the bytes up to `offset` are the start of an oversized line
  std::string long_line_head;              // its first bytes
  std::shared_ptr<ArchiveCursor> archive;  // not saved: a restart decodes the archive again
};

struct TailRead {
  bool restarted = false;  // the file was replaced or shortened: nothing was read, call again from its start
  bool more = false;       // stopped at the read budget: call again
  bool stopped = false;    // the program is stopping: what was read is handed on, the rest waits
  std::string error;       // the system's error text when the file cannot be read
};

struct TailLimits {
  std::size_t max_line = 4u << 20;
  std::size_t chunk = 256u << 10;
  std::uint64_t budget = 64u << 20;  // bytes read per call
};

// The most an archive may hold: a window larger than Codex's own archives use, or more bytes than a session
// writes, is no session archive, and reading it would hold the program and its memory.
inline constexpr int kArchiveWindowLog = 23;
inline constexpr std::uint64_t kArchiveMostBytes = 1ull << 30;

// Asks every read under way to end at its next chunk, from any thread (the stop signal's).
void request_stop();
bool stop_requested();

// `on_line` gets each complete line without its line end; `on_long_line` the first bytes of each line
// longer than `max_line`.
TailRead read_new_lines(const std::filesystem::path& path, TailPosition& position,
                        const std::function<void(std::string_view)>& on_line,
                        const std::function<void(std::string_view)>& on_long_line, const TailLimits& limits = {});

// The file's first line (at most its first 4 KiB), decompressed for a ".zst" archive; empty when unreadable.
// What tells a file replaced by other content from the same content written anew.
std::string first_line(const std::filesystem::path& path);

}  // namespace lv::monitor_program
