/*
 * Tests SemanticVersion parsing, printing and ordering, then UpdateChecker end to end through a
 * real network worker. make_checker puts a worker in front of a FakeService that records requests
 * and returns a set reply. start sends at most one query and reads the ignored version from the
 * settings file. poll takes the reply, and newer_version then offers the greatest release above
 * the current version, except the ignored one. Settings reads that fail are logged and retried at
 * each later start. Once read, the ignored version is kept, and ignore_latest writes it back. Most
 * checks compare captured log lines, with logged() removing the worker's exit lines, and the last
 * tests go through a loopback HTTPS server configured by environment variables.
 */
#include "controllers/semver.h"
#include "controllers/update_checker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "detached_workers.h"
#include "update_service_fakes.h"
#include "corvane/testing/https_test_server.h"
#include "corvane/testing/stdout_capture.h"
#include "corvane/testing/test_files.h"

using corvane::testing::read_bytes;
using corvane::testing::TempFolder;
using corvane::testing::StdoutCapture;
using corvane::testing::write_bytes;

using drune::SemanticVersion;
using drune::testing::FakeService;
using drune::testing::kBaseUrl;
using drune::testing::logged;
using drune::testing::make_checker;
using drune::testing::poll_until_answered;
using drune::testing::ScopedEnv;

namespace {

// Pairs an input with what parse_result should give: the version written back for valid text, or
// the parser's message for invalid text.
struct ParseCase {
  std::string text;
  std::string result;  // the standard form, or the error message
};

// Folds success and failure into one string so one EXPECT_EQ covers both. A failure gets the
// "error: " prefix, which the refusal test adds to each expected message.
std::string parse_result(const std::string& text) {
  auto v = SemanticVersion::parse(text);
  return v ? v->to_string() : "error: " + v.error();
}

}  // namespace

TEST(SemanticVersion, ParsesTheStandardFormAndWritesItBack) {
  const std::vector<ParseCase> cases = {
      {"0.4.0", "0.4.0"},
      {"0.0.0", "0.0.0"},
      {"10.20.30", "10.20.30"},
      {"18446744073709551615.0.0", "18446744073709551615.0.0"},
      {"1.0.0-alpha", "1.0.0-alpha"},
      {"1.0.0-alpha.1", "1.0.0-alpha.1"},
      {"1.0.0-0.3.7", "1.0.0-0.3.7"},
      {"1.0.0-x.7.z.92", "1.0.0-x.7.z.92"},
      {"1.0.0-x-y-z.--", "1.0.0-x-y-z.--"},
      {"1.0.0-0a", "1.0.0-0a"},
      {"1.0.0+20130313144700", "1.0.0+20130313144700"},
      {"1.0.0+001.0-x", "1.0.0+001.0-x"},  // leading zeros are allowed in build metadata
      {"1.0.0-beta+exp.sha.5114f85", "1.0.0-beta+exp.sha.5114f85"},
      {"1.0.0-rc.1+build.1", "1.0.0-rc.1+build.1"},
  };
  // Round-tripping checks that to_string writes the accepted text back unchanged, pre-release and
  // build metadata included. Streaming c.text names the failing input.
  for (const auto& c : cases) EXPECT_EQ(parse_result(c.text), c.result) << c.text;

  // The fields are checked one by one. Pre-release and build parts are split on dots and kept as
  // strings, so "1" stays text here.
  const auto v = SemanticVersion::parse("1.2.3-rc.1+b.7");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 2u);
  EXPECT_EQ(v->patch, 3u);
  EXPECT_EQ(v->pre, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(v->build, (std::vector<std::string>{"b", "7"}));
}

// Each message is matched word for word, so any change to the parser's wording breaks this test.
// Control, quote, backslash and invisible characters are expected escaped in the message, while a
// printable non-ASCII character such as é appears as it is.
TEST(SemanticVersion, RefusesEverythingElseWithTheParsersMessages) {
  const std::vector<ParseCase> cases = {
      {"", "empty string, expected a semver version"},
      {"latest", "unexpected character 'l' while parsing major version number"},
      {"v1.0.0", "unexpected character 'v' while parsing major version number"},
      {" 1.0.0", "unexpected character ' ' while parsing major version number"},
      {"1", "unexpected end of input while parsing major version number"},
      {"1.", "unexpected end of input while parsing minor version number"},
      {"0.5", "unexpected end of input while parsing minor version number"},
      {"1.2.", "unexpected end of input while parsing patch version number"},
      {"1.x.0", "unexpected character 'x' while parsing minor version number"},
      {"1.2.y", "unexpected character 'y' while parsing patch version number"},
      {"1a.0.0", "unexpected character 'a' after major version number"},
      {"1.0,0", "unexpected character ',' after minor version number"},
      {"1.0.0 ", "unexpected character ' ' after patch version number"},
      {"1.0.0\n", "unexpected character '\\n' after patch version number"},
      {"1.0.0\t", "unexpected character '\\t' after patch version number"},
      {"1.0.0\r", "unexpected character '\\r' after patch version number"},
      {std::string("1.0.0\0", 6), "unexpected character '\\0' after patch version number"},
      {"1.0.0\x7f", "unexpected character '\\u{7f}' after patch version number"},
      {"1.0.0\x01", "unexpected character '\\u{1}' after patch version number"},
      {"1.0.0'", "unexpected character '\\'' after patch version number"},
      {"1.0.0\\", "unexpected character '\\\\' after patch version number"},
      {"1.0.0\"", "unexpected character '\"' after patch version number"},
      {"1.0.0é", "unexpected character 'é' after patch version number"},
      {"1.0.0\u200b", "unexpected character '\\u{200b}' after patch version number"},
      {"1.0.0.1", "unexpected character '.' after patch version number"},
      {"1.0.0-", "empty identifier segment in pre-release identifier"},
      {"1.0.0-!", "empty identifier segment in pre-release identifier"},
      {"1.0.0-a..b", "empty identifier segment in pre-release identifier"},
      {"1.0.0-a.", "empty identifier segment in pre-release identifier"},
      {"1.0.0+", "empty identifier segment in build metadata"},
      {"1.0.0+a..b", "empty identifier segment in build metadata"},
      {"1.0.0-a+", "empty identifier segment in build metadata"},
      {"1.0.0-a b", "unexpected character ' ' after pre-release identifier"},
      {"1.0.0+a b", "unexpected character ' ' after build metadata"},
      {"1.0.0+a+b", "unexpected character '+' after build metadata"},
      {"1.0.0-a_b", "unexpected character '_' after pre-release identifier"},
      {"01.0.0", "invalid leading zero in major version number"},
      {"1.00.0", "invalid leading zero in minor version number"},
      {"1.0.01", "invalid leading zero in patch version number"},
      {"1.0.0-01", "invalid leading zero in pre-release identifier"},
      {"1.0.0-a.00", "invalid leading zero in pre-release identifier"},
      {"18446744073709551616.0.0", "value of major version number exceeds u64::MAX"},
      {"0.99999999999999999999.0", "value of minor version number exceeds u64::MAX"},
      {"0.0.18446744073709551616", "value of patch version number exceeds u64::MAX"},
  };
  // The prefix is added here, so the table lists only the parser's own text.
  for (const auto& c : cases) EXPECT_EQ(parse_result(c.text), "error: " + c.result) << c.text;
}

TEST(SemanticVersion, OrdersByNumbersThenPreReleaseThenBuild) {
  // Each version is less than the next one.
  const std::vector<std::string> ascending = {
      "0.0.0",
      "0.3.9",
      "0.4.0-0",
      "0.4.0-1",
      "0.4.0-2",
      "0.4.0-10",  // numeric identifiers by value
      "0.4.0-10.a",
      "0.4.0-A",  // numeric is less than alphanumeric; then ASCII
      "0.4.0-Z",
      "0.4.0-a",
      "0.4.0-alpha",
      "0.4.0-alpha.1",
      "0.4.0-alpha.beta",
      "0.4.0-beta",
      "0.4.0-beta.2",
      "0.4.0-beta.11",
      "0.4.0-rc.1",
      "0.4.0-rc.1+build",  // build metadata counts after the pre-release
      "0.4.0",             // a release is greater than its pre-releases
      "0.4.0+0",           // and less than itself with build metadata
      "0.4.0+00",
      "0.4.0+1",
      "0.4.0+01",
      "0.4.0+001",
      "0.4.0+2",
      "0.4.0+10",
      "0.4.0+10.0",
      "0.4.0+a",
      "0.4.0+b",
      "0.4.1",
      "0.5.0-beta.1",
      "0.5.0",
      "0.10.0",
      "1.0.0",
      "18446744073709551615.0.0",
  };
  std::vector<SemanticVersion> versions;
  for (const auto& text : ascending) {
    auto v = SemanticVersion::parse(text);
    // The test stops if any entry fails to parse, because the comparisons below rely on versions
    // matching ascending index for index.
    ASSERT_TRUE(v) << text << ": " << v.error();
    versions.push_back(*v);
  }
  for (std::size_t i = 0; i < versions.size(); ++i) {
    for (std::size_t j = 0; j < versions.size(); ++j) {
      // The list is strictly ascending, so the order of the indexes is the order the versions must
      // have. For example, i=18 ("0.4.0") against j=19 ("0.4.0+0") expects less, and every pair is
      // checked both ways and against itself.
      const auto expected = i <=> j;
      EXPECT_EQ(versions[i] <=> versions[j], expected) << ascending[i] << " vs " << ascending[j];
      // Equality must hold only on the diagonal. So "0.4.0+0" and "0.4.0+00" must differ, which
      // means == cannot drop build metadata.
      EXPECT_EQ(versions[i] == versions[j], i == j) << ascending[i] << " vs " << ascending[j];
    }
  }
}

// ---------------------------------------------------------------------------------------
// The checker, with a fake transport behind a real network worker.

namespace {

using drune::HttpRequest;
using drune::HttpResult;
using drune::NetworkTask;
using drune::UpdateChecker;
using namespace std::chrono_literals;

// Builds a JSON array of release objects. Each object also carries a "notes" field with mixed
// values, so the reply reader must skip fields it does not know. For example, {"0.5.0"} gives
// [{"version": "0.5.0", "notes": [1, {"x": null}]}].
std::string releases(const std::vector<std::string>& versions) {
  std::string body = "[";
  for (std::size_t i = 0; i < versions.size(); ++i)
    body += (i ? ", " : "") + std::string(R"({"version": ")") + versions[i] + R"(", "notes": [1, {"x": null}]})";
  return body + "]";
}

}  // namespace

TEST(UpdateChecker, OffersTheGreatestNewerReleaseUntilItIsIgnored) {
  TempFolder dir;
  // The data folder does not exist yet, so the first settings read fails and logs one line.
  // ignore_latest creates the folder when it saves.
  const std::string settings = dir / "data/corvane.config";  // the folder is made on save
  auto service = std::make_shared<FakeService>();
  service->reply_body(releases({"0.3.9", "0.5.0", "0.4.1"}));
  UpdateChecker checker = make_checker(service);
  StdoutCapture out;

  checker.start(settings, "0.4.0", "8ea68d1");
  EXPECT_EQ(checker.newer_version(), std::nullopt);  // nothing before the reply
  poll_until_answered(checker);
  // The greatest release wins whatever its place in the reply. 0.3.9 is below the current 0.4.0
  // and is skipped.
  EXPECT_EQ(checker.newer_version(), "0.5.0");
  // A missing settings file is reported, and the check goes on without an ignored version.
  EXPECT_EQ(logged(out),
            "[ERROR] failed to set ignore app version No such file or directory (os error 2)\n");

  // Exactly one request was sent, and it carries the current version and the build as separate
  // query parameters.
  const auto sent = service->requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].url, std::string(kBaseUrl) + "/releases/Corvane");
  EXPECT_EQ(sent[0].query,
            (std::map<std::string, std::string>{{"build", "8ea68d1"}, {"version", "0.4.0"}}));

  // Saving writes pretty-printed JSON holding only the ignored field, and the offer is dropped at
  // once.
  checker.ignore_latest(settings);
  EXPECT_EQ(read_bytes(settings), "{\n  \"ignore_version\": \"0.5.0\"\n}");
  EXPECT_EQ(checker.newer_version(), std::nullopt);

  // The ignored version is known now: a later start does not read the file again, and only
  // a greater release is offered.
  std::filesystem::remove(settings);
  // The file is gone, so a second read would fail and log a second line. The single line checked
  // at the end shows that the kept ignored version was used.
  service->reply_body(releases({"0.5.0"}));
  // This current-version text is not semver. Yet nothing is logged and the request count below
  // reaches three, so a checker that has already parsed a current version keeps it at later
  // starts.
  checker.start(settings, "ignored once parsed", "8ea68d1");
  poll_until_answered(checker);
  // The only release equals the ignored 0.5.0, so nothing is offered.
  EXPECT_EQ(checker.newer_version(), std::nullopt);
  service->reply_body(releases({"0.5.1", "0.5.0"}));
  checker.start(settings, "0.4.0", "8ea68d1");
  poll_until_answered(checker);
  // 0.5.1 lies above the ignored 0.5.0, so it is offered even though 0.5.0 is also in the reply.
  EXPECT_EQ(checker.newer_version(), "0.5.1");
  EXPECT_EQ(service->requests().size(), 3u);
  EXPECT_EQ(logged(out),
            "[ERROR] failed to set ignore app version No such file or directory (os error 2)\n");
}

TEST(UpdateChecker, PreReleasesAndBuildMetadataFollowTheVersionOrder) {
  struct Case {
    std::string current;
    std::vector<std::string> reply;
    std::optional<std::string> offered;
  };
  const std::vector<Case> cases = {
      {"0.4.0", {"0.5.0-beta.1"}, "0.5.0-beta.1"},
      {"0.5.0", {"0.5.0-beta.1"}, std::nullopt},  // a pre-release is smaller
      {"0.5.0-beta.1", {"0.5.0-beta.2", "0.5.0-beta.10"}, "0.5.0-beta.10"},
      {"0.4.0", {"0.4.0"}, std::nullopt},
      {"0.4.0", {"0.4.0+1"}, "0.4.0+1"},  // build metadata counts in the order
      {"0.4.0", {"0.3.0", "0.0.1"}, std::nullopt},
  };
  TempFolder dir;
  const std::string settings = dir / "corvane.config";
  // The ignored 0.0.1 lies below every current version in the table, so it filters nothing. A
  // readable file also keeps the log free of settings errors.
  write_bytes(settings, R"({"ignore_version": "0.0.1"})");
  for (const auto& c : cases) {
    auto service = std::make_shared<FakeService>();
    service->reply_body(releases(c.reply));
    // Each case gets its own service and checker, so neither a parsed version nor a reply carries
    // over between cases.
    UpdateChecker checker = make_checker(service);
    checker.start(settings, c.current, "8ea68d1");
    poll_until_answered(checker);
    EXPECT_EQ(checker.newer_version(), c.offered) << c.current;
  }
}

TEST(UpdateChecker, TheSettingsFileSuppressesThatVersionOnlyAndIsRetriedUntilItReads) {
  TempFolder dir;
  const std::string settings = dir / "corvane.config";
  auto service = std::make_shared<FakeService>();
  UpdateChecker checker = make_checker(service);

  {
    StdoutCapture out;
    // "{}" is valid JSON but lacks the field. The error is logged, and the check goes on without
    // an ignored version, so 0.5.0 is offered.
    write_bytes(settings, "{}");
    service->reply_body(releases({"0.5.0"}));
    checker.start(settings, "0.4.0", "8ea68d1");
    poll_until_answered(checker);
    EXPECT_EQ(logged(out),
              "[ERROR] failed to set ignore app version missing field `ignore_version` at line 1 "
              "column 2\n");
    EXPECT_EQ(checker.newer_version(), "0.5.0");
  }
  {
    StdoutCapture out;
    // The service still answers 0.5.0, because a set reply stays until it is replaced. A field
    // that is not full semver is logged like a missing one and retried at the next start.
    write_bytes(settings, R"({"ignore_version": "0.5"})");
    checker.start(settings, "0.4.0", "8ea68d1");
    poll_until_answered(checker);
    EXPECT_EQ(logged(out),
              "[ERROR] failed to set ignore app version unexpected end of input while parsing "
              "minor version number\n");
  }
  {
    StdoutCapture out;
    // Unknown fields and a trailing newline are accepted. The read now succeeds, so ignored()
    // holds 0.5.0 and suppresses exactly that release.
    write_bytes(settings, "{\n  \"other\": [true],\n  \"ignore_version\": \"0.5.0\"\n}\n");
    checker.start(settings, "0.4.0", "8ea68d1");
    poll_until_answered(checker);
    EXPECT_EQ(logged(out), "");
    ASSERT_TRUE(checker.ignored());
    EXPECT_EQ(checker.ignored()->to_string(), "0.5.0");
    EXPECT_EQ(checker.newer_version(), std::nullopt);  // 0.5.0 is ignored
  }
  service->reply_body(releases({"0.5.1"}));
  // The same checker keeps the ignored 0.5.0, and a greater release is still offered.
  checker.start(settings, "0.4.0", "8ea68d1");
  poll_until_answered(checker);
  EXPECT_EQ(checker.newer_version(), "0.5.1");
}

TEST(UpdateChecker, BadRepliesAreReportedAndLeaveTheLatestAsItWas) {
  struct Case {
    HttpResult reply;
    std::string line;
  };
  const std::vector<Case> cases = {
      {HttpResult(releases({"0.5.0", "latest"})),
       "unexpected character 'l' while parsing major version number"},
      {HttpResult("[]"), "invalid max item to empty list"},
      {HttpResult(corvane::fail("HTTP status 500")), "HTTP status 500"},
      {HttpResult(R"({"version": "0.6.0"})"),
       "invalid type: map, expected a sequence at line 1 column 1"},
      {HttpResult(R"([{"version": "0.6.0"}, {"name": "x"}])"),
       "missing field `version` at line 1 column 36"},
      {HttpResult(R"(["x"])"), "invalid type: string \"x\", expected struct AppRelease at line 1 column 4"},
      {HttpResult(R"([{"version": 6}])"),
       "invalid type: integer `6`, expected a string at line 1 column 15"},
      {HttpResult(R"([{"version": "0.6.0"}] x)"), "trailing characters at line 1 column 24"},
      {HttpResult(R"([{"version": "0.6.0"})"), "EOF while parsing a list at line 1 column 21"},
  };
  auto service = std::make_shared<FakeService>();
  UpdateChecker checker = make_checker(service);
  service->reply_body(releases({"0.5.0"}));
  // The empty path cannot be read, so each start logs the settings line before the reply is
  // handled.
  checker.start("", "0.4.0", "8ea68d1");  // "" cannot be read: one line, then no more reads
  poll_until_answered(checker);
  ASSERT_EQ(checker.newer_version(), "0.5.0");

  for (const auto& c : cases) {
    StdoutCapture out;
    // An HttpResult holds either a body or a failure made with corvane::fail. A failure's text is
    // logged as it stands, like the reader's own messages.
    service->reply(c.reply);
    checker.start("", "0.4.0", "8ea68d1");
    poll_until_answered(checker);
    // The settings line always comes first, because the read happens at start, before any reply
    // arrives.
    EXPECT_EQ(logged(out), "[ERROR] failed to set ignore app version No such file or directory (os error 2)\n"
                          "[ERROR] failed to get latest app version " + c.line + "\n");
    // A bad reply of any kind keeps the version offered by the last good reply.
    EXPECT_EQ(checker.newer_version(), "0.5.0");
  }
}

TEST(UpdateChecker, APollBeforeTheReplyKeepsTheQueryPendingAndAStartSendsNoSecondQuery) {
  TempFolder dir;
  auto service = std::make_shared<FakeService>();
  service->reply_body(releases({"1.0.0"}));
  // With the gate closed, handle records the request and then waits on the condition variable
  // until set_gate(true). Until then the query stays unanswered.
  service->set_gate(false);
  UpdateChecker checker = make_checker(service);
  checker.start(dir / "corvane.config", "0.4.0", "8ea68d1");
  StdoutCapture out;
  // Waits up to about 15 s for the worker to reach the service, so the request is recorded before
  // the polls below.
  for (int i = 0; i < 3000 && service->requests().empty(); ++i) std::this_thread::sleep_for(5ms);
  // Polling and restarting while the query is outstanding keeps it pending. Each start still
  // retries the missing settings file, which gives 20 log lines, but sends no second request.
  for (int i = 0; i < 20; ++i) {
    checker.poll();
    checker.start(dir / "corvane.config", "0.4.0", "8ea68d1");
  }
  EXPECT_TRUE(checker.is_pending());
  EXPECT_EQ(checker.newer_version(), std::nullopt);
  service->set_gate(true);
  poll_until_answered(checker);
  EXPECT_EQ(checker.newer_version(), "1.0.0");
  // The repeated starts did not add a request.
  EXPECT_EQ(service->requests().size(), 1u);
  // The retried settings reads are the only lines.
  const std::string line =
      "[ERROR] failed to set ignore app version No such file or directory (os error 2)\n";
  std::string expected;
  for (int i = 0; i < 20; ++i) expected += line;
  EXPECT_EQ(logged(out), expected);
}

TEST(UpdateChecker, IgnoringWithoutALatestVersionForgetsTheIgnoredOneAndWritesNothing) {
  TempFolder dir;
  const std::string settings = dir / "corvane.config";
  write_bytes(settings, R"({"ignore_version": "0.5.0"})");
  auto service = std::make_shared<FakeService>();
  // A failed reply leaves no latest version to ignore.
  service->reply(corvane::fail("offline"));
  UpdateChecker checker = make_checker(service);
  checker.start(settings, "0.4.0", "8ea68d1");
  poll_until_answered(checker);
  ASSERT_TRUE(checker.ignored());

  const std::string other = dir / "other/corvane.config";
  // Another path is used so that any write would show. With nothing offered, the ignored version
  // is forgotten, and neither the file nor its folder is made.
  checker.ignore_latest(other);
  EXPECT_FALSE(checker.ignored());
  EXPECT_FALSE(std::filesystem::exists(dir / "other"));
  EXPECT_EQ(read_bytes(settings), R"({"ignore_version": "0.5.0"})");
}

TEST(UpdateChecker, AFailedSaveKeepsTheIgnoredVersionInMemory) {
  auto service = std::make_shared<FakeService>();
  service->reply_body(releases({"0.5.0"}));
  UpdateChecker checker = make_checker(service);
  // The folder does not exist, so the settings read fails and is logged. The check still goes on
  // and offers 0.5.0.
  checker.start("/nonexistent-corvane-dir/corvane.config", "0.4.0", "8ea68d1");
  poll_until_answered(checker);
  ASSERT_EQ(checker.newer_version(), "0.5.0");
  StdoutCapture out;
  // An empty path has no parent folder, so the save fails with one line. The offer is still
  // dropped in memory.
  checker.ignore_latest("");
  EXPECT_EQ(logged(out), "[ERROR] failed to save ignore version unable to get parent dir of ''\n");
  EXPECT_EQ(checker.newer_version(), std::nullopt);
}

TEST(UpdateChecker, ABadCurrentVersionSendsNoQuery) {
  auto service = std::make_shared<FakeService>();
  service->reply_body(releases({"9.0.0"}));
  UpdateChecker checker = make_checker(service);
  StdoutCapture out;
  // Each invalid current version logs one line and sends no query, so the checker never becomes
  // pending and the polls below do nothing.
  checker.start("", "abc", "8ea68d1");
  checker.start("", "", "8ea68d1");
  for (int i = 0; i < 10; ++i) checker.poll();
  EXPECT_EQ(logged(out),
            "[ERROR] failed to parse current app version unexpected character 'a' while parsing "
            "major version number\n"
            "[ERROR] failed to parse current app version empty string, expected a semver version\n");
  EXPECT_FALSE(checker.is_pending());
  EXPECT_EQ(checker.newer_version(), std::nullopt);
  // Waits so that a request sent late by the worker would still show up below.
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(service->requests().empty());
}

// ---------------------------------------------------------------------------------------
// End to end: the configured service is a loopback HTTPS server, reached through the
// environment overrides.

namespace {

}  // namespace

TEST(UpdateChecker, AsksTheConfiguredServiceOverHttps) {
  HttpsTestServer server;
  server.set_releases(R"([{"version": "0.3.9"}, {"version": "0.5.0"}, {"version": "0.4.1"}])");
  // The trailing slash is kept in base_url as given. The recorded request path starts with a
  // single slash, so joining the base and the path does not double it.
  ScopedEnv url("CORVANE_UPDATE_BASE_URL", server.base_url() + "/");
  // Points the client at the test server's certificate file so that the loopback server is
  // accepted.
  ScopedEnv ca("CORVANE_UPDATE_CA_FILE", server.ca_file());
  TempFolder dir;
  const std::string settings = dir / "corvane.config";

  auto checker = UpdateChecker::create();
  ASSERT_TRUE(checker) << checker.error();
  EXPECT_EQ(checker->base_url(), server.base_url() + "/");
  checker->start(settings, "0.4.0", "8ea68d1");
  poll_until_answered(*checker);
  EXPECT_EQ(checker->newer_version(), "0.5.0");
  // The query parameters arrive as build first, then version.
  EXPECT_EQ(server.requests(),
            (std::vector<std::string>{"/releases/Corvane?build=8ea68d1&version=0.4.0"}));

  checker->ignore_latest(settings);
  EXPECT_EQ(read_bytes(settings), "{\n  \"ignore_version\": \"0.5.0\"\n}");
  EXPECT_EQ(checker->newer_version(), std::nullopt);

  // Without the extra authority the same service is refused.
  StdoutCapture out;
  {
    // An empty CA variable adds no authority, so the handshake fails and the reply error is
    // logged.
    ScopedEnv no_ca("CORVANE_UPDATE_CA_FILE", "");
    auto untrusting = UpdateChecker::create();
    ASSERT_TRUE(untrusting);
    untrusting->start(settings, "0.4.0", "8ea68d1");
    poll_until_answered(*untrusting);
    EXPECT_EQ(untrusting->newer_version(), std::nullopt);
  }
  // Only the prefix is matched, so the TLS library's own wording after "SSL" can vary.
  EXPECT_NE(out.text().find("[ERROR] failed to get latest app version SSL"), std::string::npos)
      << out.text();
}

TEST(UpdateChecker, OnlyAnHttpsBaseUrlOverridesTheBuildSetting) {
  {
    // The scheme is matched without regard to case, and the URL is kept exactly as given.
    ScopedEnv url("CORVANE_UPDATE_BASE_URL", "HTTPS://updates.example.test/api");
    EXPECT_EQ(drune::UpdateServiceConfig::from_environment().base_url,
              "HTTPS://updates.example.test/api");
  }
  for (const char* refused : {"http://updates.example.test", "ftp://x", "updates.example.test",
                              "https://"}) {
    ScopedEnv url("CORVANE_UPDATE_BASE_URL", refused);
    StdoutCapture out;
    const auto config = drune::UpdateServiceConfig::from_environment();
    // A refused value falls back to the built-in base URL with one warning line.
    EXPECT_EQ(config.base_url, "https://updates.corvane.invalid") << refused;
    EXPECT_EQ(logged(out),
              "[WARN] ignoring CORVANE_UPDATE_BASE_URL: only https:// URLs are accepted; using "
              "https://updates.corvane.invalid\n");
  }
  ScopedEnv ca("CORVANE_UPDATE_CA_FILE", "/some/bundle.pem");
  // The CA file path is taken from the environment as given.
  EXPECT_EQ(drune::UpdateServiceConfig::from_environment().extra_ca_file, "/some/bundle.pem");
}
