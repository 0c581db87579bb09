/*
 * Turns monitor state into text lines and back. A line starts with a letter for its kind; the
 * `*_line` functions write them and `read_line` takes them apart word by word, so the two sides
 * must change together. `JournalWriter` gathers lines through `add` and seals them in `finish`
 * with a mark over their bytes. `read_journal` goes over the file twice through one descriptor:
 * first recomputing the marks to find where the whole saves end, then handing the lines up to
 * there to the reader's callbacks.
 */
#include "monitor_program/state_journal.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "core/bounded_json.h"
#include "core/file_write.h"
#include "core/utf8_check.h"
#include "monitor_program/state_store.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace lv::monitor_program {
namespace {

// A path is any bytes: kept as text where it is UTF-8, else as hexadecimal digits.
json path_to_json(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // `json_text` replaces bytes that are not UTF-8, so such a path would come back as another name;
  // hexadecimal digits bring it back exactly.
  if (validate_utf8({data, bytes.size()}).ok()) return {{"path", bytes}};
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) hex += fmt::format("{:02x}", c);
  return {{"path_hex", hex}};
}

// An empty string stands for a path that could not be read, and `read_line` drops such a line.
std::string path_from(simdjson::dom::element value) {
  if (std::string_view text; !value["path"].get(text)) return std::string(text);
  std::string_view hex;
  if (value["path_hex"].get(hex)) return {};
  std::string bytes;
  for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
    unsigned byte = 0;
    // Both digits must be used up: "2fff" gives the bytes 2f and ff, while "2g" stops at the g and
    // the whole path is given up.
    if (std::from_chars(hex.data() + at, hex.data() + at + 2, byte, 16).ptr != hex.data() + at + 2) return {};
    bytes += static_cast<char>(byte);
  }
  return bytes;
}

// The next word of a line, and the rest after one blank.
std::string_view word(std::string_view& rest) {
  // With no blank left, `find` gives npos and the minimum makes the whole rest the word; the same
  // bound below keeps `remove_prefix` within the text.
  const auto end = std::min(rest.find(' '), rest.size());
  const std::string_view out = rest.substr(0, end);
  rest.remove_prefix(std::min(end + 1, rest.size()));
  return out;
}

template <class T>
bool number(std::string_view& rest, T& out, int base = 10) {
  const std::string_view w = word(rest);
  // The number must fill its word: "12x" stops early and fails, as does an empty word.
  return !w.empty() && std::from_chars(w.data(), w.data() + w.size(), out, base).ptr == w.data() + w.size();
}

void read_line(std::string_view line, const JournalReader& reader, simdjson::dom::parser& parser) {
  const std::string_view kind = word(line);
  if (kind == "C") {
    const BoundedJson misc = parse_bounded_json(line);
    if (misc.value && misc.value->is_object()) reader.misc(*misc.value);
    return;
  }
  // A "C" line has no agent, so its branch returns before this word is taken.
  const std::string agent(word(line));
  if (kind == "F") {
    simdjson::dom::element value;
    // simdjson's elements point into the parser's document and die with its next parse;
    // `path_from` and `file_from` must copy out what they keep.
    if (parser.parse(line.data(), line.size()).get(value) || !value.is_object()) return;
    std::string path = path_from(value);
    simdjson::dom::element file;
    if (!path.empty() && !value["file"].get(file)) reader.file(agent, std::move(path), file_from(file));
  } else if (kind == "D") {
    std::uint32_t n = 0;
    if (number(line, n)) reader.dropped(agent, n);
  } else if (kind == "G") {
    simdjson::dom::element value;
    if (!parser.parse(line.data(), line.size()).get(value)) reader.gone(agent, tally_from(value));
  } else if (kind == "R") {
    std::uint64_t key = 0;
    ResponseLedger::Counted c;
    // `&&` runs left to right, so the words are taken in the order `response_line` writes them,
    // the first two in base 16. A line with counts out of range, such as fresh 50 of total 40, is
    // skipped by itself.
    if (number(line, key, 16) && number(line, c.request, 16) && number(line, c.total) && number(line, c.fresh) &&
        number(line, c.file) && c.total >= 0 && c.total <= kMaxTokens && c.fresh >= 0 && c.fresh <= c.total) {
      // The day of its first line, where an earlier version did not leave it out.
      if (!line.empty() && !number(line, c.day)) c.day = 0;
      reader.response(agent, key, c);
    }
  }
}

}  // namespace

// The default handler throws on text that is not UTF-8. Without indentation, and with line ends
// inside strings escaped, the result stays on one line, which the journal's format needs.
std::string json_text(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string misc_line(const json& misc) { return "C " + json_text(misc) + "\n"; }

// The agent stands bare and is read back up to the first blank, so it must hold neither blank nor
// line end; the path may, being inside the JSON.
std::string file_line(std::string_view agent, std::string_view path, const WatchedFile& file) {
  json value = path_to_json(path);
  value["file"] = file_to_json(file);
  return fmt::format("F {} {}\n", agent, json_text(value));
}

std::string dropped_line(std::string_view agent, std::uint32_t number) {
  return fmt::format("D {} {}\n", agent, number);
}

std::string gone_line(std::string_view agent, const DayTally& days) {
  return fmt::format("G {} {}\n", agent, json_text(tally_to_json(days)));
}

// Key 255, request 16, total 90, fresh 40, file 3 and day 5 of agent "a" give "R a ff 10 90 40 3
// 5".
std::string response_line(std::string_view agent, std::uint64_t key, const ResponseLedger::Counted& c) {
  return fmt::format("R {} {:x} {:x} {} {} {} {}\n", agent, key, c.request, c.total, c.fresh, c.file, c.day);
}

// `read_journal` builds this text again and compares it whole, so another spelling of it would
// make existing saves count as broken.
std::string save_mark(std::uint64_t length, const Sha256Digest& digest) {
  return fmt::format("E {} {}\n", length, sha256_hex(digest));
}

// `file_` is declared before `target_` and so is built first, before `file` is moved from. The new
// file lies beside the target, so the rename stays within one directory. Appending writes no
// version line and needs a journal that has one.
JournalWriter::JournalWriter(fs::path file, bool whole)
    : file_(whole ? fs::path(file.native() + ".new") : file), target_(std::move(file)) {
  fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (whole ? O_TRUNC : O_APPEND), 0600);
  if (fd_ < 0) error_ = std::strerror(errno);
  // The version line stands before the first save, outside it.
  if (whole) buffer_ = std::string(kJournalVersion) + "\n";
}

// Without `finish`, buffered lines are dropped and nothing is renamed; lines already appended stay
// without a mark, and a load does not count them.
JournalWriter::~JournalWriter() {
  if (fd_ >= 0) ::close(fd_);
}

// `line` must bring its own line end: the reader adds one per line to its length and digest, and
// the mark would not match otherwise.
void JournalWriter::add(std::string_view line) {
  buffer_.append(line);
  digest_.add({reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
  save_length_ += line.size();
  if (buffer_.size() >= (1u << 20)) flush();
}

// After the first error nothing more is written, but the buffer is still emptied, so a failed save
// does not grow in memory.
void JournalWriter::flush() {
  if (fd_ >= 0 && error_.empty() && !buffer_.empty()) {
    if (auto r = write_all(fd_, buffer_); !r.ok()) error_ = r.error();
    written_ += buffer_.size();
  }
  buffer_.clear();
}

std::string JournalWriter::finish() {
  if (save_length_ > 0) buffer_ += save_mark(save_length_, digest_.finish());
  flush();
  if (error_.empty() && file_ != target_) {
    // The contents must reach the disk before the name does, or a power cut could leave the
    // target's name on an incomplete file. If either call fails, the new file is removed below and
    // the old journal stays.
    if (::fsync(fd_) != 0 || ::rename(file_.c_str(), target_.c_str()) != 0) error_ = std::strerror(errno);
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!error_.empty() && file_ != target_) ::unlink(file_.c_str());
  return error_;
}

namespace {

// The journal's lines one by one, each with the offset just past its line end. A last line without its line
// end, or one longer than any the journal holds, ends the lines.
class JournalLines {
 public:
  JournalLines(int fd, std::uint64_t from, std::uint64_t to) : fd_(fd), at_(from), to_(to) {}

  // `line` points into the buffer and holds until the next call, which may move or refill it.
  bool next(std::string_view& line, std::uint64_t& end) {
    for (;;) {
      const auto nl = buffer_.find('\n', used_);
      if (nl != std::string::npos) {
        line = std::string_view(buffer_).substr(used_, nl - used_);
        used_ = nl + 1;
        // `at_` is the offset just past the buffered bytes: with 100 read from the start and 40
        // used, `end` is 100 - 60 = 40.
        end = at_ - (buffer_.size() - used_);
        return true;
      }
      if (buffer_.size() - used_ > kMaxJournalLine || at_ >= to_) return false;
      buffer_.erase(0, used_);
      used_ = 0;
      const std::size_t kept = buffer_.size();
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, to_ - at_));
      buffer_.resize(kept + want);
      // `pread` leaves the descriptor's own position alone, so two readers can go over one
      // descriptor from different offsets.
      const ssize_t got = ::pread(fd_, buffer_.data() + kept, want, static_cast<off_t>(at_));
      if (got < 0 && errno == EINTR) {
        buffer_.resize(kept);
        continue;
      }
      buffer_.resize(kept + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
      if (got <= 0) return false;
      at_ += static_cast<std::uint64_t>(got);
    }
  }

 private:
  static constexpr std::size_t kChunk = std::size_t{256} << 10;
  int fd_;
  std::uint64_t at_, to_;
  std::string buffer_;
  std::size_t used_ = 0;
};

bool is_mark(std::string_view line) { return line.starts_with("E "); }

}  // namespace

JournalLoad read_journal(const fs::path& file, const JournalReader& reader) {
  JournalLoad load;
  // O_NONBLOCK keeps the open from waiting on a pipe without a writer; what is not a regular file
  // is turned away below.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return load;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return load;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  std::string_view line;
  std::uint64_t end = 0;
  JournalLines check(fd, 0, size);
  if (!check.next(line, end) || line != kJournalVersion) {
    ::close(fd);
    return load;
  }
  load.found = true;
  const std::uint64_t first_line_end = load.whole_end = end;
  // First the saves that are whole, by their marks; then what they hold.
  Sha256Stream digest;
  std::uint64_t length = 0;
  while (check.next(line, end)) {
    if (!is_mark(line)) {
      digest.add({reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
      digest.add({reinterpret_cast<const std::uint8_t*>("\n"), 1});
      length += line.size() + 1;
      continue;
    }
    // One stream serves all saves, so `finish` must leave it ready for the next.
    const std::string mark = save_mark(length, digest.finish());
    if (std::string_view(mark).substr(0, mark.size() - 1) != line) break;
    load.whole_end = end;
    if (load.first_save_end == 0) load.first_save_end = end;
    length = 0;
  }
  // The program never writes a journal without a save: one that holds none was not written whole.
  load.whole = load.first_save_end != 0 && load.whole_end == size;
  simdjson::dom::parser parser;
  // The second pass stops at `whole_end`, so no line of a broken save reaches a callback.
  JournalLines saved(fd, first_line_end, load.whole_end);
  while (saved.next(line, end))
    if (!is_mark(line)) read_line(line, reader, parser);
  ::close(fd);
  return load;
}

}  // namespace lv::monitor_program
