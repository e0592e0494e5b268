// Mounting plugin instances: commands from the GUI thread applied by the audio thread,
// released handles coming back, whole-table mounts and bypass flags.

#include "plugin/plugin_mounting_coordinator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "support/spy_plugin.h"

using vesk::MasterStripState;
using vesk::PluginMountingCoordinator;
using vesk::PluginSlotTable;
using vesk::StripPosition;
using vesk::TrackStrips;

namespace {

// A miniature engine: sixteen track strips and a master, every slot's callback pointing at the spy
// plugin, and the coordinator, whose gui side queues commands and whose audio side applies them.
struct Engine {
  // Declared before the coordinator, which is built from it, so member order guarantees it exists
  // first.
  vesk::DeferredDropCollector collector;
  TrackStrips strips = vesk::make_track_strips(44100, 256, 2);
  MasterStripState master{44100, 256, 2};
  PluginMountingCoordinator coordinator{collector};

  Engine() {
    for (auto& strip : strips)
      for (auto& slot : strip.slots) slot.callback = &vesk_test::spy_plugin_process;
    for (auto& slot : master.slots) slot.callback = &vesk_test::spy_plugin_process;
  }

  // Runs the audio side: takes the queued commands and applies them to the strips and master;
  // until then GUI calls change nothing visible.
  void apply() { coordinator.audio.apply(strips, master); }

  // Drains the returned-handle queue until it is empty, keeping the order in which the audio side
  // released the handles.
  std::vector<std::uint64_t> released() {
    std::vector<std::uint64_t> handles;
    while (auto h = coordinator.gui.take_released()) handles.push_back(*h);
    return handles;
  }

  // Reads a slot's mounted handle, 0 when empty; a track of nullopt means the master strip.
  std::uint64_t instance(StripPosition track, std::size_t slot) {
    return vesk::find_plugin_slot(strips, master, track, slot)->instance.load();
  }
  bool bypassed(StripPosition track, std::size_t slot) {
    return vesk::find_plugin_slot(strips, master, track, slot)->bypassed.load() != 0;
  }

  // Every slot's instance, in table order.
  std::vector<std::uint64_t> all_instances() {
    std::vector<std::uint64_t> all;
    // Table index k maps to track k / 4 and slot k % 4 for the 64 track slots; indices from 64 on
    // are the master's slots, so 67 is its slot 3.
    for (std::size_t k = 0; k < vesk::kPluginSlotTableSize; ++k)
      all.push_back(instance(k < 64 ? StripPosition(k / 4) : std::nullopt, k % 4));
    return all;
  }
};

// Sorts returned handles where the order of release is not part of the expectation.
std::vector<std::uint64_t> sorted(std::vector<std::uint64_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace

TEST(PluginMounting, MountsOnTheAudioThreadAndReturnsTheHandleItReplaces) {
  Engine engine;
  vesk_test::SpyPlugin first, second;
  std::vector<vesk::StereoFrame> frames(32);
  std::vector<float> scratch(64);
  std::thread::id audio_thread;

  engine.coordinator.gui.mount_plugin(3, 1, first.handle());
  EXPECT_EQ(engine.instance(3, 1), 0u);  // nothing changes before the audio thread applies
  // Applying and processing on a separate thread shows the plugin is called from whichever thread
  // runs the audio side, with its own handle as the instance.
  std::thread([&] {
    audio_thread = std::this_thread::get_id();
    engine.apply();
    engine.strips[3].slots[1].process(scratch, frames);
  }).join();
  EXPECT_EQ(engine.instance(3, 1), first.handle());
  EXPECT_TRUE(engine.released().empty());
  ASSERT_EQ(first.calls().size(), 1u);
  EXPECT_EQ(first.calls()[0].thread, audio_thread);
  EXPECT_EQ(first.calls()[0].instance, &first);

  // Replacing an occupied slot sends the displaced handle back through released().
  engine.coordinator.gui.mount_plugin(3, 1, second.handle());
  std::thread([&] { engine.apply(); }).join();
  EXPECT_EQ(engine.instance(3, 1), second.handle());
  EXPECT_EQ(engine.released(), std::vector<std::uint64_t>{first.handle()});

  engine.coordinator.gui.unmount_plugin(3, 1);
  engine.coordinator.gui.unmount_plugin(3, 1);  // already empty: nothing to return
  // Both unmounts are applied in one pass; only the first finds a handle, so exactly one comes
  // back.
  engine.apply();
  EXPECT_EQ(engine.instance(3, 1), 0u);
  EXPECT_EQ(engine.released(), std::vector<std::uint64_t>{second.handle()});
}

TEST(PluginMounting, SlotsThatDoNotExistAreIgnored) {
  Engine engine;
  // Track 16 and slot 4 lie outside the sixteen four-slot strips and the master, so these commands
  // are ignored when applied and return nothing.
  engine.coordinator.gui.mount_plugin(16, 0, 0xA);
  engine.coordinator.gui.mount_plugin(0, 4, 0xB);
  engine.coordinator.gui.mount_plugin(std::nullopt, 4, 0xC);
  engine.coordinator.gui.unmount_plugin(99, 0);
  engine.coordinator.gui.mount_plugin(std::nullopt, 3, 0xD);  // the master's last slot exists
  engine.apply();
  auto expected = std::vector<std::uint64_t>(vesk::kPluginSlotTableSize, 0);
  expected[67] = 0xD;
  EXPECT_EQ(engine.all_instances(), expected);
  EXPECT_TRUE(engine.released().empty());

  // Bypass flags are written straight into the slots with no command or apply step, and invalid
  // positions are ignored here too.
  vesk::set_plugin_bypassed(engine.strips, engine.master, 16, 0, true);
  vesk::set_plugin_bypassed(engine.strips, engine.master, 0, 4, true);
  for (std::size_t k = 0; k < 64; ++k) EXPECT_FALSE(engine.bypassed(k / 4, k % 4));
  vesk::set_plugin_bypassed(engine.strips, engine.master, std::nullopt, 2, true);
  vesk::set_plugin_bypassed(engine.strips, engine.master, 15, 3, true);
  EXPECT_TRUE(engine.bypassed(std::nullopt, 2));
  EXPECT_TRUE(engine.bypassed(15, 3));
  vesk::set_plugin_bypassed(engine.strips, engine.master, 15, 3, false);
  EXPECT_FALSE(engine.bypassed(15, 3));
}

TEST(PluginMounting, MountingAHandleAgainInItsOwnSlotDoesNotReturnIt) {
  Engine engine;
  // The second mount replaces the handle with itself, and that does not count as a release.
  engine.coordinator.gui.mount_plugin(2, 2, 0xA);
  engine.coordinator.gui.mount_plugin(2, 2, 0xA);
  engine.apply();
  EXPECT_EQ(engine.instance(2, 2), 0xAu);
  EXPECT_TRUE(engine.released().empty());
}

TEST(PluginMounting, MountAll) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::size_t, std::uint64_t>> before;  // (table index, handle), mounted one by one
    std::vector<std::pair<std::size_t, std::uint64_t>> table;   // the whole-table mount
    std::vector<std::uint64_t> returned;
  };
  // A handle comes back only if the new table holds it in no slot at all. Moving it, sharing it or
  // keeping it in one of its two slots returns nothing, and a handle in two slots still comes back
  // once. The release order is not fixed, so the handles are compared sorted.
  const std::vector<Case> cases = {
      {"same table again", {{0, 1}, {5, 2}, {66, 3}}, {{0, 1}, {5, 2}, {66, 3}}, {}},
      {"all-empty table", {{0, 1}, {5, 2}, {66, 3}}, {}, {1, 2, 3}},
      {"handle moved to another slot", {{0, 1}, {5, 2}}, {{7, 1}, {64, 2}}, {}},
      {"handle in two slots removed from both", {{0, 1}, {1, 1}, {2, 2}}, {}, {1, 2}},
      {"handle in two slots kept in one", {{0, 1}, {1, 1}, {2, 2}}, {{1, 1}}, {2}},
      {"handle moved into a slot it shares", {{0, 1}, {1, 1}}, {{1, 1}, {9, 1}}, {}},
      {"handle replaced", {{10, 1}}, {{10, 4}}, {1}},
      {"into empty slots", {}, {{0, 1}, {67, 2}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine engine;
    for (const auto& [k, handle] : c.before)
      engine.coordinator.gui.mount_plugin(k < 64 ? StripPosition(k / 4) : std::nullopt, k % 4, handle);
    engine.apply();
    ASSERT_TRUE(engine.released().empty());

    PluginSlotTable table{};
    // Entries not listed stay value-initialised with instance 0, so mounting the table empties
    // those slots.
    for (const auto& [k, handle] : c.table) table[k].instance = handle;
    engine.coordinator.gui.mount_plugins(table);
    engine.apply();
    EXPECT_EQ(sorted(engine.released()), c.returned);
    std::vector<std::uint64_t> expected;
    for (const auto& entry : table) expected.push_back(entry.instance);
    EXPECT_EQ(engine.all_instances(), expected);

    engine.coordinator.gui.mount_plugins(table);  // once more: nothing changes
    engine.apply();
    EXPECT_TRUE(engine.released().empty());
    EXPECT_EQ(engine.all_instances(), expected);
  }
}

TEST(PluginMounting, MountAllSetsBypassFlagsAndCountsEveryHandle) {
  Engine engine;
  PluginSlotTable before{}, after{};
  // Every slot gets a different handle before and after, so all 68 old handles come back, and
  // every third slot is bypassed by the flag the table carries.
  for (std::size_t k = 0; k < vesk::kPluginSlotTableSize; ++k) {
    before[k].instance = 1000 + k;
    after[k] = {2000 + k, k % 3 == 0};  // 136 different handles in all
  }
  engine.coordinator.gui.mount_plugins(before);
  engine.apply();
  engine.coordinator.gui.mount_plugins(after);
  engine.apply();
  std::vector<std::uint64_t> old_handles;
  for (const auto& e : before) old_handles.push_back(e.instance);
  EXPECT_EQ(sorted(engine.released()), old_handles);
  for (std::size_t k = 0; k < vesk::kPluginSlotTableSize; ++k)
    EXPECT_EQ(engine.bypassed(k < 64 ? StripPosition(k / 4) : std::nullopt, k % 4), k % 3 == 0) << k;
}

TEST(PluginMounting, AHandleInTwoSlotsComesBackOnlyOnceItIsInNone) {
  Engine engine;
  // The same handle is mounted in a track slot and in a master slot; it must be released only when
  // no slot holds it.
  engine.coordinator.gui.mount_plugin(1, 0, 0xA);
  engine.coordinator.gui.mount_plugin(std::nullopt, 2, 0xA);
  engine.apply();
  ASSERT_TRUE(engine.released().empty());

  // Still called from the master: the application must not destroy it yet.
  engine.coordinator.gui.unmount_plugin(1, 0);
  engine.apply();
  EXPECT_TRUE(engine.released().empty());
  EXPECT_EQ(engine.instance(std::nullopt, 2), 0xAu);

  // Replaced in its last slot: now it is let go of, once.
  engine.coordinator.gui.mount_plugin(std::nullopt, 2, 0xB);
  engine.apply();
  EXPECT_EQ(engine.released(), std::vector<std::uint64_t>{0xA});

  // 0xB is mounted into a second slot and then removed from both in one apply, and it comes back
  // only once.
  engine.coordinator.gui.mount_plugin(3, 3, 0xB);
  engine.coordinator.gui.unmount_plugin(std::nullopt, 2);
  engine.coordinator.gui.unmount_plugin(3, 3);
  engine.apply();
  EXPECT_EQ(engine.released(), std::vector<std::uint64_t>{0xB});
}

TEST(PluginMounting, UnmountAllCancelsAQueuedMountAndKeepsBypassFlags) {
  Engine engine;
  engine.coordinator.gui.mount_plugin(0, 0, 0xA);
  engine.coordinator.gui.mount_plugin(std::nullopt, 1, 0xB);
  engine.coordinator.gui.mount_plugin(5, 3, 0xB);  // one handle in two slots comes back once
  engine.apply();
  vesk::set_plugin_bypassed(engine.strips, engine.master, 0, 0, true);

  // A reload mounts again and is undone before the audio thread has seen the mount.
  engine.coordinator.gui.mount_plugin(7, 2, 0xC);
  // The unmount-all queued behind the mount empties the slot 0xC was just given, so 0xC comes back
  // along with 0xA, and 0xB, shared by two slots, comes back once.
  engine.coordinator.gui.unmount_all_plugins();
  engine.apply();

  EXPECT_EQ(engine.all_instances(), std::vector<std::uint64_t>(vesk::kPluginSlotTableSize, 0));
  EXPECT_EQ(sorted(engine.released()), (std::vector<std::uint64_t>{0xA, 0xB, 0xC}));
  // Unmounting clears handles but leaves bypass flags as they were.
  EXPECT_TRUE(engine.bypassed(0, 0));
}

TEST(PluginMounting, UnmountAllAppliesWholeBehindANearlyFullRing) {
  Engine engine;
  // Every slot occupied, some flags set.
  PluginSlotTable table{};
  for (std::size_t k = 0; k < vesk::kPluginSlotTableSize; ++k) table[k] = {100 + k, k % 4 == 1};
  engine.coordinator.gui.mount_plugins(table);
  engine.apply();
  ASSERT_TRUE(engine.released().empty());

  // 200 commands wait (mounts into a slot that does not exist), then the unmount-all: it
  // needs one place in the ring, not one per slot.
  for (int i = 0; i < 200; ++i) engine.coordinator.gui.mount_plugin(16, 0, 0xDEAD);
  engine.coordinator.gui.unmount_all_plugins();
  // The ignored mounts are applied first; the unmount-all then empties all 68 slots in one command
  // and releases each distinct handle.
  engine.apply();

  EXPECT_EQ(engine.all_instances(), std::vector<std::uint64_t>(vesk::kPluginSlotTableSize, 0));
  std::vector<std::uint64_t> all;
  for (const auto& entry : table) all.push_back(entry.instance);
  EXPECT_EQ(sorted(engine.released()), all);  // each exactly once
  for (std::size_t k = 0; k < vesk::kPluginSlotTableSize; ++k)
    EXPECT_EQ(engine.bypassed(k < 64 ? StripPosition(k / 4) : std::nullopt, k % 4), k % 4 == 1) << k;

  // With the ring full the command is dropped, like any other.
  engine.coordinator.gui.mount_plugin(0, 0, 0xA);
  engine.apply();
  for (int i = 0; i < 256; ++i) engine.coordinator.gui.mount_plugin(16, 0, 0xDEAD);
  engine.coordinator.gui.unmount_all_plugins();
  engine.apply();
  EXPECT_EQ(engine.instance(0, 0), 0xAu);
  EXPECT_TRUE(engine.released().empty());
}

TEST(PluginMounting, FullRingsDropWhatDoesNotFit) {
  Engine engine;
  // Of 300 mounts into one slot, the command ring takes the first 256, handles 1 to 256, and the
  // last 44 are dropped.
  for (std::uint64_t h = 1; h <= 300; ++h) engine.coordinator.gui.mount_plugin(0, 0, h);
  engine.apply();
  // 256 mounts fit; each after the first returns its predecessor.
  EXPECT_EQ(engine.instance(0, 0), 256u);
  const auto returned = engine.released();
  ASSERT_EQ(returned.size(), 255u);
  EXPECT_EQ(returned.front(), 1u);
  EXPECT_EQ(returned.back(), 255u);

  // The returned ring holds 256 handles: the rest are dropped.
  for (std::uint64_t h = 1000; h < 1200; ++h) engine.coordinator.gui.mount_plugin(0, 0, h);
  engine.apply();
  for (std::uint64_t h = 2000; h < 2200; ++h) engine.coordinator.gui.mount_plugin(0, 0, h);
  engine.apply();
  EXPECT_EQ(engine.released().size(), 256u);
}
