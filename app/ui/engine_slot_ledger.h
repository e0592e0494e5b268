#pragma once
// Every plugin-slot command the user interface sends to the engine, and the references that
// keep a mounted instance alive until the audio thread has let go of it.
//
// The engine hands an instance back (event PLUGIN_INSTANCE_RELEASED) exactly when a command
// took it out of a slot and, once that command is applied, it sits in no slot at all; at most
// once per command. A release comes a poll or more after its command and does not say which
// command it answers. So the ledger keeps a mirror of the 68 slots as last sent and, for each
// command, appends one reference for every instance that sat in no slot of the mirror before
// the command and sits in one after it; each release removes one reference of its address.
// Appends and releases then pair up, also when a release arrives after the same instance was
// mounted again (a single "keep it while listed" entry would drop the last reference there
// while the audio thread still runs the instance).
//
// While the engine has never been prepared (engine_sample_rate reads 0) it drops slot
// commands and reports nothing: an instance that leaves every slot of the mirror then loses
// its references at once. The full table pushed after each engine_prepare redoes a lost mount
// (its reference was counted when it entered the mirror) and carries out a lost unmount
// (reported then). A command the engine drops on a full ring (only while no callback runs)
// leaves an unpaired reference: its instance lives until the ledger is destroyed.
//
// Threads: GUI thread only. Ownership: the references are shared with the registry; the
// engine is borrowed and must outlive the ledger's last command.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "corvane_ffi.h"
#include "plugin_model.h"

namespace morvish::tarnu {

class EngineSlotLedger {
 public:
  struct Entry {
    std::shared_ptr<AbstractPluginInstance> instance;
    bool bypassed = false;
  };
  // Tracks 0 to 15 by position, four slots each, then the master's four slots.
  using Table = std::array<Entry, PLUGIN_SLOT_TABLE_SIZE>;

  static constexpr int kMasterPosition = -1;
  static constexpr int kTrackRows = (PLUGIN_SLOT_TABLE_SIZE / PLUGIN_SLOTS_PER_STRIP) - 1;

  explicit EngineSlotLedger(EngineHandle* engine) : engine_(engine) {}
  EngineSlotLedger(const EngineSlotLedger&) = delete;
  EngineSlotLedger& operator=(const EngineSlotLedger&) = delete;

  // The table index of (position, slot): position -1 (the master) or 0 to 15, slot 0 to 3;
  // -1 for anything else.
  static int TableIndex(int position, int slot);

  // Each command is refused, with no engine call, for a position or slot out of range
  // (false); mount also refuses a null instance.
  bool mount(int position, int slot, std::shared_ptr<AbstractPluginInstance> instance);
  bool unmount(int position, int slot);
  void unmountAll();
  void pushTable(const Table& table);

  // The engine let go of the instance at this address (event PLUGIN_INSTANCE_RELEASED): one
  // reference goes; when it was the last, the instance's editor is hidden first. An address
  // the ledger holds no reference of is ignored.
  void released(std::uint64_t handle);

  // How many references the ledger holds of the instance at this address.
  std::size_t referenceCount(std::uint64_t handle) const;
  // The instance the mirror shows in a slot (null for an empty one or a bad slot).
  AbstractPluginInstance* mounted(int position, int slot) const;

 private:
  using Mirror = std::array<AbstractPluginInstance*, PLUGIN_SLOT_TABLE_SIZE>;

  // Installs `next` as the mirror after its command was sent; `incoming` holds the instances
  // the command may have put in a slot.
  void Apply(const Mirror& next, const std::vector<std::shared_ptr<AbstractPluginInstance>>& incoming);
  static bool InMirror(const Mirror& mirror, const AbstractPluginInstance* instance);
  bool EnginePrepared() const;

  EngineHandle* const engine_;
  Mirror mirror_{};
  // A multiset: one entry per mount not yet answered by a release.
  std::vector<std::shared_ptr<AbstractPluginInstance>> references_;
};

}  // namespace morvish::tarnu
