#pragma once
// The project document: one DataSource owns, by value, the project settings, the tracks,
// the clips, the chapter markers and the occupied plugin slots. Records refer to one
// another only by id. Tracks, clips, chapters and plugin slots share one id space.
//
// The document is used on the GUI thread only and takes no locks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/result.h"
#include "models/audio_region.h"
#include "models/clip_list.h"
#include "models/clip_overlap_index.h"
#include "models/id_map.h"

namespace drune {

using Id = std::uint64_t;

// Every strip (each track, and the master) has exactly four plugin slot references.
inline constexpr std::size_t kSlotsPerStrip = 4;

// A plugin slot reference: empty, or the id of a PluginSlot of the document.
using SlotRef = std::optional<Id>;
using SlotRefs = std::array<SlotRef, kSlotsPerStrip>;

// Fade length of a clip that has none given, seconds.
inline constexpr double kDefaultFadeDuration = 0.003;
// Fade length at the new edges of a clip split in two, seconds.
inline constexpr double kSplitFadeDuration = 0.003;

// A value from the flat interface: negative gives none, anything else the same number.
std::optional<Id> id_from_i64(std::int64_t value) noexcept;

// Project settings.
class Project {
 public:
  Project() = default;

  // Not saved: the device's sample rate as last told by the application, 0 until told.
  std::uint64_t sample_rate() const noexcept { return sample_rate_; }
  double playhead_position_in_seconds() const noexcept { return playhead_position_in_seconds_; }
  double master_gain() const noexcept { return master_gain_; }
  const SlotRefs& master_plugin_slots() const noexcept { return master_plugin_slots_; }
  double pixels_per_second() const noexcept { return pixels_per_second_; }

  // Stored unchanged; the controller and the edit commands decide the ranges.
  void set_sample_rate(std::uint64_t value) noexcept { sample_rate_ = value; }
  void set_playhead_position_in_seconds(double value) noexcept { playhead_position_in_seconds_ = value; }
  void set_master_gain(double value) noexcept { master_gain_ = value; }
  void set_master_plugin_slots(const SlotRefs& value) noexcept { master_plugin_slots_ = value; }
  // index < kSlotsPerStrip (checked: an index out of range stops the program).
  void set_master_plugin_slot(std::size_t index, SlotRef value);
  void set_pixels_per_second(double value) noexcept { pixels_per_second_ = value; }

  bool operator==(const Project&) const = default;

 private:
  std::uint64_t sample_rate_ = 0;
  double playhead_position_in_seconds_ = 0.0;
  double master_gain_ = 1.0;
  SlotRefs master_plugin_slots_{};
  double pixels_per_second_ = 24.0;
};

class Track {
 public:
  Track() = default;
  Track(Id id, std::string name) : id_(id), name_(std::move(name)) {}

  Id id() const noexcept { return id_; }
  std::string_view name() const noexcept { return name_; }
  bool is_selected() const noexcept { return is_selected_; }
  bool is_armed_for_recording() const noexcept { return is_armed_for_recording_; }
  bool is_mute() const noexcept { return is_mute_; }
  bool is_solo() const noexcept { return is_solo_; }
  double input_gain() const noexcept { return input_gain_; }
  double output_gain() const noexcept { return output_gain_; }
  const SlotRefs& plugin_slots() const noexcept { return plugin_slots_; }

  // The direct setters store the value unchanged, without clamping.
  void set_mute(bool value) noexcept { is_mute_ = value; }
  void set_solo(bool value) noexcept { is_solo_ = value; }
  void set_input_gain(double value) noexcept { input_gain_ = value; }
  void set_output_gain(double value) noexcept { output_gain_ = value; }

  // For the edit commands, the controller and the reader.
  void set_id(Id value) noexcept { id_ = value; }
  void set_name(std::string value) { name_ = std::move(value); }
  void set_selected(bool value) noexcept { is_selected_ = value; }
  void set_armed_for_recording(bool value) noexcept { is_armed_for_recording_ = value; }
  void set_plugin_slots(const SlotRefs& value) noexcept { plugin_slots_ = value; }
  // index < kSlotsPerStrip (checked: an index out of range stops the program).
  void set_plugin_slot(std::size_t index, SlotRef value);

  bool operator==(const Track&) const = default;

 private:
  Id id_ = 0;
  std::string name_ = "Untitled Track";
  bool is_selected_ = false;
  bool is_armed_for_recording_ = false;
  bool is_mute_ = false;
  bool is_solo_ = false;
  double input_gain_ = 1.0;
  double output_gain_ = 1.0;
  SlotRefs plugin_slots_{};
};

// A region of a source audio file placed on a track.
class Clip {
 public:
  Clip() = default;
  Clip(Id id, Id track_id, std::string source_audio_id, double source_audio_duration,
       AudioRegion source_region, AudioRegion track_region)
      : id_(id),
        track_id_(track_id),
        source_audio_id_(std::move(source_audio_id)),
        source_audio_duration_(source_audio_duration),
        source_region_(source_region),
        track_region_(track_region) {}

  Id id() const noexcept { return id_; }
  Id track_id() const noexcept { return track_id_; }
  // The source file's path (UTF-8 text; the writer refuses anything else).
  std::string_view source_audio_id() const noexcept { return source_audio_id_; }
  double source_audio_duration() const noexcept { return source_audio_duration_; }
  AudioRegion source_region() const noexcept { return source_region_; }
  AudioRegion track_region() const noexcept { return track_region_; }
  double fade_in_duration() const noexcept { return fade_in_duration_; }
  double fade_out_duration() const noexcept { return fade_out_duration_; }
  // Not saved.
  bool is_selected() const noexcept { return is_selected_; }
  bool is_recording() const noexcept { return is_recording_; }

  // For the edit commands, the controller and the reader.
  void set_id(Id value) noexcept { id_ = value; }
  void set_track_id(Id value) noexcept { track_id_ = value; }
  void set_source_audio_id(std::string value) { source_audio_id_ = std::move(value); }
  void set_source_audio_duration(double value) noexcept { source_audio_duration_ = value; }
  void set_source_region(AudioRegion value) noexcept { source_region_ = value; }
  void set_track_region(AudioRegion value) noexcept { track_region_ = value; }
  void set_fade_in_duration(double value) noexcept { fade_in_duration_ = value; }
  void set_fade_out_duration(double value) noexcept { fade_out_duration_ = value; }
  void set_selected(bool value) noexcept { is_selected_ = value; }
  void set_recording(bool value) noexcept { is_recording_ = value; }

  bool operator==(const Clip&) const = default;

 private:
  Id id_ = 0;
  Id track_id_ = 0;
  std::string source_audio_id_;
  double source_audio_duration_ = 0.0;
  AudioRegion source_region_;
  AudioRegion track_region_;
  double fade_in_duration_ = kDefaultFadeDuration;
  double fade_out_duration_ = kDefaultFadeDuration;
  bool is_selected_ = false;
  bool is_recording_ = false;
};

class Chapter {
 public:
  Chapter() = default;
  Chapter(Id id, std::string title, double from_sec)
      : id_(id), title_(std::move(title)), from_sec_(from_sec) {}

  Id id() const noexcept { return id_; }
  std::string_view title() const noexcept { return title_; }
  double from_sec() const noexcept { return from_sec_; }
  // Not saved.
  bool is_selected() const noexcept { return is_selected_; }

  // For the edit commands, the controller and the reader.
  void set_id(Id value) noexcept { id_ = value; }
  void set_title(std::string value) { title_ = std::move(value); }
  void set_from_sec(double value) noexcept { from_sec_ = value; }
  void set_selected(bool value) noexcept { is_selected_ = value; }

  bool operator==(const Chapter&) const = default;

 private:
  Id id_ = 0;
  std::string title_ = "Untitled Chapter";
  double from_sec_ = 0.0;
  bool is_selected_ = false;
};

// An occupied plugin slot of a track or of the master strip.
class PluginSlot {
 public:
  PluginSlot() = default;
  PluginSlot(Id id, std::string plugin_description_id, std::string plugin_name,
             std::vector<std::uint8_t> plugin_state = {}, bool is_bypassed = false)
      : id_(id),
        plugin_description_id_(std::move(plugin_description_id)),
        plugin_name_(std::move(plugin_name)),
        plugin_state_(std::move(plugin_state)),
        is_bypassed_(is_bypassed) {}

  Id id() const noexcept { return id_; }
  std::string_view plugin_description_id() const noexcept { return plugin_description_id_; }
  std::string_view plugin_name() const noexcept { return plugin_name_; }
  // The plugin's saved state, opaque to the model.
  std::span<const std::uint8_t> plugin_state() const noexcept { return plugin_state_; }
  bool is_bypassed() const noexcept { return is_bypassed_; }

  // Replaces the whole state; the old bytes are released.
  void set_plugin_state(std::vector<std::uint8_t> value) noexcept { plugin_state_ = std::move(value); }
  void set_bypassed(bool value) noexcept { is_bypassed_ = value; }

  // For the plugin-slot operations and the reader.
  void set_id(Id value) noexcept { id_ = value; }
  void set_plugin_description_id(std::string value) { plugin_description_id_ = std::move(value); }
  void set_plugin_name(std::string value) { plugin_name_ = std::move(value); }

  bool operator==(const PluginSlot&) const = default;

 private:
  Id id_ = 0;
  std::string plugin_description_id_;
  std::string plugin_name_;
  std::vector<std::uint8_t> plugin_state_;
  bool is_bypassed_ = false;
};

// The clips by id, with a lookup table beside the ordered map (see IdMap).
using ClipMap = IdMap<Clip>;

// The document. The controller reads and changes the maps, track_order, the indexes and
// the counter directly; it keeps the invariants:
//  1. each record's id equals its map key;
//  2. ids are unique across the four maps and none is above increasing_number;
//  3. track_order lists every key of tracks exactly once;
//  4. track_positions maps the track id at each position of track_order to that position;
//  5. chapter_order holds every chapter once, in start order as of its last rebuild;
//  6. clips_by_track lists every clip once, under its track_id (a deleted track's clips
//     stay in clips and in clips_by_track);
//  7. every slot reference names a PluginSlot, and no two slot positions name the same one.
struct DataSource {
  // Saved fields, in the order of the file.
  std::int64_t version = 1;
  Project project;
  std::map<Id, Track> tracks;
  ClipMap clips;
  std::map<Id, Chapter> chapters;
  std::map<Id, PluginSlot> plugin_slots;
  std::vector<Id> track_order;
  // The last id handed out.
  Id increasing_number = 0;

  // Indexes, never saved; rebuilt by rebuild_indexes() and kept up by the document
  // operations below. A clip list keeps the order in which its clips arrived (an inserted
  // or moved clip goes to the end); that order decides which clip a trim cuts first.
  std::map<Id, std::size_t> track_positions;
  std::vector<Id> chapter_order;
  std::map<Id, ClipList> clips_by_track;
  // The clips of each track by time, for the trims after a move or a paste.
  ClipOverlapIndex clip_overlaps;

  // The new document: version 1, one track with id 1 named "Untitled Track", selected and
  // armed, gains 1.0, four empty slots; master gain 1.0, zoom 24.0, playhead 0.0, sample
  // rate 0; increasing_number 1. Its indexes are built.
  static DataSource new_document();

  // Hands out the next id: increasing_number + 1, written back. Ids are never reused.
  // A counter at the largest value cannot hand out another id; that breaks an invariant of
  // the document and stops the program (the reader refuses such a counter).
  Id next_id();

  // Rebuilds every index from the saved fields: track_positions, chapter_order and the clip
  // lists with their overlap index (each list then in ascending clip id). The edit
  // commands never call it: they keep the lists in order of arrival.
  void rebuild_indexes();
  // track_positions: the id at each position of track_order maps to that position.
  void rebuild_track_positions();
  // chapter_order: the chapters in id order, sorted stably by from_sec. A start that is not
  // a number sorts after every number, so the order stays a strict one.
  void rebuild_chapter_order();
  // clips_by_track with each track's clips in ascending id, and the overlap index.
  void rebuild_clip_lists();

  // The document operations of the edit commands. Each keeps the indexes in step. The
  // stops below are broken invariants: the callers keep these preconditions.

  // Stores a copy of `clip` under its id (replacing a clip stored there) and appends the id
  // to the list of its track_id, made when missing.
  void insert_clip(Clip clip);
  // Removes the clip and the first occurrence of its id from its track's list; the list
  // stays, also when empty. None when no clip has the id.
  std::optional<Clip> remove_clip(Id clip_id);
  // Gives the clip `track_id` (not checked) and moves its id from the old track's list to
  // the end of the new one's, made when missing. The old track id, or none when no clip
  // has the id.
  std::optional<Id> move_clip_to_track(Id clip_id, Id track_id);
  // Closes the gaps that removals left in the clip lists (see ClipList), so that reading
  // a clip at a position is direct again. The controller runs it after every edit.
  void close_clip_list_gaps();
  // Sets the track region of `clip`, a clip stored in this document. Inline: part of the
  // recording poll's shape (see ProjectController::update_recording_clip), which the edit
  // benchmark's poll ratio measured as paying.
  void set_clip_track_region(Clip& clip, AudioRegion region) {
    const AudioRegion old = clip.track_region();
    clip.set_track_region(region);
    clip_overlaps.set_region(clip.id(), clip.track_id(), old.from_sec, old.to_sec, region.from_sec, region.to_sec);
  }
  // The clips of `track_id`'s list whose track region starts before to_sec and ends after
  // from_sec, both strictly, in list order. Stops when the list names an id that is not a
  // stored clip of that track.
  std::vector<Id> clips_overlapping(Id track_id, double from_sec, double to_sec) const;

  // Stores a copy of `chapter` under its id (replacing one stored there), then rebuilds
  // chapter_order.
  void insert_chapter(Chapter chapter);
  // Removes the chapter, then rebuilds chapter_order. None when no chapter has the id.
  std::optional<Chapter> remove_chapter(Id chapter_id);

  // Inserts the track's id into track_order at `index` (index == length appends) and stores
  // a copy of the track, replacing one stored under its id. The first track of a document
  // without tracks is selected and armed, whatever the record says. Stops when `index` is
  // past the end of track_order.
  void insert_track(Track track, std::size_t index);
  // Takes the id at `index` out of track_order and removes its track. When tracks remain,
  // the removed track's selection and arming pass to the track now at `index` (the new last
  // track when it was the last); a flag it did not have stays as it was on that track. The
  // removed record comes back neither selected nor armed. When the id at `index` has no
  // track record nothing changes and the result is none. Stops when `index` is at or past
  // the end of track_order.
  std::optional<Track> remove_track_at(std::size_t index);
  // Exchanges the ids at two positions of track_order. Stops when either is at or past its
  // end.
  void swap_tracks(std::size_t index_a, std::size_t index_b);

  // Writes the document to `path` in the pretty layout. Steps: the parent folder (a path
  // without one fails with "unable to get parent dir of '<path>'"), the whole document
  // formatted in memory, missing folders created, then the safe write (a temporary file
  // renamed over the target), so a failed save leaves the old file as it was. Fails without
  // touching anything on a number that is not finite or text that is not UTF-8 (a clip path
  // gives "path contains invalid UTF-8 characters"), and on a text larger than a load takes
  // (kMaxReadBytes, file_io.h): "the project file would be larger than 1 GiB".
  corvane::Result<void> save(std::string_view path) const;
  // The same with a cap of `max_bytes` ("... larger than N bytes" unless it is a whole number
  // of GiB), so that the cap itself can be tried on small documents.
  corvane::Result<void> save(std::string_view path, std::uint64_t max_bytes) const;

  // Reads a document from `path`. The result has the unsaved fields at their defaults and
  // empty indexes; the controller builds them when it installs the document.
  // Defined by the project file reader (data_source_reader.cpp), not beside the writer.
  static corvane::Result<DataSource> load(std::string_view path);

  // The document in the pretty layout (what save writes) and in the compact layout (what
  // the change test compares). Both fail as save does on values the file cannot hold.
  corvane::Result<std::string> to_pretty_json() const;
  corvane::Result<std::string> to_compact_json() const;

  bool operator==(const DataSource&) const = default;
};

}  // namespace drune
