// The writing half of the project file: the document in the pretty layout (the file) and
// the compact layout (the change test).

#include <optional>
#include <string>

#include "corvane/file_system.h"
#include "corvane/utf8.h"
#include "models/data_source.h"
#include "models/file_io.h"
#include "models/json_writer.h"

namespace drune {

namespace {

class DocumentFormatter {
 public:
  explicit DocumentFormatter(json::Layout layout) : w_(layout) {}

  corvane::Result<std::string> format(const DataSource& doc) {
    w_.reserve(estimated_size(doc));
    CORVANE_TRY(document(doc));
    return w_.take();
  }

 private:
  static std::size_t estimated_size(const DataSource& doc) {
    std::size_t size = 1024 + doc.tracks.size() * 512 + doc.clips.size() * 640 +
                       doc.chapters.size() * 160 + doc.track_order.size() * 24;
    for (const auto& [id, slot] : doc.plugin_slots) {
      size += 256 + slot.plugin_description_id().size() + slot.plugin_name().size() +
              (slot.plugin_state().size() + 2) / 3 * 4;
    }
    return size;
  }

  corvane::Result<void> document(const DataSource& doc) {
    w_.begin_object();
    w_.key("version");
    w_.int_value(doc.version);

    section_ = "project";
    const Project& p = doc.project;
    w_.key("project");
    w_.begin_object();
    CORVANE_TRY(number("playhead_position_in_seconds", p.playhead_position_in_seconds()));
    CORVANE_TRY(number("master_gain", p.master_gain()));
    slot_refs("master_plugin_slots", p.master_plugin_slots());
    CORVANE_TRY(number("pixels_per_second", p.pixels_per_second()));
    w_.end_object();

    section_ = "tracks";
    w_.key("tracks");
    w_.begin_object();
    for (const auto& [id, track] : doc.tracks) {
      record_ = id;
      w_.key(id);
      w_.begin_object();
      w_.key("id");
      w_.uint_value(track.id());
      CORVANE_TRY(text("name", track.name()));
      boolean("is_selected", track.is_selected());
      boolean("is_armed_for_recording", track.is_armed_for_recording());
      boolean("is_mute", track.is_mute());
      boolean("is_solo", track.is_solo());
      CORVANE_TRY(number("input_gain", track.input_gain()));
      CORVANE_TRY(number("output_gain", track.output_gain()));
      slot_refs("plugin_slots", track.plugin_slots());
      w_.end_object();
    }
    w_.end_object();

    section_ = "clips";
    w_.key("clips");
    w_.begin_object();
    for (const auto& [id, clip] : doc.clips) {
      record_ = id;
      w_.key(id);
      w_.begin_object();
      w_.key("id");
      w_.uint_value(clip.id());
      w_.key("track_id");
      w_.uint_value(clip.track_id());
      if (!corvane::is_valid_utf8(clip.source_audio_id())) {
        return corvane::fail("path contains invalid UTF-8 characters");
      }
      w_.key("source_audio_id");
      w_.string_value(clip.source_audio_id());
      CORVANE_TRY(number("source_audio_duration", clip.source_audio_duration()));
      CORVANE_TRY(region("source_region", clip.source_region()));
      CORVANE_TRY(region("track_region", clip.track_region()));
      CORVANE_TRY(number("fade_in_duration", clip.fade_in_duration()));
      CORVANE_TRY(number("fade_out_duration", clip.fade_out_duration()));
      w_.end_object();
    }
    w_.end_object();

    section_ = "chapters";
    w_.key("chapters");
    w_.begin_object();
    for (const auto& [id, chapter] : doc.chapters) {
      record_ = id;
      w_.key(id);
      w_.begin_object();
      w_.key("id");
      w_.uint_value(chapter.id());
      CORVANE_TRY(text("title", chapter.title()));
      CORVANE_TRY(number("from_sec", chapter.from_sec()));
      w_.end_object();
    }
    w_.end_object();

    section_ = "plugin_slots";
    w_.key("plugin_slots");
    w_.begin_object();
    for (const auto& [id, slot] : doc.plugin_slots) {
      record_ = id;
      w_.key(id);
      w_.begin_object();
      w_.key("id");
      w_.uint_value(slot.id());
      CORVANE_TRY(text("plugin_description_id", slot.plugin_description_id()));
      CORVANE_TRY(text("plugin_name", slot.plugin_name()));
      w_.key("plugin_state");
      w_.base64_value(slot.plugin_state());
      boolean("is_bypassed", slot.is_bypassed());
      w_.end_object();
    }
    w_.end_object();
    record_.reset();
    section_ = {};

    w_.key("track_order");
    w_.begin_array();
    for (Id id : doc.track_order) w_.uint_value(id);
    w_.end_array();

    w_.key("increasing_number");
    w_.uint_value(doc.increasing_number);
    w_.end_object();
    return {};
  }

  // "tracks.3.input_gain", "project.master_gain", "clips.7.track_region.to_sec".
  std::string where(std::string_view key) const {
    std::string path;
    if (!section_.empty()) path.append(section_).push_back('.');
    if (record_) path.append(std::to_string(*record_)).push_back('.');
    if (!region_.empty()) path.append(region_).push_back('.');
    path.append(key);
    return path;
  }

  corvane::Result<void> number(std::string_view key, double value) {
    w_.key(key);
    if (w_.float_value(value)) return {};
    return corvane::fail("cannot save non-finite number in `" + where(key) + "`");
  }

  corvane::Result<void> text(std::string_view key, std::string_view value) {
    if (!corvane::is_valid_utf8(value)) {
      return corvane::fail("cannot save text that is not valid UTF-8 in `" + where(key) + "`");
    }
    w_.key(key);
    w_.string_value(value);
    return {};
  }

  void boolean(std::string_view key, bool value) {
    w_.key(key);
    w_.bool_value(value);
  }

  void slot_refs(std::string_view key, const SlotRefs& refs) {
    w_.key(key);
    w_.begin_array();
    for (const SlotRef& ref : refs) {
      if (ref) {
        w_.uint_value(*ref);
      } else {
        w_.null_value();
      }
    }
    w_.end_array();
  }

  corvane::Result<void> region(std::string_view key, AudioRegion value) {
    w_.key(key);
    w_.begin_object();
    region_ = key;
    CORVANE_TRY(number("from_sec", value.from_sec));
    CORVANE_TRY(number("to_sec", value.to_sec));
    region_ = {};
    w_.end_object();
    return {};
  }

  json::Writer w_;
  std::string_view section_;
  std::optional<Id> record_;
  std::string_view region_;
};

}  // namespace

corvane::Result<std::string> DataSource::to_pretty_json() const {
  return DocumentFormatter(json::Layout::pretty).format(*this);
}

corvane::Result<std::string> DataSource::to_compact_json() const {
  return DocumentFormatter(json::Layout::compact).format(*this);
}

corvane::Result<void> DataSource::save(std::string_view path) const {
  // Nothing is created or touched before the document has been formatted whole.
  auto parent = corvane::parent_dir(path);
  if (!parent) return corvane::pass_on(parent);
  auto text = to_pretty_json();
  if (!text) return corvane::pass_on(text);
  if (auto created = corvane::create_folders(*parent); !created) return created;
  return write_file_safely(path, *text);
}

}  // namespace drune
