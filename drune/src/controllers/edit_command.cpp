/*
 * Turns edit commands, their change lists and the clips, chapters and tracks they carry into text
 * for tests and debug output. Three small wrappers set how a value is streamed: Num writes a
 * double in its shortest exact form, Quoted hands text to corvane::debug_quoted, and List writes
 * any range in brackets, separated by commas. The public printers combine these wrappers. The
 * EditCommand printer visits the command's variant and calls itself for Batch, Unrecorded and
 * Transaction, so nested commands print inline.
 */
#include "controllers/edit_command.h"

#include <charconv>

#include "corvane/debug_text.h"

namespace drune {

namespace {

// The shortest text that reads back as the same double.
struct Num {
  double value;
};

// With no format argument, std::to_chars writes the shortest digits that read back as exactly the
// same double. For example, 1.0 prints as 1 and 0.003 prints as 0.003. The pointer difference is
// the number of characters written.
std::ostream& operator<<(std::ostream& out, Num n) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, n.value);
  return out.write(text, result.ptr - text);
}

struct Quoted {
  std::string_view text;
};

std::ostream& operator<<(std::ostream& out, Quoted q) { return out << corvane::debug_quoted(q.text); }

template <class Items>
struct List {
  const Items& items;
};

// Works for any range that has begin and end, including ClipChanges with its pointer iterators.
// Each item prints with its own operator<<, and an empty range prints as []. The List holds only a
// reference, so it is built and streamed within one expression.
template <class Items>
std::ostream& operator<<(std::ostream& out, List<Items> list) {
  out << '[';
  bool first = true;
  for (const auto& item : list.items) {
    out << (first ? "" : ", ") << item;
    first = false;
  }
  return out << ']';
}

// An empty slot reference prints as null, and every other one is dereferenced and printed. For
// example, a filled slot followed by an empty one prints as [<slot>, null].
std::ostream& slots(std::ostream& out, const SlotRefs& refs) {
  out << '[';
  for (std::size_t i = 0; i < refs.size(); ++i) {
    out << (i == 0 ? "" : ", ");
    if (refs[i]) {
      out << *refs[i];
    } else {
      out << "null";
    }
  }
  return out << ']';
}

}  // namespace

// Prints a region as start..end, for example 0.5..2.
std::ostream& operator<<(std::ostream& out, const AudioRegion& region) {
  return out << Num{region.from_sec} << ".." << Num{region.to_sec};
}

// The flags are added only when they are set, so an unselected clip that is not recording ends
// right after its fades.
std::ostream& operator<<(std::ostream& out, const Clip& c) {
  out << "Clip{id " << c.id() << ", track " << c.track_id() << ", " << Quoted{c.source_audio_id()} << " of "
      << Num{c.source_audio_duration()} << " s, source " << c.source_region() << ", track " << c.track_region()
      << ", fades " << Num{c.fade_in_duration()} << "/" << Num{c.fade_out_duration()};
  if (c.is_selected()) out << ", selected";
  if (c.is_recording()) out << ", recording";
  return out << '}';
}

std::ostream& operator<<(std::ostream& out, const Chapter& c) {
  out << "Chapter{id " << c.id() << ", " << Quoted{c.title()} << " at " << Num{c.from_sec()};
  if (c.is_selected()) out << ", selected";
  return out << '}';
}

std::ostream& operator<<(std::ostream& out, const Track& t) {
  out << "Track{id " << t.id() << ", " << Quoted{t.name()};
  if (t.is_selected()) out << ", selected";
  if (t.is_armed_for_recording()) out << ", armed";
  if (t.is_mute()) out << ", mute";
  if (t.is_solo()) out << ", solo";
  out << ", gains " << Num{t.input_gain()} << "/" << Num{t.output_gain()} << ", slots ";
  return slots(out, t.plugin_slots()) << '}';
}

std::ostream& operator<<(std::ostream& out, const ClipChange& change) {
  std::visit(Overloaded{
                 [&](const ClipChange::SourceRegion& c) { out << "SourceRegion(" << c.region << ')'; },
                 [&](const ClipChange::TrackRegion& c) { out << "TrackRegion(" << c.region << ')'; },
                 [&](const ClipChange::FadeIn& c) { out << "FadeIn(" << Num{c.seconds} << ')'; },
                 [&](const ClipChange::FadeOut& c) { out << "FadeOut(" << Num{c.seconds} << ')'; },
             },
             change.kind);
  return out;
}

// Goes through List, so a change list printed alone matches the one inside UpdateClip, for example
// [FadeIn(0.003)].
std::ostream& operator<<(std::ostream& out, const ClipChanges& changes) { return out << List{changes}; }

std::ostream& operator<<(std::ostream& out, const ChapterChange& change) {
  std::visit(Overloaded{
                 [&](const ChapterChange::Title& c) { out << "Title(" << Quoted{c.title} << ')'; },
                 [&](const ChapterChange::FromSec& c) { out << "FromSec(" << Num{c.seconds} << ')'; },
             },
             change.kind);
  return out;
}

// Name is the only alternative of the variant, so std::get reads it directly without a visit. The
// same holds for MasterGain below.
std::ostream& operator<<(std::ostream& out, const TrackChange& change) {
  return out << "Name(" << Quoted{std::get<TrackChange::Name>(change.kind).name} << ')';
}

std::ostream& operator<<(std::ostream& out, const ProjectChange& change) {
  return out << "MasterGain(" << Num{std::get<ProjectChange::MasterGain>(change.kind).gain} << ')';
}

// Each kind prints as its name with its fields in declaration order. Batch is the exception: it
// has no parentheses, as in Batch[RemoveClip(3), Nothing]. Unrecorded and Transaction dereference
// their Box and recurse into the held command. A Transaction shows commit or pending before its
// quoted key.
std::ostream& operator<<(std::ostream& out, const EditCommand& command) {
  std::visit(Overloaded{
                 [&](const InsertClip& k) { out << "InsertClip(" << k.clip << ')'; },
                 [&](const UpdateClip& k) { out << "UpdateClip(" << k.clip_id << ", " << List{k.changes} << ')'; },
                 [&](const RemoveClip& k) { out << "RemoveClip(" << k.clip_id << ')'; },
                 [&](const TrimOverlaps& k) { out << "TrimOverlaps(" << k.clip_id << ')'; },
                 [&](const CutClip& k) {
                   out << "CutClip(" << k.clip_id << ", " << Num{k.from_sec} << ", " << Num{k.to_sec} << ')';
                 },
                 [&](const MoveClipToTrack& k) { out << "MoveClipToTrack(" << k.clip_id << ", " << k.track_id << ')'; },
                 [&](const InsertChapter& k) { out << "InsertChapter(" << k.chapter << ')'; },
                 [&](const UpdateChapter& k) {
                   out << "UpdateChapter(" << k.chapter_id << ", " << List{k.changes} << ')';
                 },
                 [&](const RemoveChapter& k) { out << "RemoveChapter(" << k.chapter_id << ')'; },
                 [&](const InsertTrack& k) { out << "InsertTrack(" << k.track << ", " << k.index << ')'; },
                 [&](const UpdateTrack& k) { out << "UpdateTrack(" << k.track_id << ", " << List{k.changes} << ')'; },
                 [&](const RemoveTrack& k) { out << "RemoveTrack(" << k.index << ')'; },
                 [&](const SwapTracks& k) { out << "SwapTracks(" << k.index_a << ", " << k.index_b << ')'; },
                 [&](const UpdateProject& k) { out << "UpdateProject(" << List{k.changes} << ')'; },
                 [&](const Batch& k) { out << "Batch" << List{k.commands}; },
                 [&](const Unrecorded& k) { out << "Unrecorded(" << *k.command << ')'; },
                 [&](const Transaction& k) {
                   out << "Transaction(" << (k.commit ? "commit" : "pending") << ", " << Quoted{k.key} << ", "
                       << *k.command << ')';
                 },
                 [&](const Nothing&) { out << "Nothing"; },
             },
             command.kind);
  return out;
}

}  // namespace drune
