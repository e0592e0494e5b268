// The engine's plugin slots: mounting and unmounting instances, bypass flags and the
// whole slot table. Each call forwards to the engine object, which acts only while
// prepared; the instances come back through the events once the audio thread let go of
// them.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine_constants.h"
#include "engine_handle.h"
#include "ffi_support.h"
#include "plugin/plugin_mounting_coordinator.h"

static_assert(sizeof(PluginSlotEntry) == sizeof(vesk::PluginSlotEntry) &&
                  offsetof(PluginSlotEntry, instance) == offsetof(vesk::PluginSlotEntry, instance) &&
                  offsetof(PluginSlotEntry, bypassed) == offsetof(vesk::PluginSlotEntry, bypassed),
              "the flat slot entry and the engine's share one layout");
static_assert(PLUGIN_SLOTS_PER_STRIP == vesk::kPluginSlotsPerStrip);
static_assert(PLUGIN_SLOT_TABLE_SIZE == vesk::kPluginSlotTableSize);

namespace {

// A negative track position selects the master strip.
vesk::StripPosition strip_of(std::int64_t track_position) noexcept {
  if (track_position < 0) return std::nullopt;
  return static_cast<std::size_t>(track_position);
}

}  // namespace

extern "C" {

CORVANE_API void engine_mount_plugin(EngineHandle* e, int64_t track_position, size_t slot, void* instance) {
  ffi::with_engine_void("engine_mount_plugin", e, [&](vesk::AudioIO& io) {
    io.mount_plugin(strip_of(track_position), slot,
                    static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(instance)));
  });
}

CORVANE_API void engine_bypass_plugin(EngineHandle* e, int64_t track_position, size_t slot, bool bypassed) {
  ffi::with_engine_void("engine_bypass_plugin", e,
                        [&](vesk::AudioIO& io) { io.set_plugin_bypassed(strip_of(track_position), slot, bypassed); });
}

CORVANE_API void engine_unmount_plugin(EngineHandle* e, int64_t track_position, size_t slot) {
  ffi::with_engine_void("engine_unmount_plugin", e,
                        [&](vesk::AudioIO& io) { io.unmount_plugin(strip_of(track_position), slot); });
}

CORVANE_API void engine_unmount_all_plugins(EngineHandle* e) {
  ffi::with_engine_void("engine_unmount_all_plugins", e, [&](vesk::AudioIO& io) { io.unmount_all_plugins(); });
}

CORVANE_API void engine_set_slot_table(EngineHandle* e, const PluginSlotEntry* table, size_t count) {
  static constexpr const char* kName = "engine_set_slot_table";
  ffi::with_engine_void(kName, e, [&](vesk::AudioIO& io) {
    // Reading a shorter table would run past the caller's array.
    if (table == nullptr) return ffi::caller_error(kName, "null slot table");
    if (count < vesk::kPluginSlotTableSize) return ffi::caller_error(kName, "fewer than 68 slot entries");
    vesk::PluginSlotTable slots{};
    for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = {table[i].instance, table[i].bypassed};
    io.mount_plugins(slots);
  });
}

}  // extern "C"
