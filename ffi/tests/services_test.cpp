// The flat update-check functions against a loopback HTTPS server that lists releases.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "corvane/testing/https_test_server.h"
#include "corvane/testing/scoped_env.h"
#include "corvane/testing/test_files.h"
#include "corvane_ffi.h"
#include "detached_workers.h"

namespace {

using corvane::testing::read_bytes;
using corvane::testing::TempFolder;
using corvane::testing::ScopedEnv;

std::string take(char* s) {
  std::string out = s ? s : "(null)";
  if (s) string_free(s);
  return out;
}

// Polls as the application does until a version is offered, within a generous bound.
std::string poll_until_offered(ProjectController* p) {
  for (int i = 0; i < 6000; ++i) {
    update_check_poll(p);
    std::string offered = take(update_check_latest_version(p));
    if (!offered.empty()) return offered;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return "";
}

TEST(FlatUpdateCheck, OffersTheNewerReleaseAndRemembersTheIgnoredOne) {
  HttpsTestServer server;
  server.set_releases(R"([{"version": "0.5.0"}, {"version": "0.4.1"}])");
  ScopedEnv url("CORVANE_UPDATE_BASE_URL", server.base_url() + "/");
  ScopedEnv ca("CORVANE_UPDATE_CA_FILE", server.ca_file());
  TempFolder dir;
  const std::string settings = dir / "corvane.config";

  ProjectController* p = project_new();
  update_check_start(p, settings.c_str(), "0.4.0", "8ea68d1");
  EXPECT_EQ(poll_until_offered(p), "0.5.0");
  update_check_ignore_latest_version(p, settings.c_str());
  EXPECT_EQ(take(update_check_latest_version(p)), "");
  EXPECT_EQ(read_bytes(settings), "{\n  \"ignore_version\": \"0.5.0\"\n}");
  project_free(p);

  // A new controller reads the ignored version: the same reply offers nothing. A second
  // controller with settings of its own, started after it, shows when the replies are in.
  p = project_new();
  ProjectController* control = project_new();
  update_check_start(p, settings.c_str(), "0.4.0", "8ea68d1");
  update_check_start(control, (dir / "other.config").c_str(), "0.4.0", "8ea68d1");
  EXPECT_EQ(poll_until_offered(control), "0.5.0");
  // The first controller's request may still be on its way on a loaded machine: wait for it
  // within the same generous bound as the offer.
  for (int i = 0; i < 6000 && server.requests().size() < 3; ++i) {
    update_check_poll(p);
    EXPECT_EQ(take(update_check_latest_version(p)), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(server.requests().size(), 3u);
  for (int i = 0; i < 20; ++i) {
    update_check_poll(p);
    EXPECT_EQ(take(update_check_latest_version(p)), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  project_free(control);
  project_free(p);
}

}  // namespace
