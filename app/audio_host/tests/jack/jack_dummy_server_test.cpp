// The JACK dummy server that host tests use as their audio device.

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>

#include <cerrno>
#include <string>

#include "corvane/testing/jack_dummy_server.h"

namespace {

using corvane::testing::JackDummyServer;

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

}  // namespace
