/*
 * Exercises the file helpers on real files under a TempFolder. It covers splitting paths, making
 * folder chains, and writing through a private temporary file that a commit puts in place of its
 * target. It also checks that write targets which are not regular files are refused, that links
 * resolve, and that the write loops report errno values. Failures come back as Result values whose
 * error text is compared literally, mostly system error text followed by "(os error N)". Small
 * helpers read a path's mode and adapt raw descriptor writes to Result.
 */
#include "corvane/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "corvane/testing/test_files.h"

namespace corvane {
namespace {

using testing::names_in;
using testing::read_bytes;
using testing::TempFolder;
using testing::write_bytes;

// Permission bits together with setuid, setgid and sticky, masked from st_mode so the file type is
// left out.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Turns write_all's errno-style return, 0 on success, into the Result form that the tested helpers
// and callbacks use, with the OS error text as the message.
Result<void> write_text(int fd, std::string_view text) {
  if (const int err = write_all(fd, text.data(), text.size()); err != 0) return fail(os_error_text(err));
  return {};
}

// Trailing and repeated slashes are ignored. A bare name or "name/" has the empty parent, and
// anything directly under the root has "/". The root itself and the empty path have no parent and
// give an error quoting the path.
TEST(FileSystem, ParentDir) {
  const struct {
    const char* path;
    const char* parent;  // nullptr: no parent
  } cases[] = {
      {"", nullptr},          {"/", nullptr},      {"//", nullptr},
      {"name.corvane", ""},   {"name/", ""},       {"/a", "/"},
      {"/a/", "/"},           {"///a", "/"},       {"a/b", "a"},
      {"a//b", "a"},          {"/a/b/", "/a"},     {"/home/me/p.corvane", "/home/me"},
      {"./p.corvane", "."},   {"../x/p", "../x"},
  };
  for (const auto& c : cases) {
    const auto parent = parent_dir(c.path);
    if (c.parent) {
      ASSERT_TRUE(parent.has_value()) << c.path;
      EXPECT_EQ(*parent, c.parent) << c.path;
    } else {
      ASSERT_FALSE(parent.has_value()) << c.path;
      EXPECT_EQ(parent.error(), std::string("unable to get parent dir of '") + c.path + "'");
    }
  }
}

TEST(FileSystem, OsErrorTexts) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
}

// An empty path succeeds, an existing chain succeeds again, and a chain through a regular file
// fails with ENOTDIR's text.
TEST(FileSystem, CreateFolders) {
  TempFolder dir;
  EXPECT_TRUE(create_folders("").has_value());
  EXPECT_TRUE(create_folders(dir / "a/b/c").has_value());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));
  EXPECT_TRUE(create_folders(dir / "a/b/c").has_value());  // already there
  write_bytes(dir / "file", "x");
  EXPECT_EQ(create_folders(dir / "file/sub").error(), "Not a directory (os error 20)");
}

// The temporary file is private (0600) while it is written, whatever it becomes; the
// commit gives it the old file's mode, or the mode a new file gets.
TEST(FileSystem, TemporaryFileIsPrivateWhileWrittenAndGetsItsModeAtTheCommit) {
  TempFolder dir;
  const std::string target = dir / "p.corvane";
  // The umask is pinned to 022 so that a new file's expected mode is 0644; the old value is put
  // back after the loop.
  const mode_t umask_now = ::umask(022);
  // Each value is the mode passed to the temporary file. The empty optional stands for a new file,
  // which should end with 0644 under the pinned umask, as the check after the commit expects.
  for (const std::optional<mode_t> mode : {std::optional<mode_t>(0600), std::optional<mode_t>(0640),
                                           std::optional<mode_t>(0604), std::optional<mode_t>(0444),
                                           std::optional<mode_t>()}) {
    SCOPED_TRACE(mode.value_or(0));
    auto temp = create_temp_file_beside(target, mode);
    ASSERT_TRUE(temp.has_value()) << temp.error();
    struct stat st {};
    ASSERT_EQ(::fstat(temp->fd(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    // The temporary name is hidden and sits beside the target: "." plus the target's name plus a
    // further suffix. It is checked as a prefix with rfind(..., 0).
    EXPECT_EQ(temp->path().rfind(dir.path() + "/.p.corvane.", 0), 0u) << temp->path();
    ASSERT_TRUE(write_text(temp->fd(), "contents").has_value());
    ASSERT_TRUE(temp->commit(target).has_value());
    EXPECT_EQ(mode_of(target), mode.value_or(0644));
    EXPECT_EQ(read_bytes(target), "contents");
    // Only the target remains, so the commit leaves no temporary file beside it.
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"p.corvane"});
    // Removed so that every mode starts from a target that does not exist.
    std::filesystem::remove(target);
  }
  {
    // Dropped here without a commit; the check below expects it to be gone once it leaves scope.
    auto dropped = create_temp_file_beside(target, std::nullopt);
    ASSERT_TRUE(dropped.has_value()) << dropped.error();
  }
  ::umask(umask_now);
  // Removed again, as it was not committed.
  EXPECT_TRUE(names_in(dir.path()).empty());
}

// The targets of written files: a regular file or nothing passes; a folder, a pipe (with or
// without a reader), a device and a socket are refused at once, directly or through a link.
TEST(FileSystem, WriteTargetsAreRegularFilesOrNothing) {
  TempFolder dir;
  write_bytes(dir / "plain", "old");
  std::filesystem::create_directory(dir / "folder");
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink("pipe", dir / "to-pipe");
  std::filesystem::create_symlink("plain", dir / "to-plain");
  const std::string socket_path = dir / "socket";
  FileDescriptor sock(::socket(AF_UNIX, SOCK_STREAM, 0));
  ASSERT_TRUE(sock.is_open());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // bind needs the path and its terminating NUL to fit in sun_path, hence the size check before
  // the copy.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(::bind(sock.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  // The inspection and the open must reach the same verdict with the same error text. exists tells
  // whether inspection found a file; a missing target is accepted as an empty optional.
  const struct {
    std::string path;
    const char* error;  // nullptr: accepted
    bool exists;
  } cases[] = {
      {dir / "plain", nullptr, true},
      {dir / "to-plain", nullptr, true},
      {dir / "missing", nullptr, false},
      {dir / "folder", "Is a directory (os error 21)", true},
      {fifo, "not a regular file", true},
      {dir / "to-pipe", "not a regular file", true},
      {socket_path, "not a regular file", true},
      {"/dev/null", "not a regular file", true},
      {dir / "plain/sub", "Not a directory (os error 20)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto inspected = inspect_write_target(c.path);
    // false opens without truncating, so "plain" keeps "old" for the later check.
    const auto opened = open_regular_file_for_writing(c.path, false);
    if (c.error) {
      ASSERT_FALSE(inspected.has_value());
      EXPECT_EQ(inspected.error(), c.error);
      ASSERT_FALSE(opened.has_value());
      EXPECT_EQ(opened.error(), c.error);
    } else {
      ASSERT_TRUE(inspected.has_value()) << inspected.error();
      EXPECT_EQ(inspected->has_value(), c.exists);
      ASSERT_TRUE(opened.has_value()) << opened.error();
      // Whatever the open did to avoid hanging on a pipe, the descriptor it hands back must be
      // blocking.
      EXPECT_EQ(::fcntl(opened->get(), F_GETFL) & O_NONBLOCK, 0) << "blocking again once checked";
    }
  }
  // A reader on the pipe changes nothing, and nothing reaches it.
  FileDescriptor reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
  ASSERT_TRUE(reader.is_open());
  EXPECT_EQ(open_regular_file_for_writing(fifo, true).error(), "not a regular file");
  char buf[8];
  EXPECT_LE(::read(reader.get(), buf, sizeof buf), 0);

  EXPECT_EQ(read_bytes(dir / "plain"), "old") << "opened without cutting";
  // true truncates, and only once the target, reached here through the link, is found to be
  // regular.
  ASSERT_TRUE(open_regular_file_for_writing(dir / "to-plain", true).has_value());
  EXPECT_EQ(read_bytes(dir / "plain"), "") << "cut once checked";
  // A missing target is created by the open that checked it.
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "missing")) << "made by the open";
}

// A relative link resolves against its own folder, and a chain through an absolute link ends at
// the real path. A path without links, even one that does not exist, comes back unchanged, and a
// self-loop fails with ELOOP's text.
TEST(FileSystem, ResolveSymlinks) {
  TempFolder dir;
  std::filesystem::create_directory(dir / "real");
  std::filesystem::create_symlink("real/p.corvane", dir / "relative");
  std::filesystem::create_symlink(dir / "relative", dir / "absolute");
  std::filesystem::create_symlink("loop", dir / "loop");
  EXPECT_EQ(*resolve_symlinks(dir / "absolute"), dir / "real/p.corvane");
  EXPECT_EQ(*resolve_symlinks(dir / "plain"), dir / "plain");
  EXPECT_EQ(resolve_symlinks(dir / "loop").error(), "Too many levels of symbolic links (os error 40)");
}

// The replace mechanism with a writer of its own: the contents come from the callback, and
// a callback that fails leaves the target and no temporary file.
TEST(FileSystem, ReplaceThroughATemporaryFile) {
  TempFolder dir;
  const std::string target = dir / "tagged.mp3";
  write_bytes(target, "audio");
  // The callback gets the temporary file's descriptor. What it writes replaces the target only
  // when it succeeds, and the result takes the mode 0600.
  ASSERT_TRUE(replace_through_temp_file(target, 0600, [](int fd) -> corvane::Result<void> {
    if (auto a = write_text(fd, "tag+"); !a) return a;
    return write_text(fd, "audio");
  }).has_value());
  EXPECT_EQ(read_bytes(target), "tag+audio");
  EXPECT_EQ(mode_of(target), 0600u);
  // A failing callback's error is returned as it is. The target keeps its earlier contents, and
  // the half-written temporary file is gone.
  auto failed = replace_through_temp_file(target, 0600, [](int fd) -> corvane::Result<void> {
    if (auto a = write_text(fd, "half"); !a) return a;
    return corvane::fail("the source went away");
  });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "the source went away");
  EXPECT_EQ(read_bytes(target), "tag+audio");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"tagged.mp3"});
}

}  // namespace
}  // namespace corvane

TEST(FileSystem, WriteAllAndPwriteAll) {
  corvane::testing::TempFolder dir;
  const std::string path = dir / "f";
  corvane::FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(fd.is_open());
  // Starts non-zero so the check proves that write_all stores the count itself.
  std::size_t written = 99;
  EXPECT_EQ(corvane::write_all(fd.get(), "abcdef", 6, &written), 0);
  EXPECT_EQ(written, 6u);
  // pwrite_all writes at offset 1 without moving the file position, so the next write_all appends
  // at offset 6.
  EXPECT_EQ(corvane::pwrite_all(fd.get(), "XY", 2, 1), 0);
  EXPECT_EQ(corvane::write_all(fd.get(), "g", 1), 0) << "pwrite left the position at the end";
  // close_checked returns the close result as an errno value and leaves the descriptor closed.
  EXPECT_EQ(fd.close_checked(), 0);
  EXPECT_FALSE(fd.is_open());
  EXPECT_EQ(corvane::testing::read_bytes(path), "aXYdefg");

  // A bad descriptor gives EBADF and reports zero bytes written through the out parameter.
  EXPECT_EQ(corvane::write_all(-1, "a", 1, &written), EBADF);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(corvane::pwrite_all(-1, "a", 1, 0), EBADF);
}
