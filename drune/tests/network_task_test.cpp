#include "controllers/network_task.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <string>
#include <vector>
#include <stdexcept>
#include <thread>

#include "detached_workers.h"
#include "corvane/testing/https_test_server.h"
#include "models/json_reader.h"
#include "corvane/testing/stdout_capture.h"

using namespace std::chrono_literals;
using corvane::testing::StdoutCapture;
using drune::HttpRequest;
using drune::HttpResult;
using drune::HttpsOptions;
using drune::NetworkTask;
using drune::RequestId;

namespace {

HttpsOptions trusting(const HttpsTestServer& server) {
  HttpsOptions options;
  options.extra_ca_file = server.ca_file();
  return options;
}

NetworkTask start_task(HttpsOptions options) {
  auto task = NetworkTask::start(drune::https_transport(std::move(options)));
  if (!task) throw std::runtime_error(task.error());
  return std::move(*task);
}

// Drains until the reply for `id` has come (at most 30 s) and takes it.
HttpResult await_reply(NetworkTask& task, RequestId id) {
  for (int i = 0; i < 3000; ++i) {
    task.drain();
    if (auto reply = task.take_body(id)) return std::move(*reply);
    std::this_thread::sleep_for(10ms);
  }
  ADD_FAILURE() << "no reply for request " << id;
  return corvane::fail("no reply");
}

HttpResult get(const HttpsTestServer& server, const std::string& path, HttpsOptions options) {
  NetworkTask task = start_task(std::move(options));
  auto id = task.send({server.url(path), {}});
  if (!id) return corvane::fail("not sent");
  return await_reply(task, *id);
}

// Reads a body as a JSON array of unsigned integers.
corvane::Result<std::vector<std::uint64_t>> parse_numbers(std::string_view body) {
  drune::json::Reader reader(body);
  std::vector<std::uint64_t> out;
  auto read = drune::json::read_sequence(reader, "a sequence", [&]() -> corvane::Result<void> {
    auto n = reader.read_u64();
    if (!n) return corvane::fail(n.error());
    out.push_back(*n);
    return {};
  });
  if (!read) return corvane::fail(read.error());
  if (auto end = reader.finish(); !end) return corvane::fail(end.error());
  return out;
}

}  // namespace

TEST(NetworkTask, IdsCountFromOneAndAReplyIsTakenOnceAfterADrain) {
  HttpsTestServer server;
  NetworkTask task = start_task(trusting(server));
  const auto first = task.send({server.url("/json"), {}});
  const auto second = task.send({server.url("/missing"), {}});
  ASSERT_EQ(first, RequestId{1});
  ASSERT_EQ(second, RequestId{2});

  // Nothing is visible before a drain, whatever the worker has done meanwhile.
  EXPECT_FALSE(task.take_body(1));

  std::optional<HttpResult> reply;
  for (int i = 0; i < 3000 && !reply; ++i) {
    task.drain();
    reply = task.take_body(1);
    if (!reply) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(reply);
  ASSERT_TRUE(*reply) << reply->error();
  EXPECT_EQ(**reply, R"({"answer": 42})");
  EXPECT_FALSE(task.take_body(1));  // taken once only

  const HttpResult missing = await_reply(task, 2);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "HTTP status 404");
}

TEST(NetworkTask, TakeReadsTheBodyAsOneJsonDocumentWithOnlyWhiteSpaceAfterIt) {
  HttpsTestServer server;
  NetworkTask task = start_task(trusting(server));
  server.set_text("[1, 2] \r\n\t");
  const auto good = task.send({server.url("/text"), {}});
  const auto trailing = task.send({server.url("/trailing"), {}});
  const auto missing = task.send({server.url("/missing"), {}});
  ASSERT_TRUE(good && trailing && missing);

  // Wait for the last reply; replies come in the order sent.
  EXPECT_FALSE(task.take(*missing, parse_numbers));
  for (int i = 0; i < 3000; ++i) {
    task.drain();
    if (auto reply = task.take(*missing, parse_numbers)) {
      ASSERT_FALSE(*reply);
      EXPECT_EQ(reply->error(), "HTTP status 404");
      break;
    }
    ASSERT_LT(i, 2999) << "no reply";
    std::this_thread::sleep_for(10ms);
  }
  auto numbers = task.take(*good, parse_numbers);
  ASSERT_TRUE(numbers);
  ASSERT_TRUE(*numbers) << numbers->error();
  EXPECT_EQ(**numbers, (std::vector<std::uint64_t>{1, 2}));
  EXPECT_FALSE(task.take(*good, parse_numbers));

  auto bad = task.take(*trailing, parse_numbers);
  ASSERT_TRUE(bad);
  ASSERT_FALSE(*bad);
  EXPECT_EQ(bad->error(), "trailing characters at line 1 column 8");
}

TEST(NetworkTask, QueryPairsAreSentInKeyOrderAndEscaped) {
  HttpsTestServer server;
  NetworkTask task = start_task(trusting(server));
  auto a = task.send({server.url("/json"), {{"version", "0.4.0"}, {"build", "8ea68d1"}}});
  auto b = task.send({server.url("/json"), {{"q", "a b&c=d/é"}}});
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(await_reply(task, *a));
  ASSERT_TRUE(await_reply(task, *b));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], "/json?build=8ea68d1&version=0.4.0");
  // Hex digits of an escape may come in either case.
  std::string escaped = requests[1];
  for (std::size_t i = 0; i + 2 < escaped.size(); ++i)
    if (escaped[i] == '%') {
      escaped[i + 1] = static_cast<char>(std::toupper(static_cast<unsigned char>(escaped[i + 1])));
      escaped[i + 2] = static_cast<char>(std::toupper(static_cast<unsigned char>(escaped[i + 2])));
    }
  EXPECT_EQ(escaped, "/json?q=a%20b%26c%3Dd%2F%C3%A9");
}

TEST(NetworkTask, VerificationRefusesCertificatesNoTrustedAuthoritySigned) {
  HttpsTestServer trusted;
  HttpsTestServer stranger(HttpsTestServer::Certificate::SelfSigned);

  // The configured authority did not sign the stranger's certificate.
  const HttpResult refused = get(stranger, "/json", trusting(trusted));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("SSL"), std::string::npos) << refused.error();

  // Without the test authority even the trusted server is refused: the system's
  // authorities did not sign it, and verification is never off.
  const HttpResult untrusted = get(trusted, "/json", HttpsOptions{});
  ASSERT_FALSE(untrusted);
  EXPECT_NE(untrusted.error().find("SSL"), std::string::npos) << untrusted.error();

  // The host name is verified too: a certificate that the trusted authority signed for
  // another name only is refused on 127.0.0.1.
  HttpsTestServer misnamed(HttpsTestServer::Certificate::SignedForAnotherName);
  const HttpResult wrong_name = get(misnamed, "/json", trusting(misnamed));
  ASSERT_FALSE(wrong_name);
  EXPECT_NE(wrong_name.error().find("no alternative certificate subject name matches target host name '127.0.0.1'"),
            std::string::npos)
      << wrong_name.error();
  EXPECT_TRUE(misnamed.requests().empty());
}

TEST(NetworkTask, OnlyHttpsIsFollowedAndRedirectsAreBounded) {
  HttpsTestServer server;
  const HttpResult to_https = get(server, "/redirect-https", trusting(server));
  ASSERT_TRUE(to_https) << to_https.error();
  EXPECT_EQ(*to_https, R"({"answer": 42})");

  // A redirect to the plain HTTP listener is refused before anything reaches it.
  const HttpResult to_http = get(server, "/redirect-http", trusting(server));
  ASSERT_FALSE(to_http);
  EXPECT_NE(to_http.error().find("Protocol \"http\" not supported or disabled in libcurl"), std::string::npos)
      << to_http.error();
  EXPECT_TRUE(server.plain_requests().empty());
  const auto requests = server.requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "/json"), 1);

  const HttpResult loop = get(server, "/redirect-loop", trusting(server));
  ASSERT_FALSE(loop);
  EXPECT_NE(loop.error().find("redirect"), std::string::npos) << loop.error();

  // A plain http:// URL is refused before anything is sent.
  NetworkTask task = start_task(trusting(server));
  auto id = task.send({"http://127.0.0.1:" + std::to_string(server.port()) + "/json", {}});
  ASSERT_TRUE(id);
  const HttpResult plain = await_reply(task, *id);
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error(), "only https URLs are allowed");
}

TEST(NetworkTask, ARequestLongerThanTheTotalTimeoutFails) {
  HttpsTestServer server;
  HttpsOptions options = trusting(server);
  options.total_timeout_seconds = 1;
  const HttpResult late = get(server, "/delay?ms=3000", options);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().rfind("Timeout was reached", 0), 0u) << late.error();
}

// Every option of the transport counts: one that libcurl refuses fails the request, naming
// the option, before anything is sent.
TEST(NetworkTask, ARefusedOptionFailsTheRequestClosed) {
  HttpsTestServer server;
  for (const char* option :
       {"CURLOPT_PROTOCOLS_STR", "CURLOPT_REDIR_PROTOCOLS_STR", "CURLOPT_SSL_VERIFYPEER", "CURLOPT_SSL_VERIFYHOST",
        "CURLOPT_CONNECTTIMEOUT", "CURLOPT_TIMEOUT", "CURLOPT_MAXREDIRS", "CURLOPT_WRITEFUNCTION", "CURLOPT_CAINFO"}) {
    SCOPED_TRACE(option);
    HttpsOptions options = trusting(server);
    options.refused_option_for_test = option;
    const HttpResult refused = drune::https_get({server.url("/json"), {}}, options);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), std::string("the HTTPS client refused ") + option + ": An unknown option was passed in to libcurl");
  }
  EXPECT_TRUE(server.requests().empty());
  // The same client then works as before.
  const HttpResult fine = drune::https_get({server.url("/json"), {}}, trusting(server));
  ASSERT_TRUE(fine) << fine.error();
}

TEST(NetworkTask, BodiesAboveTheCapAreRefused) {
  HttpsTestServer server;
  const HttpResult big = get(server, "/big", trusting(server));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), "response body larger than 1048576 bytes");
}

TEST(NetworkTask, DroppingTheTaskDoesNotWaitForTheRequestInFlight) {
  HttpsTestServer server;
  StdoutCapture out;
  std::optional<NetworkTask> task = start_task(trusting(server));
  ASSERT_TRUE(task->send({server.url("/delay"), {{"ms", "2000"}}}));
  // Wait until the server has the request, so that the worker is inside it.
  for (int i = 0; i < 3000 && server.requests().empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(server.requests().size(), 1u);

  const auto before = std::chrono::steady_clock::now();
  task.reset();
  const auto took = std::chrono::steady_clock::now() - before;
  EXPECT_LT(took, 1s);  // the reply is due about 2 s later
  EXPECT_EQ(out.text().find("exit the network task thread"), std::string::npos);

  EXPECT_TRUE(out.wait_for("[DEBUG] exit the network task thread\n"));
}

struct ChildEnd {
  int status = 0;
  std::string stderr_text;
};

// Runs a program with these arguments to its end, with its standard error captured.
ChildEnd run_to_end(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ChildEnd end;
  int err[2];
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2 failed";
    return end;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(err[1]);
  if (spawned != 0) {
    ::close(err[0]);
    ADD_FAILURE() << "cannot start " << args[0];
    return end;
  }
  char buf[4096];
  for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    end.stderr_text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(err[0]);
  while (::waitpid(pid, &end.status, 0) < 0 && errno == EINTR) {
  }
  return end;
}

// A program may end while its worker is inside a request, without waiting for it: nothing
// at exit pulls the TLS state or the log from under the worker. The child exits 0 to 18 ms
// after its send in even runs (during the connection or the handshake), and once the server
// has the request in odd runs. Those runs find a fault only when the worker happens to be
// busy while the program ends; in the last runs it is made to be, every time: the child's
// last exit handler checks that OpenSSL still holds its state, then lets the held reply go
// and waits for it.
TEST(NetworkTask, AProgramMayEndWhileARequestIsInFlight) {
  HttpsTestServer server;
  const std::string child = std::string(CORVANE_BINARY_DIR) + "/drune/drune_network_exit_child";
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    std::vector<std::string> args = {child, server.url("/delay"), server.ca_file(), std::to_string(run * 1000)};
    if (run % 2 == 1) {
      args.push_back(server.dir().string());
      args.push_back(std::to_string(server.requests().size()));
    }
    const ChildEnd end = run_to_end(args);
    EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) << "status " << end.status;
    EXPECT_EQ(end.stderr_text, "");
  }

  const std::string body = R"({"tag_name": "v9.9.9"})";
  server.set_releases(body);
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE("answered while ending, run " + std::to_string(run));
    server.hold_replies(true);
    const ChildEnd end = run_to_end({child, server.url("/releases/Corvane"), server.ca_file(), "0",
                                     server.dir().string(), std::to_string(server.requests().size()), body});
    server.hold_replies(false);
    EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) << "status " << end.status;
    EXPECT_EQ(end.stderr_text, "");
  }
}

TEST(NetworkTask, SendingAfterTheWorkerEndedFailsWithTheChannelError) {
  StdoutCapture out;
  auto task = NetworkTask::start([](const HttpRequest&) -> HttpResult {
    throw std::runtime_error("transport broke");
  });
  ASSERT_TRUE(task);
  ASSERT_EQ(task->send({"https://example.invalid/", {}}), RequestId{1});
  ASSERT_TRUE(out.wait_for("[DEBUG] exit the network task thread\n"));

  EXPECT_FALSE(task->send({"https://example.invalid/", {}}));
  EXPECT_FALSE(task->send({"https://example.invalid/", {}}));
  const std::string text = out.text();
  EXPECT_NE(text.find("[ERROR] network task thread failed: transport broke\n"), std::string::npos);
  const std::string line = "[ERROR] failed to send request to thread: sending on a closed channel\n";
  const auto first = text.find(line);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(text.find(line, first + 1), std::string::npos);
}

TEST(NetworkTask, FakeTransportRepliesCarryTheirIds) {
  auto task = NetworkTask::start([](const HttpRequest& r) -> HttpResult {
    if (r.url == "bad") return corvane::fail("refused");
    return r.url + "?" + (r.query.empty() ? "" : r.query.begin()->second);
  });
  ASSERT_TRUE(task);
  ASSERT_EQ(task->send({"bad", {}}), RequestId{1});
  ASSERT_EQ(task->send({"good", {{"k", "v"}}}), RequestId{2});
  const HttpResult second = await_reply(*task, 2);
  const HttpResult first = await_reply(*task, 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, "good?v");
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), "refused");
  EXPECT_FALSE(task->take_body(3));
}
