#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "models/file_io.h"
#include "corvane/testing/test_files.h"

namespace drune {
namespace {

using corvane::testing::names_in;
using corvane::testing::read_bytes;
using corvane::testing::TempFolder;
using corvane::testing::write_bytes;

mode_t mode_of(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(FileIo, OsErrorTexts) {
  TempFolder dir;
  EXPECT_EQ(read_whole_file(dir / "missing").error(), "No such file or directory (os error 2)");
  EXPECT_EQ(read_whole_file(dir.path()).error(), "Is a directory (os error 21)");
  write_bytes(dir / "file", "x");
  EXPECT_EQ(save_file(dir / "file/sub/p.corvane", "x").error(), "Not a directory (os error 20)");
}

TEST(FileIo, ReadWholeFileIsBinary) {
  TempFolder dir;
  std::string bytes = "a\r\nb\n";
  bytes.push_back('\0');
  bytes.append(200000, 'z');
  write_bytes(dir / "f", bytes);
  EXPECT_EQ(read_whole_file(dir / "f").value(), bytes);
}

TEST(FileIo, SafeWriteReplacesAndLeavesNoTemporaryFile) {
  TempFolder dir;
  const std::string target = dir / "p.corvane";
  ASSERT_TRUE(write_file_safely(target, "first").has_value());
  EXPECT_EQ(read_bytes(target), "first");
  const mode_t umask_now = ::umask(0);
  ::umask(umask_now);
  EXPECT_EQ(mode_of(target), 0666 & ~umask_now);

  ::chmod(target.c_str(), 0640);
  ASSERT_TRUE(write_file_safely(target, "second, longer").has_value());
  EXPECT_EQ(read_bytes(target), "second, longer");
  EXPECT_EQ(mode_of(target), 0640u);
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"p.corvane"});
}

TEST(FileIo, SafeWriteThroughSymlinksKeepsTheLinks) {
  TempFolder dir;
  std::filesystem::create_directory(dir / "real");
  write_bytes(dir / "real/p.corvane", "old");
  std::filesystem::create_symlink("real/p.corvane", dir / "link1");
  std::filesystem::create_symlink(dir / "link1", dir / "link2");

  ASSERT_TRUE(write_file_safely(dir / "link2", "new").has_value());
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link1"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link2"));
  EXPECT_EQ(read_bytes(dir / "real/p.corvane"), "new");

  // A dangling link gets its file made.
  std::filesystem::create_symlink("real/made.corvane", dir / "dangling");
  ASSERT_TRUE(write_file_safely(dir / "dangling", "made").has_value());
  EXPECT_EQ(read_bytes(dir / "real/made.corvane"), "made");
}

// A link's lstat size need not be the length of what it names: /proc/self/fd/N gives 64
// whatever the path of its file. The whole path is read, and that file written.
TEST(FileIo, SafeWriteThroughALinkLongerThanItsStatedSize) {
  TempFolder dir;
  const std::string folder = dir / std::string(100, 'f');
  std::filesystem::create_directory(folder);
  const std::string target = folder + "/p.corvane";
  write_bytes(target, "old");
  const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  struct stat st {};
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  ASSERT_LT(static_cast<std::size_t>(st.st_size), target.size());
  const auto written = save_file(link, "new");
  ::close(fd);
  ASSERT_TRUE(written.has_value()) << written.error();
  EXPECT_EQ(read_bytes(target), "new");
  EXPECT_EQ(names_in(folder), std::set<std::string>{"p.corvane"});
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{std::string(100, 'f')});
}

// The temporary file's name must fit even when the target's name is as long as allowed.
TEST(FileIo, SafeWriteOfALongFileName) {
  TempFolder dir;
  const std::string name(255, 'p');
  write_bytes(dir / name, "old");
  ASSERT_TRUE(write_file_safely(dir / name, "new").has_value());
  EXPECT_EQ(read_bytes(dir / name), "new");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{name});
}

TEST(FileIo, SafeWriteLeavesAReadOnlyFileAlone) {
  corvane::testing::with_permissions_enforced([] {
    TempFolder dir;
    write_bytes(dir / "kept.corvane", "old");
    ::chmod((dir / "kept.corvane").c_str(), 0444);
    EXPECT_EQ(write_file_safely(dir / "kept.corvane", "new").error(), "Permission denied (os error 13)");
    EXPECT_EQ(read_bytes(dir / "kept.corvane"), "old");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"kept.corvane"});
  });
}

// Nothing that is not a regular file is written: a pipe (with a reader or without, which
// would make a plain open wait for one), a device or a socket is refused at once and left
// as it was, also through a symbolic link.
TEST(FileIo, SafeWriteRefusesPipesDevicesAndSockets) {
  TempFolder dir;
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("pipe", (dir / "to-pipe").c_str()), 0);
  const std::string socket_path = dir / "socket";
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  for (const std::string& target : {fifo, dir / "to-pipe", socket_path, std::string("/dev/null")}) {
    SCOPED_TRACE(target);
    const auto written = write_file_safely(target, "never written");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), "not a regular file");
    const auto saved = save_file(target, "never written");
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), "not a regular file");
  }
  // With a reader waiting, nothing reaches it either.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(write_file_safely(fifo, "never written").error(), "not a regular file");
  char buf[64];
  EXPECT_LE(::read(reader, buf, sizeof buf), 0);
  ::close(reader);
  ::close(sock);

  struct stat st {};
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::lstat(socket_path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"pipe", "to-pipe", "socket"}));
}

TEST(FileIo, SafeWriteOverAFolderFails) {
  TempFolder dir;
  std::filesystem::create_directory(dir / "p.corvane");
  EXPECT_EQ(write_file_safely(dir / "p.corvane", "x").error(), "Is a directory (os error 21)");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"p.corvane"});
}

// A write that fails part-way (the file size limit stands in for a full disk) leaves the old
// file whole, and no temporary file behind. Works for every user, root included.
TEST(FileIo, FailedWriteKeepsTheOldFile) {
  TempFolder dir;
  const std::string target = dir / "p.corvane";
  write_bytes(target, "old contents");

  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto result = write_file_safely(target, std::string(4096, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "File too large (os error 27)");
  EXPECT_EQ(read_bytes(target), "old contents");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"p.corvane"});
}

// Runs `body` with the file size limit at `bytes` (standing in for a full disk) and SIGXFSZ
// ignored, so that a write past it fails with EFBIG.
template <class F>
void with_file_size_limit(rlim_t bytes, F&& body) {
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = bytes;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  body();
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
}

TEST(FileIo, ReadOnlyFolder) {
  corvane::testing::with_permissions_enforced([] {
    TempFolder dir;
    std::filesystem::create_directory(dir / "ro");
    write_bytes(dir / "ro/writable.corvane", "old");
    write_bytes(dir / "ro/locked.corvane", "old");
    ::chmod((dir / "ro/locked.corvane").c_str(), 0444);
    ::chmod((dir / "ro").c_str(), 0555);

    // No temporary file can be made there: a writable file is written in place.
    ASSERT_TRUE(write_file_safely(dir / "ro/writable.corvane", "new").has_value());
    EXPECT_EQ(read_bytes(dir / "ro/writable.corvane"), "new");

    // A read-only file in a read-only folder stays as it was.
    EXPECT_EQ(write_file_safely(dir / "ro/locked.corvane", "new").error(),
              "Permission denied (os error 13)");
    EXPECT_EQ(read_bytes(dir / "ro/locked.corvane"), "old");
    EXPECT_EQ(write_file_safely(dir / "ro/new.corvane", "new").error(),
              "Permission denied (os error 13)");

    // In place, a write that cannot fit (the size limit standing in for a full disk) fails
    // before the old bytes change; a shorter text leaves no stale tail.
    const std::string old_text(100, 'o');
    write_bytes(dir / "ro/writable.corvane", old_text);
    with_file_size_limit(128, [&] {
      EXPECT_EQ(write_file_safely(dir / "ro/writable.corvane", std::string(4096, 'n')).error(),
                "File too large (os error 27)");
    });
    EXPECT_EQ(read_bytes(dir / "ro/writable.corvane"), old_text);
    ASSERT_TRUE(write_file_safely(dir / "ro/writable.corvane", "short").has_value());
    EXPECT_EQ(read_bytes(dir / "ro/writable.corvane"), "short");
    EXPECT_EQ(names_in(dir / "ro"), (std::set<std::string>{"locked.corvane", "writable.corvane"}));
  });
}

// A file with a second name keeps both names on one inode; a rename would have parted them.
TEST(FileIo, SafeWriteOfAHardLinkedFileKeepsBothNames) {
  TempFolder dir;
  const std::string target = dir / "p.corvane";
  write_bytes(target, "old contents, longer than the new");
  ASSERT_EQ(::link(target.c_str(), (dir / "other-name.corvane").c_str()), 0);
  for (const std::string text : {"new", "newer, and longer than before"}) {
    ASSERT_TRUE(write_file_safely(target, text).has_value());
    EXPECT_EQ(read_bytes(target), text);
    EXPECT_EQ(read_bytes(dir / "other-name.corvane"), text);
    struct stat a {}, b {};
    ASSERT_EQ(::stat(target.c_str(), &a), 0);
    ASSERT_EQ(::stat((dir / "other-name.corvane").c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_EQ(a.st_nlink, 2u);
  }
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"other-name.corvane", "p.corvane"}));

  // Hard-linked and the disk full: nothing changes.
  with_file_size_limit(8, [&] {
    EXPECT_EQ(write_file_safely(target, std::string(4096, 'n')).error(), "File too large (os error 27)");
  });
  EXPECT_EQ(read_bytes(target), "newer, and longer than before");
}

// What is not a regular file of a sane size is refused before it is read, and opening never
// waits.
TEST(FileIo, ReadWholeFileRefusesWhatIsNotASmallRegularFile) {
  TempFolder dir;
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // no writer: a blocking open would wait forever
  const std::string sparse = dir / "sparse";
  {
    const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kMaxReadBytes + 1)), 0);
    ::close(fd);
  }
  struct Case {
    std::string path;
    std::string error;
  };
  for (const Case& c : {Case{"/dev/zero", "not a regular file"}, Case{fifo, "not a regular file"},
                        Case{sparse, "file is larger than 1 GiB"}, Case{dir.path(), "Is a directory (os error 21)"}}) {
    SCOPED_TRACE(c.path);
    const auto read = read_whole_file(c.path);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), c.error);
  }
}

// A file can hold more than its size said when it was opened: it grew while it was read. A
// /proc file is such a file every time (its size reads as 0), so the cap is tried on one
// whose contents stay the same, with caps just above and just below its length.
TEST(FileIo, ReadWholeFileStopsAtTheCapWhenTheFileGrows) {
  const std::string grows = "/proc/self/cmdline";
  struct stat st {};
  ASSERT_EQ(::stat(grows.c_str(), &st), 0);
  ASSERT_TRUE(S_ISREG(st.st_mode));
  ASSERT_EQ(st.st_size, 0);
  const auto whole = read_whole_file(grows);
  ASSERT_TRUE(whole.has_value()) << whole.error();
  const std::uint64_t length = whole->size();
  ASSERT_GT(length, 1u);

  EXPECT_EQ(read_whole_file(grows, length).value(), *whole);
  const auto capped = read_whole_file(grows, length - 1);
  ASSERT_FALSE(capped.has_value());
  EXPECT_EQ(capped.error(), "file is larger than " + std::to_string(length - 1) + " bytes");
}

}  // namespace
}  // namespace drune
