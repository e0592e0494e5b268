/*
 * Keeps the engine's plugin slots and the lifetime of their instances in step. Each command goes
 * to the engine first; Apply then installs the new mirror and adds one reference for each instance
 * that newly enters it. Release events take references away one at a time in released, while Apply
 * itself frees leaving instances when the engine is unprepared. mount, unmount, unmountAll and
 * pushTable all pass through Apply, so the mirror and the reference multiset change only there and
 * in released.
 */
#include "engine_slot_ledger.h"

#include <algorithm>
#include <utility>

namespace morvish::tarnu {

// The slot is checked first, so a bad slot is refused even for the master; with 4 slots and 16
// rows, master slot 2 maps to 16*4+2 = 66 and track 3 slot 1 maps to 13.
int EngineSlotLedger::TableIndex(int position, int slot) {
  if (slot < 0 || slot >= PLUGIN_SLOTS_PER_STRIP) return -1;
  if (position == kMasterPosition) return kTrackRows * PLUGIN_SLOTS_PER_STRIP + slot;
  if (position < 0 || position >= kTrackRows) return -1;
  return position * PLUGIN_SLOTS_PER_STRIP + slot;
}

bool EngineSlotLedger::mount(int position, int slot, std::shared_ptr<AbstractPluginInstance> instance) {
  const int index = TableIndex(position, slot);
  if (index < 0 || instance == nullptr) return false;
  // The engine is told before the mirror changes, so Apply can compare the old mirror with the new
  // one.
  engine_mount_plugin(engine_, position, static_cast<std::size_t>(slot), instance.get());
  Mirror next = mirror_;
  next[static_cast<std::size_t>(index)] = instance.get();
  Apply(next, {std::move(instance)});
  return true;
}

bool EngineSlotLedger::unmount(int position, int slot) {
  const int index = TableIndex(position, slot);
  if (index < 0) return false;
  engine_unmount_plugin(engine_, position, static_cast<std::size_t>(slot));
  Mirror next = mirror_;
  next[static_cast<std::size_t>(index)] = nullptr;
  // An unmount brings nothing in, so Apply adds no reference; it drops references only while the
  // engine is unprepared.
  Apply(next, {});
  return true;
}

void EngineSlotLedger::unmountAll() {
  engine_unmount_all_plugins(engine_);
  // An all-null mirror means every mounted instance leaves; with a prepared engine their
  // references wait for the release events.
  Apply(Mirror{}, {});
}

void EngineSlotLedger::pushTable(const Table& table) {
  std::array<PluginSlotEntry, PLUGIN_SLOT_TABLE_SIZE> entries{};
  Mirror next{};
  std::vector<std::shared_ptr<AbstractPluginInstance>> incoming;
  for (std::size_t i = 0; i < table.size(); ++i) {
    entries[i] = {ToHandle(table[i].instance.get()), table[i].bypassed};
    next[i] = table[i].instance.get();
    // An instance in several entries is pushed here several times; Apply counts it once.
    if (table[i].instance != nullptr) incoming.push_back(table[i].instance);
  }
  engine_set_slot_table(engine_, entries.data(), entries.size());
  Apply(next, incoming);
}

void EngineSlotLedger::Apply(const Mirror& next,
                             const std::vector<std::shared_ptr<AbstractPluginInstance>>& incoming) {
  // An instance that enters the mirror gets one reference, however many slots it takes.
  for (std::size_t i = 0; i < incoming.size(); ++i) {
    AbstractPluginInstance* instance = incoming[i].get();
    // Only earlier entries are scanned, so only the first occurrence of an instance can add a
    // reference.
    const bool seen = std::any_of(incoming.begin(), incoming.begin() + static_cast<std::ptrdiff_t>(i),
                                  [&](const auto& other) { return other.get() == instance; });
    // E.g. one pushTable putting an instance in slots 0 and 1 of an empty mirror gives it one
    // reference; a later mount into slot 2 adds none, since it is already in mirror_.
    if (!seen && !InMirror(mirror_, instance) && InMirror(next, instance)) references_.push_back(incoming[i]);
  }
  if (!EnginePrepared()) {
    // The engine dropped the command and will report nothing: an instance that left every
    // slot is free at once.
    std::erase_if(references_, [&](const auto& reference) {
      // Every reference of such an instance goes at once, not just one, since no release will
      // answer any of them.
      return InMirror(mirror_, reference.get()) && !InMirror(next, reference.get());
    });
  }
  // The mirror is replaced last because both steps above compare against the previous one.
  mirror_ = next;
}

void EngineSlotLedger::released(std::uint64_t handle) {
  const auto found = std::find_if(references_.begin(), references_.end(),
                                  [&](const auto& reference) { return ToHandle(reference.get()) == handle; });
  if (found == references_.end()) return;
  // The reference is taken out before referenceCount runs so that the count excludes it, and the
  // local copy keeps the instance alive through HideEditor.
  std::shared_ptr<AbstractPluginInstance> instance = std::move(*found);
  references_.erase(found);
  // E.g. an instance mounted, unmounted and mounted again holds two references; the first release
  // leaves one, so its editor stays open.
  if (referenceCount(handle) == 0) instance->HideEditor();
  // Dropping this reference may destroy the instance.
}

std::size_t EngineSlotLedger::referenceCount(std::uint64_t handle) const {
  return static_cast<std::size_t>(std::count_if(references_.begin(), references_.end(), [&](const auto& reference) {
    return ToHandle(reference.get()) == handle;
  }));
}

AbstractPluginInstance* EngineSlotLedger::mounted(int position, int slot) const {
  const int index = TableIndex(position, slot);
  // This reads the mirror as last sent, not the engine, so it can show an instance whose mount an
  // unprepared engine dropped.
  return index < 0 ? nullptr : mirror_[static_cast<std::size_t>(index)];
}

bool EngineSlotLedger::InMirror(const Mirror& mirror, const AbstractPluginInstance* instance) {
  return instance != nullptr && std::find(mirror.begin(), mirror.end(), instance) != mirror.end();
}

// A sample rate of 0 counts as never prepared; any other value counts as prepared.
bool EngineSlotLedger::EnginePrepared() const { return engine_sample_rate(engine_) != 0; }

}  // namespace morvish::tarnu
