#include "corvane/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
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

mode_t mode_of(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

Result<void> write_text(int fd, std::string_view text) {
  if (const int err = write_all(fd, text.data(), text.size()); err != 0) return fail(os_error_text(err));
  return {};
}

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

TEST(FileSystem, CreateFolders) {
  TempFolder dir;
  EXPECT_TRUE(create_folders("").has_value());
  EXPECT_TRUE(create_folders(dir / "a/b/c").has_value());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));
  EXPECT_TRUE(create_folders(dir / "a/b/c").has_value());  // already there
  write_bytes(dir / "file", "x");
  EXPECT_EQ(create_folders(dir / "file/sub").error(), "Not a directory (os error 20)");
}

// The temporary file of a private file is private before its first byte, and has the old
// file's mode from the start; a new target gets the usual creation mode.
TEST(FileSystem, TemporaryFileHasItsFinalModeBeforeAnyByte) {
  TempFolder dir;
  const std::string target = dir / "p.corvane";
  const mode_t umask_now = ::umask(022);
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0604}}) {
    SCOPED_TRACE(mode);
    auto temp = create_temp_file_beside(target, mode);
    ASSERT_TRUE(temp.has_value()) << temp.error();
    struct stat st {};
    ASSERT_EQ(::fstat(temp->fd(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(temp->path().rfind(dir.path() + "/.p.corvane.", 0), 0u) << temp->path();
  }
  {
    auto fresh = create_temp_file_beside(target, std::nullopt);
    ASSERT_TRUE(fresh.has_value()) << fresh.error();
    struct stat st {};
    ASSERT_EQ(::fstat(fresh->fd(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
  }
  ::umask(umask_now);
  // Each was removed again, as none was committed.
  EXPECT_TRUE(names_in(dir.path()).empty());
}

// The replace mechanism with a writer of its own: the contents come from the callback, and
// a callback that fails leaves the target and no temporary file.
TEST(FileSystem, ReplaceThroughATemporaryFile) {
  TempFolder dir;
  const std::string target = dir / "tagged.mp3";
  write_bytes(target, "audio");
  ASSERT_TRUE(replace_through_temp_file(target, 0600, [](int fd) -> corvane::Result<void> {
    if (auto a = write_text(fd, "tag+"); !a) return a;
    return write_text(fd, "audio");
  }).has_value());
  EXPECT_EQ(read_bytes(target), "tag+audio");
  EXPECT_EQ(mode_of(target), 0600u);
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
  std::size_t written = 99;
  EXPECT_EQ(corvane::write_all(fd.get(), "abcdef", 6, &written), 0);
  EXPECT_EQ(written, 6u);
  EXPECT_EQ(corvane::pwrite_all(fd.get(), "XY", 2, 1), 0);
  EXPECT_EQ(corvane::write_all(fd.get(), "g", 1), 0) << "pwrite left the position at the end";
  EXPECT_EQ(fd.close_checked(), 0);
  EXPECT_FALSE(fd.is_open());
  EXPECT_EQ(corvane::testing::read_bytes(path), "aXYdefg");

  EXPECT_EQ(corvane::write_all(-1, "a", 1, &written), EBADF);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(corvane::pwrite_all(-1, "a", 1, 0), EBADF);
}
