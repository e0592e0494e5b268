// Handing playback sequences to the audio thread: the ring of eight, the pending sequence
// retried at every poll, and a new ring on every preparation.

#include "engine/sequence_sender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/testing/stdout_capture.h"
#include "support/test_buffers.h"

using vesk::PlaybackSequence;
using vesk::SequenceSender;
using vesk::Shared;

namespace {

constexpr char kFullLine[] = "[DEBUG] failed to update playback sequence, the ringbuffer was full\n";

// A sequence of `tracks` empty track lists: the track count tells sequences apart.
PlaybackSequence sequence_of(std::size_t tracks) { return PlaybackSequence(vesk::PlaybackClipList(tracks)); }

}  // namespace

TEST(SequenceSender, NineSequencesInOneBlockParkTheNinthUntilTheRendererTakesOne) {
  vesk::DeferredDropCollector collector;
  {
    SequenceSender sender;
    vesk::SequenceRingConsumer renderer = sender.open_ring(collector);
    {
      corvane::testing::StdoutCapture out;
      for (std::size_t k = 1; k <= 9; ++k) sender.send(collector, sequence_of(k));
      EXPECT_EQ(out.text(), kFullLine);  // once, for the ninth
    }
    ASSERT_TRUE(sender.current());
    EXPECT_EQ(sender.current()->track_count(), 8u);
    ASSERT_TRUE(sender.pending());
    EXPECT_EQ(sender.pending()->track_count(), 9u);

    {
      corvane::testing::StdoutCapture out;
      sender.retry_pending();  // still full: silently kept
      EXPECT_TRUE(sender.pending());
      ASSERT_EQ(renderer.try_pop().value()->track_count(), 1u);  // the renderer takes one
      sender.retry_pending();
      EXPECT_EQ(out.text(), "");
    }
    EXPECT_FALSE(sender.pending());
    EXPECT_EQ(sender.current()->track_count(), 9u);
    for (std::size_t k = 2; k <= 9; ++k) EXPECT_EQ(renderer.try_pop().value()->track_count(), k);
    EXPECT_FALSE(renderer.try_pop());
  }
  collector.collect_all();
  EXPECT_EQ(collector.allocation_count(), 0u);
}

TEST(SequenceSender, ANewerPendingSequenceReleasesTheOlderOne) {
  vesk::DeferredDropCollector collector;
  {
    SequenceSender sender;
    vesk::SequenceRingConsumer renderer = sender.open_ring(collector);
    for (std::size_t k = 1; k <= 8; ++k) sender.send(collector, sequence_of(k));
    collector.collect_all();
    const std::size_t live = collector.allocation_count();  // the ring's node and eight sequences

    corvane::testing::StdoutCapture out;
    sender.send(collector, sequence_of(20));
    EXPECT_EQ(collector.allocation_count(), live + 1);
    sender.send(collector, sequence_of(21));
    collector.collect_all();
    EXPECT_EQ(collector.allocation_count(), live + 1);  // the older pending one is gone
    EXPECT_EQ(sender.pending()->track_count(), 21u);
    EXPECT_EQ(out.text(), std::string(kFullLine) + kFullLine);
  }
  collector.collect_all();
  EXPECT_EQ(collector.allocation_count(), 0u);
}

TEST(SequenceSender, ANewRingKeepsPendingAndCurrentAndReleasesTheOldRingWithItsContents) {
  vesk::DeferredDropCollector collector;
  {
    SequenceSender sender;
    {
      corvane::testing::StdoutCapture out;
      sender.send(collector, sequence_of(1));  // no ring yet: parked
      EXPECT_EQ(out.text(), kFullLine);
    }
    EXPECT_FALSE(sender.current());
    EXPECT_EQ(sender.pending()->track_count(), 1u);

    vesk::SequenceRingConsumer old_renderer = sender.open_ring(collector);
    sender.retry_pending();
    EXPECT_EQ(sender.current()->track_count(), 1u);
    for (std::size_t k = 2; k <= 9; ++k) {
      corvane::testing::StdoutCapture out;
      sender.send(collector, sequence_of(k));
    }
    EXPECT_EQ(sender.current()->track_count(), 8u);
    EXPECT_EQ(sender.pending()->track_count(), 9u);
    collector.collect_all();
    const std::size_t before = collector.allocation_count();  // old ring + 9 sequences

    // Re-preparation: a new ring; the old one goes when its consumer goes, with the
    // sequences still inside (all but the current one, which the sender keeps).
    vesk::SequenceRingConsumer renderer = sender.open_ring(collector);
    old_renderer = vesk::SequenceRingConsumer();
    collector.collect_all();
    EXPECT_EQ(collector.allocation_count(), before - 1 /* old ring */ + 1 /* new ring */ - 7);
    EXPECT_EQ(sender.current()->track_count(), 8u);
    EXPECT_EQ(sender.pending()->track_count(), 9u);
    sender.retry_pending();
    EXPECT_EQ(renderer.try_pop().value()->track_count(), 9u);
    EXPECT_EQ(sender.current()->track_count(), 9u);
  }
  collector.collect_all();
  EXPECT_EQ(collector.allocation_count(), 0u);
}
