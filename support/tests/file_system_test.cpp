#include "corvane/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "corvane/testing/test_files.h"

namespace corvane {
namespace {

using testing::TempFolder;
using testing::write_bytes;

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
