/*
 * Tests the recent-files list against real files in a temporary folder: each test points a
 * RecentFiles at a file with set_path, reads it with load, and checks both the entries in memory
 * and the exact bytes that add, remove and clear write back. The helpers build the expected file
 * text and read the list back through count and entry_at, so the shown count is checked apart from
 * the full list held in memory. Load and save errors are checked as the lines printed on standard
 * output.
 */
#include "controllers/recent_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "corvane/testing/stdout_capture.h"
#include "corvane/testing/test_files.h"

using corvane::testing::read_bytes;
using corvane::testing::TempFolder;
using corvane::testing::StdoutCapture;
using corvane::testing::write_bytes;

using drune::RecentFiles;

namespace {

// Builds the text the list is expected to write: {"/a", "/b"} gives "[\n  \"/a\",\n  \"/b\"\n]",
// and no paths give "[]". Paths go in unescaped, so it only matches paths with no quote, backslash
// or control character.
std::string pretty_array(const std::vector<std::string>& paths) {
  if (paths.empty()) return "[]";
  std::string out = "[";
  for (std::size_t i = 0; i < paths.size(); ++i)
    out += std::string(i ? "," : "") + "\n  \"" + paths[i] + "\"";
  return out + "\n]";
}

std::vector<std::string> numbered(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("/home/u/project" + std::to_string(i) + ".corvane");
  return out;
}

std::vector<std::string> listed(const RecentFiles& list) {
  std::vector<std::string> out;
  // Stops at count(), not at the size of entries(), so only the shown part of the list is
  // collected.
  for (std::size_t i = 0; i < list.count(); ++i) out.push_back(*list.entry_at(i));
  return out;
}

}  // namespace

TEST(RecentFiles, ALongFileCountsTenAndAnAddWritesTheNewPathAndTheFirstNine) {
  TempFolder dir;
  const std::string file = dir / "corvane_recent_files.txt";
  const auto paths = numbered(15);
  write_bytes(file, pretty_array(paths));
  RecentFiles list;
  list.set_path(file);

  EXPECT_EQ(list.load(), 10u);
  EXPECT_EQ(listed(list), std::vector<std::string>(paths.begin(), paths.begin() + 10));
  EXPECT_EQ(list.entry_at(14), paths[14]);  // all of the file is held
  EXPECT_EQ(list.entry_at(15), std::nullopt);

  list.add("/new.corvane");
  std::vector<std::string> expected = {"/new.corvane"};
  // The save writes the new path and the first nine old ones, ten in all, while entries() grows to
  // 15 + 1 = 16.
  expected.insert(expected.end(), paths.begin(), paths.begin() + 9);
  EXPECT_EQ(read_bytes(file), pretty_array(expected));
  EXPECT_EQ(list.count(), 10u);
  EXPECT_EQ(list.entries().size(), 16u);

  // The file is read once per list: a later load keeps what is in memory.
  write_bytes(file, "[]");
  EXPECT_EQ(list.load(), 10u);
  EXPECT_EQ(list.entry_at(0), "/new.corvane");
}

TEST(RecentFiles, AddMovesAnEqualPathToTheFrontAndComparesBytes) {
  TempFolder dir;
  const std::string file = dir / "corvane_recent_files.txt";
  write_bytes(file, pretty_array({"/a", "/b", "/c", "/d"}));
  RecentFiles list;
  list.set_path(file);
  ASSERT_EQ(list.load(), 4u);

  // An equal path is moved rather than added again: "/c" at index 2 goes first and the count stays
  // four.
  list.add("/c");
  EXPECT_EQ(listed(list), (std::vector<std::string>{"/c", "/a", "/b", "/d"}));
  EXPECT_EQ(read_bytes(file), pretty_array({"/c", "/a", "/b", "/d"}));

  list.add("/C");  // differs only in case: a different path
  list.add("/a/");  // differs by a separator: a different path too
  EXPECT_EQ(listed(list), (std::vector<std::string>{"/a/", "/C", "/c", "/a", "/b", "/d"}));
  EXPECT_EQ(read_bytes(file), pretty_array({"/a/", "/C", "/c", "/a", "/b", "/d"}));
}

TEST(RecentFiles, RemoveWritesOnlyWhenItRemovedSomethingAndClearWritesAnEmptyArray) {
  TempFolder dir;
  const std::string file = dir / "corvane_recent_files.txt";
  write_bytes(file, pretty_array({"/a", "/b"}));
  RecentFiles list;
  list.set_path(file);
  ASSERT_EQ(list.load(), 2u);

  // Comparing the inode and the nanosecond modification time before and after shows that neither
  // remove wrote the file; "/A" matches nothing because paths are compared byte for byte.
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  list.remove("/absent");
  list.remove("/A");
  struct stat after {};
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

  list.remove("/a");
  EXPECT_EQ(read_bytes(file), pretty_array({"/b"}));

  list.clear();
  EXPECT_EQ(read_bytes(file), "[]");
  EXPECT_EQ(list.count(), 0u);

  // With no file at all, removing an absent path makes none.
  RecentFiles fresh;
  fresh.set_path(dir / "sub/none.txt");
  fresh.remove("/a");
  // Saving makes missing folders, so the absent sub folder shows that no save was tried.
  EXPECT_FALSE(std::filesystem::exists(dir / "sub"));
}

TEST(RecentFiles, SavingMakesMissingFoldersAndKeepsAnyPathText) {
  TempFolder dir;
  const std::string file = dir / "a/b/corvane_recent_files.txt";
  // The expected text escapes the quote, backslash, newline and tab but keeps é as its bytes, and
  // a new list loading the file gets the same string back.
  const std::string odd = "/tmp/quote\" back\\slash\nline\ttab é.corvane";
  {
    RecentFiles list;
    list.set_path(file);
    list.add("/plain");
    list.add(odd);
    EXPECT_EQ(read_bytes(file),
              "[\n  \"/tmp/quote\\\" back\\\\slash\\nline\\ttab é.corvane\",\n  \"/plain\"\n]");
  }
  RecentFiles again;
  again.set_path(file);
  EXPECT_EQ(again.load(), 2u);
  EXPECT_EQ(listed(again), (std::vector<std::string>{odd, "/plain"}));
}

TEST(RecentFiles, AFailedSavePrintsTheLineAndKeepsTheChangeInMemory) {
  RecentFiles list;
  StdoutCapture out;
  list.add("/a");  // no path set: ""
  list.clear();
  // Each failed save prints one line, here once for add and once for clear, and neither call
  // undoes its change: after "/b" the count is one.
  EXPECT_EQ(out.text(),
            "[Error] failed to save recent files list unable to get parent dir of ''\n"
            "[Error] failed to save recent files list unable to get parent dir of ''\n");
  list.add("/b");
  EXPECT_EQ(list.count(), 1u);
  list.set_path("/");
  // save() returns its failure as a value whose error() is the message without the printed prefix.
  EXPECT_EQ(list.save().error(), "unable to get parent dir of '/'");
}

TEST(RecentFiles, AFileThatCannotBeReadIsReportedOnceAndNotRetried) {
  TempFolder dir;
  struct Case {
    std::string name;
    std::optional<std::string> contents;  // none: no file; "<dir>": a folder
    std::string cause;
  };
  // Each case pairs a file state with the cause expected after the fixed prefix of the single
  // printed line; "<dir>" makes a folder and no contents leaves the file absent.
  const std::vector<Case> cases = {
      {"missing", std::nullopt, "No such file or directory (os error 2)"},
      {"folder", "<dir>", "Is a directory (os error 21)"},
      {"object", R"({"a": 1})", "invalid type: map, expected a sequence at line 1 column 1"},
      {"number", R"(["/a", 1])", "invalid type: integer `1`, expected a string at line 1 column 9"},
      {"empty", "", "EOF while parsing a value at line 1 column 0"},
      {"trailing", R"(["/a"] x)", "trailing characters at line 1 column 8"},
  };
  for (const auto& c : cases) {
    const std::string file = dir / c.name;
    if (c.contents == "<dir>")
      std::filesystem::create_directory(file);
    else if (c.contents)
      write_bytes(file, *c.contents);
    RecentFiles list;
    list.set_path(file);
    StdoutCapture out;
    EXPECT_EQ(list.load(), 0u) << c.name;
    // Even a good file at a new path is not read: once a load has been tried, is_loaded stays true
    // and later loads return what is in memory, here nothing.
    write_bytes(dir / "good", pretty_array({"/x"}));
    list.set_path(dir / "good");
    EXPECT_EQ(list.load(), 0u) << c.name;  // not read again
    EXPECT_TRUE(list.is_loaded());
    EXPECT_EQ(out.text(), "[Error] failed to load recent files list " + c.cause + "\n") << c.name;
  }
}

TEST(RecentFiles, AParseErrorKeepsTheEntriesInMemoryAndAGoodFileReplacesThem) {
  TempFolder dir;
  const std::string file = dir / "list";
  RecentFiles list;
  list.set_path(dir / "unwritten/list");
  list.add("/kept");  // before the first load: the list in memory is used as it is
  write_bytes(file, "[\"/a\",");
  list.set_path(file);
  {
    StdoutCapture out;
    // The parse error keeps the entry added before load, so the count is one and "/a" from the
    // broken file is not taken.
    EXPECT_EQ(list.load(), 1u);
    EXPECT_EQ(out.text(),
              "[Error] failed to load recent files list EOF while parsing a value at line 1 column 6\n");
  }
  EXPECT_EQ(list.entry_at(0), "/kept");

  RecentFiles other;
  other.add("/dropped");  // fails to save (no path), prints, stays in memory
  write_bytes(file, "[\"/a\", \"/b\"]\n\n");
  other.set_path(file);
  // A good file replaces what add put in memory before the first load, and blank lines after the
  // closing bracket are accepted, unlike the trailing text in the previous test.
  EXPECT_EQ(other.load(), 2u);
  EXPECT_EQ(listed(other), (std::vector<std::string>{"/a", "/b"}));
}
