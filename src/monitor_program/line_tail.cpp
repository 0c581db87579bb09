#include "monitor_program/line_tail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace lv::monitor_program {
namespace {

constexpr std::size_t kLongLineHead = 256;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

TailRead read_new_lines(const std::filesystem::path& path, TailPosition& position,
                        const std::function<void(std::string_view)>& on_line,
                        const std::function<void(std::string_view)>& on_long_line, const TailLimits& limits) {
  TailRead result;
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (fd.get() < 0) {
    result.error = std::strerror(errno);
    return result;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    result.error = S_ISREG(st.st_mode) ? std::strerror(errno) : "not a regular file";
    return result;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (position.device != st.st_dev || position.inode != st.st_ino || size < position.offset) {
    result.restarted = position.inode != 0 || position.offset != 0;
    position = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0, false, {}};
    // The caller forgets what the old content taught before the new content is read.
    if (result.restarted) return result;
  }

  // Kept between calls: a fresh buffer per file costs more to clear and map than its lines cost to read.
  thread_local std::vector<char> buffer;
  std::string& head = position.long_line_head;
  std::uint64_t at = position.offset;
  std::uint64_t line_start = position.offset;
  bool long_line = position.in_long_line;
  std::uint64_t read_total = 0;
  while (at < size) {
    if (read_total >= limits.budget) {
      result.more = true;
      break;
    }
    const std::size_t pending = static_cast<std::size_t>(at - line_start);
    const std::size_t want = limits.chunk;
    if (buffer.size() < pending + want) buffer.resize(pending + want);
    // Bytes of a partial line are read again with the next chunk, so the buffer always starts at a line.
    if (pending > 0 && !long_line) {
      if (::pread(fd.get(), buffer.data(), pending, static_cast<off_t>(line_start)) != static_cast<ssize_t>(pending))
        break;
    }
    const std::size_t kept = long_line ? 0 : pending;
    const ssize_t got = ::pread(fd.get(), buffer.data() + kept, want, static_cast<off_t>(at));
    if (got < 0) {
      if (errno == EINTR) continue;
      result.error = std::strerror(errno);
      break;
    }
    if (got == 0) break;
    read_total += static_cast<std::uint64_t>(got);
    const char* data = buffer.data();
    const std::size_t end = kept + static_cast<std::size_t>(got);
    std::size_t from = 0;
    while (from < end) {
      const void* nl = std::memchr(data + from, '\n', end - from);
      if (nl == nullptr) break;
      const std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(nl) - data);
      std::string_view line(data + from, stop - from);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (long_line) {
        if (head.size() < kLongLineHead) head.append(line.substr(0, kLongLineHead - head.size()));
        on_long_line(head);
        head.clear();
        long_line = false;
      } else if (!line.empty()) {
        on_line(line);
      }
      from = stop + 1;
    }
    const std::uint64_t chunk_start = long_line ? at : line_start;
    at += static_cast<std::uint64_t>(got);
    line_start = chunk_start + from;
    if (long_line) {
      if (head.size() < kLongLineHead)
        head.append(std::string_view(data + from, end - from).substr(0, kLongLineHead - head.size()));
      line_start = at;
    } else if (at - line_start > limits.max_line) {
      head.assign(std::string_view(data + from, end - from).substr(0, kLongLineHead));
      long_line = true;
      line_start = at;
    }
  }
  position.offset = line_start;
  position.in_long_line = long_line;
  return result;
}

}  // namespace lv::monitor_program
