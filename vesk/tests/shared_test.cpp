/*
 * Tests deferred reclamation. A value made with Shared against a DeferredDropCollector is not
 * destroyed when its last handle goes; its node is queued, and collect_one or collect_all destroys
 * queued nodes on the calling thread, in the order they were queued. allocation_count counts nodes
 * not yet destroyed. Tracked writes its id into a DropLog when destroyed, so the log shows which
 * collect call destroyed what and in what order. The SharedCell tests check that readers calling
 * acquire while a writer replaces the value only ever see whole values that are still alive.
 */
#include "sync/shared.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "buffer/chunked_lpcm_buffer.h"

namespace {

using vesk::DeferredDropCollector;
using vesk::Shared;
using vesk::SharedCell;

// Records the order in which values are destroyed (collector thread only).
struct DropLog {
  std::vector<int> order;
};

// Appends its id to the log in its destructor, so the log order is the destruction order. With its
// copy constructor deleted, Shared::make has to construct it in place.
struct Tracked {
  DropLog* log;
  int id;
  Tracked(DropLog* l, int i) : log(l), id(i) {}
  Tracked(const Tracked&) = delete;
  ~Tracked() { log->order.push_back(id); }
};

// Each case makes some nodes, then releases some of them in a given order. In "three, one kept",
// ids 2 then 0 are released and id 1 stays held until the inner scope ends.
TEST(DeferredReclamation, QueueStates) {
  struct Case {
    const char* name;
    int nodes;                 // made as ids 0..nodes-1
    std::vector<int> release;  // ids in the order their last handle goes
  };
  const Case cases[] = {
      {"empty", 0, {}},        {"one node", 1, {0}},           {"A then B", 2, {0, 1}},
      {"B then A", 2, {1, 0}}, {"three, one kept", 3, {2, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DropLog log;
    DeferredDropCollector collector;
    {
      std::vector<Shared<Tracked>> handles;
      for (int i = 0; i < c.nodes; ++i) handles.push_back(Shared<Tracked>::make(collector, &log, i));
      EXPECT_EQ(collector.allocation_count(), static_cast<std::size_t>(c.nodes));
      // A second handle each: only the last release queues a node.
      std::vector<Shared<Tracked>> clones;
      // The clone keeps each node alive while the original handle is reset, so at this point no
      // node has lost its last handle.
      for (int id : c.release) {
        clones.push_back(handles[id]);
        handles[id].reset();
      }
      EXPECT_FALSE(collector.collect_one()) << "queued while a handle was alive";
      // Resetting the clones in release order queues the nodes in that same order.
      for (auto& clone : clones) clone.reset();
      // Each queued node is reclaimed by exactly one call, in release order; then false.
      for (std::size_t k = 0; k < c.release.size(); ++k) {
        ASSERT_TRUE(collector.collect_one());
        EXPECT_EQ(log.order.size(), k + 1);
      }
      EXPECT_FALSE(collector.collect_one());
      EXPECT_FALSE(collector.collect_one());
      EXPECT_EQ(log.order, c.release);
      // For "three, one kept", 3 - 2 = 1 node is still allocated, because its handle in handles is
      // alive.
      EXPECT_EQ(collector.allocation_count(), c.nodes - c.release.size());
      // Nodes still held are reclaimed once released, after the earlier ones.
    }
    // handles goes out of scope here and queues the held nodes. collect_all returns how many nodes
    // it destroyed.
    EXPECT_EQ(collector.collect_all(), c.nodes - c.release.size());
    EXPECT_EQ(log.order.size(), static_cast<std::size_t>(c.nodes));
    EXPECT_EQ(collector.allocation_count(), 0u);
  }
}

// Each round queues round % 4 nodes, calls collect_one once, then queues one more through a scoped
// handle. Round 0 therefore calls collect_one on an empty queue, and a backlog builds up over
// later rounds. The final log must still equal creation order, which shows the queue stays first
// in, first out when pushes and collect calls interleave.
TEST(DeferredReclamation, StubSurvivesManyRoundsAndInterleavedQueueing) {
  DropLog log;
  DeferredDropCollector collector;
  int next = 0;
  std::vector<int> expected;
  for (int round = 0; round < 50; ++round) {
    // Queue a few, reclaim some, queue more while the stub sits in the middle of the queue.
    for (int k = 0; k < round % 4; ++k) {
      expected.push_back(next);
      // The handle from make is the only one, so reset queues the node at once.
      Shared<Tracked>::make(collector, &log, next++).reset();
    }
    collector.collect_one();
    expected.push_back(next);
    { auto h = Shared<Tracked>::make(collector, &log, next++); }
  }
  collector.collect_all();
  EXPECT_EQ(log.order, expected);
  EXPECT_EQ(collector.allocation_count(), 0u);
  EXPECT_FALSE(collector.collect_one());
}

// The destructor body logs -1 before the children vector is destroyed, so the log shows the parent
// first and then whichever children its release queued.
struct Parent {
  std::vector<Shared<Tracked>> children;
  DropLog* log;
  ~Parent() { log->order.push_back(-1); }
};

// Destroying the parent releases its child handles inside collect_one. Children 0 and 2 lose their
// last handle there, but they are only queued, so each needs a later call. Child 1 is held by
// kept.
TEST(DeferredReclamation, NestedHandlesAreQueuedNotFreedRecursively) {
  DropLog log;
  DeferredDropCollector collector;
  {
    auto parent = Shared<Parent>::make(collector);
    parent->log = &log;
    for (int i = 0; i < 3; ++i) parent->children.push_back(Shared<Tracked>::make(collector, &log, i));
    auto kept = parent->children[1];  // child 1 outlives its parent
    parent.reset();
    ASSERT_TRUE(collector.collect_one());
    EXPECT_EQ(log.order, std::vector<int>{-1}) << "children must wait for later calls";
    // The parent is gone; children 0, 1 and 2 are still allocated.
    EXPECT_EQ(collector.allocation_count(), 3u);
    EXPECT_TRUE(collector.collect_one());
    EXPECT_TRUE(collector.collect_one());
    EXPECT_FALSE(collector.collect_one());
    EXPECT_EQ(log.order, (std::vector<int>{-1, 0, 2}));
  }
  EXPECT_EQ(collector.collect_all(), 1u);
  EXPECT_EQ(log.order, (std::vector<int>{-1, 0, 2, 1}));
}

// A buffer of 3 * kChunkFrames frames holds three chunk nodes of its own. The first collect_one
// destroys the buffer, which queues the chunks. collect_all then destroys those 3.
TEST(DeferredReclamation, BufferChunksAreReclaimedAfterTheBuffer) {
  DeferredDropCollector collector;
  {
    auto buffer = Shared<vesk::ChunkedLpcmBuffer>::make(collector, collector, vesk::AudioBufferId("/a.wav"), 1, 48000,
                                                        3 * vesk::kChunkFrames);
    EXPECT_EQ(collector.allocation_count(), 4u);  // the buffer and its three chunk nodes
  }
  ASSERT_TRUE(collector.collect_one());
  EXPECT_EQ(collector.allocation_count(), 3u);
  EXPECT_EQ(collector.collect_all(), 3u);
  EXPECT_EQ(collector.allocation_count(), 0u);
}

// Shared::make also accepts a CollectorHandle, and handle_count counts the handles alive. get_mut
// returns nullptr whenever more than one handle shares the node.
TEST(DeferredReclamation, HandlesCountsAndUniqueness) {
  DeferredDropCollector collector;
  EXPECT_EQ(collector.handle_count(), 0u);
  {
    vesk::CollectorHandle h = collector.handle();
    vesk::CollectorHandle h2 = h;
    EXPECT_EQ(collector.handle_count(), 2u);
    auto a = Shared<int>::make(h2, 5);
    EXPECT_TRUE(a.is_unique());
    ASSERT_NE(a.get_mut(), nullptr);
    *a.get_mut() = 6;
    auto b = a;
    EXPECT_EQ(a.use_count(), 2u);
    EXPECT_FALSE(a.is_unique());
    EXPECT_EQ(a.get_mut(), nullptr);
    EXPECT_EQ(*b, 6);
    auto c = std::move(b);
    EXPECT_FALSE(b);
    EXPECT_EQ(a.use_count(), 2u);
    // c and a already point to the same node, so the count stays at 2.
    c = a;  // self-family assignment keeps the count right
    EXPECT_EQ(a.use_count(), 2u);
    c.reset();
    EXPECT_TRUE(a.is_unique());
    EXPECT_EQ(collector.allocation_count(), 1u);
  }
  // The handles are gone. a's node was queued at scope exit, so collect_all destroys 1.
  EXPECT_EQ(collector.handle_count(), 0u);
  EXPECT_EQ(collector.collect_all(), 1u);
}

// Each node has two handles, one in left and one in right. Two threads reset them from opposite
// ends, so for any node either thread may drop the last handle, while the main thread collects at
// the same time. Every node must be destroyed exactly once: each drops slot ends at 1 and the
// collected total equals kNodes.
TEST(DeferredReclamation, ConcurrentReleasesDropEachNodeExactlyOnce) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  constexpr std::size_t kNodes = 250'000;  // sanitizers run this ~8x slower: keep it to seconds
#else
  constexpr std::size_t kNodes = 1'000'000;
#endif
  auto drops = std::make_unique<std::atomic<std::uint8_t>[]>(kNodes);
  struct Counted {
    std::atomic<std::uint8_t>* slot;
    ~Counted() { slot->fetch_add(1, std::memory_order_relaxed); }
  };

  DeferredDropCollector collector;
  std::vector<Shared<Counted>> left, right;
  left.reserve(kNodes);
  right.reserve(kNodes);
  {
    // The collector converts to a CollectorHandle, which is reused for every make.
    vesk::CollectorHandle handle = collector;
    for (std::size_t i = 0; i < kNodes; ++i) {
      auto node = Shared<Counted>::make(handle, &drops[i]);
      left.push_back(node);
      right.push_back(std::move(node));
    }
  }

  std::atomic<int> releasers_done{0};
  std::atomic<bool> go{false};
  auto releaser = [&](std::vector<Shared<Counted>>& handles, bool backwards) {
    // Spins until go, so both releasers start together.
    while (!go.load(std::memory_order_acquire)) {
    }
    for (std::size_t k = 0; k < handles.size(); ++k) handles[backwards ? handles.size() - 1 - k : k].reset();
    releasers_done.fetch_add(1, std::memory_order_release);
  };
  std::thread a(releaser, std::ref(left), false);
  std::thread b(releaser, std::ref(right), true);
  std::size_t collected = 0;
  go.store(true, std::memory_order_release);
  while (releasers_done.load(std::memory_order_acquire) < 2) collected += collector.collect_all();
  a.join();
  b.join();
  collected += collector.collect_all();

  EXPECT_EQ(collected, kNodes);
  EXPECT_EQ(collector.allocation_count(), 0u);
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < kNodes; ++i) wrong += drops[i].load() != 1;
  EXPECT_EQ(wrong, 0u);
}

// The writer installs values whose checksum word matches their payload; readers must only
// ever see complete, live values.
struct Payload {
  std::array<std::uint64_t, 15> words;
  std::uint64_t checksum;
  // The checksum is the wrapping 64-bit sum of the 15 words.
  explicit Payload(std::uint64_t seed) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < words.size(); ++i) sum += words[i] = seed * 0x9e3779b97f4a7c15ull + i;
    checksum = sum;
  }
  ~Payload() { checksum = ~checksum; }  // a use after destruction fails the check
  bool valid() const {
    std::uint64_t sum = 0;
    for (auto w : words) sum += w;
    return sum == checksum;
  }
};

// replace drops the cell's own handle to the old value, leaving a reader's handle unique. exchange
// instead hands the old handle back to the caller.
TEST(SharedCell, AcquireReplaceAndExchange) {
  DeferredDropCollector collector;
  {
    SharedCell<int> cell(Shared<int>::make(collector, 1));
    auto first = cell.acquire();
    EXPECT_EQ(*first, 1);
    EXPECT_EQ(first.use_count(), 2u);  // the cell and this reader
    cell.replace(Shared<int>::make(collector, 2));
    EXPECT_EQ(*first, 1) << "a reader keeps the old value alive";
    EXPECT_TRUE(first.is_unique());
    EXPECT_EQ(*cell.acquire(), 2);
    first.reset();
    // Value 1 lost its last handle when first was reset.
    EXPECT_EQ(collector.collect_all(), 1u);
    auto old = cell.exchange(Shared<int>::make(collector, 3));
    EXPECT_EQ(*old, 2);
    EXPECT_TRUE(old.is_unique());
    EXPECT_EQ(*cell.acquire(), 3);
  }
  // The values 2 (held by old) and 3 (held by the cell) are released when the scope ends.
  EXPECT_EQ(collector.collect_all(), 2u);
  EXPECT_EQ(collector.allocation_count(), 0u);
}

// Three readers acquire and validate in a loop while the writer replaces and collects after each
// replacement. A reader that saw a value already destroyed by collect_all would fail valid.
TEST(SharedCell, ReadersSeeWholeLiveValuesWhileAWriterReplaces) {
  constexpr int kReplacements = 20'000;
  DeferredDropCollector collector;
  {
    SharedCell<Payload> cell(Shared<Payload>::make(collector, 0));
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> bad{0}, reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
      readers.emplace_back([&] {
        std::uint64_t local_bad = 0;
        do {
          auto value = cell.acquire();
          local_bad += !value->valid();
          reads.fetch_add(1, std::memory_order_relaxed);
        } while (!done.load(std::memory_order_acquire));
        // bad is atomic, so += adds each reader's count atomically.
        bad += local_bad;
      });
    // Keep replacing until the readers have done a fair share of reads too (a loaded machine
    // may start them late).
    for (int i = 1; i <= kReplacements || reads.load(std::memory_order_relaxed) < kReplacements; ++i) {
      cell.replace(Shared<Payload>::make(collector, static_cast<std::uint64_t>(i)));
      collector.collect_all();  // the writer is the reclaiming thread, like the GUI thread
    }
    done.store(true, std::memory_order_release);
    for (auto& t : readers) t.join();
    EXPECT_EQ(bad.load(), 0u);
    EXPECT_GE(reads.load(), static_cast<std::uint64_t>(kReplacements));
  }
  collector.collect_all();
  EXPECT_EQ(collector.allocation_count(), 0u);
}

}  // namespace
