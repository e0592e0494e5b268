#pragma once
// Random edit steps and the checks that a chain of them can be walked back and forth.
//
// EditSteps makes random but valid commands for a controller's document as it is: finite
// times within 0..1e5 s with from <= to, inserts under fresh ids taken from the document,
// new tracks with four empty slots, change lists that name each property once, cuts only
// over ranges that overlap their clip, and batches whose members keep their preconditions
// when each is applied. Tests of further controller operations add their own steps beside
// these.
//
// EditChain keeps the states of a chain of steps (compact bytes, the real writer) and the
// inverses, then applies the inverses newest first, and the inverses of those inverses in
// turn, comparing every state on the way. Two differences are intended and set aside:
//  - increasing_number: ids are never handed out twice, and inverses never take one, so
//    undo and redo leave the counter as it is and edits never lower it; both are asserted;
//  - the tracks' is_selected and is_armed_for_recording: a track brought back by undo or
//    redo comes back unselected and unarmed (unless it is then the only track), while the
//    flags that passed to a neighbour stay there. They are compared until the chain first
//    undoes or redoes a track insertion or removal, and set aside from there on.
// After every step the indexes must agree with a fresh rebuild (expect_indexes_agree).
//
// expect_stops runs tables of breached preconditions as death tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "controllers/edit_command.h"
#include "controllers/project_controller.h"
#include "models/data_source.h"

namespace drune::testing {

using Rng = std::mt19937_64;

// The clips of `list` that overlap from..to, by a walk over the whole list.
inline std::vector<Id> overlapping_by_scan(const DataSource& doc, const ClipList& list, double from,
                                           double to) {
  std::vector<Id> hits;
  for (const Id id : list) {
    const AudioRegion r = doc.clips.at(id).track_region();
    if (r.from_sec < to && r.to_sec > from) hits.push_back(id);
  }
  return hits;
}

// The indexes against a fresh rebuild: track_positions equal; each track's clip list the
// same ids (order and empty lists aside); chapter_order every chapter once, and equal to a
// fresh rebuild when `chapter_order_rebuilt`; the overlap index finding what a scan of the
// list finds, in list order, for each clip's own region and a few other ranges.
inline ::testing::AssertionResult indexes_agree(const DataSource& doc, bool chapter_order_rebuilt) {
  DataSource fresh = doc;
  fresh.rebuild_indexes();
  if (doc.track_positions != fresh.track_positions) return ::testing::AssertionFailure() << "track_positions differ";
  auto as_sets = [](const std::map<Id, ClipList>& lists) {
    std::map<Id, std::multiset<Id>> sets;
    for (const auto& [track, ids] : lists) {
      if (!ids.empty()) sets[track] = std::multiset<Id>(ids.begin(), ids.end());
    }
    return sets;
  };
  if (as_sets(doc.clips_by_track) != as_sets(fresh.clips_by_track)) {
    return ::testing::AssertionFailure() << "clips_by_track holds other ids than a rebuild";
  }
  std::vector<Id> chapters(doc.chapter_order);
  std::sort(chapters.begin(), chapters.end());
  std::vector<Id> keys;
  for (const auto& [id, chapter] : doc.chapters) keys.push_back(id);
  if (chapters != keys) return ::testing::AssertionFailure() << "chapter_order does not hold every chapter once";
  if (chapter_order_rebuilt && doc.chapter_order != fresh.chapter_order) {
    return ::testing::AssertionFailure() << "chapter_order differs from a rebuild";
  }
  for (const auto& [track, list] : doc.clips_by_track) {
    std::vector<AudioRegion> ranges{{0, 1e9}, {5, 10}, {-1, 0.5}, {20, 20}, {30, 45.5}};
    for (const Id id : list) ranges.push_back(doc.clips.at(id).track_region());
    for (const AudioRegion& range : ranges) {
      const auto expected = overlapping_by_scan(doc, list, range.from_sec, range.to_sec);
      const auto found = doc.clips_overlapping(track, range.from_sec, range.to_sec);
      if (found != expected) {
        return ::testing::AssertionFailure() << "the overlap index of track " << track << " over " << range
                                             << " finds " << ::testing::PrintToString(found) << ", a scan finds "
                                             << ::testing::PrintToString(expected);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The compact bytes of `doc` with the counter set aside, and the two track flags too when
// `flags_aside`.
inline std::string compact_bytes(const DataSource& doc, bool flags_aside) {
  DataSource copy = doc;
  copy.increasing_number = 0;
  if (flags_aside) {
    for (auto& [id, track] : copy.tracks) {
      track.set_selected(false);
      track.set_armed_for_recording(false);
    }
  }
  auto bytes = copy.to_compact_json();
  EXPECT_TRUE(bytes.has_value()) << bytes.error();
  return bytes.value_or("");
}

// Whether `command` holds a track insertion or removal, at any depth.
inline bool moves_tracks(const EditCommand& command) {
  return std::visit(Overloaded{
                        [](const InsertTrack&) { return true; },
                        [](const RemoveTrack&) { return true; },
                        [](const Batch& b) { return std::ranges::any_of(b.commands, moves_tracks); },
                        [](const Unrecorded& u) { return moves_tracks(*u.command); },
                        [](const Transaction& t) { return moves_tracks(*t.command); },
                        [](const auto&) { return false; },
                    },
                    command.kind);
}

// Every InsertTrack held by `command`, at any depth.
inline void collect_track_insertions(const EditCommand& command, std::vector<InsertTrack>& out) {
  if (const auto* insert = std::get_if<InsertTrack>(&command.kind)) out.push_back(*insert);
  if (const auto* batch = std::get_if<Batch>(&command.kind)) {
    for (const auto& member : batch->commands) collect_track_insertions(member, out);
  }
}

// Whether applying `command`, which gave `inverse`, rebuilt chapter_order: a chapter was
// inserted or removed.
inline bool rebuilt_chapter_order(const EditCommand& command, const EditCommand& inverse) {
  return (command.is<InsertChapter>() || command.is<RemoveChapter>()) && !inverse.is_nothing();
}

// A breached precondition and the start of the stop's message.
struct DeathRow {
  const char* name;
  std::function<void(ProjectController&)> breach;
  const char* message;
};

// Runs each breach, in a process of its own, on a controller that takes over `make()`.
template <class Make>
void expect_stops(const std::vector<DeathRow>& rows, Make make) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const DeathRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_DEATH(
        {
          ProjectController controller{make()};
          row.breach(controller);
        },
        row.message);
  }
}

class EditSteps {
 public:
  explicit EditSteps(std::uint64_t seed) : rng_(seed) {}

  Rng& rng() { return rng_; }
  double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }

  // An id that no record has and the document never hands out.
  static constexpr Id kUnknownId = Id{1} << 62;

  // A random valid command for `c`'s document as it is now; ids of new records are taken
  // from it. Batches nest at most two deep.
  EditCommand command(ProjectController& c) { return command(c, 0, nullptr); }
  // A random valid Batch of 9 to 16 members, each of them as command() makes them (batches
  // among them nest one deep).
  EditCommand long_batch(ProjectController& c) { return batch(c, 1, nullptr, 9 + below(8)); }

  // A random time range overlapping the track region [tf, tt]; the end is sometimes
  // negative (no upper bound).
  std::pair<double, double> overlapping_range(AudioRegion r) {
    double from = real(r.from_sec - 3, r.to_sec);
    if (!(from < r.to_sec)) from = std::nextafter(r.to_sec, -1e300);
    if (chance(0.15)) return {from, -1.0};
    const double low = std::max(from, r.from_sec);
    double to = low + real(0, 1) * (r.to_sec + 3 - low);
    if (!(to > r.from_sec)) to = std::nextafter(r.from_sec, 1e300);
    if (to < from) to = from;
    return {from, to};
  }

 private:
  // The clips a batch member may name: the document's clips before the batch, and those the
  // batch's own members insert. Pieces that a cut makes inside a batch get other ids when
  // the batch is applied for real, so members never name them.
  struct BatchScope {
    Id first_new_id;
    std::set<Id> inserted;
    bool allows(Id id) const { return id < first_new_id || inserted.contains(id); }
  };

  AudioRegion region(double max_length) {
    const double start = chance(0.9) ? real(0, 25) : real(0, 1e5);
    const double length = chance(0.1) ? 0.0 : real(0, max_length);
    return {start, std::min(start + length, 1e5)};
  }

  std::optional<Id> pick_clip(const DataSource& doc, const BatchScope* scope) {
    std::vector<Id> ids;
    for (const auto& [id, clip] : doc.clips) {
      if (scope == nullptr || scope->allows(id)) ids.push_back(id);
    }
    if (ids.empty()) return std::nullopt;
    return ids[below(ids.size())];
  }

  template <class Map>
  Id pick_or_unknown(const Map& map) {
    if (map.empty() || chance(0.08)) return kUnknownId;
    auto it = map.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(below(map.size())));
    return it->first;
  }

  Id pick_track(const DataSource& doc) {
    if (doc.track_order.empty()) return 1;
    return doc.track_order[below(doc.track_order.size())];
  }

  std::string text() {
    static const char* const words[] = {"Intro", "Interview", "Outro", "Ad \"break\"", "Back\\slash", "Köln",
                                        "tab\there", "日本語", ""};
    return words[below(std::size(words))];
  }

  EditCommand command(ProjectController& c, int depth, BatchScope* scope) {
    const DataSource& doc = c.document();
    const int kind = static_cast<int>(below(depth < 2 ? 100 : 92));
    if (kind < 12) {  // InsertClip
      if (doc.clips.size() > 80) return RemoveClip{pick_clip(doc, scope).value_or(kUnknownId)};
      const AudioRegion track = region(15);
      const double length = track.to_sec - track.from_sec;
      const double source_start = real(0, 30);
      Clip clip(c.next_id(), pick_track(doc), chance(0.5) ? "/takes/a.wav" : "/takes/b \"quoted\".mp3",
                source_start + length + real(0, 10), {source_start, source_start + length}, track);
      clip.set_fade_in_duration(real(0, 1));
      clip.set_fade_out_duration(real(0, 1));
      clip.set_selected(chance(0.3));
      if (scope) scope->inserted.insert(clip.id());
      return InsertClip{clip};
    }
    if (kind < 22) {  // UpdateClip
      const Id id = chance(0.08) ? kUnknownId : pick_clip(doc, scope).value_or(kUnknownId);
      std::vector<ClipChange> all{ClipChange::SourceRegion{region(15)}, ClipChange::TrackRegion{region(15)},
                                  ClipChange::FadeIn{real(0, 2)}, ClipChange::FadeOut{real(0, 2)}};
      std::shuffle(all.begin(), all.end(), rng_);
      all.erase(all.begin() + static_cast<std::ptrdiff_t>(below(all.size() + 1)), all.end());
      return UpdateClip{id, all};
    }
    if (kind < 27) return RemoveClip{chance(0.08) ? kUnknownId : pick_clip(doc, scope).value_or(kUnknownId)};
    if (kind < 37) return TrimOverlaps{chance(0.05) ? kUnknownId : pick_clip(doc, scope).value_or(kUnknownId)};
    if (kind < 47) {  // CutClip over a range that overlaps its clip
      const auto id = pick_clip(doc, scope);
      if (!id) return CutClip{kUnknownId, 1, 2};
      const AudioRegion r = doc.clips.at(*id).track_region();
      const auto [from, to] = overlapping_range(r);
      return CutClip{*id, from, to};
    }
    if (kind < 52) {
      const auto id = pick_clip(doc, scope);
      return MoveClipToTrack{id.value_or(kUnknownId), pick_track(doc)};
    }
    if (kind < 57) return InsertChapter{Chapter(c.next_id(), text(), chance(0.2) ? 5.0 : real(0, 100))};
    if (kind < 62) {
      std::vector<ChapterChange> all{ChapterChange::Title{text()}, ChapterChange::FromSec{real(0, 100)}};
      std::shuffle(all.begin(), all.end(), rng_);
      all.erase(all.begin() + static_cast<std::ptrdiff_t>(below(all.size() + 1)), all.end());
      return UpdateChapter{pick_or_unknown(doc.chapters), all};
    }
    if (kind < 65) return RemoveChapter{pick_or_unknown(doc.chapters)};
    if (kind < 70) {
      if (doc.track_order.size() >= 8) return SwapTracks{0, doc.track_order.size() - 1};
      Track track(c.next_id(), text());
      track.set_selected(chance(0.2));
      track.set_armed_for_recording(chance(0.2));
      track.set_mute(chance(0.3));
      track.set_solo(chance(0.3));
      track.set_input_gain(real(0, 1));
      track.set_output_gain(real(0, 1));
      return InsertTrack{track, below(doc.track_order.size() + 1)};
    }
    if (kind < 73) {
      std::vector<TrackChange> changes;
      if (chance(0.9)) changes.push_back(TrackChange::Name{text()});
      return UpdateTrack{pick_or_unknown(doc.tracks), changes};
    }
    if (kind < 77) {
      if (doc.track_order.empty()) return Nothing{};
      return RemoveTrack{below(doc.track_order.size())};
    }
    if (kind < 81) {
      if (doc.track_order.empty()) return Nothing{};
      return SwapTracks{below(doc.track_order.size()), below(doc.track_order.size())};
    }
    if (kind < 86) {
      std::vector<ProjectChange> changes;
      if (chance(0.9)) changes.push_back(ProjectChange::MasterGain{real(-0.5, 1.5)});
      return UpdateProject{changes};
    }
    if (kind < 92) return Nothing{};
    return batch(c, depth, scope, below(5));
  }

  // Members are made one by one against a copy of the document with the earlier members
  // applied, so each keeps its preconditions when the batch is applied.
  EditCommand batch(ProjectController& c, int depth, BatchScope* outer, std::size_t n) {
    ProjectController scratch(DataSource(c.document()));
    BatchScope scope{outer ? outer->first_new_id : c.document().increasing_number + 1,
                     outer ? outer->inserted : std::set<Id>{}};
    Batch batch;
    for (std::size_t i = 0; i < n; ++i) {
      EditCommand member = command(scratch, depth + 1, &scope);
      scratch.apply(member);
      batch.commands.push_back(std::move(member));
    }
    if (outer) outer->inserted.insert(scope.inserted.begin(), scope.inserted.end());
    // The ids the copy handed out stay taken in the real document, so that a piece cut
    // there never takes an id that a member inserts.
    while (c.document().increasing_number < scratch.document().increasing_number) c.next_id();
    return batch;
  }

  Rng rng_;
};

// One random clip-editing operation of the controller on its document as it is: the
// undoable ones, the selection, the move limits, the clipboard and track removals, with
// now and then an argument that the operation must refuse (times that are not finite, the
// extreme track offsets, unknown or deleted ids). A drag asks for both limits and shifts
// by what they allow. Every time given is a number at or above 0 unless it is one of those
// refusals, so no clip ever starts before 0. Returns what it did, for failure messages.
inline std::string clip_operation(EditSteps& s, ProjectController& c) {
  const DataSource& doc = c.document();
  const std::size_t tracks = doc.track_order.size();
  std::ostringstream what;
  auto clip_or_unknown = [&] {
    if (doc.clips.empty() || s.chance(0.05)) return EditSteps::kUnknownId;
    auto it = doc.clips.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(s.below(doc.clips.size())));
    return it->first;
  };
  // Track ids of the order, now and then a deleted one (that still has clips) or none.
  auto some_tracks = [&] {
    std::vector<Id> ids;
    for (const Id id : doc.track_order) {
      if (s.chance(0.6)) ids.push_back(id);
    }
    for (const auto& [id, list] : doc.clips_by_track) {
      if (!doc.track_positions.contains(id) && s.chance(0.3)) ids.push_back(id);
    }
    return ids;
  };
  auto time = [&] { return s.chance(0.9) ? s.real(0, 30) : s.real(0, 200); };
  auto odd_time = [&] {
    const double odd[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), -1.0};
    return odd[s.below(std::size(odd))];
  };
  auto region_end = [&](double from) { return s.chance(0.15) ? -1.0 : from + s.real(0, 15); };
  auto position = [&] { return s.below(tracks + 2); };
  const std::size_t kind = s.below(100);
  if (kind < 12) {
    if (tracks == 0 || doc.clips.size() > 100) return "add_clip skipped";
    const std::size_t at = s.below(tracks);
    const double duration = s.chance(0.05) ? odd_time() : s.real(0, 15);
    const double start = s.chance(0.05) ? std::numeric_limits<double>::quiet_NaN() : time();
    const auto added = c.add_clip(at, s.chance(0.5) ? "/takes/a.wav" : "/takes/b.mp3", duration, start);
    what << "add_clip(" << at << ", " << duration << ", " << start << ") -> " << (added ? "a clip" : "none");
  } else if (kind < 17) {
    const Id id = clip_or_unknown();
    const double seconds = s.real(0, 2);
    if (s.chance(0.5)) {
      c.set_fade_in(id, seconds);
    } else {
      c.set_fade_out(id, seconds);
    }
    what << "a fade of " << id << " to " << seconds;
  } else if (kind < 25) {
    const Id id = clip_or_unknown();
    double from = time();
    double to = from + s.real(-1, 20);
    if (const Clip* clip = c.clip(id); clip != nullptr && s.chance(0.7)) {
      from = std::max(0.0, clip->track_region().from_sec + s.real(-5, 5));
      to = clip->track_region().to_sec + s.real(-5, 5);
    }
    if (s.chance(0.05)) from = odd_time();
    c.adjust_clip_region(id, from, to);
    what << "adjust_clip_region(" << id << ", " << from << ", " << to << ")";
  } else if (kind < 31) {
    const Id id = clip_or_unknown();
    auto [from, to] = std::pair{time(), -1.0};
    if (const Clip* clip = c.clip(id)) std::tie(from, to) = s.overlapping_range(clip->track_region());
    if (s.chance(0.05)) to = odd_time();
    c.cut_clip_by_region(id, from, to);
    what << "cut_clip_by_region(" << id << ", " << from << ", " << to << ")";
  } else if (kind < 34) {
    const Id id = clip_or_unknown();
    c.delete_clip(id);
    what << "delete_clip(" << id << ")";
  } else if (kind < 37) {
    c.delete_selected_clips();
    what << "delete_selected_clips";
  } else if (kind < 45) {
    const std::vector<Id> ids = some_tracks();
    const double from = s.chance(0.05) ? odd_time() : time();
    const double to = region_end(from);
    const auto style = static_cast<SelectionStyle>(s.below(4));
    c.select_clips(ids, from, to, style);
    what << "select_clips(" << ::testing::PrintToString(ids) << ", " << from << ", " << to << ", "
         << static_cast<int>(style) << ")";
  } else if (kind < 49) {
    const Id id = clip_or_unknown();
    c.select_clip(id);
    what << "select_clip(" << id << ")";
  } else if (kind < 51) {
    c.deselect_all_clips();
    what << "deselect_all_clips";
  } else if (kind < 61) {
    // A drag: both limits while the pointer moves, then one shift by what they allow.
    const auto tracks_asked = static_cast<std::int64_t>(s.below(7)) - 3;
    const double seconds_asked = s.real(-30, 30);
    const std::int64_t n = c.limit_move_offset_tracks(tracks_asked);
    const double x = c.limit_move_offset_seconds(seconds_asked);
    const bool moved = c.shift_selected_clips(n, x);
    what << "a drag by (" << tracks_asked << ", " << seconds_asked << "), allowed (" << n << ", " << x
         << ") -> " << moved;
    EXPECT_TRUE(moved) << "a shift by what the limits allowed was refused: " << what.str();
  } else if (kind < 66) {
    const std::int64_t extreme[] = {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                                    -1, 0, 1, 2};
    const std::int64_t n = extreme[s.below(std::size(extreme))];
    const double x = s.chance(0.15) ? odd_time() : s.real(-30, 30);
    const bool moved = c.shift_selected_clips(n, x);
    what << "shift_selected_clips(" << n << ", " << x << ") -> " << moved;
  } else if (kind < 72) {
    const bool cut = s.chance(0.3);
    c.copy_selected_clips(cut);
    what << "copy_selected_clips(" << cut << ")";
  } else if (kind < 79) {
    if (doc.clips.size() > 100) return "paste_clips skipped";
    const double at = s.chance(0.05) ? odd_time() : time();
    const auto span = c.paste_clips(at);
    what << "paste_clips(" << at << ") -> " << (span ? std::to_string(*span) : "none");
  } else if (kind < 89) {
    const std::size_t first = position();
    const std::size_t end = s.chance(0.8) ? first + s.below(3) : position();
    const double from = s.chance(0.05) ? odd_time() : time();
    const double to = region_end(from);
    const std::size_t which = s.below(3);
    if (which == 0) c.copy_clips_in_region(first, end, from, to);
    if (which == 1) c.cut_clips_in_region(first, end, from, to);
    if (which == 2) c.delete_clips_in_region(first, end, from, to);
    what << (which == 0 ? "copy" : which == 1 ? "cut" : "delete") << "_clips_in_region(" << first << ", " << end
         << ", " << from << ", " << to << ")";
  } else if (kind < 95) {
    const std::vector<Id> ids = some_tracks();
    const Id track = ids.empty() || s.chance(0.05) ? EditSteps::kUnknownId : ids[s.below(ids.size())];
    const double at = s.chance(0.05) ? odd_time() : time();
    c.remove_gap(track, at);
    what << "remove_gap(" << track << ", " << at << ")";
  } else {
    if (tracks <= 1) return "track removal skipped";
    const std::size_t at = s.below(tracks);
    c.record(RemoveTrack{at});
    what << "the track at " << at << " removed";
  }
  return what.str();
}

// A chain of steps from one baseline, checked when walked back and forth.
class EditChain {
 public:
  explicit EditChain(const DataSource& baseline) { start(baseline); }

  // Forgets the steps; the document as it is becomes the new baseline.
  void start(const DataSource& doc) {
    states_.assign(1, doc);
    inverses_.clear();
  }

  // After a forward step whose inverse is `inverse`.
  ::testing::AssertionResult step(const DataSource& doc, EditCommand inverse, bool chapter_order_rebuilt) {
    if (auto agree = indexes_agree(doc, chapter_order_rebuilt); !agree) return agree;
    if (doc.increasing_number < states_.back().increasing_number) {
      return ::testing::AssertionFailure() << "an edit lowered the id counter";
    }
    states_.push_back(doc);
    inverses_.push_back(std::move(inverse));
    return ::testing::AssertionSuccess();
  }

  std::size_t size() const { return inverses_.size(); }

  // Applies the kept inverses newest first, then the inverses of those in turn, comparing
  // each state with the one kept for it. The chain then starts again from where it ends.
  ::testing::AssertionResult walk_back_and_forth(ProjectController& c) {
    const Id counter = c.document().increasing_number;
    bool flags_aside = false;
    std::vector<EditCommand> redo(inverses_.size());
    for (std::size_t i = inverses_.size(); i-- > 0;) {
      auto apply = [&] { return c.apply(inverses_[i]); };
      if (auto r = perform_and_compare(c, inverses_[i], apply, redo[i], states_[i], counter, flags_aside, "undo", i);
          !r) {
        return r;
      }
    }
    for (std::size_t i = 0; i < redo.size(); ++i) {
      EditCommand again;
      auto apply = [&] { return c.apply(redo[i]); };
      if (auto r = perform_and_compare(c, redo[i], apply, again, states_[i + 1], counter, flags_aside, "redo", i);
          !r) {
        return r;
      }
    }
    start(c.document());
    return ::testing::AssertionSuccess();
  }

  // The same walk through the controller's undo() and redo(): every step of the chain was
  // recorded, and they are the newest entries of the undo stack, with nothing to redo.
  ::testing::AssertionResult undo_and_redo_all(ProjectController& c) {
    const Id counter = c.document().increasing_number;
    bool flags_aside = false;
    if (c.undo_stack().size() < inverses_.size() || !c.redo_stack().empty()) {
      return ::testing::AssertionFailure() << "the stacks do not hold the chain";
    }
    for (std::size_t i = inverses_.size(); i-- > 0;) {
      const EditCommand top = c.undo_stack().back();
      if (top != inverses_[i]) return ::testing::AssertionFailure() << "undo stack entry " << i << " is " << top;
      auto undo = [&] {
        c.undo();
        return c.redo_stack().empty() ? EditCommand{} : c.redo_stack().back();
      };
      EditCommand redone;
      if (auto r = perform_and_compare(c, top, undo, redone, states_[i], counter, flags_aside, "undo", i); !r) {
        return r;
      }
    }
    for (std::size_t i = 0; i < inverses_.size(); ++i) {
      const EditCommand top = c.redo_stack().back();
      auto redo = [&] {
        c.redo();
        return c.undo_stack().empty() ? EditCommand{} : c.undo_stack().back();
      };
      EditCommand undone;
      if (auto r = perform_and_compare(c, top, redo, undone, states_[i + 1], counter, flags_aside, "redo", i); !r) {
        return r;
      }
    }
    if (!c.redo_stack().empty()) return ::testing::AssertionFailure() << "the redo stack is not empty at the end";
    start(c.document());
    return ::testing::AssertionSuccess();
  }

 private:
  // Runs `perform`, which applies `command` in some way and gives its inverse, then checks
  // the state against `expected`.
  template <class Perform>
  ::testing::AssertionResult perform_and_compare(ProjectController& c, const EditCommand& command, Perform perform,
                                                 EditCommand& inverse, const DataSource& expected, Id counter,
                                                 bool& flags_aside, const char* pass, std::size_t index) {
    auto fail = [&] {
      return ::testing::AssertionFailure() << pass << " of step " << index << " (" << command << "): ";
    };
    if (moves_tracks(command)) {
      flags_aside = true;
      std::vector<InsertTrack> insertions;
      collect_track_insertions(command, insertions);
      for (const InsertTrack& insertion : insertions) {
        if (insertion.track.is_selected() || insertion.track.is_armed_for_recording()) {
          return fail() << "a track comes back selected or armed";
        }
      }
    }
    inverse = perform();
    const DataSource& doc = c.document();
    if (const auto* insertion = std::get_if<InsertTrack>(&command.kind)) {
      const Track& back = doc.tracks.at(insertion->track.id());
      const bool only = doc.track_order.size() == 1;
      if (back.is_selected() != only || back.is_armed_for_recording() != only) {
        return fail() << "the track brought back has the wrong flags";
      }
    }
    if (doc.increasing_number != counter) return fail() << "the id counter moved";
    if (auto agree = indexes_agree(doc, rebuilt_chapter_order(command, inverse)); !agree) {
      return fail() << agree.message();
    }
    const std::string got = compact_bytes(doc, flags_aside);
    const std::string want = compact_bytes(expected, flags_aside);
    if (got != want) return fail() << "\n  got  " << got << "\n  want " << want;
    return ::testing::AssertionSuccess();
  }

  std::vector<DataSource> states_;
  std::vector<EditCommand> inverses_;
};

}  // namespace drune::testing
