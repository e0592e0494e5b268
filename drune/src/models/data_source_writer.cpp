// The writing half of the project file: the document in the pretty layout (the file) and
// the compact layout (the change test), written as its saved fields describe it
// (data_source_fields.h).

#include <string>

#include "corvane/file_system.h"
#include "models/data_source.h"
#include "models/data_source_fields.h"
#include "models/file_io.h"

namespace drune {

namespace {

// Room for the whole text, so that it is written without growing the buffer.
std::size_t estimated_size(const DataSource& doc) {
  std::size_t size = 1024 + doc.tracks.size() * 512 + doc.clips.size() * 640 + doc.chapters.size() * 160 +
                     doc.track_order.size() * 24;
  for (const auto& [id, slot] : doc.plugin_slots) {
    size += 256 + slot.plugin_description_id().size() + slot.plugin_name().size() +
            (slot.plugin_state().size() + 2) / 3 * 4;
  }
  return size;
}

corvane::Result<std::string> format(const DataSource& doc, json::Layout layout) {
  saved::Writing out(layout);
  out.w.reserve(estimated_size(doc));
  CORVANE_TRY(saved::write_record(out, doc));
  return out.w.take();
}

}  // namespace

corvane::Result<std::string> DataSource::to_pretty_json() const { return format(*this, json::Layout::pretty); }

corvane::Result<std::string> DataSource::to_compact_json() const { return format(*this, json::Layout::compact); }

corvane::Result<void> DataSource::save(std::string_view path) const { return save(path, kMaxReadBytes); }

corvane::Result<void> DataSource::save(std::string_view path, std::uint64_t max_bytes) const {
  // Nothing is created or touched before the document has been formatted whole.
  auto parent = corvane::parent_dir(path);
  if (!parent) return corvane::pass_on(parent);
  auto text = to_pretty_json();
  if (!text) return corvane::pass_on(text);
  // A file that no load would take back would lose the project it replaced.
  if (text->size() > max_bytes) return corvane::fail("the project file would be larger than " + size_text(max_bytes));
  if (auto created = corvane::create_folders(*parent); !created) return created;
  return write_file_safely(path, *text);
}

}  // namespace drune
