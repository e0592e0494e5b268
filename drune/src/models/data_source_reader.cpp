// The reading half of the project file: record readers over the pull reader, the checks
// that keep a damaged file from breaking the core, load and the change test.

#include "models/data_source_reader.h"

#include <algorithm>
#include <bit>
#include <set>
#include <string>
#include <utility>

#include "corvane/log.h"
#include "models/base64.h"
#include "models/file_io.h"
#include "models/json_reader.h"

namespace drune {

namespace {

using corvane::Result;
using json::Field;
using json::Presence;

constexpr Presence kRequired = Presence::required;
constexpr Presence kDefaulted = Presence::defaulted;

// Saved fields in file order; the unsaved ones are unknown keys to the reader.
constexpr Field kDataSourceFields[] = {
    {"version", kDefaulted},       {"project", kRequired},      {"tracks", kRequired},
    {"clips", kRequired},          {"chapters", kRequired},     {"plugin_slots", kDefaulted},
    {"track_order", kDefaulted},   {"increasing_number", kRequired}};
constexpr Field kProjectFields[] = {{"playhead_position_in_seconds", kRequired},
                                    {"master_gain", kRequired},
                                    {"master_plugin_slots", kDefaulted},
                                    {"pixels_per_second", kRequired}};
constexpr Field kTrackFields[] = {
    {"id", kRequired},         {"name", kRequired},       {"is_selected", kRequired},
    {"is_armed_for_recording", kRequired}, {"is_mute", kRequired}, {"is_solo", kRequired},
    {"input_gain", kRequired}, {"output_gain", kRequired}, {"plugin_slots", kDefaulted}};
constexpr Field kClipFields[] = {
    {"id", kRequired},           {"track_id", kRequired},
    {"source_audio_id", kRequired}, {"source_audio_duration", kRequired},
    {"source_region", kRequired}, {"track_region", kRequired},
    {"fade_in_duration", kDefaulted}, {"fade_out_duration", kDefaulted}};
constexpr Field kRegionFields[] = {{"from_sec", kRequired}, {"to_sec", kRequired}};
constexpr Field kChapterFields[] = {{"id", kRequired}, {"title", kRequired}, {"from_sec", kRequired}};
constexpr Field kPluginSlotFields[] = {{"id", kRequired},
                                       {"plugin_description_id", kRequired},
                                       {"plugin_name", kRequired},
                                       {"plugin_state", kRequired},
                                       {"is_bypassed", kRequired}};

// Stores a read value through `store`, or passes the error on.
template <class T, class Store>
Result<void> keep(Result<T> value, Store&& store) {
  if (!value) return corvane::pass_on(value);
  store(std::move(*value));
  return {};
}

class DocumentReader {
 public:
  explicit DocumentReader(std::string_view text) : r_(text) {}

  Result<DataSource> read() {
    DataSource doc;
    CORVANE_TRY(document(doc));
    CORVANE_TRY(r_.finish());
    return doc;
  }

 private:
  Result<void> document(DataSource& doc) {
    return json::read_record(r_, "struct DataSource", kDataSourceFields,
                             [&](std::size_t field) -> Result<void> {
      switch (field) {
        case 0: return keep(r_.read_i64(), [&](std::int64_t v) { doc.version = v; });
        case 1: return project(doc.project);
        case 2: return map(doc.tracks, &DocumentReader::track);
        case 3: return map(doc.clips, &DocumentReader::clip);
        case 4: return map(doc.chapters, &DocumentReader::chapter);
        case 5: return map(doc.plugin_slots, &DocumentReader::plugin_slot);
        case 6:
          doc.track_order.clear();
          return json::read_sequence(r_, "a sequence", [&] {
            return keep(r_.read_u64(), [&](Id id) { doc.track_order.push_back(id); });
          });
        default: return keep(r_.read_u64(), [&](Id v) { doc.increasing_number = v; });
      }
    });
  }

  Result<void> project(Project& p) {
    return json::read_record(r_, "struct Project", kProjectFields, [&](std::size_t field) -> Result<void> {
      switch (field) {
        case 0: return keep(r_.read_f64(), [&](double v) { p.set_playhead_position_in_seconds(v); });
        case 1: return keep(r_.read_f64(), [&](double v) { p.set_master_gain(v); });
        case 2: {
          SlotRefs refs{};
          if (auto ok = slots(refs); !ok) return ok;
          p.set_master_plugin_slots(refs);
          return {};
        }
        default: return keep(r_.read_f64(), [&](double v) { p.set_pixels_per_second(v); });
      }
    });
  }

  Result<void> track(Track& t) {
    return json::read_record(r_, "struct Track", kTrackFields, [&](std::size_t field) -> Result<void> {
      switch (field) {
        case 0: return keep(r_.read_u64(), [&](Id v) { t.set_id(v); });
        case 1: return keep(r_.read_string(), [&](std::string v) { t.set_name(std::move(v)); });
        case 2: return keep(r_.read_bool(), [&](bool v) { t.set_selected(v); });
        case 3: return keep(r_.read_bool(), [&](bool v) { t.set_armed_for_recording(v); });
        case 4: return keep(r_.read_bool(), [&](bool v) { t.set_mute(v); });
        case 5: return keep(r_.read_bool(), [&](bool v) { t.set_solo(v); });
        case 6: return keep(r_.read_f64(), [&](double v) { t.set_input_gain(v); });
        case 7: return keep(r_.read_f64(), [&](double v) { t.set_output_gain(v); });
        default: {
          SlotRefs refs{};
          if (auto ok = slots(refs); !ok) return ok;
          t.set_plugin_slots(refs);
          return {};
        }
      }
    });
  }

  Result<void> clip(Clip& c) {
    return json::read_record(r_, "struct Clip", kClipFields, [&](std::size_t field) -> Result<void> {
      switch (field) {
        case 0: return keep(r_.read_u64(), [&](Id v) { c.set_id(v); });
        case 1: return keep(r_.read_u64(), [&](Id v) { c.set_track_id(v); });
        case 2:
          return keep(r_.read_string("path string"),
                      [&](std::string v) { c.set_source_audio_id(std::move(v)); });
        case 3: return keep(r_.read_f64(), [&](double v) { c.set_source_audio_duration(v); });
        case 4: {
          AudioRegion region;
          if (auto ok = audio_region(region); !ok) return ok;
          c.set_source_region(region);
          return {};
        }
        case 5: {
          AudioRegion region;
          if (auto ok = audio_region(region); !ok) return ok;
          c.set_track_region(region);
          return {};
        }
        case 6: return keep(r_.read_f64(), [&](double v) { c.set_fade_in_duration(v); });
        default: return keep(r_.read_f64(), [&](double v) { c.set_fade_out_duration(v); });
      }
    });
  }

  Result<void> audio_region(AudioRegion& region) {
    return json::read_record(r_, "struct AudioRegion", kRegionFields, [&](std::size_t field) {
      return keep(r_.read_f64(), [&](double v) { (field == 0 ? region.from_sec : region.to_sec) = v; });
    });
  }

  Result<void> chapter(Chapter& c) {
    return json::read_record(r_, "struct Chapter", kChapterFields, [&](std::size_t field) -> Result<void> {
      switch (field) {
        case 0: return keep(r_.read_u64(), [&](Id v) { c.set_id(v); });
        case 1: return keep(r_.read_string(), [&](std::string v) { c.set_title(std::move(v)); });
        default: return keep(r_.read_f64(), [&](double v) { c.set_from_sec(v); });
      }
    });
  }

  Result<void> plugin_slot(PluginSlot& s) {
    return json::read_record(r_, "struct PluginSlot", kPluginSlotFields, [&](std::size_t field) -> Result<void> {
      switch (field) {
        case 0: return keep(r_.read_u64(), [&](Id v) { s.set_id(v); });
        case 1:
          return keep(r_.read_string(), [&](std::string v) { s.set_plugin_description_id(std::move(v)); });
        case 2: return keep(r_.read_string(), [&](std::string v) { s.set_plugin_name(std::move(v)); });
        case 3: {
          // Decoded straight from the document's text when the string has no escapes.
          auto text = r_.read_string_view(scratch_);
          if (!text) return corvane::pass_on(text);
          auto bytes = base64::decode(*text);
          if (!bytes) return r_.fail_here(bytes.error());
          s.set_plugin_state(std::move(*bytes));
          return {};
        }
        default: return keep(r_.read_bool(), [&](bool v) { s.set_bypassed(v); });
      }
    });
  }

  Result<void> slots(SlotRefs& refs) {
    return json::read_fixed_array(r_, kSlotsPerStrip, [&](std::size_t i) -> Result<void> {
      auto null = r_.read_null();
      if (!null) return corvane::pass_on(null);
      if (*null) {
        refs[i].reset();
        return {};
      }
      return keep(r_.read_u64(), [&](Id v) { refs[i] = v; });
    });
  }

  // A map of records keyed by ids in quotes; of two equal keys the later entry wins.
  template <class Record>
  Result<void> map(std::map<Id, Record>& out, Result<void> (DocumentReader::*read)(Record&)) {
    out.clear();
    return json::read_u64_map(r_, "a map", [&](Id key) -> Result<void> {
      Record record;
      if (auto ok = (this->*read)(record); !ok) return ok;
      if (out.empty() || out.rbegin()->first < key) {
        out.emplace_hint(out.end(), key, std::move(record));
      } else {
        out.insert_or_assign(key, std::move(record));
      }
      return {};
    });
  }

  json::Reader r_;
  std::string scratch_;
};

// Ids must stay below 2^63: the flat interface carries them as signed 64-bit values.
constexpr Id kIdLimit = Id{1} << 63;

std::string too_large(std::string_view what, Id id) {
  return std::string(what) + " " + std::to_string(id) + " is too large (ids end at " +
         std::to_string(kIdLimit - 1) + ")";
}

template <class Record>
Result<void> check_keys(const std::map<Id, Record>& records, std::string_view kind, Id& largest) {
  for (const auto& [key, record] : records) {
    if (record.id() != key) {
      return corvane::fail(std::string(kind) + " under key \"" + std::to_string(key) + "\" has id " +
                           std::to_string(record.id()));
    }
    if (key >= kIdLimit) return corvane::fail(too_large(std::string(kind) + " id", key));
    largest = std::max(largest, key);
  }
  return {};
}

// What the core relies on in a document of this format version (see the header).
Result<void> check_document(DataSource& doc) {
  Id largest = 0;
  if (auto ok = check_keys(doc.tracks, "track", largest); !ok) return ok;
  if (auto ok = check_keys(doc.clips, "clip", largest); !ok) return ok;
  if (auto ok = check_keys(doc.chapters, "chapter", largest); !ok) return ok;
  if (auto ok = check_keys(doc.plugin_slots, "plugin slot", largest); !ok) return ok;
  for (const auto& [id, clip] : doc.clips) {
    // A deleted track's id still counts as handed out.
    if (clip.track_id() >= kIdLimit) {
      return corvane::fail("clip " + std::to_string(id) + " names a track id that is too large (" +
                           std::to_string(clip.track_id()) + ")");
    }
    largest = std::max(largest, clip.track_id());
  }

  if (!doc.track_order.empty()) {
    std::set<Id> listed;
    for (const Id id : doc.track_order) {
      if (!doc.tracks.contains(id)) {
        return corvane::fail("track_order names unknown track " + std::to_string(id));
      }
      if (!listed.insert(id).second) {
        return corvane::fail("track_order names track " + std::to_string(id) + " twice");
      }
    }
    for (const auto& [id, track] : doc.tracks) {
      if (!listed.contains(id)) {
        return corvane::fail("track_order leaves out track " + std::to_string(id));
      }
    }
  }

  std::map<Id, std::string> referenced;  // plugin slot id -> the strip position naming it
  auto check_strip = [&](const SlotRefs& refs, const std::string& strip) -> Result<void> {
    for (std::size_t i = 0; i < refs.size(); ++i) {
      if (!refs[i]) continue;
      const Id id = *refs[i];
      const std::string here = strip + " slot " + std::to_string(i);
      if (!doc.plugin_slots.contains(id)) {
        return corvane::fail(here + " refers to unknown plugin slot " + std::to_string(id));
      }
      const auto [it, fresh] = referenced.emplace(id, here);
      if (!fresh) {
        return corvane::fail("plugin slot " + std::to_string(id) + " is referenced twice (" +
                             it->second + " and " + here + ")");
      }
    }
    return {};
  };
  for (const auto& [id, track] : doc.tracks) {
    if (auto ok = check_strip(track.plugin_slots(), "track " + std::to_string(id)); !ok) return ok;
  }
  if (auto ok = check_strip(doc.project.master_plugin_slots(), "master"); !ok) return ok;

  if (doc.increasing_number >= kIdLimit) return corvane::fail(too_large("increasing_number", doc.increasing_number));
  // A counter below an id in use would hand that id out again and replace its record.
  doc.increasing_number = std::max(doc.increasing_number, largest);
  return {};
}

// Field by field what the compact form writes. Numbers are compared by their bits, as their
// text tells 0.0 from -0.0.
bool same_number(double a, double b) noexcept {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool same_region(const AudioRegion& a, const AudioRegion& b) noexcept {
  return same_number(a.from_sec, b.from_sec) && same_number(a.to_sec, b.to_sec);
}

bool same_record(const Track& a, const Track& b) noexcept {
  return a.id() == b.id() && a.name() == b.name() && a.is_selected() == b.is_selected() &&
         a.is_armed_for_recording() == b.is_armed_for_recording() && a.is_mute() == b.is_mute() &&
         a.is_solo() == b.is_solo() && same_number(a.input_gain(), b.input_gain()) &&
         same_number(a.output_gain(), b.output_gain()) && a.plugin_slots() == b.plugin_slots();
}

bool same_record(const Clip& a, const Clip& b) noexcept {
  return a.id() == b.id() && a.track_id() == b.track_id() && a.source_audio_id() == b.source_audio_id() &&
         same_number(a.source_audio_duration(), b.source_audio_duration()) &&
         same_region(a.source_region(), b.source_region()) && same_region(a.track_region(), b.track_region()) &&
         same_number(a.fade_in_duration(), b.fade_in_duration()) &&
         same_number(a.fade_out_duration(), b.fade_out_duration());
}

bool same_record(const Chapter& a, const Chapter& b) noexcept {
  return a.id() == b.id() && a.title() == b.title() && same_number(a.from_sec(), b.from_sec());
}

bool same_record(const PluginSlot& a, const PluginSlot& b) noexcept {
  return a.id() == b.id() && a.plugin_description_id() == b.plugin_description_id() &&
         a.plugin_name() == b.plugin_name() && std::ranges::equal(a.plugin_state(), b.plugin_state()) &&
         a.is_bypassed() == b.is_bypassed();
}

template <class Record>
bool same_records(const std::map<Id, Record>& a, const std::map<Id, Record>& b) noexcept {
  return std::ranges::equal(a, b, [](const auto& x, const auto& y) {
    return x.first == y.first && same_record(x.second, y.second);
  });
}

bool same_saved_fields(const DataSource& a, const DataSource& b) noexcept {
  const Project& p = a.project;
  const Project& q = b.project;
  return a.version == b.version &&
         same_number(p.playhead_position_in_seconds(), q.playhead_position_in_seconds()) &&
         same_number(p.master_gain(), q.master_gain()) && p.master_plugin_slots() == q.master_plugin_slots() &&
         same_number(p.pixels_per_second(), q.pixels_per_second()) && same_records(a.tracks, b.tracks) &&
         same_records(a.clips, b.clips) && same_records(a.chapters, b.chapters) &&
         same_records(a.plugin_slots, b.plugin_slots) && a.track_order == b.track_order &&
         a.increasing_number == b.increasing_number;
}

}  // namespace

Result<DataSource> parse_project(std::string_view text) {
  auto doc = DocumentReader(text).read();
  if (!doc) return doc;
  // A newer format is refused by its version alone, whatever it holds.
  if (doc->version < 2) {
    CORVANE_TRY(check_document(*doc));
  }
  return doc;
}

Result<DataSource> DataSource::load(std::string_view path) {
  auto text = read_whole_file(path);
  if (!text) return corvane::pass_on(text);
  return parse_project(*text);
}

ProjectFileLoad load_project_file(std::string_view path) {
  auto doc = DataSource::load(path);
  if (!doc) {
    corvane::log::error("failed to load project: " + doc.error());
    return {LoadOutcome::file_corrupted, std::nullopt};
  }
  if (doc->version >= 2) return {LoadOutcome::app_outdated, std::nullopt};
  return {LoadOutcome::success, std::move(*doc)};
}

Result<bool> has_changes_against(const DataSource& document, std::optional<std::string_view> path) {
  std::optional<DataSource> reference;
  if (path) {
    auto doc = DataSource::load(*path);
    if (!doc) return corvane::pass_on(doc);
    reference = std::move(*doc);
  } else {
    reference = DataSource::new_document();
  }
  // The answer is whether the two compact forms differ. The compact form writes every saved
  // field and tells every two values apart, and a document read from a file can always be
  // written, so equal saved fields mean equal forms. Only when the fields differ is the
  // current document formatted, to report the error it may give instead of a change.
  if (same_saved_fields(document, *reference)) return false;
  auto mine = document.to_compact_json();
  if (!mine) return corvane::pass_on(mine);
  auto theirs = reference->to_compact_json();
  if (!theirs) return corvane::pass_on(theirs);
  return *mine != *theirs;
}

}  // namespace drune
