// The private X server that tests of windows use.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "corvane/testing/xvfb_server.h"

namespace {

using corvane::testing::XvfbServer;

// Whether a client can connect to the local socket of display ":N".
bool Accepts(const std::string& display) {
  const std::string path = "/tmp/.X11-unix/X" + display.substr(1);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// Two servers at once choose two displays, each accepts clients as soon as the constructor
// returns, and each is stopped by its process id (which then names no process of ours).
TEST(XvfbServer, ChoosesAFreeDisplayAndStopsByItsProcessId) {
  XvfbServer first;
  XvfbServer second("640x480x24");
  ASSERT_EQ(first.error(), "");
  ASSERT_EQ(second.error(), "");
  EXPECT_EQ(first.display().rfind(':', 0), 0u) << first.display();
  EXPECT_NE(first.display(), second.display());
  EXPECT_TRUE(Accepts(first.display()));
  EXPECT_TRUE(Accepts(second.display()));

  const pid_t pid = second.pid();
  ASSERT_GT(pid, 0);
  second.Stop();
  EXPECT_EQ(second.pid(), -1);
  // Reaped: the id names no child of this process any more.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_FALSE(Accepts(second.display()));
  EXPECT_TRUE(Accepts(first.display()));
}

}  // namespace
