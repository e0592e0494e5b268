#include "corvane/file_system.h"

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
