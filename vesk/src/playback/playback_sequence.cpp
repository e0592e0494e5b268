#include "playback/playback_sequence.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "corvane/log.h"

namespace vesk {

PlaybackSequence::PlaybackSequence(PlaybackClipList clips) {
  auto lists = std::move(clips).take_tracks();
  tracks_.resize(lists.size());
  for (std::size_t track = 0; track < lists.size(); ++track) {
    std::vector<PlaybackClip>& list = lists[track];

    // A time that is not a finite number cannot be ordered or read from; such a clip never
    // plays (a NaN source start would turn the resampled output, and the meters after it,
    // into NaN for good).
    const auto not_finite = [](const PlaybackClip& c) {
      return !std::isfinite(c.track_start) || !std::isfinite(c.track_end) || !std::isfinite(c.source_start);
    };
    const std::size_t before = list.size();
    std::erase_if(list, not_finite);  // releases their buffer handles
    if (const std::size_t dropped = before - list.size(); dropped != 0) {
      corvane::log::warn("dropped " + std::to_string(dropped) + " clip(s) on track " + std::to_string(track) +
                         " whose start, end or source start is not a finite number");
    }

    std::stable_sort(list.begin(), list.end(),
                     [](const PlaybackClip& a, const PlaybackClip& b) { return a.track_start < b.track_start; });

    for (std::size_t k = 0; k + 1 < list.size(); ++k) {
      const double next_start = list[k + 1].track_start;
      if (next_start - list[k].track_end < kMinimumClipGap) list[k].track_end = next_start - kMinimumClipGap;
    }

    std::vector<SequenceEvent>& events = tracks_[track];
    events.reserve(2 * list.size());
    for (PlaybackClip& clip : list) {
      if (!(clip.track_start < clip.track_end)) continue;  // dropped with the list below
      events.emplace_back(
          ClipStart{clip.track_start, std::move(clip.buffer), clip.source_start, clip.fade_in, clip.fade_out});
      events.emplace_back(ClipEnd{clip.track_end});
    }
  }
}

double PlaybackSequence::end_time() const noexcept {
  bool any = false;
  double end = 0.0;
  for (const auto& events : tracks_) {
    if (events.empty()) continue;
    end = any ? std::max(end, event_time(events.back())) : event_time(events.back());
    any = true;
  }
  return end;
}

namespace {

// The pair around t given c, the position of the first event at or after t.
std::pair<const SequenceEvent*, const SequenceEvent*> events_around(std::span<const SequenceEvent> events,
                                                                    std::size_t c, double t) noexcept {
  if (c < events.size() && event_time(events[c]) == t) return {c == 0 ? nullptr : &events[c - 1], &events[c]};
  if (c == events.size()) return {&events.back(), nullptr};
  if (c == 0) return {nullptr, &events.front()};
  return {&events[c - 1], &events[c]};
}

std::size_t first_at_or_after(std::span<const SequenceEvent> events, double t) noexcept {
  const auto it =
      std::partition_point(events.begin(), events.end(), [t](const SequenceEvent& e) { return event_time(e) < t; });
  return static_cast<std::size_t>(it - events.begin());
}

}  // namespace

std::pair<const SequenceEvent*, const SequenceEvent*> surrounding_events(std::span<const SequenceEvent> events,
                                                                         double t) noexcept {
  if (events.empty()) return {nullptr, nullptr};
  return events_around(events, first_at_or_after(events, t), t);
}

std::pair<const SequenceEvent*, const SequenceEvent*> surrounding_events(std::span<const SequenceEvent> events,
                                                                         double t, std::size_t& hint) noexcept {
  if (events.empty()) return {nullptr, nullptr};
  const std::size_t n = events.size();
  // In time order, c is the only position with every event before it earlier than t and
  // none from it on.
  const auto is_first_at_or_after = [&](std::size_t c) noexcept {
    return (c == 0 || event_time(events[c - 1]) < t) && (c == n || !(event_time(events[c]) < t));
  };
  std::size_t c = hint;
  if (!(c <= n && is_first_at_or_after(c))) {
    if (c < n && is_first_at_or_after(c + 1))
      ++c;
    else
      c = first_at_or_after(events, t);
  }
  hint = c;
  return events_around(events, c, t);
}

}  // namespace vesk
