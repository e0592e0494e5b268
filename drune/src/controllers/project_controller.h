#pragma once
// The project controller: the one object through which the rest of the program reads and
// edits a project. It owns the document, the undo and redo stacks of edit commands, the
// pending transactions, the clipboard, the cached bounds of the clip selection, the clip of
// a running recording, and the recent-files list and the update check.
//
// Every undoable edit goes through record(): the command is applied and its inverse pushed
// on the undo stack. Only record(), undo, redo and the installing of a document touch the
// stacks.
//
// The modified flag says that the clip arrangement or the track order may have changed, so
// that the engine's clip list must be rebuilt; take_modified() reads and clears it. It does
// not mean "unsaved": whether the project has unsaved changes is the change test of the
// project file (models/data_source_reader.h).
//
// GUI thread only, one call at a time, no locks. Movable, not copyable. The operations of
// each area live in a file of their own (project_controller_*.cpp).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "controllers/edit_command.h"
#include "controllers/recent_files.h"
#include "controllers/update_checker.h"
#include "corvane/result.h"
#include "models/data_source.h"
#include "models/data_source_reader.h"

namespace drune {

// How a hit of select_clips combines with a clip's current selection: Empty keeps it, Mono
// makes the selection exactly the hits, Union adds the hits, Toggle flips them. The values
// are those of the flat interface's SELECTION_STYLE_*.
enum class SelectionStyle : int { Empty = 0, Mono = 1, Union = 2, Toggle = 3 };

// The bounds of a set of clips: the smallest and largest position in track_order of their
// tracks, the earliest start and the latest end of their track regions.
struct SelectionBounds {
  std::size_t min_track_index = 0;
  std::size_t max_track_index = 0;
  double min_start_sec = 0.0;
  double max_end_sec = 0.0;
  bool operator==(const SelectionBounds&) const = default;
};

// Makes the update check of a new controller; a failure leaves the controller without one.
using UpdateCheckerFactory = std::function<corvane::Result<UpdateChecker>()>;

class ProjectController {
 public:
  // The controller of the program: the new document as it is (modified clear, stacks
  // empty) and the update check with its network worker. When the worker cannot be started
  // the controller has no update check, and nothing is printed.
  static ProjectController create();
  // The same with the update check made by `make_update_checker` (for tests: one that
  // fails, or one on a fake transport).
  explicit ProjectController(const UpdateCheckerFactory& make_update_checker);

  // The new document as it is (modified clear, stacks empty); no update check and no
  // thread. For the editing tests, benchmarks and tools; the program uses create().
  ProjectController();
  // Takes over a prepared document: an empty track_order is filled with every track id in
  // ascending order, then every index is rebuilt. Modified clear, stacks empty. For tests,
  // benchmarks and tools.
  explicit ProjectController(DataSource document);

  ProjectController(ProjectController&&) noexcept = default;
  ProjectController& operator=(ProjectController&&) noexcept = default;
  ProjectController(const ProjectController&) = delete;
  ProjectController& operator=(const ProjectController&) = delete;
  ~ProjectController() = default;

  // Applies `command` to the document and gives back its inverse, Nothing when there is
  // nothing to undo. Never fails for a missing clip, chapter or track id (the kind yields
  // Nothing); a breached precondition (a track position past the order, a clip list that
  // names no stored clip) stops the program. It may leave gaps in the clip lists, which
  // record(), undo() and redo() close before they return.
  EditCommand apply(const EditCommand& command);
  // The same, taking what it can from `command` instead of copying it (an inserted clip
  // moves into the document). The command is left valid but unspecified.
  EditCommand apply(EditCommand&& command);

  // Records one edit: applies `command`; a Nothing inverse is dropped and both stacks stay
  // as they are; any other inverse is pushed on the undo stack and the redo stack is
  // emptied. True when an undo step was recorded.
  bool record(const EditCommand& command);
  bool record(EditCommand&& command);

  // Returns the modified flag and clears it.
  bool take_modified() noexcept { return std::exchange(modified_, false); }

  // Undo and redo (project_controller.cpp). Each takes the newest command of its stack,
  // applies it and pushes the result, unless it is Nothing, on the other stack; neither
  // clears the other stack, and an empty stack does nothing. The modified flag is set only
  // by the kinds applied.
  bool can_undo() const noexcept { return !undo_stack_.empty(); }
  bool can_redo() const noexcept { return !redo_stack_.empty(); }
  void undo();
  void redo();

  // The document's life (project_controller.cpp).
  // Installs a document (a load, or a reset with DataSource::new_document()): both stacks
  // and the transactions are emptied, the modified flag is set, the clipboard is emptied,
  // the recording clip and the selection bounds are forgotten, an empty track_order gets
  // every track id in ascending order and every index is rebuilt. The document is taken
  // as it is: the reader has checked what the editing relies on.
  void replace_data_source(DataSource document);
  // Reads the project file at `path` and installs it (success). A file that cannot be read
  // or parsed prints "[ERROR] failed to load project: " and the message (file_corrupted);
  // a file of format version 2 or higher prints nothing (app_outdated). In both cases the
  // controller stays exactly as it was.
  LoadOutcome load(std::string_view path);
  // Writes the document to `path` (DataSource::save); the error is returned, nothing is
  // printed. Neither the modified flag nor the stacks change.
  corvane::Result<void> save(std::string_view path) const;
  // Whether the document differs from the file at `path` read back, or from the new
  // document without a path (compact forms compared). Errors are returned, not printed.
  corvane::Result<bool> has_changes_against(std::optional<std::string_view> path) const;

  // Tracks, chapters, plugin slots, settings and the recording clip
  // (project_controller_tracks.cpp). Structural and naming edits are recorded; selection,
  // arming, gains, mute, solo, plugin slots, playhead, sample rate and zoom are changed
  // directly: no undo step, and the modified flag stays as it is.

  // Tracks. Positions are places in track_order.
  std::size_t track_count() const noexcept { return data_source_.track_order.size(); }
  // None at or past the count.
  std::optional<Id> track_id_at(std::size_t position) const;
  std::optional<std::size_t> track_index_of(Id track_id) const;
  // Every track, in id order (not the track order).
  const std::map<Id, Track>& tracks() const noexcept { return data_source_.tracks; }
  // The record, for reading or for a direct change of its gains, mute and solo.
  Track* track(Id track_id);
  const Track* track(Id track_id) const;
  // The position of the first armed (selected) track in id order.
  std::optional<std::size_t> armed_track_index() const;
  std::optional<std::size_t> selected_track_index() const;
  // A new "Untitled Track" at `position` (at most the count: past it the program stops);
  // its id. The first track of a document without tracks becomes selected and armed. None,
  // nothing added and no id used, when the document has as many tracks as the engine has
  // strips (vesk::kTrackStripCount): a further track would never be heard.
  std::optional<Id> add_track(std::size_t position);
  // Nothing unless a != b and both are below the count.
  void swap_tracks(std::size_t a, std::size_t b);
  // The track's selection and arming pass on; its clips stay in the document. A position at
  // or past the count stops the program.
  void delete_track(std::size_t position);
  void rename_track(Id track_id, std::string name);
  // The flag on that track only; an unknown id clears it on every track.
  void select_track(Id track_id);
  void arm_track(Id track_id);

  // Chapters. Positions are places in chapter_order. None of these sets the modified flag.
  std::size_t chapter_count() const noexcept { return data_source_.chapter_order.size(); }
  std::optional<Id> chapter_id_at(std::size_t position) const;
  const Chapter* chapter(Id chapter_id) const;
  // A new "Untitled Chapter"; nothing for a start that is not finite.
  void add_chapter(double from_sec);
  void delete_chapter(Id chapter_id);
  // The order of the chapters stays as it is until the next insertion or removal. Nothing
  // for a start that is not finite.
  void shift_chapter(Id chapter_id, double from_sec);
  void rename_chapter(Id chapter_id, std::string title);
  void select_chapter(Id chapter_id);
  void deselect_chapters();
  bool has_selected_chapters() const;

  // Plugin slots: `track` none means the master strip; an index of kSlotsPerStrip or more
  // makes every one of these do nothing and answer none.
  struct LoadedPlugin {
    Id slot_id = 0;
    std::optional<Id> replaced_slot_id;
    bool operator==(const LoadedPlugin&) const = default;
  };
  // The record, for reading or for a direct change of its state and bypass.
  PluginSlot* plugin_slot(Id slot_id);
  const PluginSlot* plugin_slot(Id slot_id) const;
  std::optional<Id> plugin_slot_id(std::optional<Id> track, std::size_t index) const;
  // A new slot record in the entry, replacing (and removing) the record that was there. The
  // id is taken before the track is looked up, so an unknown track uses one up.
  std::optional<LoadedPlugin> load_plugin(std::optional<Id> track, std::size_t index, std::string description_id,
                                          std::string name, std::vector<std::uint8_t> state);
  // Empties the entry and removes its record; the id it held.
  std::optional<Id> unload_plugin(std::optional<Id> track, std::size_t index);
  // Exchanges two entries, across strips too; nothing when either track is unknown.
  void swap_plugins(std::optional<Id> track_a, std::size_t index_a, std::optional<Id> track_b,
                    std::size_t index_b);

  // Settings and sources. Each setter answers the value stored.
  const Project& project() const noexcept { return data_source_.project; }
  double set_playhead_position(double seconds);
  std::uint64_t set_sample_rate(std::uint64_t frames_per_second);
  // Kept within 0.25..24000; a value that is not a number is stored as it is.
  double set_pixels_per_second(double value);
  // Recorded (every call one undo step); the gain after the edit, within 0..1.
  double set_master_gain(double gain);
  // The distinct source paths of every stored clip, those of deleted tracks and the
  // recording clip included.
  std::set<std::string> audio_source_ids() const;

  // The recording clip: one clip that grows at the playhead on the first armed track while
  // the program records. Its insertion and the trims of what it covers become one undo step
  // when it ends.
  // Nothing while a recording clip exists, without an armed track, or with a playhead that
  // is not finite or lies before 0.
  void begin_recording_clip(std::string path);
  // Grows the clip to the playhead (directly, in constant time: it runs at every poll); a
  // playhead that is not finite or lies before the clip leaves it as it is. The clip's id,
  // or none without one.
  std::optional<Id> update_recording_clip() {
    // The poll's shape: the work is out of line and fills a plain id, and the optional is
    // made here, in the caller. The edit benchmark's poll ratio measured this shape at about
    // a third of the time of a poll that returns the optional from the call with
    // set_clip_track_region out of line; measure again before changing it.
    Id id = 0;
    return grow_recording_clip(id) ? std::optional<Id>(id) : std::nullopt;
  }
  // Records the clip with the trims of what it covers as one undo step; false without a
  // recording clip or when its clip is gone.
  bool end_recording_clip();

  // The recent-files list (project_controller_services.cpp). Adding and removing read the
  // list file first, at most once per controller, so that a change made before the list
  // was counted never overwrites the history with a short list.
  void set_recent_files_path(std::string path);
  // Reads the list file the first time; the count, at most 10.
  std::size_t load_recent_files();
  // A copy of the entry at `index`; none at or past the entries held.
  std::optional<std::string> recent_file_at(std::size_t index) const;
  void add_recent_file(std::string_view path);
  void remove_recent_file(std::string_view path);
  // Writes the empty list whatever the file held.
  void clear_recent_files();

  // The update check (project_controller_services.cpp); each does nothing, and
  // latest_app_version answers none, without an update check.
  void start_update_check(std::string_view settings_path, std::string_view current_version, std::string_view build);
  void poll_update_check();
  std::optional<std::string> latest_app_version() const;
  void ignore_latest_app_version(std::string_view settings_path);
  bool has_update_check() const noexcept { return update_checker_.has_value(); }

  // Clip editing (project_controller_clips.cpp). Each undoable operation records one undo
  // step; selection is direct state, never undoable, and never sets the modified flag.

  // A clip of `duration` seconds of the source at `path` at `start` on the track at
  // `position`: source 0..duration, fades 0.003, recorded with the trim of what it covers.
  // None, and nothing recorded, when the duration or the start is not finite or negative,
  // or when the start is so far from 0 that the clip would not keep its length (within a
  // sample at the engine's highest rate). A position at or past the track count stops the
  // program.
  std::optional<Clip> add_clip(std::size_t position, std::string_view path, double duration, double start);
  const Clip* clip(Id clip_id) const;
  std::size_t clip_count_on_track(Id track_id) const;
  // The id at `index` of the track's clip list (the order in which its clips arrived).
  std::optional<Id> clip_id_on_track(Id track_id, std::size_t index) const;

  // Selects exactly the clip `clip_id` (none when no clip has it).
  void select_clip(Id clip_id);
  // Every clip, in id order, is hit when it lies on a listed track and overlaps
  // from_sec..to_sec (a negative to_sec: no upper bound); `style` says what a hit does. An
  // empty list changes nothing.
  void select_clips(const std::vector<Id>& track_ids, double from_sec, double to_sec, SelectionStyle style);
  void deselect_all_clips();
  bool has_selected_clips() const;

  void set_fade_in(Id clip_id, double seconds);
  void set_fade_out(Id clip_id, double seconds);
  // Sets where the clip lies on its track, keeping its audio in place and within its
  // source; trims what it then covers. Nothing unless from <= to, both >= 0, and the new
  // source region is not reversed.
  void adjust_clip_region(Id clip_id, double from_sec, double to_sec);
  // Cuts from_sec..to_sec out of the clip when it overlaps that range (a negative to_sec
  // overlaps nothing here); a range with to_sec before from_sec is refused.
  void cut_clip_by_region(Id clip_id, double from_sec, double to_sec);
  void delete_clip(Id clip_id);
  // Every selected clip, in id order, as one undo step.
  void delete_selected_clips();

  // Moving the selected clips. The limits and the move use the bounds of the clips selected
  // now, on tracks that are in the order (a selected clip of a deleted track stays where
  // it is); without such a clip there are no bounds.
  // The time offset allowed: never before 0.
  double limit_move_offset_seconds(double seconds);
  // The track offset allowed: within the track order.
  std::int64_t limit_move_offset_tracks(std::int64_t tracks);
  // Moves the selected clips `tracks` positions down and `seconds` later (clamped to 0) as
  // one undo step; the moved clips cut what they then cover. A track offset that leaves the
  // order, or a time offset that is not finite or would take a clip so far that it does not
  // keep its length (within a sample at the engine's highest rate; past the largest time,
  // none), is refused: false, nothing changes.
  bool shift_selected_clips(std::int64_t tracks, double seconds);

  // The clipboard: exact copies of the selected clips in id order; with `cut` the
  // selection is then deleted, as its own undo step.
  void copy_selected_clips(bool cut);
  bool can_paste() const noexcept { return !clipboard_.empty(); }
  // New copies of the clipboard's clips, selected, on their own tracks, the earliest at
  // `at_sec`, as one undo step; the length of the pasted span. Clips whose track has left
  // the order are skipped; none, nothing changed, when nothing is left, or when `at_sec` is
  // negative or not finite or would put a clip so far that it does not keep its length.
  std::optional<double> paste_clips(double at_sec);

  // Regions: the tracks at positions first <= p < end, and from_sec..to_sec (a negative
  // to_sec: no upper bound). Copying replaces the clipboard with the clips cut to the
  // region, when there are any; deleting cuts the region out of them as one undo step. A
  // region whose to_sec (not negative) lies before its from_sec holds no clip.
  void copy_clips_in_region(std::size_t first, std::size_t end, double from_sec, double to_sec);
  void cut_clips_in_region(std::size_t first, std::size_t end, double from_sec, double to_sec);
  void delete_clips_in_region(std::size_t first, std::size_t end, double from_sec, double to_sec);

  // Closes the empty stretch of the track at `at_sec`: the clips that end after it move
  // left, keeping their distances, so that the first starts where the clips before end.
  void remove_gap(Id track_id, double at_sec);

  // Hands out the next id of the document, for commands built outside the controller.
  Id next_id() { return data_source_.next_id(); }

  const DataSource& document() const noexcept { return data_source_; }
  const std::vector<EditCommand>& undo_stack() const noexcept { return undo_stack_; }
  const std::vector<EditCommand>& redo_stack() const noexcept { return redo_stack_; }
  const std::unordered_map<std::string, std::vector<EditCommand>>& transactions() const noexcept {
    return transactions_;
  }
  const std::vector<Clip>& clipboard() const noexcept { return clipboard_; }
  const std::optional<std::pair<Id, Id>>& recording_clip() const noexcept { return recording_clip_; }
  const std::optional<SelectionBounds>& selection_bounds() const noexcept { return selection_bounds_; }

 private:
  // The bounds of the selected clips on tracks in the order (cached until the selection or
  // the document changes).
  const std::optional<SelectionBounds>& current_selection_bounds();
  // Drops the cached bounds. Called where edits are applied (apply), where the clip
  // selection changes (select_clip, select_clips, deselect_all_clips) and where the document
  // changes outside an edit (a recording clip that grows, a new document).
  void forget_selection_bounds() noexcept { selection_bounds_.reset(); }
  // The clips of the region in id order.
  std::vector<Id> clips_in_region(std::size_t first, std::size_t end, double from_sec, double to_sec) const;

  // The rest of record() once the command is applied: the gaps closed, the inverse kept.
  bool keep_recorded(EditCommand inverse);
  // update_recording_clip's work (see its shape there): sets `id` and answers true when there
  // is a recording clip.
  bool grow_recording_clip(Id& id);

  // The last step of taking over a document: an empty track_order gets every track id in
  // ascending order, then every index is rebuilt.
  void prepare_indexes();

  // The kinds, one each (project_controller_apply.cpp).
  EditCommand apply_kind(const InsertClip& command);
  EditCommand apply_kind(const UpdateClip& command);
  EditCommand apply_kind(UpdateClip&& command);
  // As apply() of the command, which then holds its own inverse; false where apply() gives
  // Nothing (the command is then left as it was).
  bool apply_and_invert(UpdateClip& command);
  EditCommand apply_kind(const RemoveClip& command);
  EditCommand apply_kind(const TrimOverlaps& command);
  EditCommand apply_kind(const CutClip& command);
  EditCommand apply_kind(const MoveClipToTrack& command);
  EditCommand apply_kind(const InsertChapter& command);
  EditCommand apply_kind(const UpdateChapter& command);
  EditCommand apply_kind(const RemoveChapter& command);
  EditCommand apply_kind(const InsertTrack& command);
  EditCommand apply_kind(const UpdateTrack& command);
  EditCommand apply_kind(const RemoveTrack& command);
  EditCommand apply_kind(const SwapTracks& command);
  EditCommand apply_kind(const UpdateProject& command);
  EditCommand apply_kind(const Batch& command);
  EditCommand apply_kind(const Unrecorded& command);
  EditCommand apply_kind(const Transaction& command);
  EditCommand apply_kind(const Nothing& command);
  // The kinds whose payload apply(EditCommand&&) takes over.
  EditCommand apply_kind(InsertClip&& command);
  EditCommand apply_kind(Batch&& command);
  // A batch's members, each through `apply_member(i)`, with the inverse in reverse order.
  template <class ApplyMember>
  EditCommand apply_members(std::size_t members, ApplyMember apply_member);

  // Inverses of applied edits, newest last.
  std::vector<EditCommand> undo_stack_;
  // Inverses of undone edits, newest last.
  std::vector<EditCommand> redo_stack_;
  // The inverses of each open transaction's uncommitted steps, by key.
  std::unordered_map<std::string, std::vector<EditCommand>> transactions_;
  DataSource data_source_;
  bool modified_ = false;
  // Absent where the program's network worker could not be started, and in the editing
  // constructors above.
  std::optional<UpdateChecker> update_checker_;
  RecentFiles recent_files_;
  // The track id and the clip id of the running recording.
  std::optional<std::pair<Id, Id>> recording_clip_;
  // The clips last copied.
  std::vector<Clip> clipboard_;
  // The cached bounds of the selected clips, filled by current_selection_bounds and
  // forgotten by forget_selection_bounds only.
  std::optional<SelectionBounds> selection_bounds_;
};

}  // namespace drune
