#include "monitor_program/line_tail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define ZSTD_STATIC_LINKING_ONLY  // the frame header's window, read before a decoder allocates it
#include <fmt/format.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace lv::monitor_program {
namespace {

constexpr std::size_t kLongLineHead = 4096;
constexpr std::size_t kArchiveWindow = std::size_t{1} << kArchiveWindowLog;

std::atomic<bool> stopping{false};
// Archives whose decoder is kept between reads: one at a time, since a kept decoder holds its window.
std::atomic<int> kept_decoders{0};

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

// What the archive decoders may hold at once: archives are decoded side by side within it, one with a large
// window waits its turn.
class WindowBudget {
 public:
  // False when the program stops while waiting.
  bool take(std::size_t bytes) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return stop_requested() || used_ + bytes <= kBudget; });
    if (stop_requested()) return false;
    used_ += bytes;
    return true;
  }
  void give(std::size_t bytes) {
    {
      std::lock_guard lock(mutex_);
      used_ -= bytes;
    }
    ready_.notify_all();
  }
  void wake() {
    std::lock_guard lock(mutex_);
    ready_.notify_all();
  }

 private:
  static constexpr std::size_t kBudget = 2 * kArchiveWindow;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::size_t used_ = 0;
};

WindowBudget& window_budget() {
  // Never destroyed: the detached stop thread may still wake it while the program exits.
  static auto* const budget = new WindowBudget;
  return *budget;
}

using Decoder = std::unique_ptr<ZSTD_DStream, decltype(&ZSTD_freeDStream)>;

// A decoder that refuses windows past the bound before it allocates one.
Decoder bounded_decoder() {
  Decoder stream(ZSTD_createDStream(), ZSTD_freeDStream);
  if (stream && ZSTD_isError(ZSTD_DCtx_setParameter(stream.get(), ZSTD_d_windowLogMax, kArchiveWindowLog)) != 0)
    stream.reset();
  return stream;
}

std::string archive_error(std::size_t code) {
  if (ZSTD_getErrorCode(code) == ZSTD_error_frameParameter_windowTooLarge)
    return fmt::format("the zstd archive needs a window over {} MiB: not read", kArchiveWindow >> 20);
  return std::string("not a readable zstd archive: ") + ZSTD_getErrorName(code);
}

std::string too_large_error() {
  return fmt::format("the zstd archive expands past {} GiB: not read further", kArchiveMostBytes >> 30);
}

// The window the archive's first frame asks for, within the bound; the bound itself when its header is not
// all there.
std::size_t window_of(std::string_view start, bool& too_large) {
  ZSTD_frameHeader header{};
  if (ZSTD_getFrameHeader(&header, start.data(), start.size()) != 0) return kArchiveWindow;
  too_large = header.frameContentSize != ZSTD_CONTENTSIZE_UNKNOWN && header.frameContentSize > kArchiveMostBytes;
  return static_cast<std::size_t>(std::clamp<unsigned long long>(header.windowSize, 1, kArchiveWindow));
}

// Where splitting decompressed bytes into lines stands.
struct SplitState {
  std::uint64_t skip = 0, taken = 0, seen = 0;
  std::string line, head;
  bool long_line = false;
};

// Splits decompressed bytes into lines, passing by the `skip` bytes taken before.
class LineSplitter {
 public:
  LineSplitter(SplitState& state, const std::function<void(std::string_view)>& on_line,
               const std::function<void(std::string_view)>& on_long_line, std::size_t max_line)
      : s_(state), on_line_(on_line), on_long_line_(on_long_line), max_line_(max_line) {}

  void feed(std::string_view bytes) {
    if (s_.seen < s_.skip) {
      const auto passed = static_cast<std::size_t>(std::min<std::uint64_t>(s_.skip - s_.seen, bytes.size()));
      s_.seen += passed;
      bytes.remove_prefix(passed);
    }
    while (!bytes.empty()) {
      const auto nl = bytes.find('\n');
      const std::string_view piece = bytes.substr(0, nl);
      if (s_.long_line) {
        if (s_.head.size() < kLongLineHead) s_.head.append(piece.substr(0, kLongLineHead - s_.head.size()));
      } else {
        s_.line.append(piece);
        if (s_.line.size() > max_line_) {
          s_.head.assign(s_.line, 0, kLongLineHead);
          std::string().swap(s_.line);
          s_.long_line = true;
        }
      }
      if (nl == std::string_view::npos) {
        s_.seen += bytes.size();
        break;
      }
      s_.seen += nl + 1;
      bytes.remove_prefix(nl + 1);
      end_line();
      s_.taken = s_.seen;
    }
  }

 private:
  void end_line() {
    if (s_.long_line) {
      on_long_line_(s_.head);
      s_.head.clear();
      s_.long_line = false;
    } else {
      std::string_view line(s_.line);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!line.empty()) on_line_(line);
    }
    s_.line.clear();
  }

  SplitState& s_;
  const std::function<void(std::string_view)>& on_line_;
  const std::function<void(std::string_view)>& on_long_line_;
  std::size_t max_line_;
};

}  // namespace

struct ArchiveCursor {
  Decoder stream = bounded_decoder();
  std::size_t granted = 0;     // of the window budget, while a read decodes
  std::uint64_t consumed = 0;  // archive bytes given to the decoder
  bool frame_open = false;     // the last frame given has not closed
  bool kept = false;           // counted among the kept decoders
  SplitState split;
  ArchiveCursor() = default;
  ArchiveCursor(const ArchiveCursor&) = delete;
  ArchiveCursor& operator=(const ArchiveCursor&) = delete;
  ~ArchiveCursor() {
    give_back();
    if (kept) --kept_decoders;
  }
  void give_back() {
    if (granted > 0) window_budget().give(granted);
    granted = 0;
  }
  // Whether this decoder may stay for the next read.
  bool keep() {
    if (!kept && kept_decoders.fetch_add(1) != 0) {
      --kept_decoders;
      return false;
    }
    kept = true;
    return true;
  }
};

namespace {

// A compressed archive's lines after `position.offset` (counted in decompressed bytes). One whose last frame is
// still open keeps its decoder, so that what is appended is decoded on from there.
TailRead read_compressed_lines(int fd, std::uint64_t size, TailPosition& position,
                               const std::function<void(std::string_view)>& on_line,
                               const std::function<void(std::string_view)>& on_long_line, const TailLimits& limits) {
  TailRead result;
  std::shared_ptr<ArchiveCursor> cursor = std::move(position.archive);
  position.archive.reset();
  if (!cursor || cursor->split.taken != position.offset || cursor->consumed > size) {
    cursor = std::make_shared<ArchiveCursor>();
    cursor->split.skip = cursor->split.taken = position.offset;
  }
  if (!cursor->stream) {
    result.error = "out of memory";
    return result;
  }
  LineSplitter lines(cursor->split, on_line, on_long_line, limits.max_line);
  std::vector<char> in(ZSTD_DStreamInSize()), out(ZSTD_DStreamOutSize());
  while (result.error.empty()) {
    if (stop_requested()) {
      result.stopped = true;
      break;
    }
    const ssize_t got = ::pread(fd, in.data(), in.size(), static_cast<off_t>(cursor->consumed));
    if (got < 0) {
      if (errno == EINTR) continue;
      result.error = std::strerror(errno);
      break;
    }
    if (got == 0) break;
    if (cursor->granted == 0) {
      bool too_large = false;
      const std::size_t window = window_of(std::string_view(in.data(), static_cast<std::size_t>(got)), too_large);
      if (too_large) {
        result.error = too_large_error();
        break;
      }
      if (!window_budget().take(window)) {
        result.stopped = true;
        break;
      }
      cursor->granted = window;
    }
    ZSTD_inBuffer input{in.data(), static_cast<std::size_t>(got), 0};
    while (input.pos < input.size && result.error.empty()) {
      // A few input bytes can expand to gigabytes: the stop is looked at for every output buffer.
      if (stop_requested()) {
        result.stopped = true;
        break;
      }
      ZSTD_outBuffer output{out.data(), out.size(), 0};
      const std::size_t left = ZSTD_decompressStream(cursor->stream.get(), &output, &input);
      if (ZSTD_isError(left) != 0) {
        result.error = archive_error(left);
        break;
      }
      cursor->frame_open = left != 0;
      lines.feed(std::string_view(out.data(), output.pos));
      if (cursor->split.seen > kArchiveMostBytes) result.error = too_large_error();
    }
    cursor->consumed += input.pos;
  }
  // The lines handed on stay taken, whatever stopped the read: they are never handed on twice.
  position.offset = cursor->split.taken;
  cursor->give_back();
  if (!result.error.empty() || result.stopped) return result;
  if (cursor->frame_open) {
    // Being written, or cut short: what it held is read, and what is added later is decoded on from here.
    result.error = "the zstd archive ends inside a frame";
    if (cursor->keep()) position.archive = std::move(cursor);
  }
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
  if (compressed) return read_compressed_lines(fd.get(), size, position, on_line, on_long_line, limits);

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
    if (stop_requested()) {
      result.stopped = true;
      break;
    }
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

void request_stop() {
  stopping = true;
  window_budget().wake();
}

bool stop_requested() { return stopping.load(std::memory_order_relaxed); }

std::string first_line(const std::filesystem::path& path) {
  constexpr std::size_t kMostBytes = 4096;
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (fd.get() < 0) return {};
  std::string text;
  if (is_compressed(path)) {
    const Decoder stream = bounded_decoder();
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
