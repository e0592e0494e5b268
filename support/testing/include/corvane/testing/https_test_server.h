#pragma once
// A loopback HTTPS server for the network tests of any component: python3's http.server
// wrapped in ssl (support/testing/data/https_test_server.py, found through
// CORVANE_HTTPS_TEST_SERVER_SCRIPT, which the build defines for the test programs that include
// this header), listening on 127.0.0.1 on a port of its own choosing.
// The certificates are made with the openssl command when the server is made: a
// throwaway certificate authority that signs the server's certificate (for 127.0.0.1 and
// localhost); or, for a server that must be refused, a self-signed certificate that no
// configured authority signed, or one the authority signed for another name only
// (wrong.invalid). Beside it a plain HTTP listener on 127.0.0.1 takes what a redirect to
// http:// would send. The server is stopped and its folder removed with the object.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

class HttpsTestServer {
 public:
  enum class Certificate { SignedByTestCa, SelfSigned, SignedForAnotherName };

  explicit HttpsTestServer(Certificate kind = Certificate::SignedByTestCa) {
    // A proxy from the environment must not take the loopback requests.
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
      const char* value = std::getenv(name);
      if (!value || std::string(value) != "127.0.0.1,localhost") setenv(name, "127.0.0.1,localhost", 1);
    }
    char tmpl[] = "/tmp/corvane-https-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    const std::string d = dir_.string();
    const std::string key_opts = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2";
    const std::string san = kind == Certificate::SignedForAnotherName
                                ? "-subj /CN=wrong.invalid -addext subjectAltName=DNS:wrong.invalid"
                                : "-subj /CN=localhost -addext subjectAltName=IP:127.0.0.1,DNS:localhost";
    run("openssl req -x509 " + key_opts + " -keyout " + d + "/ca.key -out " + d +
        "/ca.pem -subj '/CN=Corvane Test CA'");
    if (kind != Certificate::SelfSigned) {
      run("openssl req -x509 " + key_opts + " -keyout " + d + "/server.key -out " + d +
          "/server.pem " + san + " -addext basicConstraints=critical,CA:FALSE -CA " + d +
          "/ca.pem -CAkey " + d + "/ca.key");
    } else {
      run("openssl req -x509 " + key_opts + " -keyout " + d + "/server.key -out " + d +
          "/server.pem " + san);
    }
    start();
  }

  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  ~HttpsTestServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (out_fd_ >= 0) close(out_fd_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  int port() const { return port_; }
  int plain_port() const { return plain_port_; }
  std::string base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return base_url() + path; }
  // The test authority's certificate, to trust in the client.
  std::string ca_file() const { return (dir_ / "ca.pem").string(); }
  const std::filesystem::path& dir() const { return dir_; }

  // The body that /releases/Corvane answers with from now on.
  void set_releases(const std::string& body) const { write_file("releases.json", body); }
  // While held, /releases/Corvane answers nothing (for at most 120 s).
  void hold_replies(bool held) const {
    if (held) {
      write_file("hold", "");
    } else {
      std::error_code ec;
      std::filesystem::remove(dir_ / "hold", ec);
    }
  }
  // The body that /text answers with from now on.
  void set_text(const std::string& body) const { write_file("text", body); }

  // Path and query of every request received so far, one per element.
  std::vector<std::string> requests() const { return lines_of("requests.log"); }
  // The same for the plain HTTP listener.
  std::vector<std::string> plain_requests() const { return lines_of("plain-requests.log"); }

 private:
  std::vector<std::string> lines_of(const char* name) const {
    std::vector<std::string> out;
    std::ifstream in(dir_ / name);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  void run(const std::string& command) {
    const std::string full = command + " >/dev/null 2>&1";
    if (std::system(full.c_str()) != 0) throw std::runtime_error("command failed: " + command);
  }

  void write_file(const char* name, const std::string& body) const {
    const auto tmp = dir_ / (std::string(name) + ".tmp");
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out << body;
    }
    std::filesystem::rename(tmp, dir_ / name);
  }

  void start() {
    const std::string script = CORVANE_HTTPS_TEST_SERVER_SCRIPT;
    const std::string cert = (dir_ / "server.pem").string();
    const std::string key = (dir_ / "server.key").string();
    const std::string state = dir_.string();
    std::vector<char*> argv = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()),
                               const_cast<char*>(cert.c_str()), const_cast<char*>(key.c_str()),
                               const_cast<char*>(state.c_str()), nullptr};
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      // The server must not outlive a test program that crashes.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(1);
      dup2(fds[1], 1);
      execvp("python3", argv.data());
      _exit(127);
    }
    close(fds[1]);
    out_fd_ = fds[0];

    // The first line is "PORT <n> PLAIN <m>"; wait for it at most 30 s.
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (line.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) throw std::runtime_error("the test server did not start");
      pollfd p{out_fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[64];
      const ssize_t n = read(out_fd_, buf, sizeof buf);
      if (n <= 0) throw std::runtime_error("the test server ended before it listened");
      line.append(buf, static_cast<std::size_t>(n));
    }
    std::istringstream in(line);
    std::string word, plain;
    in >> word >> port_ >> plain >> plain_port_;
    if (word != "PORT" || port_ <= 0 || plain != "PLAIN" || plain_port_ <= 0)
      throw std::runtime_error("unexpected server output: " + line);
  }

  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int port_ = 0;
  int plain_port_ = 0;
};
