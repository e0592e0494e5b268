// Building playback sequences from clip lists, finding the events around a time, and the
// fade envelope.

#include "playback/playback_sequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "support/test_buffers.h"

using vesk::ClipEnd;
using vesk::ClipStart;
using vesk::PlaybackClip;
using vesk::PlaybackClipList;
using vesk::PlaybackSequence;
using vesk::SequenceEvent;

namespace {

// NaN and infinity stand for the non-finite track times and source starts that the builder must
// drop with a warning.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One clip as pushed into the list; the test sets its source start to its track start plus this
// offset, so with the default every kept event must carry start + 100.
struct In {
  std::string name;  // the clip's buffer is named after it
  double start;
  double end;
  double source_start = 100;  // counted from the track start
};
// An expected clip after building: the times its start and end events must carry.
struct Out {
  std::string name;
  double start;
  double end;
};

}  // namespace

// The cases encode these rules. Clips are sorted by start. An earlier clip is cut to end 1 ms
// before the next one starts: 10 and 10 give 9.999, and a 0.5 ms gap at 10.0005 gives 9.9995,
// while a 2 ms gap is left alone. Of two equal starts the later-arriving clip is kept, whatever
// its length. Zero-length and reversed clips vanish. Any non-finite time drops the clip with a
// warning.
TEST(PlaybackSequence, BuildsTracksOfAlternatingStartsAndEnds) {
  struct Case {
    const char* what;
    std::vector<In> clips;  // in order of arrival
    std::vector<Out> kept;  // in track order
    bool warns;
  };
  // In the cut-back case, b would have to end at 5.0005 − 0.001 = 4.9995, before its own start of
  // 5, so b is dropped; a keeps the 4.999 it got from b and still ends 1.5 ms before c.
  const std::vector<Case> cases = {
      {"touching", {{"a", 0, 10}, {"b", 10, 20}}, {{"a", 0, 9.999}, {"b", 10, 20}}, false},
      {"overlapping", {{"a", 0, 10}, {"b", 5, 20}}, {{"a", 0, 4.999}, {"b", 5, 20}}, false},
      {"equal starts", {{"a", 0, 10}, {"b", 0, 20}}, {{"b", 0, 20}}, false},
      {"equal starts reversed", {{"a", 0, 20}, {"b", 0, 10}}, {{"b", 0, 10}}, false},
      {"zero length", {{"a", 3, 3}}, {}, false},
      {"reversed", {{"a", 4, 3}}, {}, false},
      {"gap of 2 ms kept", {{"a", 0, 10}, {"b", 10.002, 20}}, {{"a", 0, 10}, {"b", 10.002, 20}}, false},
      {"gap of 0.5 ms widened", {{"a", 0, 10}, {"b", 10.0005, 20}}, {{"a", 0, 9.9995}, {"b", 10.0005, 20}}, false},
      {"sorted by start",
       {{"a", 20, 30}, {"b", 0, 10}, {"c", 12, 13}},
       {{"b", 0, 10}, {"c", 12, 13}, {"a", 20, 30}},
       false},
      {"cut back before its own start",
       {{"a", 0, 10}, {"b", 5, 20}, {"c", 5.0005, 6}},
       {{"a", 0, 4.999}, {"c", 5.0005, 6}},
       false},
      {"times that are not finite",
       {{"a", kNaN, 5}, {"b", 0, kInf}, {"c", 1, 2}, {"d", -kInf, 0.5}, {"e", 3, kNaN}},
       {{"c", 1, 2}},
       true},
      {"source starts that are not finite",
       {{"a", 0, 1, kNaN}, {"b", 2, 3}, {"c", 4, 5, kInf}, {"d", 6, 7, -kInf}},
       {{"b", 2, 3}},
       true},
  };

  // Each case builds and destroys its own sequence, so the collector's counts start from zero
  // every time.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The collector receives released buffers, so it counts both what was dropped and what is
    // still alive; it must outlive the inner scope holding the list and sequence.
    vesk::DeferredDropCollector collector;
    {
      // Three tracks with all clips on the middle one, so the test also checks that the empty
      // tracks around it stay empty and keep their places.
      PlaybackClipList list(3);
      for (const In& in : c.clips) {
        PlaybackClip clip;
        clip.buffer = vesk_test::make_empty_buffer(collector, in.name, 1, 44100, 0);  // one node each
        clip.track_start = in.start;
        clip.track_end = in.end;
        // The source start moves with the track start, so a clip that is cut only at its end keeps
        // start + 100.
        clip.source_start = in.start + in.source_start;
        clip.fade_in = 0.25;
        clip.fade_out = 0.5;
        list.track_mut(1).push_back(std::move(clip));
      }

      // The builder reports dropped non-finite clips on stdout; a case expects a line starting
      // with "[WARN] " exactly when it has such clips.
      testing::internal::CaptureStdout();
      const PlaybackSequence sequence(std::move(list));
      const std::string log = testing::internal::GetCapturedStdout();
      EXPECT_EQ(log.rfind("[WARN] ", 0) == 0, c.warns) << log;

      // Exactly the dropped clips' buffers were released.
      EXPECT_EQ(collector.collect_all(), c.clips.size() - c.kept.size());
      // Only the kept clips' buffers are still allocated, held by the sequence.
      EXPECT_EQ(collector.allocation_count(), c.kept.size());

      ASSERT_EQ(sequence.track_count(), 3u);
      EXPECT_TRUE(sequence.track(0).empty());
      EXPECT_TRUE(sequence.track(2).empty());
      const auto events = sequence.track(1);
      // Each kept clip becomes exactly two events, a ClipStart and then its ClipEnd, with nothing
      // between them.
      ASSERT_EQ(events.size(), 2 * c.kept.size());
      for (std::size_t k = 0; k < c.kept.size(); ++k) {
        const auto* start = std::get_if<ClipStart>(&events[2 * k]);
        const auto* end = std::get_if<ClipEnd>(&events[2 * k + 1]);
        ASSERT_TRUE(start && end) << k;
        EXPECT_EQ(start->buffer->id().path(), c.kept[k].name);
        EXPECT_DOUBLE_EQ(start->time, c.kept[k].start);
        EXPECT_DOUBLE_EQ(end->time, c.kept[k].end);
        // Cutting moves only the end, so the source start is the untouched start plus the 100
        // offset.
        EXPECT_DOUBLE_EQ(start->source_start, c.kept[k].start + 100);
        EXPECT_EQ(start->fade_in, 0.25);
        EXPECT_EQ(start->fade_out, 0.5);
        if (k > 0) {
          // A start must come at least 1 ms after the previous clip's end; 1e-12 absorbs rounding
          // in values such as 10.0005 − 9.9995.
          EXPECT_GE(start->time - vesk::event_time(events[2 * k - 1]), 0.001 - 1e-12);
        }
      }
    }
    // Leaving the scope destroyed the sequence, so its buffers now wait in the collector; once
    // collected, nothing is left allocated.
    collector.collect_all();
    EXPECT_EQ(collector.allocation_count(), 0u);
  }
}

TEST(PlaybackSequence, KeepsEveryTrackEvenWhenEmpty) {
  // A sequence built from an empty 16-track list keeps all 16 tracks, each with no events, and
  // ends at time 0; a default sequence has no tracks at all.
  const PlaybackSequence sequence(PlaybackClipList(16));
  ASSERT_EQ(sequence.track_count(), 16u);
  for (std::size_t t = 0; t < 16; ++t) EXPECT_TRUE(sequence.track(t).empty());
  EXPECT_EQ(sequence.end_time(), 0.0);
  EXPECT_EQ(PlaybackSequence().track_count(), 0u);
}

TEST(PlaybackSequence, EndTimeIsTheLatestClipEnd) {
  vesk::DeferredDropCollector collector;
  {
    PlaybackClipList list(2);
    // Going by the times the other tests expect, the third and fourth values are the track start
    // and end: a spans 1 to 7.5 and b 2 to 3, so the latest end belongs to a, not to the clip that
    // starts last.
    list.track_mut(0).push_back({vesk_test::make_empty_buffer(collector, "a", 1, 44100, 0), 0, 1, 7.5, 0, 0});
    list.track_mut(1).push_back({vesk_test::make_empty_buffer(collector, "b", 1, 44100, 0), 0, 2, 3, 0, 0});
    EXPECT_EQ(PlaybackSequence(std::move(list)).end_time(), 7.5);
  }
  collector.collect_all();
}

TEST(PlaybackSequence, SurroundingEvents) {
  vesk::DeferredDropCollector collector;
  {
    PlaybackClipList list(1);
    list.track_mut(0).push_back({vesk_test::make_empty_buffer(collector, "a", 1, 44100, 0), 0, 1, 2, 0, 0});
    list.track_mut(0).push_back({vesk_test::make_empty_buffer(collector, "b", 1, 44100, 0), 0, 3, 4, 0, 0});
    const PlaybackSequence sequence(std::move(list));
    const auto events = sequence.track(0);  // times 1, 2, 3, 4
    ASSERT_EQ(events.size(), 4u);

    struct Case {
      double t;
      int previous;  // index, -1 for none
      int next;
    };
    // previous is the last event strictly before t and next is the first at or after t. So t = 3
    // gives events 1 and 2, t = 1 gives none and 0, and t = 5 gives 3 and none. NaN gives none and
    // 0, as a time before the first event would.
    for (const Case& c : {Case{3, 1, 2}, Case{1, -1, 0}, Case{4, 2, 3}, Case{0.5, -1, 0}, Case{2.5, 1, 2},
                          Case{1.5, 0, 1}, Case{5, 3, -1}, Case{kNaN, -1, 0}}) {
      const auto [previous, next] = vesk::surrounding_events(events, c.t);
      EXPECT_EQ(previous, c.previous < 0 ? nullptr : &events[c.previous]) << c.t;
      EXPECT_EQ(next, c.next < 0 ? nullptr : &events[c.next]) << c.t;
      // From any hint, right, one short, far off or past the end, the same answer, and the
      // hint is left where the answer was found.
      for (std::size_t start = 0; start <= events.size() + 2; ++start) {
        // Hints from 0 to 6 cover exact, stale and out-of-range positions, up to two past the end
        // of the four events.
        std::size_t hint = start;
        EXPECT_EQ(vesk::surrounding_events(events, c.t, hint), std::pair(previous, next)) << c.t << " " << start;
        // After the call the hint is the index of next, or the event count, 4, when there is none.
        EXPECT_EQ(hint, static_cast<std::size_t>(c.next < 0 ? 4 : c.next)) << c.t << " " << start;
      }
    }
    // Blocks walking forward, then a seek back: one hint all along.
    std::size_t hint = 0;
    // The times move forward across every event, including exact event times, then jump back to
    // 1.5, so the hint must also work when it lies past the answer.
    for (double t : {0.0, 0.75, 1.0, 1.25, 1.75, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 1.5, 1.75}) {
      EXPECT_EQ(vesk::surrounding_events(events, t, hint), vesk::surrounding_events(events, t)) << t;
    }
    // An empty span has no events around any time, and a hint of 3 lying past its end is accepted.
    const auto [p, n] = vesk::surrounding_events({}, 1.0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(n, nullptr);
    std::size_t empty_hint = 3;
    EXPECT_EQ(vesk::surrounding_events({}, 1.0, empty_hint), std::pair(p, n));
  }
  collector.collect_all();
}

TEST(PlaybackSequence, FadeGain) {
  struct Case {
    // The gain at time t of a clip from start to end whose fade-in ends at fade_in_end and whose
    // fade-out starts at fade_out_start.
    double t, start, end, fade_in_end, fade_out_start, gain;
  };
  for (const Case& c : {
           // Ramps are linear: t = 1 is halfway up the 0 to 2 fade-in and t = 9 halfway down the 8
           // to 10 fade-out, both 0.5. Before the clip, at its end and at its first instant the
           // gain is 0. With overlapping fades, t = 5 is 5/6 up the 0 to 6 ramp and (10 − 5)/6
           // down the 4 to 10 ramp. With zero-length fades both edges give full gain, and NaN
           // gives 0.
           Case{5, 0, 10, 2, 8, 1.0},
           Case{1, 0, 10, 2, 8, 0.5},
           Case{9, 0, 10, 2, 8, 0.5},
           Case{-1, 0, 10, 2, 8, 0.0},
           Case{10, 0, 10, 2, 8, 0.0},
           Case{0, 0, 10, 2, 8, 0.0},
           Case{5, 0, 10, 6, 4, 5.0 / 6.0},  // overlapping fades: the lower ramp wins
           Case{0, 0, 10, 0, 10, 1.0},
           Case{10, 0, 10, 0, 10, 1.0},  // no fades
           Case{kNaN, 0, 10, 2, 8, 0.0},
       }) {
    EXPECT_DOUBLE_EQ(vesk::fade_gain(c.t, c.start, c.end, c.fade_in_end, c.fade_out_start), c.gain) << c.t;
  }
}
