// The reading half of the project file: the records read as their saved fields describe
// them (data_source_fields.h), the checks that keep a damaged file from breaking the core,
// load and the change test.

#include "models/data_source_reader.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "corvane/log.h"
#include "engine_constants.h"
#include "models/data_source_fields.h"
#include "models/file_io.h"

namespace drune {

namespace {

using corvane::Result;

Result<DataSource> read_document(std::string_view text) {
  saved::Reading in(text);
  DataSource doc;
  CORVANE_TRY(saved::read_record(in, doc));
  CORVANE_TRY(in.r.finish());
  return doc;
}

// Ids must stay below 2^63: the flat interface carries them as signed 64-bit values.
constexpr Id kIdLimit = Id{1} << 63;

std::string too_large(std::string_view what, Id id) {
  return std::string(what) + " " + std::to_string(id) + " is too large (ids end at " +
         std::to_string(kIdLimit - 1) + ")";
}

template <class Records>
Result<void> check_keys(const Records& records, std::string_view kind, Id& largest) {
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

  // The engine plays as many tracks as it has strips; more would be kept and edited, and
  // stay silent.
  if (doc.tracks.size() > vesk::kTrackStripCount) {
    return corvane::fail("the project has " + std::to_string(doc.tracks.size()) + " tracks, more than the " +
                         std::to_string(vesk::kTrackStripCount) + " the program plays");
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

}  // namespace

Result<DataSource> parse_project(std::string_view text) {
  auto doc = read_document(text);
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
  if (saved::same_record(document, *reference)) return false;
  auto mine = document.to_compact_json();
  if (!mine) return corvane::pass_on(mine);
  auto theirs = reference->to_compact_json();
  if (!theirs) return corvane::pass_on(theirs);
  return *mine != *theirs;
}

}  // namespace drune
