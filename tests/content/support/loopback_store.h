#pragma once
// Test support: a throw-away PKI made with the real openssl tool, and HTTPS stores on 127.0.0.1
// reached through libcurl's connect-to, with the client's usual certificate and host checks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/store_source.h"
#include "core/json_args.h"
#include "support/files.h"

namespace lv::test {

namespace fs = std::filesystem;

inline const std::string kStoreHost = "store.lumivorne.test";

inline Bytes to_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Runs a shell command line and fails the test run when it does not succeed.
inline void run(const std::string& command) {
  const std::string quiet = command + " >/dev/null 2>&1";
  if (std::system(quiet.c_str()) != 0) throw std::runtime_error("command failed: " + command);
}

inline std::string capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run: " + command);
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  if (pclose(pipe) != 0) throw std::runtime_error("command failed: " + command);
  return out;
}

inline fs::path make_temp_dir(const std::string& tag) {
  std::string pattern = (fs::temp_directory_path() / ("lv-" + tag + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// A test CA with server certificates for chosen host names.
class TestPki {
 public:
  explicit TestPki(fs::path dir, const std::string& ca_name = "ca") : dir_(std::move(dir)), ca_(ca_name) {
    fs::create_directories(dir_);
    run(openssl("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=" + ca_ +
                "-root -keyout " + path(ca_ + ".key") + " -out " + path(ca_ + ".pem") +
                " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign"));
  }

  std::string ca_pem() const { return read_file(dir_ / (ca_ + ".pem")); }

  // Returns {certificate, key} paths of a server certificate for `host`.
  std::pair<std::string, std::string> issue(const std::string& host) const {
    const std::string base = ca_ + "-" + host;
    write_file(dir_ / (base + ".ext"),
               "subjectAltName=DNS:" + host + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    run(openssl("req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=" + host + " -keyout " +
                path(base + ".key") + " -out " + path(base + ".csr")));
    run(openssl("x509 -req -in " + path(base + ".csr") + " -CA " + path(ca_ + ".pem") + " -CAkey " +
                path(ca_ + ".key") + " -CAcreateserial -days 2 -extfile " + path(base + ".ext") + " -out " +
                path(base + ".pem")));
    return {path(base + ".pem"), path(base + ".key")};
  }

 private:
  static std::string openssl(const std::string& args) { return "openssl " + args; }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
  std::string ca_;
};

// A server program that prints its port on its first line; stopped when this goes away.
class ServerProcess {
 public:
  ServerProcess() = default;
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  ~ServerProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }

  void start(const std::vector<std::string>& args, const fs::path& errors_path) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string errors = errors_path.string();
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      // The server must not outlive a test program that dies, nor hold its output open.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(1);
      dup2(out[1], STDOUT_FILENO);
      const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err >= 0) dup2(err, STDERR_FILENO);
      for (int fd = 3; fd < 1024; ++fd) close(fd);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(out[0]);
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) throw std::runtime_error("the server did not start: " + read_file(errors));
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// One store process: plain HTTP when no certificate is given.
class LoopbackStore {
 public:
  struct Options {
    std::string cert, key;    // empty: plain HTTP
    std::string routes_json;  // JSON object of special answers by path
  };

  LoopbackStore(fs::path dir, Options options) : dir_(std::move(dir)) {
    fs::create_directories(root());
    write_file(log_path(), "");
    std::vector<std::string> args = {"/usr/bin/python3", script(), "--root",
                                     root().string(),    "--log",  log_path().string()};
    if (!options.routes_json.empty()) {
      write_file(dir_ / "routes.json", options.routes_json);
      args.insert(args.end(), {"--routes", (dir_ / "routes.json").string()});
    }
    if (!options.cert.empty()) args.insert(args.end(), {"--cert", options.cert, "--key", options.key});
    server_.start(args, dir_ / "stderr.log");
  }
  LoopbackStore(const LoopbackStore&) = delete;
  LoopbackStore& operator=(const LoopbackStore&) = delete;

  int port() const { return server_.port(); }
  fs::path root() const { return dir_ / "root"; }
  void put(const std::string& key, std::string_view data) const { write_file(root() / key, data); }

  // The request paths seen so far, one per request.
  std::vector<std::string> requests() const {
    std::vector<std::string> lines;
    std::istringstream in(read_file(log_path()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // A source that reaches this process for `host` while checking certificates against `ca_pem`.
  content::StoreSource source(const std::string& ca_pem, const std::string& host = kStoreHost) const {
    content::StoreSource s;
    s.host = host;
    s.ca_roots = ca_pem;
    s.connect_to = {host + ":443:127.0.0.1:" + std::to_string(port())};
    return s;
  }

 private:
  static std::string script() { return std::string(LV_SOURCE_DIR) + "/tests/content/support/loopback_store.py"; }
  fs::path log_path() const { return dir_ / "requests.log"; }

  fs::path dir_;
  ServerProcess server_;
};

// An HTTP CONNECT proxy on 127.0.0.1 whose every tunnel leads to the server on `to_port`.
class ConnectProxy {
 public:
  ConnectProxy(fs::path dir, int to_port) : dir_(std::move(dir)) {
    write_file(log_path(), "");
    server_.start({"/usr/bin/python3", std::string(LV_SOURCE_DIR) + "/tests/content/support/connect_proxy.py", "--to",
                   "127.0.0.1:" + std::to_string(to_port), "--log", log_path().string()},
                  dir_ / "stderr.log");
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
  // The "host:port" of every CONNECT so far.
  std::vector<std::string> targets() const {
    std::vector<std::string> lines;
    std::istringstream in(read_file(log_path()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  fs::path log_path() const { return dir_ / "connects.log"; }
  fs::path dir_;
  ServerProcess server_;
};

}  // namespace lv::test

namespace lv::test {

// An Ed25519 key made and used through the openssl tool, as the maker's signing step would.
class OpensslSigner {
 public:
  explicit OpensslSigner(fs::path dir) : dir_(std::move(dir)) {
    fs::create_directories(dir_);
    run("openssl genpkey -algorithm ed25519 -out " + (dir_ / "signing.pem").string());
  }

  // The 32 raw key bytes in standard Base64: the tail of the SubjectPublicKeyInfo.
  std::string public_key_base64() const {
    return trim(capture("openssl pkey -in " + (dir_ / "signing.pem").string() +
                        " -pubout -outform DER | tail -c 32 | openssl base64 -A"));
  }

  // The detached signature of `message` in standard Base64, without a line break.
  std::string sign_base64(std::string_view message) const {
    const fs::path in = dir_ / "message.bin";
    write_file(in, message);
    return trim(capture("openssl pkeyutl -sign -rawin -inkey " + (dir_ / "signing.pem").string() + " -in " +
                        in.string() + " | openssl base64 -A"));
  }

 private:
  static std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  fs::path dir_;
};

}  // namespace lv::test
