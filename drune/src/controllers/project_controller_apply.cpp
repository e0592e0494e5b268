// Applying the edit commands: what each kind changes, whether it sets the modified flag,
// and the inverse it gives back.

#include <algorithm>
#include <cassert>

#include "controllers/project_controller.h"
#include "engine_constants.h"

namespace drune {

EditCommand ProjectController::apply(const EditCommand& command) {
  // The cached bounds of the selection belong to the document as it was.
  forget_selection_bounds();
  return std::visit([this](const auto& kind) { return apply_kind(kind); }, command.kind);
}

EditCommand ProjectController::apply(EditCommand&& command) {
  forget_selection_bounds();
  // Kinds without an overload of their own bind to the one taking a constant.
  return std::visit([this](auto& kind) { return apply_kind(std::move(kind)); }, command.kind);
}

// Clips. Each clip kind sets the flag first, also when the clip is then not found.

EditCommand ProjectController::apply_kind(const InsertClip& command) {
  modified_ = true;
  data_source_.insert_clip(command.clip);
  return RemoveClip{command.clip.id()};
}

EditCommand ProjectController::apply_kind(InsertClip&& command) {
  modified_ = true;
  const Id id = command.clip.id();
  data_source_.insert_clip(std::move(command.clip));
  return RemoveClip{id};
}

EditCommand ProjectController::apply_kind(const UpdateClip& command) {
  // The inverse is made in the command that is returned: a copy, turned round in place.
  EditCommand undo(std::in_place_type<UpdateClip>, command);
  if (!apply_and_invert(*std::get_if<UpdateClip>(&undo.kind))) undo = Nothing{};
  return undo;
}

EditCommand ProjectController::apply_kind(UpdateClip&& command) {
  if (!apply_and_invert(command)) return Nothing{};
  return std::move(command);
}

bool ProjectController::apply_and_invert(UpdateClip& command) {
  modified_ = true;
  const auto found = data_source_.clips.find(command.clip_id);
  if (found == data_source_.clips.end() || command.changes.empty()) return false;
  Clip& clip = found->second;
  // Each change takes the value that it replaces: the list, in its order, becomes the
  // inverse.
  for (ClipChange& change : command.changes.writable()) {
    std::visit(Overloaded{
                   [&](ClipChange::SourceRegion& c) {
                     const AudioRegion old = clip.source_region();
                     clip.set_source_region(c.region);
                     c.region = old;
                   },
                   [&](ClipChange::TrackRegion& c) {
                     const AudioRegion old = clip.track_region();
                     data_source_.set_clip_track_region(clip, c.region);
                     c.region = old;
                   },
                   [&](ClipChange::FadeIn& c) {
                     const double old = clip.fade_in_duration();
                     clip.set_fade_in_duration(c.seconds);
                     c.seconds = old;
                   },
                   [&](ClipChange::FadeOut& c) {
                     const double old = clip.fade_out_duration();
                     clip.set_fade_out_duration(c.seconds);
                     c.seconds = old;
                   },
               },
               change.kind);
  }
  return true;
}

EditCommand ProjectController::apply_kind(const RemoveClip& command) {
  modified_ = true;
  std::optional<Clip> removed = data_source_.remove_clip(command.clip_id);
  if (!removed) return Nothing{};
  removed->set_selected(false);
  removed->set_recording(false);
  return InsertClip{std::move(*removed)};
}

EditCommand ProjectController::apply_kind(const TrimOverlaps& command) {
  modified_ = true;
  const auto found = data_source_.clips.find(command.clip_id);
  if (found == data_source_.clips.end()) return Nothing{};
  const Id track_id = found->second.track_id();
  const AudioRegion region = found->second.track_region();
  std::vector<Id> others = data_source_.clips_overlapping(track_id, region.from_sec, region.to_sec);
  std::erase(others, command.clip_id);
  if (others.empty()) return Nothing{};
  // One Batch of a CutClip for each, applied as it would be.
  return apply_members(others.size(), [&](std::size_t i) {
    return apply_kind(CutClip{others[i], region.from_sec, region.to_sec});
  });
}

EditCommand ProjectController::apply_kind(const CutClip& command) {
  modified_ = true;
  const auto found = data_source_.clips.find(command.clip_id);
  if (found == data_source_.clips.end()) return Nothing{};
  const Clip& clip = found->second;
  const double from = command.from_sec;
  const double to = command.to_sec;
  const auto [tf, tt] = clip.track_region();
  const auto [sf, st] = clip.source_region();
  // Every maker of a cut makes it for a range that overlaps the clip; a range that lies
  // wholly after the clip's start would lengthen it.
  assert(overlaps(clip.track_region(), from, upper_bound_of(to)) && "a cut must overlap its clip");

  const bool head = tf >= 0 && from >= 0 && from > tf;
  const bool tail = to >= 0 && tt >= 0 && tt > to;
  if (head && tail) {
    Clip piece(data_source_.next_id(), clip.track_id(), std::string(clip.source_audio_id()),
               clip.source_audio_duration(), {sf + (to - tf), st}, {to, tt});
    piece.set_fade_in_duration(kSplitFadeDuration);
    piece.set_fade_out_duration(clip.fade_out_duration());
    return apply_kind(Batch{{
        UpdateClip{command.clip_id,
                   {ClipChange::TrackRegion{{tf, from}}, ClipChange::SourceRegion{{sf, st - (tt - from)}},
                    ClipChange::FadeOut{kSplitFadeDuration}}},
        InsertClip{std::move(piece)},
    }});
  }
  if (head) {
    return apply_kind(UpdateClip{
        command.clip_id, {ClipChange::TrackRegion{{tf, from}}, ClipChange::SourceRegion{{sf, st - (tt - from)}}}});
  }
  if (tail) {
    return apply_kind(UpdateClip{
        command.clip_id, {ClipChange::TrackRegion{{to, tt}}, ClipChange::SourceRegion{{sf + (to - tf), st}}}});
  }
  return apply_kind(RemoveClip{command.clip_id});
}

EditCommand ProjectController::apply_kind(const MoveClipToTrack& command) {
  modified_ = true;
  const std::optional<Id> old_track = data_source_.move_clip_to_track(command.clip_id, command.track_id);
  if (!old_track) return Nothing{};
  return MoveClipToTrack{command.clip_id, *old_track};
}

// Chapters never set the flag: the engine's clip list does not depend on them.

EditCommand ProjectController::apply_kind(const InsertChapter& command) {
  data_source_.insert_chapter(command.chapter);
  return RemoveChapter{command.chapter.id()};
}

EditCommand ProjectController::apply_kind(const UpdateChapter& command) {
  const auto found = data_source_.chapters.find(command.chapter_id);
  if (found == data_source_.chapters.end() || command.changes.empty()) return Nothing{};
  Chapter& chapter = found->second;
  UpdateChapter inverse{command.chapter_id, {}};
  inverse.changes.reserve(command.changes.size());
  for (const ChapterChange& change : command.changes) {
    std::visit(Overloaded{
                   [&](const ChapterChange::Title& c) {
                     ChapterChange::Title old{std::string(chapter.title())};
                     chapter.set_title(c.title);
                     inverse.changes.emplace_back(std::move(old));
                   },
                   // chapter_order keeps its order until the next insertion or removal.
                   [&](const ChapterChange::FromSec& c) {
                     inverse.changes.emplace_back(ChapterChange::FromSec{chapter.from_sec()});
                     chapter.set_from_sec(c.seconds);
                   },
               },
               change.kind);
  }
  return inverse;
}

EditCommand ProjectController::apply_kind(const RemoveChapter& command) {
  std::optional<Chapter> removed = data_source_.remove_chapter(command.chapter_id);
  if (!removed) return Nothing{};
  removed->set_selected(false);
  return InsertChapter{std::move(*removed)};
}

// Tracks. Insertions, removals and swaps change the track order, which the engine's clip
// list follows; a rename does not.

EditCommand ProjectController::apply_kind(const InsertTrack& command) {
  // A track past the engine's strips would be edited and saved, and never heard.
  if (data_source_.track_order.size() >= vesk::kTrackStripCount) return Nothing{};
  modified_ = true;
  data_source_.insert_track(command.track, command.index);
  return RemoveTrack{command.index};
}

EditCommand ProjectController::apply_kind(const UpdateTrack& command) {
  const auto found = data_source_.tracks.find(command.track_id);
  if (found == data_source_.tracks.end() || command.changes.empty()) return Nothing{};
  UpdateTrack inverse{command.track_id, {}};
  inverse.changes.reserve(command.changes.size());
  for (const TrackChange& change : command.changes) {
    inverse.changes.push_back(TrackChange::Name{std::string(found->second.name())});
    found->second.set_name(std::get<TrackChange::Name>(change.kind).name);
  }
  return inverse;
}

EditCommand ProjectController::apply_kind(const RemoveTrack& command) {
  modified_ = true;
  std::optional<Track> removed = data_source_.remove_track_at(command.index);
  if (!removed) return Nothing{};
  return InsertTrack{std::move(*removed), command.index};
}

EditCommand ProjectController::apply_kind(const SwapTracks& command) {
  modified_ = true;
  data_source_.swap_tracks(command.index_a, command.index_b);
  return SwapTracks{command.index_a, command.index_b};
}

// The master gain is a fader position, kept within 0..1; a value that is not a number is
// stored as it is.
EditCommand ProjectController::apply_kind(const UpdateProject& command) {
  if (command.changes.empty()) return Nothing{};
  UpdateProject inverse;
  inverse.changes.reserve(command.changes.size());
  for (const ProjectChange& change : command.changes) {
    const double gain = std::get<ProjectChange::MasterGain>(change.kind).gain;
    inverse.changes.push_back(ProjectChange::MasterGain{data_source_.project.master_gain()});
    data_source_.project.set_master_gain(gain < 0.0 ? 0.0 : gain > 1.0 ? 1.0 : gain);
  }
  return inverse;
}

// Groups.

EditCommand ProjectController::apply_kind(const Batch& command) {
  return apply_members(command.commands.size(), [&](std::size_t i) { return apply(command.commands[i]); });
}

EditCommand ProjectController::apply_kind(Batch&& command) {
  std::vector<EditCommand>& members = command.commands;
  // A long batch writes its inverse into a new list from the back: one heap call costs less
  // than turning thousands of commands round.
  constexpr std::size_t kTurnedInPlace = 8;
  if (members.size() > kTurnedInPlace) {
    return apply_members(members.size(), [&](std::size_t i) { return apply(std::move(members[i])); });
  }
  // In a short one the inverses take the places of the members they undo, then the list is
  // turned round: the members' own list serves as the inverse's, which spares a heap call
  // for every batch (an undo of a paste holds hundreds of small ones) and the freeing of
  // the old list. An UpdateClip becomes its own inverse where it stands, instead of being
  // replaced by a new one copied over it.
  for (EditCommand& member : members) {
    if (UpdateClip* const update = std::get_if<UpdateClip>(&member.kind)) {
      if (!apply_and_invert(*update)) member = Nothing{};
    } else {
      member = apply(std::move(member));
    }
  }
  std::erase_if(members, [](const EditCommand& undone) { return undone.is_nothing(); });
  if (members.empty()) return Nothing{};
  std::reverse(members.begin(), members.end());
  return Batch{std::move(members)};
}

template <class ApplyMember>
EditCommand ProjectController::apply_members(std::size_t members, ApplyMember apply_member) {
  // The inverses are written from the back, newest first, so that they need no reversing;
  // the places left over at the front (members that gave Nothing) are dropped at the end.
  Batch inverse;
  inverse.commands.resize(members);
  std::size_t first = members;
  for (std::size_t i = 0; i < members; ++i) {
    // Each inverse is made in the next free place itself (it holds Nothing until then), not
    // moved there: a Nothing leaves the place free for the next one.
    EditCommand* const place = &inverse.commands[first - 1];
    std::destroy_at(place);
    try {
      ::new (static_cast<void*>(place)) EditCommand(apply_member(i));
    } catch (...) {
      ::new (static_cast<void*>(place)) EditCommand();
      throw;
    }
    if (!place->is_nothing()) --first;
  }
  if (first == members) return Nothing{};
  inverse.commands.erase(inverse.commands.begin(), inverse.commands.begin() + static_cast<std::ptrdiff_t>(first));
  return inverse;
}

EditCommand ProjectController::apply_kind(const Unrecorded& command) {
  apply(*command.command);
  return Nothing{};
}

// A transaction gathers the inverses of its uncommitted steps under its key; the committing
// step turns them, newest first, into one undo step. A further uncommitted step under a key
// that already has a list adds its inverse to that list, so the commit undoes it too.
EditCommand ProjectController::apply_kind(const Transaction& command) {
  if (command.commit) modified_ = true;
  EditCommand inverse = apply(*command.command);
  const auto pending = transactions_.find(command.key);
  if (pending != transactions_.end()) {
    pending->second.push_back(std::move(inverse));
    if (!command.commit) return Nothing{};
    Batch steps{std::move(pending->second)};
    transactions_.erase(pending);
    std::reverse(steps.commands.begin(), steps.commands.end());
    return steps;
  }
  if (command.commit) return inverse;
  transactions_.emplace(command.key, std::vector<EditCommand>{std::move(inverse)});
  return Nothing{};
}

EditCommand ProjectController::apply_kind(const Nothing&) { return Nothing{}; }

}  // namespace drune
