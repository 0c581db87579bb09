// The agents' command-line tools against real programs: a Node.js distribution served over HTTPS on
// loopback, archives made with tar, the real npm against a package packed here, a stub terminal.
#include "monitor/agent_cli.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <random>

#include "content/http_get.h"
#include "content/support/loopback_store.h"
#include "core/sha256.h"
#include "monitor/portable_node.h"
#include "support/temp_folder.h"

namespace lv::test {
namespace {

using monitor::CliEnvironment;

// The archive name, the folder inside the archive, kIndex and two routes in the failure cases
// carry this same version. kArchive, kIndex and those routes spell it out, so a change here has to
// be made there too.
const std::string kVersion = "v20.11.1";
const std::string kArchive = "node-v20.11.1-linux-x64.tar.gz";
// The newest release stands first with "lts":false, so a lookup that simply took the first entry
// would answer v21.6.0. The right answer is the second entry, whose "lts" is a name instead of
// false.
const std::string kIndex = R"([{"version":"v21.6.0","lts":false},{"version":"v20.11.1","lts":"Iron"}])";
// The certificate is issued for this name and the client is given the same one, so the TLS name
// check passes although the server listens on loopback.
const std::string kDistHost = "nodejs.test";

// Single quotes keep spaces and dollar signs from the shell. A quote inside the path would end the
// quoting early, so only paths without one may be passed.
std::string sh_quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Callers pass paths whose folders do not exist yet and rely on write_file to create them. Without
// the owner's execute bit neither a PATH lookup nor the shell would accept the script.
void write_script(const fs::path& p, const std::string& body) {
  write_file(p, "#!/bin/sh\n" + body);
  fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// Gives lower-case hex, the form the installer's computed hash is compared in; the install test
// upper-cases it on purpose.
std::string sha256_of(const std::string& data) {
  const Bytes bytes(data.begin(), data.end());
  return sha256_hex(sha256_digest(bytes));
}

// The error_code overload turns a missing folder into an empty iteration, so a folder that was
// never created counts as empty. The names come in directory order, which is unspecified: the
// callers here test only for emptiness.
std::vector<std::string> entries_of(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  return names;
}

// A release laid out like the distribution's: bin/node, and bin/npm linking into lib/node_modules.
// The stub npm records its arguments and answers with $LV_STUB_NPM_STATUS.
std::string release_archive(const fs::path& work) {
  // The archive is packed from this folder, so it is emptied first; a file left by an earlier call
  // would otherwise be packed too.
  const fs::path stage = work / "stage";
  const fs::path release = stage / ("node-" + kVersion + "-linux-x64");
  fs::remove_all(stage);
  write_script(release / "bin" / "node", "echo " + kVersion + "\n");
  // The arguments are logged before the status is looked at, so a failing run is recorded as well.
  // In printf, '%.0s' uses up one number from seq and prints nothing for it, so the character
  // comes out 1000 times on the error stream.
  write_script(release / "lib" / "node_modules" / "npm" / "bin" / "npm-cli.js",
               "echo \"$@\" > \"$LV_STUB_NPM_LOG\"\n"
               "[ -n \"$LV_STUB_NPM_STATUS\" ] && { printf '错%.0s' $(seq 1000) >&2; exit \"$LV_STUB_NPM_STATUS\"; }\n"
               "exit 0\n");
  // The target is relative to the bin folder: one level up, then into lib. It therefore stays
  // valid after the release is unpacked and moved elsewhere. The link can only be made now,
  // because writing bin/node created its folder.
  fs::create_symlink("../lib/node_modules/npm/bin/npm-cli.js", release / "bin" / "npm");
  // Enough incompressible bytes that cutting the archive in half cuts through an entry.
  std::mt19937 noise(7);
  std::string blob(64 * 1024, '\0');
  // The cast keeps the low eight bits of each number. The fixed seed makes the 65,536 bytes the
  // same in every run.
  for (auto& c : blob) c = static_cast<char>(noise());
  write_file(release / "lib" / "node_modules" / "npm" / "blob.bin", blob);
  // With -C the entry names start at the release folder and not at the temporary path. The archive
  // thus has a single top folder, node-v20.11.1-linux-x64, whose content the installer has to
  // bring to config/node.
  run("tar -czf " + sh_quote(work / kArchive) + " -C " + sh_quote(stage) + " " + release.filename().string());
  return read_file(work / kArchive);
}

// An archive with one planted entry after a normal one, made with tar -P so names are kept as given.
std::string planted_archive(const fs::path& work, const std::string& tar_args) {
  // The planted files have their own folder, apart from release_archive's stage, so both archives
  // can be built under one work folder.
  const fs::path stage = work / "planted";
  fs::remove_all(stage);
  write_file(stage / "payload", "planted\n");
  write_script(stage / ("node-" + kVersion + "-linux-x64") / "bin" / "node", "exit 0\n");
  // tar_args is pasted in unquoted, so callers must quote for the shell themselves. It comes after
  // the release folder, which puts the planted entry last: an unpacker that checks names only as
  // it goes would already have written the normal entry.
  run("cd " + sh_quote(stage) + " && tar -P -czf " + sh_quote(work / "planted.tar.gz") + " node-" + kVersion +
      "-linux-x64 " + tar_args);
  return read_file(work / "planted.tar.gz");
}

// The first line belongs to another platform and must be skipped. The second ends in CR LF, so the
// archive is found only if the carriage return is not taken as part of its name.
std::string shasums_for(const std::string& archive) {
  return "0000  node-" + kVersion + "-darwin-x64.tar.gz\n" + sha256_of(archive) + "  " + kArchive + "\r\n";
}

// Each test gets its own temporary tree, certificate authority and reduced PATH. The members are
// public because the arrange functions of the failure cases are not members and call root() on the
// fixture they are handed.
class AgentCliTest : public ::testing::Test {
 public:
  void SetUp() override {
    pki_ = std::make_unique<TestPki>(root() / "pki");
    // The pair is kept in members because serve() needs it later, each time it starts a store.
    auto [cert, key] = pki_->issue(kDistHost);
    cert_ = cert;
    key_ = key;
    // This is the temp_root handed to the installer. It starts empty, so whatever a test finds in
    // it afterwards was left by the installer.
    fs::create_directories(root() / "tmp");
    fs::create_directories(root() / "path");
    // Lookups see `which`, `sh` and `tar` only, so no npm or agent tool of this machine is found.
    for (const char* program : {"which", "sh", "seq", "tar", "gzip", "mv"})
      fs::create_symlink(fs::path("/usr/bin") / program, root() / "path" / program);
    ::setenv("PATH", (root() / "path").c_str(), 1);
    ::setenv("HOME", (root() / "home").c_str(), 1);
    ::unsetenv("USERPROFILE");
    ::setenv("LV_STUB_NPM_LOG", (root() / "npm-args").c_str(), 1);
    ::unsetenv("LV_STUB_NPM_STATUS");
  }
  // Only PATH needs restoring: SetUp sets or clears HOME, USERPROFILE and the stub's two variables
  // again before each test.
  void TearDown() override { ::setenv("PATH", saved_path_.c_str(), 1); }

  fs::path root() const { return folder_.path; }
  // SetUp does not create this folder, so an install starts with no configuration folder at all.
  fs::path config() const { return root() / "config"; }

  // Starts a new store with a request log of its own and drops any earlier one. `routes` is JSON
  // that maps a path to a prepared answer, which wins over the files put here; left empty, the
  // files are served. Call it before environment(), which reads store_.
  void serve(const std::string& index, const std::string& archive, const std::string& shasums,
             const std::string& routes = "") {
    store_ = std::make_unique<LoopbackStore>(root() / "store", LoopbackStore::Options{cert_, key_, routes});
    store_->put("dist/index.json", index);
    store_->put("dist/" + kVersion + "/" + kArchive, archive);
    store_->put("dist/" + kVersion + "/SHASUMS256.txt", shasums);
  }

  // Needs a store from serve(), since store_ is null until then. The source is captured by value,
  // so the returned environment holds no reference to a local of this function, but the store must
  // keep running as long as fetch is used.
  CliEnvironment environment() const {
    CliEnvironment env;
    env.config_dir = config();
    env.temp_root = root() / "tmp";
    auto source = store_->source(pki_->ca_pem(), kDistHost);
    // The byte limit is chosen by the caller and passed through, so the installer's own limits are
    // what the oversized case runs into.
    env.fetch = [source](const std::string& path, std::size_t limit) {
      return content::get_host_path(path, limit, source);
    };
    return env;
  }

  // Declared first and so destroyed last, after the store and the certificates whose files lie in
  // this folder.
  TempFolder folder_{"lv-agent-cli"};
  // Read while the fixture is constructed, before SetUp replaces PATH. The fallback covers an
  // environment with no PATH, where building a string from a null pointer would be undefined.
  std::string saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  std::unique_ptr<TestPki> pki_;
  std::string cert_, key_;
  std::unique_ptr<LoopbackStore> store_;
};

// Runs the whole chain: the index gives the version, the checksum list gives the hash, the archive
// is checked and unpacked, and npm from the unpacked tree installs the tool.
TEST_F(AgentCliTest, InstallsThePortableNodeThenRunsItsNpm) {
  const std::string archive = release_archive(root());
  // Upper-case checksums still match the computed lower-case text.
  std::string upper = sha256_of(archive);
  // toupper is undefined for negative values, so the character goes through unsigned char first.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  serve(kIndex, archive, upper + "  " + kArchive + "\n");
  const CliEnvironment env = environment();

  // Nothing can be found yet: PATH holds just the linked programs and config/node does not exist.
  EXPECT_FALSE(monitor::find_npm(env));
  auto installed = monitor::cli_install_blocking(env, "codex");
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(installed.value(), "Codex 安装完成，请点「打开终端」完成首次登录");
  // The stub logs its arguments joined by spaces, so this pins the whole command line, including
  // --ignore-scripts and the absence of a prefix argument when the portable npm is used.
  EXPECT_EQ(read_file(root() / "npm-args"), "install -g --ignore-scripts @openai/codex\n");

  EXPECT_TRUE(fs::exists(config() / "node" / "bin" / "node"));
  EXPECT_EQ(monitor::find_npm(env), config() / "node" / "bin" / "npm");  // found on PATH, through its link
  // The download folder is made below tmp, so an empty tmp shows that a successful install cleans
  // up as well.
  EXPECT_TRUE(entries_of(root() / "tmp").empty());
  const std::vector<std::string> asked = store_->requests();
  // The order matters: the checksum list is asked for before the archive, and each file exactly
  // once.
  EXPECT_EQ(asked, (std::vector<std::string>{"/dist/index.json", "/dist/" + kVersion + "/SHASUMS256.txt",
                                             "/dist/" + kVersion + "/" + kArchive}));

  // Once its node exists the portable Node is never downloaded again.
  ASSERT_TRUE(monitor::ensure_portable_node(env).ok());
  // Still the three requests from the first install, so this call did not even ask for the index
  // again.
  EXPECT_EQ(store_->requests().size(), 3u);

  // An npm failure answers the first 400 characters (not bytes) of its error output.
  ::setenv("LV_STUB_NPM_STATUS", "1", 1);
  // The stub never creates a tool, so this install reaches npm too. Its output is 1000 characters
  // of three bytes each. A cut at 400 bytes would give 133 characters and one stray byte, while
  // the right answer holds 400 characters, or 1200 bytes.
  auto failed = monitor::cli_install_blocking(env, "qwen");
  ASSERT_FALSE(failed.ok());
  std::string expected = "npm 安装失败：";
  for (int i = 0; i < 400; ++i) expected += "错";
  EXPECT_EQ(failed.error(), expected);
}

// One way for the download to go wrong. `arrange` receives valid inputs by reference and changes
// what its case needs, before the store is started. `name` becomes part of the test's name, so it
// may hold only letters, digits and underscores.
struct FailureCase {
  const char* name;
  std::function<void(AgentCliTest&, const fs::path& work, std::string& index, std::string& archive,
                     std::string& shasums, std::string& routes)>
      arrange;
  // Only the start is compared, because some messages go on with text that differs between runs,
  // such as the hash of the downloaded archive or a temporary path.
  std::string error_start;
};

// Public inheritance lets the test pass *this to `arrange`, which expects an AgentCliTest.
class NodeDownloadFailure : public AgentCliTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(NodeDownloadFailure, LeavesNothingBehind) {
  // Kept apart from tmp and config, so building the archives does not disturb the checks that
  // those two are empty.
  const fs::path work = root() / "work";
  std::string index = kIndex, archive = release_archive(work), shasums, routes;
  // Computed from the intact archive. A case that replaces the archive must compute it again, or
  // it would fail on the hash and never reach the fault it is about.
  shasums = shasums_for(archive);
  GetParam().arrange(*this, work, index, archive, shasums, routes);
  serve(index, archive, shasums, routes);

  auto result = monitor::ensure_portable_node(environment());
  ASSERT_FALSE(result.ok());
  // If the message is shorter than the expected start, substr returns all of it and the comparison
  // fails with the full message printed.
  EXPECT_EQ(result.error().substr(0, GetParam().error_start.size()), GetParam().error_start) << result.error();
  // Holds for a missing folder as well as for an empty one, so the installer may create config as
  // long as it leaves nothing in it.
  EXPECT_TRUE(entries_of(config()).empty());
  EXPECT_TRUE(entries_of(root() / "tmp").empty());
  // The planted entries aim at these two paths in the test root. They would exist if an entry had
  // been written, or a link followed, outside the download folder.
  EXPECT_FALSE(fs::exists(root() / "payload"));
  EXPECT_FALSE(fs::exists(root() / "escaped"));
}

// The cases that alter the archive recompute its checksum, so they pass the hash check and fail
// while unpacking. The others break the index, the checksum list or the answer of the server.
INSTANTIATE_TEST_SUITE_P(Cases, NodeDownloadFailure,
                         ::
                             testing::
                                 Values(FailureCase{"WrongHash",
                                                    [](auto&, auto&, auto&, auto&, std::string& shasums, auto&) {
                                                      // Has the length of a real SHA-256 in hex and names
                                                      // the right archive, so the comparison itself is
                                                      // what fails. The message must show both the
                                                      // official value and the computed one.
                                                      shasums = std::string(64, 'a') + "  " + kArchive + "\n";
                                                    },
                                                    "Node 安装包校验失败，已中止安装。\n官方校验和：" +
                                                        std::string(64, 'a') + "\n实际下载："},
                                        FailureCase{"TraversalVersion",
                                                    [](auto&, auto&, std::string& index, auto&, auto&, auto&) {
                                                      // The entry is marked LTS, so only the shape of its
                                                      // version can rule it out. Were it accepted, the
                                                      // dots and slashes would end up in the download path
                                                      // and in folder names.
                                                      index = R"([{"version":"v20/../../../escaped","lts":"Iron"}])";
                                                    },
                                                    "没有解析到 Node LTS 版本"},
                                        FailureCase{"DotDotEntry",
                                                    [](AgentCliTest&, const fs::path& work, auto&, std::string& archive,
                                                       std::string& shasums, auto&) {
                                                      // From the download folder (root/tmp/lv-node-dl-*) two levels up
                                                      // is the test root.
                                                      archive = planted_archive(
                                                          work, "--transform='s,^payload,../../payload,' payload");
                                                      // The hash now matches the planted archive, which
                                                      // leaves the entry's name as the only reason to
                                                      // refuse it.
                                                      shasums = shasums_for(archive);
                                                    },
                                                    "解压 Node 失败：archive entry outside the folder: ../../payload"},
                                        FailureCase{"AbsoluteEntry",
                                                    [](AgentCliTest& fixture, const fs::path& work, auto&,
                                                       std::string& archive, std::string& shasums, auto&) {
                                                      // The sed-like expression uses commas as separators,
                                                      // so the slashes of the path need no escaping. The
                                                      // message is compared only up to the first slash
                                                      // because the root differs from run to run.
                                                      archive = planted_archive(
                                                          work, "--transform='s,^payload," +
                                                                    (fixture.root() / "payload").string() +
                                                                    ",' payload");
                                                      shasums = shasums_for(archive);
                                                    },
                                                    "解压 Node 失败：archive entry outside the folder: /"},
                                        FailureCase{
                                            "LinkOutOfTheFolder",
                                            [](AgentCliTest&, const fs::path& work, auto&, std::string& archive,
                                               std::string& shasums, auto&) {
                                              // planted_archive is not used here, so the folder
                                              // has to be made before the link can be placed in
                                              // it.
                                              fs::create_directories(work / "planted");
                                              // The target does not exist and need not. Seen from
                                              // root/tmp/lv-node-dl-*, two levels up is the root,
                                              // so the link would point at root/escaped.
                                              fs::create_symlink("../../escaped", work / "planted" / "escaped");
                                              const std::string stage = (work / "planted").string();
                                              write_script(work / "planted" / ("node-" + kVersion + "-linux-x64") /
                                                               "bin" / "node",
                                                           "exit 0\n");
                                              // The link is named first and so comes before the
                                              // release folder in the archive. Its own name is
                                              // harmless; it is the target that leads outside,
                                              // which a check of entry names alone would miss.
                                              run("cd '" + stage + "' && tar -czf '" + (work / "link.tar.gz").string() +
                                                  "' escaped node-" + kVersion + "-linux-x64");
                                              archive = read_file(work / "link.tar.gz");
                                              shasums = shasums_for(archive);
                                            },
                                            "解压 Node 失败：archive link outside the folder: escaped"},
                                        FailureCase{
                                            "TruncatedArchive",
                                            [](auto&, auto&, auto&, std::string& archive, std::string& shasums, auto&) {
                                              // Half of the compressed bytes, with a hash to
                                              // match: the download looks complete and the damage
                                              // shows only on unpacking. What follows the prefix
                                              // of the message is left open.
                                              archive.resize(archive.size() / 2);
                                              shasums = shasums_for(archive);
                                            },
                                            "解压 Node 失败："},
                                        FailureCase{"MissingChecksumLine",
                                                    [](auto&, auto&, auto&, auto&, std::string& shasums, auto&) {
                                                      // Two near misses: a line of the right shape for
                                                      // another platform, and a line that has the
                                                      // archive's name as its third field instead of its
                                                      // second. Neither may supply a checksum.
                                                      shasums = "abc  node-" + kVersion +
                                                                "-darwin-x64.tar.gz\nabc other " + kArchive + "\n";
                                                    },
                                                    "官方校验和清单里没有 " + kArchive + "，已中止安装"},
                                        FailureCase{
                                            "OversizedAnswer",
                                            [](auto&, auto&, auto&, auto&, auto&, std::string& routes) {
                                              // The answer declares 300,000,000 bytes but carries
                                              // one, so the refusal has to come from the declared
                                              // length and not from counting what arrives.
                                              routes =
                                                  R"({"/dist/v20.11.1/node-v20.11.1-linux-x64.tar.gz": {"body": "x", "declare": 300000000}})";
                                            },
                                            "下载 Node 失败：download is larger than the allowed limit"},
                                        FailureCase{
                                            "ChecksumsNotFound",
                                            [](auto&, auto&, auto&, auto&, auto&, std::string& routes) {
                                              // serve() still puts the real list in the store; the
                                              // route replaces it with a 404, whose status must
                                              // appear in the message.
                                              routes =
                                                  R"({"/dist/v20.11.1/SHASUMS256.txt": {"status": 404, "body": "no"}})";
                                            },
                                            "获取 Node 官方校验和失败：HTTP 404"},
                                        FailureCase{"IndexNotJson",
                                                    [](auto&, auto&, std::string& index, auto&, auto&, auto&) {
                                                      // Not JSON at all, which is an error of its own,
                                                      // unlike valid JSON that lists no usable version.
                                                      index = "<html>";
                                                    },
                                                    "解析 Node 版本列表失败："}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(AgentCliVersions, TheLtsVersionMustBeDottedDigits) {
  const auto listed = monitor::lts_version(kIndex);
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(listed.value(), "v20.11.1");
  // Three parts are not required: "v20.1" and even "v20" are accepted as versions.
  for (const char* index : {R"([{"version":"v20.1","lts":"Iron"}])", R"([{"version":"v20","lts":"x"}])"}) {
    const auto found = monitor::lts_version(index);
    ASSERT_TRUE(found.ok()) << index;
    EXPECT_TRUE(found.value()) << index;
  }
  // Refused in turn for: no leading "v", a trailing slash, an empty part between two dots, a
  // number instead of text, not being LTS, an object where a list is expected, and an empty list.
  for (const char* index : {R"([{"version":"20.1.0","lts":"Iron"}])", R"([{"version":"v20.1.0/","lts":"Iron"}])",
                            R"([{"version":"v20..1","lts":"Iron"}])", R"([{"version":7,"lts":"Iron"}])",
                            R"([{"version":"v20.1.0","lts":false}])", R"({"version":"v20.1.0","lts":"Iron"})", "[]"}) {
    const auto none = monitor::lts_version(index);
    ASSERT_TRUE(none.ok()) << index;  // valid JSON: no parse error
    EXPECT_FALSE(none.value()) << index;
  }
  // Dotted digits at the length limit pass; a 100 kB version text is refused before the pattern sees it.
  std::string longest = "v1";
  while (longest.size() + 2 <= monitor::kNodeVersionMax) longest += ".1";
  // Each round of the loop above adds two characters while they still fit, so the text ends
  // exactly at the limit or one short of it.
  const auto at_limit = monitor::lts_version(R"([{"version":")" + longest + R"(","lts":"Iron"}])");
  ASSERT_TRUE(at_limit.ok());
  EXPECT_EQ(at_limit.value(), longest);
  std::string huge = "v1";
  while (huge.size() < 100'000) huge += ".1";
  // This text is also nothing but dotted digits, so its length is the only ground for refusing it.
  // The refusal is an empty value and not an error.
  const auto refused = monitor::lts_version(R"([{"version":")" + huge + R"(","lts":"Iron"}])");
  ASSERT_TRUE(refused.ok());
  EXPECT_FALSE(refused.value());
}

TEST(AgentCliChecksums, TheSecondFieldMustNameTheArchive) {
  // The checksum comes back in lower case, and fields after the name are ignored.
  EXPECT_EQ(monitor::expected_checksum("AbC  " + kArchive + "  extra\n", kArchive), "abc");
  // A line with one field and an empty line are skipped, the carriage return is not part of the
  // name, and the first matching line wins over the later "fff".
  EXPECT_EQ(monitor::expected_checksum("one\n\nabc " + kArchive + "\r\nfff " + kArchive + "\n", kArchive), "abc");
  // Here the archive is the third field, so the line does not count.
  EXPECT_FALSE(monitor::expected_checksum("abc def " + kArchive + "\n", kArchive));
  // The name must match as a whole; a signature file that merely starts with it is a different
  // file.
  EXPECT_FALSE(monitor::expected_checksum("abc " + kArchive + ".asc\n", kArchive));
}

TEST_F(AgentCliTest, StatusAndLookupOrder) {
  // Not on PATH: the home folders' .local/bin and .bun/bin, USERPROFILE's home before HOME's.
  write_script(root() / "home" / ".local" / "bin" / "claude", "exit 0\n");
  // Written now but out of reach until USERPROFILE points here, so the first status must still
  // report qwen as missing.
  write_script(root() / "profile" / ".bun" / "bin" / "qwen", "exit 0\n");
  // fetch is left unset: asking for the status must not need the network.
  CliEnvironment env;
  env.config_dir = config();
  auto rows = monitor::cli_status_blocking(env);
  ASSERT_EQ(rows.size(), 3u);
  // Row 1 is claude; the rows are codex, claude, qwen. The comparison with the dumped text fixes
  // the order of the keys too, and in the next row a missing tool has a null path.
  EXPECT_EQ(to_json(rows[1]).dump(),
            R"({"id":"claude","installed":true,"path":")" + (root() / "home/.local/bin/claude").string() +
                R"(","npm_ready":false,"note":"未检测到 Node.js/npm：点安装会自动下载官方便携版 Node"})");
  EXPECT_EQ(
      to_json(rows[2]).dump(),
      R"({"id":"qwen","installed":false,"path":null,"npm_ready":false,"note":"未检测到 Node.js/npm：点安装会自动下载官方便携版 Node"})");

  ::setenv("USERPROFILE", (root() / "profile").c_str(), 1);
  rows = monitor::cli_status_blocking(env);
  // Claude is no longer found although its file is still there: once USERPROFILE is set it
  // replaces HOME as the home folder and is not searched in addition to it.
  EXPECT_FALSE(rows[1].installed);
  EXPECT_EQ(rows[2].path, (root() / "profile/.bun/bin/qwen").string());
  EXPECT_EQ(rows[0].id, "codex");

  // An installed tool answers without npm; a harness is matched exactly.
  auto installed = monitor::cli_install_blocking(env, "qwen");
  // There is no npm on this PATH and no fetch, so success shows that the tool is looked for before
  // npm is.
  ASSERT_TRUE(installed.ok());
  EXPECT_EQ(installed.value(), "千问 已经安装好了");
  // "Codex" is the name shown to the user; the identifier is "codex", and a difference in case is
  // enough to be refused.
  EXPECT_EQ(monitor::cli_install_blocking(env, "Codex").error(), "未知 harness：Codex");
  EXPECT_EQ(monitor::cli_open_terminal("Codex").error(), "未知 harness：Codex");

  // With node present but no npm in the portable folder nothing is downloaded.
  write_script(config() / "node" / "bin" / "node", "exit 0\n");
  // Any attempt to download would throw and fail the test, which is how the absence of a request
  // is proved here without a store.
  env.fetch = [](const std::string&, std::size_t) -> Result<Bytes> { throw std::logic_error("downloaded"); };
  // The stub node satisfies ensure_portable_node, so the install goes on to look for npm again and
  // fails there.
  EXPECT_EQ(monitor::cli_install_blocking(env, "codex").error(), "便携 Node 安装后仍找不到 npm");
  // A default environment names no configuration folder, so there is no place to put a portable
  // Node and the install stops with its own message.
  EXPECT_EQ(monitor::cli_install_blocking(CliEnvironment{}, "codex").error(), "无法定位客户端配置目录");
}

TEST_F(AgentCliTest, OpensATerminalWithTheTablesExecutableName) {
  // The stub writes its arguments into a pipe: reading it waits until the terminal has started.
  const fs::path log = root() / "terminal-args";
  // Opening a pipe for writing blocks until someone opens it for reading, so the stub cannot
  // finish before read_file below is called.
  ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
  write_script(root() / "path" / "x-terminal-emulator", "printf '%s\\n' \"$@\" > '" + log.string() + "'\n");
  // The call has to return while the stub is still blocked on the pipe. If it waited for the
  // terminal to exit, the test would hang here.
  ASSERT_TRUE(monitor::cli_open_terminal("claude").ok());
  // One argument per line: the terminal is told to execute "claude", with nothing added.
  EXPECT_EQ(read_file(log), "-e\nclaude\n");

  fs::remove(root() / "path" / "x-terminal-emulator");
  // With the stub gone no terminal is left on PATH, and the answer is the system's text for a
  // missing file.
  auto missing = monitor::cli_open_terminal("codex");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory");
}

// The real npm installs a package packed here from a registry on loopback. The global prefix named for
// npm lies below a plain file, so it is not writable and the per-user prefix takes the install.
TEST_F(AgentCliTest, NpmInstallsIntoThePerUserPrefixAndTheToolIsFound) {
  ::setenv("PATH", ((root() / "path").string() + ":" + saved_path_).c_str(), 1);
  // Nothing can be created below a plain file, not even by root, who would pass an ordinary
  // permission check. The test therefore holds in a container that runs as root.
  write_file(root() / "not-a-folder", "");
  ::setenv("NPM_CONFIG_PREFIX", (root() / "not-a-folder" / "prefix").c_str(), 1);
  ::setenv("npm_config_cache", (root() / "npm-cache").c_str(), 1);
  ::setenv("npm_config_update_notifier", "false", 1);
  ::setenv("npm_config_audit", "false", 1);
  ::setenv("npm_config_fund", "false", 1);
  ::setenv("npm_config_userconfig", (root() / "npmrc").c_str(), 1);

  const fs::path package = root() / "package";
  // The postinstall script would leave a file in the package's folder, and the last check looks
  // for exactly that file.
  write_file(package / "package.json", R"({"name":"@openai/codex","version":"1.0.0","bin":{"codex":"bin/codex.js"},)"
                                       R"("scripts":{"postinstall":"touch postinstall-ran"}})");
  write_file(package / "bin" / "codex.js", "#!/usr/bin/env node\nconsole.log('codex');\n");
  // npm prints a list with one object for each packed package. Its file name, integrity and shasum
  // are used below.
  const json packed = json::parse(capture("cd " + sh_quote(package) + " && npm pack --json --silent"))[0];

  LoopbackStore registry(root() / "registry", {});
  // The port is known only once the registry runs, so the address of the tarball is put together
  // after that.
  const std::string tarball = "http://127.0.0.1:" + std::to_string(registry.port()) + "/codex-1.0.0.tgz";
  registry.put("codex-1.0.0.tgz", read_file(package / packed["filename"].get<std::string>()));
  // The integrity and shasum come from npm pack itself; npm compares them with the tarball it
  // downloads and would reject a mismatch.
  json manifest = {{"name", "@openai/codex"},
                   {"version", "1.0.0"},
                   {"bin", {{"codex", "bin/codex.js"}}},
                   {"scripts", {{"postinstall", "touch postinstall-ran"}}},
                   {"dist", {{"tarball", tarball}, {"integrity", packed["integrity"]}, {"shasum", packed["shasum"]}}}};
  // An install without a version asks for the "latest" tag, which leads to 1.0.0 and so to the
  // manifest above.
  registry.put(
      "@openai/codex",
      json{{"name", "@openai/codex"}, {"dist-tags", {{"latest", "1.0.0"}}}, {"versions", {{"1.0.0", manifest}}}}
          .dump());
  ::setenv("npm_config_registry", ("http://127.0.0.1:" + std::to_string(registry.port()) + "/").c_str(), 1);

  // fetch stays unset: npm is found on the saved PATH, so no portable Node is needed.
  CliEnvironment env;
  env.config_dir = config();
  auto installed = monitor::cli_install_blocking(env, "codex");
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(installed.value(), "Codex 安装完成，请点「打开终端」完成首次登录");
  EXPECT_FALSE(fs::exists(root() / "not-a-folder" / "prefix"));

  const auto rows = monitor::cli_status_blocking(env);
  EXPECT_TRUE(rows[0].installed);
  // This folder is not on PATH, so the status must look into the per-user prefix by itself.
  EXPECT_EQ(rows[0].path, (config() / "npm-global" / "bin" / "codex").string());
  EXPECT_TRUE(rows[0].npm_ready);
  EXPECT_EQ(rows[0].note, "");
  // Runs the installed command for real: its first line looks up node through PATH, which is why
  // the saved PATH was appended above.
  EXPECT_EQ(capture(sh_quote(*rows[0].path)), "codex\n");
  // --ignore-scripts: the package's install script never ran.
  EXPECT_FALSE(fs::exists(config() / "npm-global" / "lib" / "node_modules" / "@openai" / "codex" / "postinstall-ran"));
  EXPECT_EQ(monitor::cli_install_blocking(env, "codex").value(), "Codex 已经安装好了");
}

}  // namespace
}  // namespace lv::test
