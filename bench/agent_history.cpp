/*
 * Builds a home folder of synthetic session logs for Claude Code, Codex and Qwen Code and reports
 * its sizes to a benchmark. agent_history() uses a finished folder again or has generate() fill a
 * new one. There history_shape() first fixes each file's path, size target, seed and relations
 * from one constant seed, then worker threads run one writer per entry over that read-only list
 * and a shared pool of text. A writer draws from its own entry's seed, so a fork or a parent can
 * replay another session's first lines by running that session's writer again into a line-limited
 * Out. Byte copies come after the workers have joined, because they need finished sources, and the
 * summary file comes last.
 */
#include "agent_history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <thread>

namespace fs = std::filesystem;

namespace lv::bench {
namespace {

// Raised whenever the files' shapes change, so that an older history is written again.
constexpr int kShapeVersion = 2;
// The shape, the text pool and the Codex index all start from this value. A finished folder is
// found again by kShapeVersion and scale alone, so a new seed takes effect only together with a
// new version.
constexpr std::uint64_t kSeed = 0x4c756d69766f726eull;
// 100 MiB, or 104,857,600 bytes. It caps the size targets; a finished file may run a little past
// it, since a writer checks its target between steps and not within them.
constexpr std::uint64_t kLargestFile = 100ull << 20;
// Applied after the sizes are spread, and nothing is taken from other files to pay for it, so at a
// very small scale the sum can end above the byte target.
constexpr std::uint64_t kSmallestFile = 3000;
constexpr std::int64_t kWindowStart = 1780272000;  // 2026-06-01T00:00:00Z: half a year of work
constexpr std::int64_t kWindowEnd = 1796083200;    // 2026-12-01T00:00:00Z
// Codex sessions that start in the window's last week are not archived; see history_shape().
constexpr std::int64_t kWeek = 7 * 86400;

// splitmix64: the same numbers on every machine, unlike the standard distributions.
struct Rng {
  // The whole state is this one number, so a generator is restarted by giving it the same seed.
  // Adding, removing or reordering a draw shifts what follows it in the same generator.
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // The result lies in 0 to n - 1. Zero is answered without a draw, as the remainder by zero is
  // undefined.
  std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : next() % n; }
  // Both ends are included: between(2, 5) takes below(4), which is 0 to 3, and adds 2.
  std::int64_t between(std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(hi - lo + 1)));
  }
  // Keeps the upper 53 bits, as many as a double holds exactly, and scales them by 2^-53, so the
  // result can be 0 but stays below 1.
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // With p = 0.3, about three draws in ten are true. Many callers put it behind &&, where a false
  // left side also means that no number is drawn.
  bool chance(double p) { return uniform() < p; }
  double normal() {
    // Box-Muller: two uniform draws make one normal value. uniform() can return 0, whose logarithm
    // is minus infinity, hence the small lower bound on u.
    const double u = std::max(uniform(), 1e-12), v = uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
  }
  // Lognormal around `median`, as sizes of outputs and files are.
  std::size_t around(double median, double sigma, std::size_t cap) {
    // The + 1 keeps the result at 1 or more, and the cap cuts the long upper tail. For a median of
    // 200, a sigma of 1 and a normal draw of 1, 200 * 2.718 is cut to 543 and gives 544.
    return std::min(cap, static_cast<std::size_t>(median * std::exp(sigma * normal())) + 1);
  }
};

// Prose and code-like text to cut pieces from: every token stands between spaces, so a piece cut at spaces
// is a valid JSON string body (escapes included, as the agents' texts are full of them).
class Texts {
 public:
  Texts() {
    // The entries hold JSON escapes already, such as a backslash followed by n, because pieces go
    // between quotes without further escaping. A new entry must be a valid piece of a JSON string
    // and contain no space, or a cut could fall inside it. Repeated entries are simply drawn more
    // often.
    static constexpr std::string_view kWords[] = {"the",
                                                  "function",
                                                  "returns",
                                                  "value",
                                                  "const",
                                                  "auto",
                                                  "file",
                                                  "test",
                                                  "error",
                                                  "build",
                                                  "import",
                                                  "from",
                                                  "src/",
                                                  "index.ts",
                                                  "we",
                                                  "should",
                                                  "update",
                                                  "this",
                                                  "line",
                                                  "config",
                                                  "=>",
                                                  "await",
                                                  "return",
                                                  "if",
                                                  "else",
                                                  "for",
                                                  "let",
                                                  "struct",
                                                  "std::string",
                                                  "#include",
                                                  "npm",
                                                  "run",
                                                  "passed",
                                                  "failed",
                                                  "expected",
                                                  "received",
                                                  "module",
                                                  "export",
                                                  "default",
                                                  "class",
                                                  "new",
                                                  "null",
                                                  "true",
                                                  "false",
                                                  "0",
                                                  "42",
                                                  "1024",
                                                  "path",
                                                  "/home/u/work",
                                                  "git",
                                                  "diff",
                                                  "--stat",
                                                  "commit",
                                                  "branch",
                                                  "a",
                                                  "to",
                                                  "of",
                                                  "and",
                                                  "in",
                                                  "is",
                                                  "that",
                                                  "it",
                                                  "with",
                                                  "now",
                                                  "let's",
                                                  "check",
                                                  "read",
                                                  "write",
                                                  "parser",
                                                  "token",
                                                  "count",
                                                  "day",
                                                  "user",
                                                  "session",
                                                  "cache",
                                                  "model",
                                                  "request",
                                                  "response",
                                                  "output",
                                                  "input",
                                                  "+",
                                                  "-",
                                                  "*",
                                                  "(",
                                                  ")",
                                                  "{",
                                                  "}",
                                                  "[]",
                                                  ";",
                                                  "::",
                                                  "\\n",
                                                  "\\n",
                                                  "\\n",
                                                  "\\n",
                                                  "\\t",
                                                  "\\\"",
                                                  "\\\\",
                                                  "é",
                                                  "\\u2014",
                                                  "日本",
                                                  "→",
                                                  "✓",
                                                  "{\\\"ok\\\":true}",
                                                  "<div>",
                                                  "</div>",
                                                  "//",
                                                  "TODO:",
                                                  "fix:"};
    // The pool has its own generator, so drawing more or fewer tokens here leaves the shape's
    // random sequence alone.
    Rng r{kSeed ^ 0x7465787473ull};
    // The loop stops at the first token that reaches kPool, so the pool overshoots by less than
    // one token and its space; 64 spare bytes cover that without a reallocation.
    prose_.reserve(kPool + 64);
    while (prose_.size() < kPool) {
      prose_ += kWords[r.below(std::size(kWords))];
      prose_ += ' ';
    }
    // These 64 characters need no escaping in JSON, so unlike prose_ this pool may be cut at any
    // byte.
    static constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    blob_.resize(kPool / 4);
    for (char& c : blob_) c = kBase64[r.below(64)];
  }
  // About `n` bytes of text.
  std::string_view words(Rng& r, std::size_t n) const {
    // At least one byte, so the piece is not empty, and at most half the pool, so the subtraction
    // below cannot wrap around.
    n = std::min<std::size_t>(std::max<std::size_t>(n, 1), kPool / 2);
    // The 256 bytes held back leave room for the move to the next token and for the search for the
    // closing space. Tokens are far shorter than that and the pool ends in a space, so both
    // searches find one.
    std::size_t start = r.below(prose_.size() - n - 256);
    start = prose_.find(' ', start) + 1;
    // Searching from start + n makes the piece at least n bytes long and ends it with a whole
    // token, so no escape or multi-byte character is split. A cap given to around() can therefore
    // be passed by a few bytes. The view points into prose_, which must not change after
    // construction.
    const std::size_t end = prose_.find(' ', start + n);
    return std::string_view(prose_).substr(start, end - start);
  }
  // `n` bytes of encrypted-looking text (Codex's reasoning, Claude's signatures).
  std::string_view blob(Rng& r, std::size_t n) const {
    n = std::min(n, blob_.size() / 2);
    return std::string_view(blob_).substr(r.below(blob_.size() - n), n);
  }

 private:
  // 24 MiB of prose; the blob pool is a quarter of that, 6 MiB.
  static constexpr std::size_t kPool = 24u << 20;
  std::string prose_, blob_;
};

// Built on the first call and kept until the program ends, so views cut from it stay valid. It is
// const afterwards, which lets the worker threads read it without a lock.
const Texts& texts() {
  static const Texts t;
  return t;
}

// UTC with milliseconds, for times from 1970 on: 1780272000123 becomes 2026-06-01T00:00:00.123Z.
// For four-digit years the text is 24 characters long, a fixed width that CodexWriter::write()
// needs when it overwrites a stamp in place.
std::string iso(std::int64_t ms) {
  const std::time_t s = ms / 1000;
  std::tm tm{};
  ::gmtime_r(&s, &tm);
  char text[64];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
  return text;
}

std::string hex(Rng& r, int n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s(static_cast<std::size_t>(n), '0');
  for (char& c : s) c = kHex[r.below(16)];
  return s;
}

std::string base62(Rng& r, int n) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string s(static_cast<std::size_t>(n), 'A');
  for (char& c : s) c = kChars[r.below(62)];
  return s;
}

std::string uuid4(Rng& r) {
  std::string h = hex(r, 32);
  // Index 12 is the first digit of the third group, where a UUID carries its version.
  h[12] = '4';
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

// Codex's turn ids: UUIDv7, whose first 48 bits are the time in milliseconds.
std::string uuid7(Rng& r, std::int64_t ms) {
  // Twelve hex digits and the terminator. Twelve digits hold 48 bits, far more than the window's
  // millisecond times need.
  char head[13];
  std::snprintf(head, sizeof(head), "%012llx", static_cast<unsigned long long>(ms));
  std::string h = std::string(head) + hex(r, 20);
  // The first 12 digits are the time, so this replaces the first of the 20 random ones and leaves
  // the time whole.
  h[12] = '7';
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

// Adds the quotes and escapes nothing: callers pass ids and paths that contain neither quotes nor
// backslashes.
std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Turns a working directory into one folder name: /home/u/work/app-1a2b becomes
// -home-u-work-app-1a2b.
std::string sanitized(std::string_view cwd) {
  std::string s(cwd);
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
  return s;
}

// Where a writer's lines go: a file, or a list (a fork's copy of its parent's first lines).
class Out {
 public:
  // File mode: the byte target ends the writing and the line limit stays out of reach. The file is
  // borrowed; the caller closes it, and must do so after this object is gone, because the
  // destructor writes the last buffered lines.
  Out(std::FILE* file, std::uint64_t target) : file_(file), target_(target) {}
  // List mode: the line limit ends the writing and the byte target stays out of reach, so left()
  // is huge here and does not shorten tool results.
  explicit Out(std::size_t max_lines) : max_lines_(max_lines) {}
  ~Out() { flush(); }
  // A copy would hold the same buffer and write its lines to the file a second time.
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;

  void line(std::string_view text) {
    if (file_ == nullptr) {
      // A writer finishes its current step after the limit is reached. The extra lines are dropped
      // here but still counted below, so done() stays true.
      if (lines_ < max_lines_) captured_.emplace_back(text);
    } else {
      buffer_.append(text);
      buffer_ += '\n';
      // Lines are gathered to about 4 MiB before a write, which keeps the number of writes small
      // in files of up to 100 MiB.
      if (buffer_.size() > (4u << 20)) flush();
    }
    // Counts the newline too, so for a file this is the size of its lines before any compression.
    written_ += text.size() + 1;
    ++lines_;
  }
  // Writers ask this between turns and steps, not between lines, so a file ends a little past its
  // target and not in the middle of a line.
  bool done() const { return written_ >= target_ || lines_ >= max_lines_; }
  std::uint64_t written() const { return written_; }
  // The comparison comes first because an unsigned subtraction past the target would wrap to a
  // huge number.
  std::uint64_t left() const { return target_ > written_ ? target_ - written_ : 0; }
  // Not const, so that a Codex replay can change the stamps in the list itself.
  std::vector<std::string>& captured() { return captured_; }

 private:
  void flush() {
    if (file_ != nullptr && !buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
    buffer_.clear();
  }
  std::FILE* file_ = nullptr;
  std::uint64_t target_ = UINT64_MAX;
  std::size_t max_lines_ = SIZE_MAX;
  std::uint64_t written_ = 0;
  std::size_t lines_ = 0;
  std::string buffer_;
  std::vector<std::string> captured_;
};

// is_claude() and is_codex() sort these by agent, and whatever is neither is handled as qwen in
// several places. A kind for a further agent needs those two-step choices extended as well as the
// switch in history_shape().
enum class Kind { claude, claude_subagent, claude_fork, codex, codex_fork, codex_subagent, qwen };

// The plan for one file, complete before any writing starts. parent, children and copy_of are
// positions in the same list, so entries may be appended but not moved or removed once they are
// set.
struct FileSpec {
  Kind kind = Kind::claude;
  fs::path path;  // below HOME
  // The target for the lines before compression, not an exact size.
  std::uint64_t bytes = 0;
  std::int64_t start_ms = 0;
  // Running a writer again with this seed repeats the session's random draws, which is how its
  // first lines can be put into another file.
  std::uint64_t seed = 0;
  std::string id;       // the session's id (a sub-agent's: its agent id)
  std::string session;  // a Claude sub-agent's parent session
  std::string cwd;
  int parent = -1;            // the session a fork or sub-agent came from
  std::vector<int> children;  // Claude sub-agents whose first lines also stand in this file
  bool compress = false;      // written as .jsonl.zst
  int copy_of = -1;           // a byte copy of another file (in both folders, or an archive's twin)
};

// What a writer hands back: the bytes of its lines, for the statistics, and its clock at the end,
// for the file's modification time.
struct Written {
  std::uint64_t bytes = 0;
  std::int64_t last_ms = 0;
};

// ---- Claude Code ----

struct ClaudeWriter {
  // The whole list is needed as well as the own entry, to find the parent of a fork and the
  // children of a session.
  const std::vector<FileSpec>& specs;
  const FileSpec& spec;
  Out& out;
  Rng r;
  std::string session_id;
  std::string parent_uuid;
  std::int64_t t;
  bool sidechain;
  // Position in spec.children of the next sub-agent to start. It only moves forward, so a child is
  // replayed at most once in this file, and not at all if the file ends first.
  std::size_t next_child = 0;
  // The tokens read from cache by a response. They grow through the session up to a cap, as a
  // conversation does that is sent whole each time.
  std::int64_t context = 12000;

  ClaudeWriter(const std::vector<FileSpec>& all, const FileSpec& s, Out& o)
      : specs(all),
        spec(s),
        out(o),
        r{s.seed},
        session_id(s.kind == Kind::claude_subagent ? s.session : s.id),
        t(s.start_ms),
        sidechain(s.kind == Kind::claude_subagent) {}

  // The common opening of a record, left without its closing brace. An empty parent_uuid marks the
  // chain's first record and becomes null.
  std::string head() {
    std::string l = "{\"parentUuid\":" + (parent_uuid.empty() ? std::string("null") : in_quotes(parent_uuid));
    l += ",\"isSidechain\":";
    l += sidechain ? "true" : "false";
    l += ",\"userType\":\"external\",\"cwd\":" + in_quotes(spec.cwd) + ",\"sessionId\":" + in_quotes(session_id) +
         ",\"version\":\"2.0.37\",\"gitBranch\":\"main\"";
    if (sidechain) l += ",\"agentId\":" + in_quotes(spec.id);
    return l;
  }
  // Gives the record a new uuid, keeps it for the next head() to name as parent, and moves the
  // clock by 0.3 to 20 seconds. Because of these side effects it belongs in a record exactly once.
  std::string tail() {
    const std::string uuid = uuid4(r);
    parent_uuid = uuid;
    t += r.between(300, 20000);
    return ",\"uuid\":" + in_quotes(uuid) + ",\"timestamp\":\"" + iso(t) + "\"";
  }
  // The text goes between quotes as it is, so it must already be escaped for JSON; pieces from
  // words() are.
  void user_text(std::string_view text) {
    out.line(head() + ",\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":\"" + std::string(text) + "\"}" +
             tail() + "}");
  }
  // The creation tokens appear twice, as the sum and as its five-minute part. With the one-hour
  // part at 0 the two agree.
  std::string usage(long long input, long long creation, long long read, long long output) {
    return "{\"input_tokens\":" + std::to_string(input) +
           ",\"cache_creation_input_tokens\":" + std::to_string(creation) +
           ",\"cache_read_input_tokens\":" + std::to_string(read) +
           ",\"cache_creation\":{\"ephemeral_5m_input_tokens\":" + std::to_string(creation) +
           ",\"ephemeral_1h_input_tokens\":0},\"output_tokens\":" + std::to_string(output) +
           ",\"service_tier\":\"standard\"}";
  }
  // block and use are finished JSON objects. stop is raw JSON too: either null or a string that
  // brings its own quotes.
  std::string assistant(std::string_view id, std::string_view request, std::string_view block, std::string_view stop,
                        const std::string& use) {
    return head() + ",\"message\":{\"model\":\"claude-sonnet-4-5-20250929\",\"id\":" + in_quotes(id) +
           ",\"type\":\"message\",\"role\":\"assistant\",\"content\":[" + std::string(block) +
           "],\"stop_reason\":" + std::string(stop) + ",\"stop_sequence\":null,\"usage\":" + use +
           "},\"requestId\":" + in_quotes(request) + ",\"type\":\"assistant\"" + tail() + "}";
  }
  // One API response, a line per content block; true when it asked for a tool.
  bool response(bool last) {
    const Texts& x = texts();
    // The ids are drawn once per response and repeated on the line of each block, which is what
    // ties those lines together.
    const std::string id = "msg_01" + base62(r, 22), request = "req_011C" + base62(r, 18);
    context = std::min<long long>(context + r.between(200, 6000), 190000);
    const long long input = r.between(1, 12), creation = r.between(0, 4000), output = r.between(20, 1600);
    std::vector<std::string> blocks;
    if (r.chance(0.35))
      blocks.push_back("{\"type\":\"thinking\",\"thinking\":\"" + std::string(x.words(r, r.around(900, 1.0, 12000))) +
                       "\",\"signature\":\"" + std::string(x.blob(r, r.around(600, 0.5, 3000))) + "\"}");
    // The last response of a turn has a text block for certain and the others have a tool block,
    // so blocks is not empty and back() below has something to return.
    if (last || r.chance(0.6))
      blocks.push_back("{\"type\":\"text\",\"text\":\"" + std::string(x.words(r, r.around(400, 1.0, 8000))) + "\"}");
    const bool tool = !last;
    // The order of the tests matters: with no child left no number is drawn. The children are
    // therefore part of what fixes the random sequence, and their lists must be complete before
    // any writer runs.
    const bool task = tool && next_child < spec.children.size() && r.chance(0.3);
    const std::string tool_id = "toolu_01" + base62(r, 22);
    // The tool block is added last, so that the line with the final block also carries the
    // tool_use stop reason.
    if (tool)
      blocks.push_back("{\"type\":\"tool_use\",\"id\":\"" + tool_id + "\",\"name\":\"" + (task ? "Task" : "Bash") +
                       "\",\"input\":{\"command\":\"" + std::string(x.words(r, r.around(80, 0.8, 2000))) +
                       "\",\"description\":\"" + std::string(x.words(r, 30)) + "\"}}");
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      // The lines of a response repeat the same input and cache counts, and the final one alone
      // has the full output count. Three blocks might show outputs of 7, 3 and 800 for a response
      // of 800, so adding up the lines would count the input three times and give an output of
      // 810.
      const bool final_block = i + 1 == blocks.size();
      const char* stop = !final_block ? "null" : tool ? "\"tool_use\"" : "\"end_turn\"";
      out.line(assistant(id, request, blocks[i], stop,
                         usage(input, creation, context, final_block ? output : r.between(1, 12))));
    }
    // Older versions wrote a side chain's replay of the main conversation into the same file.
    if (!sidechain && r.chance(0.03)) {
      // Switched on for one record only: head() then writes isSidechain as true with an agentId.
      // The record repeats the message id with a new request id, so message id and request id
      // together do not mark it as a repeat.
      sidechain = true;
      out.line(
          assistant(id, "req_011C" + base62(r, 18), blocks.back(), "null", usage(input, creation, context, output)));
      sidechain = false;
    }
    if (task) {
      // The sub-agent's first lines, as the parent's file holds them too.
      const FileSpec& child = specs[static_cast<std::size_t>(spec.children[next_child++])];
      // The child's writer has its own seed and clock, so this session gives up one draw, for the
      // number of lines, and the copied records keep the child's uuids and times. A sub-agent has
      // no children itself, which ends the recursion.
      Out copy(static_cast<std::size_t>(r.between(2, 5)));
      ClaudeWriter(specs, child, copy).write();
      for (const auto& l : copy.captured()) out.line(l);
    }
    if (tool) {
      // The result stands in the record twice, so its cap is a third of what is left: with 30,000
      // bytes left it is cut near 10,000 and takes about 20,000. The floor of 200 still allows a
      // short result when the target is almost reached.
      const std::string result(x.words(r, r.around(1500, 1.6, std::max<std::size_t>(out.left() / 3, 200))));
      out.line(head() + ",\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":[{\"tool_use_id\":\"" + tool_id +
               "\",\"type\":\"tool_result\",\"content\":\"" + result + "\",\"is_error\":false}]}" + tail() +
               ",\"toolUseResult\":{\"stdout\":\"" + result +
               "\",\"stderr\":\"\",\"interrupted\":false,\"isImage\":false}}");
    }
    return tool;
  }
  void turn() {
    const Texts& x = texts();
    user_text(x.words(r, r.around(200, 1.0, 4000)));
    const int responses = static_cast<int>(r.between(1, 14));
    // When the target is reached early the loop ends after a tool result, and the turn has no
    // closing answer.
    for (int i = 0; i < responses && !out.done(); ++i) response(i + 1 == responses);
    // One draw picks the ending: 85 in 100 turns close with a duration record, 10 with an
    // interruption and 5 with an API error that has zero usage.
    const double end = r.uniform();
    if (end < 0.85) {
      out.line(head() + ",\"type\":\"system\",\"subtype\":\"turn_duration\",\"durationMs\":" +
               std::to_string(r.between(2000, 600000)) + ",\"isMeta\":false" + tail() + "}");
    } else if (end < 0.95) {
      user_text("[Request interrupted by user]");
    } else {
      out.line(head() + ",\"message\":{\"model\":\"<synthetic>\",\"id\":\"" + uuid4(r) +
               "\",\"type\":\"message\",\"role\":\"assistant\",\"content\":[{\"type\":\"text\",\"text\":\"API Error: "
               "529 Overloaded\"}],\"stop_reason\":\"stop_sequence\",\"stop_sequence\":\"\",\"usage\":" +
               usage(0, 0, 0, 0) + "},\"type\":\"assistant\"" + tail() + ",\"isApiErrorMessage\":true}");
    }
    // Snapshot records use neither head() nor tail(), so they leave the uuid chain and the clock
    // as they were.
    if (r.chance(0.3)) {
      const std::string message = uuid4(r);
      std::string backups;
      for (int i = static_cast<int>(r.between(1, 12)); i > 0; --i)
        backups += (backups.empty() ? "" : ",") + std::string("\"src/") + hex(r, 6) + ".ts\":{\"backupFileName\":\"" +
                   hex(r, 16) + "@v2\",\"version\":2,\"backupTime\":\"" + iso(t) + "\"}";
      out.line("{\"type\":\"file-history-snapshot\",\"messageId\":\"" + message + "\",\"snapshot\":{\"messageId\":\"" +
               message + "\",\"trackedFileBackups\":{" + backups + "},\"timestamp\":\"" + iso(t) +
               "\"},\"isSnapshotUpdate\":false}");
    }
    // A pause of 10 seconds to 30 minutes before the next prompt. It follows the last turn too, so
    // the time write() returns lies after the last record.
    t += r.between(10000, 1800000);
  }
  Written write() {
    if (spec.kind == Kind::claude_fork) {
      // A branched transcript begins with the earlier conversation's lines as they were.
      const FileSpec& parent = specs[static_cast<std::size_t>(spec.parent)];
      // The parent's writer produces these lines, so they carry the parent's session id and times.
      // The parent is a plain session and not a fork, so this goes one level deep. Since the
      // copied bytes count towards the target, a small fork may consist of them alone.
      Out copy(static_cast<std::size_t>(r.between(10, 400)));
      ClaudeWriter(specs, parent, copy).write();
      for (const auto& l : copy.captured()) out.line(l);
    }
    while (!out.done()) turn();
    // Summary and title records have no timestamp and go at the end of a main transcript;
    // sub-agents get neither.
    if (!sidechain && r.chance(0.4))
      out.line("{\"type\":\"summary\",\"summary\":\"" + std::string(texts().words(r, 60)) + "\",\"leafUuid\":\"" +
               parent_uuid + "\"}");
    if (!sidechain && r.chance(0.3))
      out.line("{\"type\":\"custom-title\",\"customTitle\":\"" + std::string(texts().words(r, 30)) +
               "\",\"sessionId\":\"" + session_id + "\"}");
    return {out.written(), t};
  }
};

// ---- Codex ----

struct Usage {
  // Cached tokens are part of the input and reasoning tokens part of the output, so the total adds
  // just input and output. An input of 20,000 with 15,000 cached and an output of 800 with 400
  // reasoning make 20,800.
  long long input = 0, cached = 0, output = 0, reasoning = 0;
  std::string json() const {
    return "{\"input_tokens\":" + std::to_string(input) + ",\"cached_input_tokens\":" + std::to_string(cached) +
           ",\"output_tokens\":" + std::to_string(output) +
           ",\"reasoning_output_tokens\":" + std::to_string(reasoning) +
           ",\"total_tokens\":" + std::to_string(input + output) + "}";
  }
};

// Writes one Codex rollout: session_meta() first, then for a fork or sub-agent the replayed start
// of its parent, then turns until the target is reached. Records go through line(), except for the
// replayed ones.
struct CodexWriter {
  const std::vector<FileSpec>& specs;
  const FileSpec& spec;
  Out& out;
  Rng r;
  std::int64_t t;
  // The running sum over the session, while the usage of a single step is passed to token_count()
  // separately.
  Usage total;
  long long context = 9000;

  CodexWriter(const std::vector<FileSpec>& all, const FileSpec& s, Out& o)
      : specs(all), spec(s), out(o), r{s.seed}, t(s.start_ms) {}

  // payload is a finished JSON value. The timestamp has to stay the first field, because write()
  // overwrites it at a fixed offset when it replays lines.
  void line(std::string_view type, const std::string& payload) {
    t += r.between(5, 4000);
    out.line("{\"timestamp\":\"" + iso(t) + "\",\"type\":\"" + std::string(type) + "\",\"payload\":" + payload + "}");
  }
  void session_meta() {
    const Texts& x = texts();
    std::string p = "{\"id\":" + in_quotes(spec.id);
    // Null for a plain session. It is followed below only for forks and sub-agents, which
    // history_shape() has given a parent.
    const FileSpec* parent = spec.parent >= 0 ? &specs[static_cast<std::size_t>(spec.parent)] : nullptr;
    if (spec.kind == Kind::codex_fork) p += ",\"forked_from_id\":" + in_quotes(parent->id);
    p += ",\"timestamp\":\"" + iso(t) + "\",\"cwd\":" + in_quotes(spec.cwd) +
         ",\"originator\":\"codex_cli_rs\",\"cli_version\":\"0.63.0\",\"instructions\":null,\"source\":";
    p += spec.kind == Kind::codex_subagent
             ? "{\"subagent\":{\"thread_spawn\":{\"parent_thread_id\":" + in_quotes(parent->id) + ",\"depth\":1}}}"
             : std::string("\"cli\"");
    p += ",\"model_provider\":\"openai\",\"base_instructions\":{\"text\":\"" +
         std::string(x.words(r, r.around(6000, 0.3, 12000))) + "\"},\"git\":{\"commit_hash\":\"" + hex(r, 40) +
         "\",\"branch\":\"main\",\"repository_url\":\"https://git.example.org/u/" +
         fs::path(spec.cwd).filename().string() + ".git\"}}";
    line("session_meta", p);
    line("response_item",
         "{\"type\":\"message\",\"role\":\"developer\",\"content\":[{\"type\":\"input_text\",\"text\":\"" +
             std::string(x.words(r, 2500)) + "\"}]}");
    line("response_item",
         "{\"type\":\"message\",\"role\":\"user\",\"content\":[{\"type\":\"input_text\",\"text\":\"<environment_"
         "context>\\n  "
         "<cwd>" +
             spec.cwd + "</cwd>\\n  <shell>bash</shell>\\n</environment_context>\"}]}");
  }
  // total must already include last when this is called, as the record shows both the running sum
  // and the latest step.
  void token_count(const Usage& last) {
    const std::string info = "{\"type\":\"token_count\",\"info\":{\"total_token_usage\":" + total.json() +
                             ",\"last_token_usage\":" + last.json() +
                             ",\"model_context_window\":258400},\"rate_limits\":{\"primary\":{\"used_percent\":" +
                             std::to_string(r.between(0, 99)) +
                             ".0,\"window_minutes\":300,\"resets_at\":" + std::to_string(t / 1000 + 9000) +
                             "},\"secondary\":{\"used_percent\":" + std::to_string(r.between(0, 99)) +
                             ".0,\"window_minutes\":10080,\"resets_at\":" + std::to_string(t / 1000 + 400000) +
                             "},\"credits\":null,\"plan_type\":null}}";
    // The second record repeats the payload and differs only in its timestamp. The running total
    // does not change between the two, while adding up the last_token_usage values would count
    // that step twice.
    line("event_msg", info);
    // Codex writes the same count again.
    if (r.chance(0.7)) line("event_msg", info);
  }
  void turn() {
    const Texts& x = texts();
    const std::string turn_id = uuid7(r, t);
    line("turn_context", "{\"turn_id\":\"" + turn_id + "\",\"cwd\":" + in_quotes(spec.cwd) +
                             ",\"approval_policy\":\"on-request\",\"sandbox_policy\":{\"type\":\"workspace-write\","
                             "\"network_access\":false},\"model\":\"gpt-5.1-codex-max\",\"effort\":\"medium\","
                             "\"summary\":\"auto\"}");
    line("event_msg", "{\"type\":\"task_started\",\"turn_id\":\"" + turn_id + "\",\"model_context_window\":258400}");
    // Kept in a variable because the prompt is written twice, as a response item and as an event.
    const std::string prompt(x.words(r, r.around(250, 1.0, 6000)));
    line("response_item", "{\"type\":\"message\",\"role\":\"user\",\"content\":[{\"type\":\"input_text\",\"text\":\"" +
                              prompt + "\"}]}");
    line("event_msg", "{\"type\":\"user_message\",\"message\":\"" + prompt + "\",\"images\":[],\"local_images\":[]}");
    // A count without info, so a reader cannot rely on that object being there.
    line("event_msg", "{\"type\":\"token_count\",\"info\":null,\"rate_limits\":null}");
    const int steps = static_cast<int>(r.between(1, 30));
    std::string answer;
    for (int i = 0; i < steps && !out.done(); ++i) {
      const bool last = i + 1 == steps;
      const std::string summary(x.words(r, r.around(160, 0.7, 2000)));
      line("response_item", "{\"type\":\"reasoning\",\"summary\":[{\"type\":\"summary_text\",\"text\":\"**" + summary +
                                "**\"}],\"content\":null,\"encrypted_content\":\"gAAAAA" +
                                std::string(x.blob(r, r.around(2500, 0.8, 40000))) + "\"}");
      line("event_msg", "{\"type\":\"agent_reasoning\",\"text\":\"**" + summary + "**\"}");
      context = std::min<long long>(context + r.between(300, 9000), 250000);
      // The input is the whole context of the step and 60 to 95 percent of it is cached: a context
      // of 20,000 at 75 percent gives 15,000. The product comes before the division, so integer
      // arithmetic loses less than one token.
      Usage use{context, context * r.between(60, 95) / 100, r.between(30, 3000), 0};
      use.reasoning = use.output / 2;
      total.input += use.input;
      total.cached += use.cached;
      total.output += use.output;
      total.reasoning += use.reasoning;
      token_count(use);
      if (last) {
        // Only a turn that gets to its last step has an answer. If the target ends the loop
        // earlier it stays empty, and so does last_agent_message below.
        answer = x.words(r, r.around(500, 0.9, 8000));
        line("event_msg", "{\"type\":\"agent_message\",\"message\":\"" + answer + "\"}");
        line("response_item",
             "{\"type\":\"message\",\"role\":\"assistant\",\"content\":[{\"type\":\"output_text\",\"text\":\"" +
                 answer + "\"}]}");
      } else {
        // The same call id stands in the call and in its output, which pairs the two records.
        const std::string call = "call_" + base62(r, 24);
        line("response_item",
             "{\"type\":\"function_call\",\"name\":\"shell_command\",\"arguments\":\"{\\\"command\\\":"
             "\\\"rg -n parser src\\\",\\\"workdir\\\":\\\"" +
                 spec.cwd + "\\\"}\",\"call_id\":\"" + call + "\"}");
        line("response_item",
             "{\"type\":\"function_call_output\",\"call_id\":\"" + call +
                 "\",\"output\":\"Exit code: 0\\nWall time: 0.4 seconds\\nOutput:\\n" +
                 std::string(x.words(r, r.around(2500, 1.5, std::max<std::size_t>(out.left() / 3, 200)))) + "\"}");
      }
    }
    if (r.chance(0.92))
      line("event_msg",
           "{\"type\":\"task_complete\",\"turn_id\":\"" + turn_id + "\",\"last_agent_message\":\"" + answer + "\"}");
    else
      line("event_msg", "{\"type\":\"turn_aborted\",\"turn_id\":\"" + turn_id + "\",\"reason\":\"interrupted\"}");
    t += r.between(20000, 3600000);
  }
  Written write() {
    // The session's own metadata must come first: the replay begins with the parent's
    // session_meta, so a fork's file holds two of them and the first is its own.
    session_meta();
    if (spec.parent >= 0) {
      // A fork or sub-agent replays its parent's start, every line stamped with the time of the copy.
      const FileSpec& parent = specs[static_cast<std::size_t>(spec.parent)];
      Out copy(static_cast<std::size_t>(r.between(20, 300)));
      CodexWriter from(specs, parent, copy);
      from.write();
      // Taken once, before the loop, so the replayed lines share a single time, however far apart
      // they were in the parent.
      const std::string stamp = iso(t);
      for (auto& l : copy.captured()) {
        // The 14 characters before the stamp are the opening brace, the quoted field name, the
        // colon and the opening quote. Old and new stamp are both 24 characters, so the rest of
        // the line stays in place.
        l.replace(14, stamp.size(), stamp);
        out.line(l);
      }
      // The counters go on from where the replaying writer stopped. Without this the running total
      // would fall back to zero right after the copied counts.
      total = from.total;
      context = from.context;
    }
    while (!out.done()) turn();
    return {out.written(), t};
  }
};

// ---- Qwen Code ----

struct QwenWriter {
  const FileSpec& spec;
  Out& out;
  Rng r;
  std::int64_t t;
  std::string parent_uuid;

  QwenWriter(const FileSpec& s, Out& o) : spec(s), out(o), r{s.seed}, t(s.start_ms) {}

  // rest is either empty or begins with a comma, as it is set before the closing brace.
  // parent_uuid is replaced after the record is built, so that the record names the one before it.
  void record(std::string_view type, const std::string& rest) {
    const std::string uuid = uuid4(r);
    t += r.between(300, 30000);
    out.line("{\"uuid\":\"" + uuid +
             "\",\"parentUuid\":" + (parent_uuid.empty() ? std::string("null") : in_quotes(parent_uuid)) +
             ",\"sessionId\":" + in_quotes(spec.id) + ",\"timestamp\":\"" + iso(t) + "\",\"type\":\"" +
             std::string(type) + "\",\"cwd\":" + in_quotes(spec.cwd) + ",\"version\":\"0.2.1\",\"gitBranch\":\"main\"" +
             rest + "}");
    parent_uuid = uuid;
  }
  void turn() {
    const Texts& x = texts();
    record("user", ",\"message\":{\"role\":\"user\",\"parts\":[{\"text\":\"" +
                       std::string(x.words(r, r.around(200, 1.0, 3000))) + "\"}]}");
    const int calls = static_cast<int>(r.between(0, 12));
    // Runs up to and including calls, since the last round is the answer: with calls = 2, rounds 0
    // and 1 call a tool and round 2 answers. With 0 there is only the answer.
    for (int i = 0; i <= calls && !out.done(); ++i) {
      const long long prompt = r.between(8000, 120000), cached = prompt * r.between(50, 90) / 100,
                      output = r.between(20, 2000), thoughts = r.between(0, 500);
      // The total is prompt, output and thoughts; cached tokens are already within the prompt.
      // Thoughts are counted apart from the output, unlike Codex's reasoning tokens.
      const std::string use = ",\"usageMetadata\":{\"promptTokenCount\":" + std::to_string(prompt) +
                              ",\"cachedContentTokenCount\":" + std::to_string(cached) +
                              ",\"candidatesTokenCount\":" + std::to_string(output) +
                              ",\"thoughtsTokenCount\":" + std::to_string(thoughts) +
                              ",\"totalTokenCount\":" + std::to_string(prompt + output + thoughts) +
                              "},\"contextWindowSize\":1000000";
      const std::string thought =
          "{\"thought\":true,\"text\":\"" + std::string(x.words(r, r.around(300, 1.0, 4000))) + "\"}";
      if (i == calls) {
        record("assistant", ",\"model\":\"qwen3-coder-plus\",\"message\":{\"role\":\"model\",\"parts\":[" + thought +
                                ",{\"text\":\"" + std::string(x.words(r, r.around(400, 1.0, 6000))) + "\"}]}" + use);
        break;
      }
      const std::string call = "call_" + base62(r, 20);
      record("assistant", ",\"model\":\"qwen3-coder-plus\",\"message\":{\"role\":\"model\",\"parts\":[" + thought +
                              ",{\"functionCall\":{\"id\":\"" + call +
                              "\",\"name\":\"run_shell_command\",\"args\":{\"command\":\"npm test\"}}}]}" + use);
      // Written twice in the record below, as the response and as its display text, which is why a
      // third of the remaining bytes is the cap.
      const std::string output_text(x.words(r, r.around(2000, 1.4, std::max<std::size_t>(out.left() / 3, 200))));
      record("tool_result", ",\"message\":{\"role\":\"user\",\"parts\":[{\"functionResponse\":{\"id\":\"" + call +
                                "\",\"name\":\"run_shell_command\",\"response\":{\"output\":\"" + output_text +
                                "\"}}}]},\"toolCallResult\":{\"callId\":\"" + call +
                                "\",\"status\":\"success\",\"resultDisplay\":\"" + output_text + "\"}");
    }
    // Written even when the target ended the loop before an answer.
    record("system",
           ",\"subtype\":\"turn_result\",\"systemPayload\":{\"state\":\"completed\",\"endedAt\":\"" + iso(t) + "\"}");
    t += r.between(20000, 3600000);
  }
  Written write() {
    while (!out.done()) turn();
    if (r.chance(0.3))
      record("system", ",\"subtype\":\"custom_title\",\"systemPayload\":{\"customTitle\":\"" +
                           std::string(texts().words(r, 30)) + "\"}");
    return {out.written(), t};
  }
};

// ---- the history's shape ----

struct KindShape {
  Kind kind;
  double files;   // at scale 1
  double sigma;   // of the sizes' lognormal spread
  double weight;  // a typical file's size against its agent's plain sessions
};

bool is_codex(Kind k) { return k == Kind::codex || k == Kind::codex_fork || k == Kind::codex_subagent; }
bool is_claude(Kind k) { return k == Kind::claude || k == Kind::claude_subagent || k == Kind::claude_fork; }

// The folder for a rollout, by UTC date: a session started at 23:59 UTC on June 1 goes to
// 2026/06/01 in any time zone.
std::string day_path(std::int64_t ms) {
  const std::time_t s = ms / 1000;
  std::tm tm{};
  ::gmtime_r(&s, &tm);
  char text[64];
  std::snprintf(text, sizeof(text), "%04d/%02d/%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return text;
}

// The same start time as in day_path(), with dashes in place of colons in the time of day.
std::string rollout_name(std::int64_t ms, const std::string& id) {
  const std::time_t s = ms / 1000;
  std::tm tm{};
  ::gmtime_r(&s, &tm);
  char text[64];
  std::snprintf(text, sizeof(text), "rollout-%04d-%02d-%02dT%02d-%02d-%02d-", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text + id + ".jsonl";
}

// Sizes spread as one agent's files are, summing to `total`, none above the largest a file gets.
void spread_sizes(std::vector<FileSpec>& specs, const std::vector<double>& weights, const std::vector<int>& members,
                  double total) {
  // size, capped and weights follow the order of members; members[i] is the position in specs. The
  // first two vectors must therefore have equal lengths.
  std::vector<double> size(members.size());
  std::vector<bool> capped(members.size(), false);
  // A file over the limit is fixed at it, and the next round shares what remains among the others,
  // which may push another one over. With a limit of 100, a total of 200 and weights 7, 2 and 1,
  // the first round gives 140, 40 and 20; the second fixes 100 and shares the other 100 as about
  // 67 and 33.
  for (int round = 0; round < 20; ++round) {
    double free_weight = 0, capped_bytes = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (capped[i])
        capped_bytes += static_cast<double>(kLargestFile);
      else
        free_weight += weights[i];
    }
    // The lower bound prevents a division by zero once the files are all capped.
    const double factor = (total - capped_bytes) / std::max(free_weight, 1e-9);
    bool changed = false;
    for (std::size_t i = 0; i < members.size(); ++i) {
      size[i] = capped[i] ? static_cast<double>(kLargestFile) : weights[i] * factor;
      if (!capped[i] && size[i] > static_cast<double>(kLargestFile)) {
        capped[i] = true;
        changed = true;
      }
    }
    if (!changed) break;
  }
  for (std::size_t i = 0; i < members.size(); ++i)
    specs[static_cast<std::size_t>(members[i])].bytes =
        std::clamp(static_cast<std::uint64_t>(size[i]), kSmallestFile, kLargestFile);
}

std::vector<FileSpec> history_shape(double scale) {
  // At scale 1 this makes 8,900 files before the copies. Weights compare only within one agent,
  // because each agent has a byte total of its own.
  static constexpr KindShape kKinds[] = {{Kind::claude, 3900, 1.8, 1.0},     {Kind::claude_subagent, 1450, 1.3, 0.25},
                                         {Kind::claude_fork, 250, 1.5, 0.6}, {Kind::codex, 2550, 2.1, 1.0},
                                         {Kind::codex_fork, 150, 1.5, 0.5},  {Kind::codex_subagent, 200, 1.5, 0.4},
                                         {Kind::qwen, 400, 1.5, 1.0}};
  const double claude_bytes = 1.05e9 * scale, codex_bytes = 2.25e9 * scale, qwen_bytes = 0.1e9 * scale;
  Rng r{kSeed};
  std::vector<FileSpec> specs;
  std::vector<double> weights;
  std::vector<std::string> projects, qwen_projects;
  for (int i = 0; i < 60; ++i)
    projects.push_back("/home/u/work/" + std::string(i % 3 == 0 ? "app-" : "lib-") + hex(r, 4));
  for (int i = 0; i < 8; ++i) qwen_projects.push_back("/home/u/work/q-" + hex(r, 4));
  std::map<Kind, std::vector<int>> of_kind;
  for (const KindShape& k : kKinds) {
    // At least one of each kind: at a scale of 0.001 the 400 Qwen files round to 0 and become 1.
    // pick() relies on this, as it takes an element without looking for an empty list.
    const int n = std::max(1, static_cast<int>(std::lround(k.files * scale)));
    for (int i = 0; i < n; ++i) {
      FileSpec s;
      s.kind = k.kind;
      s.seed = r.next();
      // Starts stop a day short of the window's end, and the random milliseconds keep times from
      // falling on whole seconds.
      s.start_ms = (kWindowStart + r.between(0, kWindowEnd - kWindowStart - 86400)) * 1000 + r.between(0, 999);
      s.cwd = k.kind == Kind::qwen ? qwen_projects[r.below(qwen_projects.size())] : projects[r.below(projects.size())];
      // One weight is added for each entry, at the same position, until the sizes are spread; the
      // copies come later and have none.
      weights.push_back(k.weight * std::exp(k.sigma * r.normal()));
      of_kind[k.kind].push_back(static_cast<int>(specs.size()));
      specs.push_back(std::move(s));
    }
  }
  const auto pick = [&](Kind kind) { return of_kind[kind][r.below(of_kind[kind].size())]; };
  // Parents are chosen in a pass of their own, once the list is complete, so that any plain
  // session can be one. Plain sessions change nothing but their id here, so a child may read its
  // parent's folder and start time before or after the parent's turn.
  for (std::size_t i = 0; i < specs.size(); ++i) {
    FileSpec& s = specs[i];
    s.id = uuid4(r);
    if (s.kind == Kind::claude_subagent || s.kind == Kind::claude_fork || s.kind == Kind::codex_fork ||
        s.kind == Kind::codex_subagent) {
      s.parent = pick(is_claude(s.kind) ? Kind::claude : Kind::codex);
      const FileSpec& parent = specs[static_cast<std::size_t>(s.parent)];
      // A child works in its parent's folder and starts 1 minute to 6 hours later. This has to
      // happen before the next pass, which derives paths from cwd and start_ms.
      s.cwd = parent.cwd;
      s.start_ms = parent.start_ms + r.between(60, 6 * 3600) * 1000;
    }
  }
  for (std::size_t i = 0; i < specs.size(); ++i) {
    FileSpec& s = specs[i];
    const std::string project = "projects/" + sanitized(s.cwd);
    switch (s.kind) {
      case Kind::claude:
      case Kind::claude_fork:
        s.path = ".claude/" + project + "/" + s.id + ".jsonl";
        break;
      case Kind::claude_subagent: {
        FileSpec& parent = specs[static_cast<std::size_t>(s.parent)];
        s.session = parent.id;
        // Replaces the UUID from the pass before with eight hex digits; the parent's id is kept in
        // session, since a sub-agent's records carry that one as their session id.
        s.id = hex(r, 8);
        parent.children.push_back(static_cast<int>(i));
        // Older versions kept sub-agents beside the sessions.
        s.path = r.chance(0.3) ? ".claude/" + project + "/agent-" + s.id + ".jsonl"
                               : ".claude/" + project + "/" + parent.id + "/subagents/agent-" + s.id + ".jsonl";
        break;
      }
      case Kind::codex:
      case Kind::codex_fork:
      case Kind::codex_subagent: {
        // Old means begun more than a week before the window's end. About 40 percent of the old
        // plain sessions are archived, and about 35 percent of those are compressed.
        const bool old = s.start_ms / 1000 < kWindowEnd - kWeek;
        if (s.kind == Kind::codex && old && r.chance(0.4)) {
          s.compress = r.chance(0.35);
          // The archive is one flat folder, without the day folders that live sessions are sorted
          // into. The loop that makes copies recognises an archived session by this folder's name.
          s.path = ".codex/archived_sessions/" + rollout_name(s.start_ms, s.id) + (s.compress ? ".zst" : "");
        } else {
          s.path = ".codex/sessions/" + day_path(s.start_ms) + "/" + rollout_name(s.start_ms, s.id);
        }
        break;
      }
      case Kind::qwen:
        s.path =
            ".qwen/projects/" + sanitized(s.cwd) + (r.chance(0.15) ? "/chats/archive/" : "/chats/") + s.id + ".jsonl";
        break;
    }
  }
  // Sizes are spread separately for each agent, so sub-agents and forks share the byte total of
  // their agent's plain sessions.
  std::vector<int> claude, codex, qwen;
  std::vector<double> claude_w, codex_w, qwen_w;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const Kind k = specs[i].kind;
    auto& members = is_claude(k) ? claude : is_codex(k) ? codex : qwen;
    auto& w = is_claude(k) ? claude_w : is_codex(k) ? codex_w : qwen_w;
    members.push_back(static_cast<int>(i));
    w.push_back(weights[i]);
  }
  spread_sizes(specs, claude_w, claude, claude_bytes);
  spread_sizes(specs, codex_w, codex, codex_bytes);
  spread_sizes(specs, qwen_w, qwen, qwen_bytes);
  // Copies: a few archived sessions also in the live folder, a few compressed archives with their twin.
  const int copies = std::max(1, static_cast<int>(std::lround(30 * scale)));
  // The limit on tries ends the loop when a small scale has left no archived session to copy. The
  // same session may be drawn more than once, in which case its copy is made again over the first.
  for (int made = 0, tries = 0; made < copies && tries < 100000; ++tries) {
    const int i = pick(Kind::codex);
    const FileSpec& s = specs[static_cast<std::size_t>(i)];
    if (s.path.parent_path().filename() != "archived_sessions") continue;
    // The values are copied before push_back, which may move the list and leave s dangling. Id,
    // size and the rest stay as in the source, while the three fields below make it an
    // uncompressed copy at another path.
    FileSpec copy = s;
    copy.copy_of = i;
    copy.compress = false;
    copy.path = s.compress ? s.path.parent_path() / s.path.stem()  // the .jsonl beside its .jsonl.zst
                           : fs::path(".codex/sessions") / day_path(s.start_ms) / s.path.filename();
    specs.push_back(std::move(copy));
    ++made;
  }
  return specs;
}

// Replaces plain by a compressed file at packed, as --rm deletes the source on success. Returns an
// empty string when it worked and a message otherwise.
std::string compress(const fs::path& plain, const fs::path& packed) {
  const pid_t pid = ::fork();
  // The child process does nothing but start zstd. If that fails it leaves through _exit, which
  // skips the exit handlers and stdio buffers inherited from the parent.
  if (pid == 0) {
    ::execlp("zstd", "zstd", "-q", "-f", "--rm", "-3", plain.c_str(), "-o", packed.c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  // 127 is the status the child returns when zstd could not be started, so it is reported as a
  // missing command.
  return WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "the zstd command is missing (Debian package zstd)"
                                                         : "zstd failed on " + plain.string();
}

void set_mtime(const fs::path& file, std::int64_t ms) {
  // Access and modification time get the same value. The remainder in milliseconds becomes
  // nanoseconds: 1,234 ms is 1 s and 234,000,000 ns.
  const timespec times[2] = {{ms / 1000, (ms % 1000) * 1000000}, {ms / 1000, (ms % 1000) * 1000000}};
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

std::string write_file(const std::vector<FileSpec>& specs, const FileSpec& spec, const fs::path& home,
                       Written& written) {
  const fs::path path = home / spec.path;
  fs::create_directories(path.parent_path());
  // Only the last extension goes, so a path ending in .jsonl.zst is first written as .jsonl and
  // compressed afterwards.
  const fs::path plain = spec.compress ? fs::path(path).replace_extension() : path;
  std::FILE* f = std::fopen(plain.c_str(), "wb");
  if (f == nullptr) return "cannot write " + plain.string();
  {
    // The inner block ends the life of out before fclose, since its destructor still writes
    // buffered lines to f.
    Out out(f, spec.bytes);
    if (is_claude(spec.kind))
      written = ClaudeWriter(specs, spec, out).write();
    else if (is_codex(spec.kind))
      written = CodexWriter(specs, spec, out).write();
    else
      written = QwenWriter(spec, out).write();
  }
  // stdio holds data back, so a full disk may show only when the file is closed.
  if (std::fclose(f) != 0) return "cannot write " + plain.string();
  if (spec.compress)
    if (std::string e = compress(plain, path); !e.empty()) return e;
  // Comes after the compression, which creates a new file with a time of its own.
  set_mtime(path, written.last_ms);
  if (spec.kind == Kind::qwen) {
    // Qwen Code leaves its live-process file behind when it exits.
    const fs::path runtime = path.parent_path() / (spec.id + ".runtime.json");
    std::ofstream(runtime) << "{\"schema_version\":1,\"pid\":3999999,\"session_id\":\"" << spec.id
                           << "\",\"work_dir\":\"" << spec.cwd
                           << "\",\"hostname\":\"bench\",\"started_at\":" << spec.start_ms / 1000
                           << ",\"qwen_version\":\"0.2.1\"}\n";
    // The stream above is a temporary and is closed at the end of its statement. Set any earlier,
    // the time would be overwritten by the write.
    set_mtime(runtime, spec.start_ms);
  }
  return {};
}

void write_codex_index(const std::vector<FileSpec>& specs, const fs::path& home) {
  // A generator of its own, used in list order after the workers are done, so the index does not
  // depend on how they were scheduled.
  Rng r{kSeed ^ 0x696e646578ull};
  std::ofstream index(home / ".codex/session_index.jsonl", std::ios::binary);
  for (const FileSpec& s : specs)
    if (s.kind == Kind::codex && s.copy_of < 0 && r.chance(0.5))
      index << "{\"id\":\"" << s.id << "\",\"thread_name\":\"" << texts().words(r, 40) << "\",\"updated_at\":\""
            << iso(s.start_ms + 60000) << "\"}\n";
}

std::string kind_counts(const std::vector<FileSpec>& specs) {
  std::map<std::string, int> n;
  for (const FileSpec& s : specs) {
    const std::string p = s.path.string();
    if (is_claude(s.kind))
      ++n[s.kind == Kind::claude_subagent ? "claude sub-agents"
          : s.kind == Kind::claude_fork   ? "claude forks"
                                          : "claude"];
    else if (is_codex(s.kind))
      ++n[s.copy_of >= 0                                     ? "codex copies"
          : s.compress                                       ? "codex .zst archives"
          : p.find("archived_sessions") != std::string::npos ? "codex archives"
          : s.kind == Kind::codex_fork                       ? "codex forks"
          : s.kind == Kind::codex_subagent                   ? "codex sub-agents"
                                                             : "codex"];
    else
      ++n["qwen"];
  }
  // The map is sorted, so the names come out in alphabetical order, as in "4 claude, 1 claude
  // forks".
  std::string text;
  for (const auto& [name, count] : n) text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + name;
  return text;
}

// Fills folder with the home tree and history.txt, and returns an empty string or the first error
// in list order.
std::string generate(const fs::path& folder, double scale) {
  const std::vector<FileSpec> specs = history_shape(scale);
  const fs::path home = folder / "home";
  // Builds the text pool before the threads start; otherwise they would all wait for the first one
  // to build it.
  texts();
  // One slot per file, here and in errors. A worker touches just the slots of the positions it has
  // taken, so neither vector needs a lock, and neither may be resized while the workers run.
  std::vector<Written> written(specs.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::string> errors(specs.size());
  std::vector<std::thread> workers;
  // Half the hardware threads, but 1 to 6: 16 give 6, and an unknown number, reported as 0, gives
  // 1.
  const unsigned threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 6u);
  for (unsigned w = 0; w < threads; ++w)
    workers.emplace_back([&] {
      // next++ hands out each position once, so a worker stuck on a large file does not hold up
      // the rest. Copies are skipped, because their source may not be written yet.
      for (std::size_t i; (i = next++) < specs.size();)
        if (specs[i].copy_of < 0) errors[i] = write_file(specs, specs[i], home, written[i]);
    });
  for (auto& w : workers) w.join();
  for (const auto& e : errors)
    if (!e.empty()) return e;
  // Copies lie at the end of the list and refer to originals, not to other copies, so one pass in
  // order is enough.
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const FileSpec& s = specs[i];
    if (s.copy_of < 0) continue;
    const FileSpec& from = specs[static_cast<std::size_t>(s.copy_of)];
    const fs::path target = home / s.path;
    fs::create_directories(target.parent_path());
    std::error_code ec;
    if (from.compress) {
      // The twin of a compressed archive: the same lines, unpacked.
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::execlp("zstd", "zstd", "-q", "-d", "-f", (home / from.path).c_str(), "-o", target.c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
      }
      int status = 0;
      ::waitpid(pid, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "zstd could not unpack " + from.path.string();
    } else if (!fs::copy_file(home / from.path, target, fs::copy_options::overwrite_existing, ec)) {
      return "cannot copy " + from.path.string() + ": " + ec.message();
    }
    // A copy counts with its lines like its source, so line_bytes includes the duplicates, and it
    // gets its source's modification time.
    written[i] = written[static_cast<std::size_t>(s.copy_of)];
    set_mtime(target, written[i].last_ms);
  }
  write_codex_index(specs, home);

  std::vector<std::uint64_t> sizes;
  std::uint64_t line_bytes = 0;
  for (const auto& w : written) {
    sizes.push_back(w.bytes);
    line_bytes += w.bytes;
  }
  // Sorting through reverse iterators puts the largest first.
  std::sort(sizes.rbegin(), sizes.rend());
  std::uint64_t top = 0;
  // The tenth is rounded up: 23 files make 3, and a single file counts as its own top tenth.
  for (std::size_t i = 0; i < (sizes.size() + 9) / 10; ++i) top += sizes[i];
  // Written last, since agent_history() takes this file's presence as the sign of a finished
  // history. The keys must match the ones read there.
  std::ofstream about(folder / "history.txt");
  about << "line_bytes " << line_bytes << "\ntop_tenth_share "
        << static_cast<double>(top) / static_cast<double>(std::max<std::uint64_t>(line_bytes, 1)) << "\ncounts "
        << kind_counts(specs) << "\n";
  return about ? std::string() : "cannot write " + (folder / "history.txt").string();
}

}  // namespace

AgentHistory agent_history(const fs::path& folder, double scale, std::string& error) {
  char name[64];
  // %g keeps six significant digits, so a scale of 0.1 gives v2-scale-0.1, and scales that differ
  // only beyond those digits share a folder.
  std::snprintf(name, sizeof(name), "v%d-scale-%g", kShapeVersion, scale);
  const fs::path done = folder / name;
  std::error_code ec;
  if (!fs::exists(done / "history.txt", ec)) {
    // The work happens under another name, so an interrupted run leaves no folder that looks
    // finished. Its remains are deleted here before the next attempt.
    const fs::path partial = folder / (std::string(name) + ".partial");
    fs::remove_all(partial, ec);
    fs::create_directories(partial, ec);
    std::fprintf(stderr, "writing the agent history at scale %g into %s (once; later runs use it again)\n", scale,
                 done.c_str());
    error = generate(partial, scale);
    // On failure the returned value is empty and the message is in error. When a finished history
    // is found, error is left as the caller passed it.
    if (!error.empty()) return {};
    // Both names lie in the same folder, so the rename moves nothing on disk and the finished name
    // appears with its content complete.
    fs::rename(partial, done, ec);
    if (ec) {
      error = "cannot move the history into place: " + ec.message();
      return {};
    }
  }
  AgentHistory h;
  h.home = done / "home";
  std::ifstream about(done / "history.txt");
  for (std::string key; about >> key;) {
    if (key == "line_bytes") about >> h.line_bytes;
    if (key == "top_tenth_share") about >> h.top_tenth_share;
    // The counts contain spaces, so the rest of the line is read after skipping the blank behind
    // the key.
    if (key == "counts") std::getline(about >> std::ws, h.counts);
  }
  // The agents' folders only: a tool run with this HOME may leave its own files beside them.
  std::vector<std::pair<std::uint64_t, fs::path>> files;
  // A missing folder or an error on the way ends the walk for that agent, and the next one starts
  // with a fresh ec.
  for (const char* agent : {".codex", ".claude", ".qwen"})
    for (auto it = fs::recursive_directory_iterator(h.home / agent, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file(ec)) files.emplace_back(it->file_size(ec), it->path());
  // Largest first, so h.files begins with the biggest file.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (auto& [size, path] : files) {
    // Sizes as they are on disk: archives count compressed, and the runtime files and the Codex
    // index are included. The sum therefore differs from line_bytes, which counts session lines
    // uncompressed.
    h.disk_bytes += size;
    h.files.push_back(std::move(path));
  }
  return h;
}

}  // namespace lv::bench
