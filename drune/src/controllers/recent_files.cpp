#include "controllers/recent_files.h"

#include <algorithm>

#include "corvane/log.h"
#include "corvane/utf8.h"
#include "models/file_io.h"
#include "models/json_reader.h"
#include "models/json_writer.h"

namespace drune {

namespace {

// The list's own lines use the mixed-case "[Error] " prefix.
void report(std::string_view what, std::string_view cause) {
  corvane::log::line("[Error] ", std::string(what) + std::string(cause));
}

// The list file: one JSON array of strings, of any length, then only white space.
corvane::Result<std::vector<std::string>> read_list_file(const std::string& path) {
  auto text = read_whole_file(path);
  if (!text) return corvane::pass_on(text);
  json::Reader reader(*text);
  std::vector<std::string> paths;
  auto read = json::read_sequence(reader, "a sequence", [&]() -> corvane::Result<void> {
    auto path_text = reader.read_string();
    if (!path_text) return corvane::pass_on(path_text);
    paths.push_back(std::move(*path_text));
    return {};
  });
  if (!read) return corvane::pass_on(read);
  CORVANE_TRY(reader.finish());
  return paths;
}

}  // namespace

std::size_t RecentFiles::load() {
  if (!loaded_) {
    loaded_ = true;
    auto read = read_list_file(path_);
    if (read) {
      entries_ = std::move(*read);
    } else {
      report("failed to load recent files list ", read.error());
    }
  }
  return count();
}

std::size_t RecentFiles::count() const noexcept { return std::min(entries_.size(), kMaxEntries); }

std::optional<std::string> RecentFiles::entry_at(std::size_t index) const {
  if (index >= entries_.size()) return std::nullopt;
  return entries_[index];
}

void RecentFiles::add(std::string_view path) {
  // The list's reader refuses a file holding text that is not UTF-8, which would lose the
  // whole list at the next start; such a path is not taken.
  if (!corvane::is_valid_utf8(path)) return;
  auto it = std::find(entries_.begin(), entries_.end(), path);
  if (it != entries_.end()) entries_.erase(it);
  entries_.insert(entries_.begin(), std::string(path));
  save_or_report();
}

void RecentFiles::remove(std::string_view path) {
  auto it = std::find(entries_.begin(), entries_.end(), path);
  if (it == entries_.end()) return;
  entries_.erase(it);
  save_or_report();
}

void RecentFiles::clear() {
  entries_.clear();
  save_or_report();
}

corvane::Result<void> RecentFiles::save() const {
  json::Writer writer(json::Layout::pretty);
  writer.begin_array();
  for (std::size_t i = 0; i < count(); ++i) writer.string_value(entries_[i]);
  writer.end_array();
  return save_file(path_, writer.text());
}

void RecentFiles::save_or_report() const {
  if (auto saved = save(); !saved) report("failed to save recent files list ", saved.error());
}

}  // namespace drune
