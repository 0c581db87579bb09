#include "monitor_program/line_tail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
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

bool is_compressed(const std::filesystem::path& path) { return path.native().ends_with(".zst"); }

// Splits decompressed bytes into lines, passing by the `skip` bytes taken before.
class LineSplitter {
 public:
  LineSplitter(std::uint64_t skip, const std::function<void(std::string_view)>& on_line,
               const std::function<void(std::string_view)>& on_long_line, std::size_t max_line)
      : skip_(skip), taken_(skip), on_line_(on_line), on_long_line_(on_long_line), max_line_(max_line) {}

  void feed(std::string_view bytes) {
    if (seen_ < skip_) {
      const auto passed = static_cast<std::size_t>(std::min<std::uint64_t>(skip_ - seen_, bytes.size()));
      seen_ += passed;
      bytes.remove_prefix(passed);
    }
    while (!bytes.empty()) {
      const auto nl = bytes.find('\n');
      const std::string_view piece = bytes.substr(0, nl);
      if (long_line_) {
        if (head_.size() < kLongLineHead) head_.append(piece.substr(0, kLongLineHead - head_.size()));
      } else {
        line_.append(piece);
        if (line_.size() > max_line_) {
          head_.assign(line_, 0, kLongLineHead);
          line_.clear();
          long_line_ = true;
        }
      }
      if (nl == std::string_view::npos) {
        seen_ += bytes.size();
        break;
      }
      seen_ += nl + 1;
      bytes.remove_prefix(nl + 1);
      end_line();
      taken_ = seen_;
    }
  }
  // Bytes up to the end of the last complete line.
  std::uint64_t taken() const { return taken_; }

 private:
  void end_line() {
    if (long_line_) {
      on_long_line_(head_);
      head_.clear();
      long_line_ = false;
    } else {
      std::string_view line(line_);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!line.empty()) on_line_(line);
    }
    line_.clear();
  }

  std::uint64_t skip_, taken_, seen_ = 0;
  const std::function<void(std::string_view)>& on_line_;
  const std::function<void(std::string_view)>& on_long_line_;
  std::size_t max_line_;
  std::string line_, head_;
  bool long_line_ = false;
};

// A compressed archive is read whole, its lines after `position.offset` (counted in decompressed bytes).
TailRead read_compressed_lines(int fd, TailPosition& position, const std::function<void(std::string_view)>& on_line,
                               const std::function<void(std::string_view)>& on_long_line, const TailLimits& limits) {
  TailRead result;
  std::unique_ptr<ZSTD_DStream, decltype(&ZSTD_freeDStream)> stream(ZSTD_createDStream(), ZSTD_freeDStream);
  if (!stream) {
    result.error = "out of memory";
    return result;
  }
  LineSplitter lines(position.offset, on_line, on_long_line, limits.max_line);
  std::vector<char> in(ZSTD_DStreamInSize()), out(ZSTD_DStreamOutSize());
  std::size_t last = 0;
  for (;;) {
    const ssize_t got = ::read(fd, in.data(), in.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      result.error = std::strerror(errno);
      return result;
    }
    if (got == 0) break;
    ZSTD_inBuffer input{in.data(), static_cast<std::size_t>(got), 0};
    while (input.pos < input.size) {
      ZSTD_outBuffer output{out.data(), out.size(), 0};
      last = ZSTD_decompressStream(stream.get(), &output, &input);
      if (ZSTD_isError(last) != 0) {
        result.error = std::string("not a readable zstd archive: ") + ZSTD_getErrorName(last);
        return result;
      }
      lines.feed(std::string_view(out.data(), output.pos));
    }
  }
  // A frame still open at the end: the archive is being written or was cut short; what it held is read.
  if (last != 0) result.error = "the zstd archive ends inside a frame";
  position.offset = lines.taken();
  return result;
}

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
  const bool compressed = is_compressed(path);
  if (position.device != st.st_dev || position.inode != st.st_ino || (size < position.offset && !compressed)) {
    result.restarted = position.inode != 0 || position.offset != 0;
    position = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0, false, {}};
    // The caller forgets what the old content taught before the new content is read.
    if (result.restarted) return result;
  }
  if (compressed) return read_compressed_lines(fd.get(), position, on_line, on_long_line, limits);

  // Kept between calls: a fresh buffer per file costs more to clear and map than its lines cost to read.
  thread_local std::vector<char> buffer;
  std::string& head = position.long_line_head;
  std::uint64_t at = position.offset;
  std::uint64_t line_start = position.offset;
  bool long_line = position.in_long_line;
  std::uint64_t read_total = 0;
  // The partial line a chunk ended in stays at the buffer's start, so the buffer always starts at a line.
  std::size_t kept = 0;
  while (at < size) {
    if (read_total >= limits.budget) {
      result.more = true;
      break;
    }
    const std::size_t want = limits.chunk;
    if (buffer.size() < kept + want) buffer.resize(kept + want);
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
    kept = 0;
    if (long_line) {
      if (head.size() < kLongLineHead)
        head.append(std::string_view(data + from, end - from).substr(0, kLongLineHead - head.size()));
      line_start = at;
    } else if (at - line_start > limits.max_line) {
      head.assign(std::string_view(data + from, end - from).substr(0, kLongLineHead));
      long_line = true;
      line_start = at;
    } else {
      kept = end - from;
      std::memmove(buffer.data(), data + from, kept);
    }
  }
  // A buffer grown for one outsized line is not kept for every later read.
  if (buffer.size() > 2 * limits.chunk) std::vector<char>().swap(buffer);
  position.offset = line_start;
  position.in_long_line = long_line;
  return result;
}

std::string first_line(const std::filesystem::path& path) {
  constexpr std::size_t kMostBytes = 4096;
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (fd.get() < 0) return {};
  std::string text;
  if (is_compressed(path)) {
    std::unique_ptr<ZSTD_DStream, decltype(&ZSTD_freeDStream)> stream(ZSTD_createDStream(), ZSTD_freeDStream);
    std::vector<char> in(ZSTD_DStreamInSize()), out(ZSTD_DStreamOutSize());
    while (stream && text.size() < kMostBytes && text.find('\n') == std::string::npos) {
      const ssize_t got = ::read(fd.get(), in.data(), in.size());
      if (got <= 0) break;
      ZSTD_inBuffer input{in.data(), static_cast<std::size_t>(got), 0};
      while (input.pos < input.size && text.size() < kMostBytes) {
        ZSTD_outBuffer output{out.data(), out.size(), 0};
        if (ZSTD_isError(ZSTD_decompressStream(stream.get(), &output, &input)) != 0) return {};
        text.append(out.data(), output.pos);
      }
    }
  } else {
    text.resize(kMostBytes);
    const ssize_t got = ::pread(fd.get(), text.data(), text.size(), 0);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  const auto nl = text.find('\n');
  text.resize(std::min({nl, text.size(), kMostBytes}));
  return text;
}

}  // namespace lv::monitor_program
