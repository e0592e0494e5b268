// The JACK dummy server that host tests use as their audio device.

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "corvane/testing/jack_dummy_server.h"

namespace {

using corvane::testing::JackDummyServer;

// True once the process has ended (a zombie not yet reaped counts), false after the deadline.
bool EndsWithin(pid_t pid, std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_field, comm, state;
    if (!(stat >> pid_field >> comm >> state) || state == "Z") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(JackDummyServer, RunsAtItsRateAndPeriodAndStopsByItsProcessId) {
  JackDummyServer server({.sample_rate = 48000, .period = 128, .capture_ports = 2, .playback_ports = 2});
  ASSERT_TRUE(server.ready());
  const char* default_server = std::getenv("JACK_DEFAULT_SERVER");
  ASSERT_NE(default_server, nullptr);
  EXPECT_EQ(std::string(default_server), server.name());

  jack_client_t* client = server.OpenClient("rate-check");
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(jack_get_sample_rate(client), 48000u);
  EXPECT_EQ(jack_get_buffer_size(client), 128u);
  jack_client_close(client);

  const pid_t pid = server.pid();
  ASSERT_GT(pid, 0);
  server.Stop();
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_EQ(server.OpenClient("after-stop"), nullptr);

  // A new server may take the stopped one's name, as when a device comes back.
  JackDummyServer again({.sample_rate = 44100, .period = 256}, server.name());
  ASSERT_TRUE(again.ready());
  jack_client_t* second = again.OpenClient("again");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(jack_get_sample_rate(second), 44100u);
  jack_client_close(second);
}

// The server gets SIGTERM when the thread that started it ends, so a test program that dies
// without running destructors takes its server with it.
TEST(JackDummyServer, EndsWithTheThreadThatStartedIt) {
  std::unique_ptr<JackDummyServer> server;
  std::thread([&] { server = std::make_unique<JackDummyServer>(); }).join();
  ASSERT_TRUE(server->ready());
  EXPECT_TRUE(EndsWithin(server->pid(), std::chrono::seconds(30)));
}

// A server that ignores SIGTERM is killed, and a killed server would keep its slot in JACK's
// registry of eight: the helper takes the slot back, so killed servers never stop new ones.
TEST(JackDummyServer, AServerThatHadToBeKilledLeavesNothingBehind) {
  std::string name;
  for (int i = 0; i < 10; ++i) {
    JackDummyServer server;
    ASSERT_TRUE(server.ready()) << "server " << i;
    name = server.name();
    ASSERT_EQ(::kill(server.pid(), SIGSTOP), 0);  // SIGTERM stays pending: only SIGKILL ends it
    server.Stop(std::chrono::milliseconds(100));
  }
  JackDummyServer after;
  EXPECT_TRUE(after.ready());
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
    EXPECT_EQ(entry.path().filename().string().find(name), std::string::npos) << entry.path();
  }
}

}  // namespace
