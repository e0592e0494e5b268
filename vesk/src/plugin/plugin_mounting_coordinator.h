#pragma once
// Mounting plugin instances in the slots. Only the audio thread changes which instance a
// slot holds: the GUI thread sends `PluginMountCommand`s through a lock-free ring that the
// audio thread applies at the start of every block, and every handle the audio thread lets
// go of comes back through a second ring. Only once a handle has come back may the
// application destroy its instance. Bypass flags are set directly (atomic stores).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>

#include "signals/channel_strips/channel_output.h"
#include "signals/channel_strips/master_output.h"
#include "signals/plugin_slot.h"
#include "sync/spsc_ring.h"

namespace vesk {

// A track position, or none for the master strip.
using StripPosition = std::optional<std::size_t>;

using PluginSlotTable = std::array<PluginSlotEntry, kPluginSlotTableSize>;

inline constexpr std::size_t kPluginCommandCapacity = 256;
inline constexpr std::size_t kReleasedPluginCapacity = 256;

struct PluginMountCommand {
  struct Mount {
    StripPosition track;
    std::size_t slot = 0;
    std::uint64_t instance = 0;
  };
  struct Unmount {
    StripPosition track;
    std::size_t slot = 0;
  };
  struct MountAll {
    PluginSlotTable table{};
  };
  // Tag 0 Mount, 1 Unmount, 2 MountAll; fixed size, never allocates.
  std::variant<Mount, Unmount, MountAll> command;
};

using PluginCommandRing = SpscRing<PluginMountCommand>;
using ReleasedPluginRing = SpscRing<std::uint64_t>;

// The GUI thread's end: sends commands, takes back released handles.
class PluginMountingGuiEnd {
 public:
  // Each push is dropped silently when the command ring is full.
  void mount_plugin(StripPosition track, std::size_t slot, std::uint64_t instance) noexcept;
  void unmount_plugin(StripPosition track, std::size_t slot) noexcept;
  // An Unmount for every one of the 68 slots, tracks in order then the master, so that a
  // mount still queued behind it is undone too. Empty slots are left as they are; bypass
  // flags do not change.
  void unmount_all_plugins() noexcept;
  void mount_plugins(const PluginSlotTable& table) noexcept;

  // The oldest handle the audio thread let go of, if any.
  std::optional<std::uint64_t> take_released() noexcept { return released_->try_pop(); }

 private:
  friend class PluginMountingCoordinator;
  PluginMountingGuiEnd(std::shared_ptr<PluginCommandRing> commands, std::shared_ptr<ReleasedPluginRing> released)
      : commands_(std::move(commands)), released_(std::move(released)) {}
  void send(const PluginMountCommand& command) noexcept;

  std::shared_ptr<PluginCommandRing> commands_;
  std::shared_ptr<ReleasedPluginRing> released_;
};

// The audio thread's end, owned by the renderer.
class PluginMountingAudioEnd {
 public:
  // Applies every pending command, oldest first. Audio thread; no allocation, no lock.
  void apply(std::span<ChannelStripState> strips, MasterStripState& master) noexcept;

 private:
  friend class PluginMountingCoordinator;
  PluginMountingAudioEnd(std::shared_ptr<PluginCommandRing> commands, std::shared_ptr<ReleasedPluginRing> released)
      : commands_(std::move(commands)), released_(std::move(released)) {}

  void exchange_in_slot(PluginSlotState* slot, std::uint64_t instance) noexcept;
  void apply_table(const PluginSlotTable& table, std::span<ChannelStripState> strips, MasterStripState& master) noexcept;
  void add_count(std::uint64_t handle, std::int64_t delta) noexcept;

  // Handle counts of a whole-table mount: a fixed array searched linearly (a hash map
  // would allocate on the audio thread). The table has 68 entries and the slots held at
  // most 68 other handles before it, hence room for twice as many.
  struct HandleCount {
    std::uint64_t handle;
    std::int64_t count;
  };
  static constexpr std::size_t kCountCapacity = 2 * kPluginSlotTableSize;
  std::array<HandleCount, kCountCapacity> counts_{};
  std::size_t count_size_ = 0;

  std::shared_ptr<PluginCommandRing> commands_;
  std::shared_ptr<ReleasedPluginRing> released_;
};

// Made whenever the engine is prepared: both rings and their two ends. The renderer takes
// `audio`; the engine keeps `gui`.
class PluginMountingCoordinator {
 public:
  PluginMountingCoordinator()
      : PluginMountingCoordinator(std::make_shared<PluginCommandRing>(kPluginCommandCapacity),
                                  std::make_shared<ReleasedPluginRing>(kReleasedPluginCapacity)) {}

  PluginMountingGuiEnd gui;
  PluginMountingAudioEnd audio;

 private:
  PluginMountingCoordinator(const std::shared_ptr<PluginCommandRing>& commands,
                            const std::shared_ptr<ReleasedPluginRing>& released)
      : gui(commands, released), audio(commands, released) {}
};

// The slot at (track, slot), or null when there is no such slot.
PluginSlotState* find_plugin_slot(std::span<ChannelStripState> strips, MasterStripState& master, StripPosition track,
                                  std::size_t slot) noexcept;

// Stores a slot's bypass flag (GUI thread). A track or slot that does not exist is ignored.
void set_plugin_bypassed(std::span<ChannelStripState> strips, MasterStripState& master, StripPosition track,
                         std::size_t slot, bool bypassed) noexcept;

}  // namespace vesk
