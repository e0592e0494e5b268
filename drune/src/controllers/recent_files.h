#pragma once
// The list of recently used project files, newest first, kept in a small file of its own
// (a JSON array of paths in the pretty layout, at most the first 10 written).
//
// The list is read from its file at most once per list object; add, remove and clear work
// on the list in memory and rewrite the file (remove only when it removed something).
// Failures print one "[Error] failed to load recent files list " or "[Error] failed to
// save recent files list " line with the cause; nothing is thrown. GUI thread only.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/result.h"

namespace drune {

class RecentFiles {
 public:
  static constexpr std::size_t kMaxEntries = 10;

  // Replaces the list file's path; the entries and the loaded flag stay as they are.
  void set_path(std::string path) { path_ = std::move(path); }
  const std::string& path() const noexcept { return path_; }

  // Reads the list file the first time it is called, then never again, and returns the
  // count. An unreadable file or one that is not a JSON array of strings prints the load
  // line and keeps the entries in memory.
  std::size_t load();

  // min(number of entries, 10).
  std::size_t count() const noexcept;
  // A copy of the entry at `index`, none when `index` is at or past the entries held.
  std::optional<std::string> entry_at(std::size_t index) const;
  const std::vector<std::string>& entries() const noexcept { return entries_; }
  bool is_loaded() const noexcept { return loaded_; }

  // Moves `path` (compared byte for byte) to the front, or inserts it there, and saves. A
  // path that is not UTF-8 is ignored: nothing changes and nothing is written.
  void add(std::string_view path);
  // Removes the first entry equal to `path` and saves; does nothing when there is none.
  void remove(std::string_view path);
  // Removes every entry and saves "[]".
  void clear();

  // Writes the first min(count, 10) entries to the list file.
  corvane::Result<void> save() const;

 private:
  void save_or_report() const;

  std::vector<std::string> entries_;
  std::string path_;
  bool loaded_ = false;
};

}  // namespace drune
