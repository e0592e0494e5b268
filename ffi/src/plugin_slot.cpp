// Plugin slots of the tracks and the master: loading, unloading and swapping records, their
// texts, state blobs and bypass flags, and the list of every occupied slot.
//
// The track argument is a signed id, any negative value meaning the master strip. A slot
// index outside 0..3 would address past a strip's four slots: it is a caller error, refused
// before the controller is reached, so that no id is used up.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ffi_support.h"
#include "models/data_source.h"
#include "project_handle.h"

// A snapshot of every occupied plugin slot, made by project_plugin_slot_list and read by index
// through the plugin_slot_list_* accessors until plugin_slot_list_free. Entries hold copied
// values, so later edits to the project do not change a list already made. Track entries come
// first, then the master's entries.
struct PluginSlotList {
  // Four unsigned 64-bit fields in this order; `track_id` is not set for the master.
  struct Entry {
    // 1 for a slot on a track and 0 for a master slot; plugin_slot_list_track_id turns 0 into -1.
    std::uint64_t on_track = 0;
    std::uint64_t track_id = 0;
    // The slot's place within its strip, from the loop index in project_plugin_slot_list.
    std::uint64_t slot_index = 0;
    // The id held in the occupied slot reference.
    std::uint64_t plugin_slot_id = 0;
  };
  std::vector<Entry> entries;
};

namespace {

// The one refusal text shared by load, unload and swap.
constexpr const char* kBadSlot = "slot index outside 0..3";

// The slot index as the controller takes it; none outside 0..3.
std::optional<std::size_t> slot_index_of(std::int64_t slot_index) noexcept {
  // The negative test comes first, so the unsigned cast only sees values of 0 or more. For
  // example, -1 and 4 are refused, and 3 passes through as 3.
  if (slot_index < 0 || static_cast<std::uint64_t>(slot_index) >= drune::kSlotsPerStrip) return std::nullopt;
  return static_cast<std::size_t>(slot_index);
}

// The refusal paths write -1 through whichever out pointers are set. When only one of two pointers
// is NULL, the other one still gets -1.
void write_if_set(std::int64_t* out, std::int64_t value) noexcept {
  if (out != nullptr) *out = value;
}

// A list entry at `index`, or NULL with the caller-error line.
const PluginSlotList::Entry* entry_at(const char* function, const PluginSlotList* l, std::size_t index) noexcept {
  if (l == nullptr) {
    ffi::caller_error(function, "null list");
    return nullptr;
  }
  if (index >= l->entries.size()) {
    ffi::caller_error(function, "index past the end");
    return nullptr;
  }
  return &l->entries[index];
}

}  // namespace

extern "C" {

// Checks run in this order: the handle, both out pointers, the two texts, the state pointer, then
// the slot index. A refusal writes -1 to both outputs. On success the outputs get the new slot id
// and the replaced slot id, which is -1 through id_or_none when nothing was replaced. The state
// bytes are copied before the controller sees them, so the caller's buffer may be reused as soon
// as the call returns.
CORVANE_API void project_load_plugin(ProjectController* p, int64_t track_id, int64_t slot_index,
                                     const char* description_id, const char* plugin_name, const uint8_t* state,
                                     size_t state_len, int64_t* out_new_slot_id, int64_t* out_replaced_slot_id) {
  static constexpr const char* kName = "project_load_plugin";
  // Returns nothing, so `return refuse(...)` also ends the enclosing void function and the guarded
  // body.
  const auto refuse = [&](const char* what) {
    ffi::caller_error(kName, what);
    write_if_set(out_new_slot_id, -1);
    write_if_set(out_replaced_slot_id, -1);
  };
  if (p == nullptr) return refuse("null project controller");
  if (out_new_slot_id == nullptr || out_replaced_slot_id == nullptr) return refuse("null out pointer");
  ffi::guard_void(kName, [&] {
    // Texts that are not UTF-8 leave both outputs as the caller set them.
    const auto description = ffi::str_in(kName, description_id);
    if (!description) return;
    const auto name = ffi::str_in(kName, plugin_name);
    if (!name) return;
    // NULL with a length of 0 is accepted and loads an empty state.
    if (state == nullptr && state_len > 0) return refuse("null state");
    const auto index = slot_index_of(slot_index);
    if (!index) return refuse(kBadSlot);
    // With state NULL and state_len 0, the range is empty and no byte is read.
    std::vector<std::uint8_t> bytes(state, state + state_len);
    // When the controller gives no result, both outputs become -1 with no caller-error line.
    const auto loaded = p->inner.load_plugin(drune::id_from_i64(track_id), *index, std::string(*description),
                                             std::string(*name), std::move(bytes));
    *out_new_slot_id = loaded ? static_cast<int64_t>(loaded->slot_id) : -1;
    *out_replaced_slot_id = loaded ? ffi::id_or_none(loaded->replaced_slot_id) : -1;
  });
}

// Returns true only when a slot was removed; its id goes to the out pointer, or -1 if none was
// removed. Here the slot index is checked before the guard, and a bad index also writes -1.
CORVANE_API bool project_unload_plugin(ProjectController* p, int64_t track_id, int64_t slot_index,
                                       int64_t* out_removed_slot_id) {
  static constexpr const char* kName = "project_unload_plugin";
  const auto refuse = [&](const char* what) {
    ffi::caller_error(kName, what);
    write_if_set(out_removed_slot_id, -1);
    return false;
  };
  if (p == nullptr) return refuse("null project controller");
  if (out_removed_slot_id == nullptr) return refuse("null out pointer");
  const auto index = slot_index_of(slot_index);
  if (!index) return refuse(kBadSlot);
  return ffi::guard<bool>(kName, false, [&] {
    const auto removed = p->inner.unload_plugin(drune::id_from_i64(track_id), *index);
    *out_removed_slot_id = ffi::id_or_none(removed);
    return removed.has_value();
  });
}

// A bad index on either side refuses the whole swap, so neither slot is touched.
CORVANE_API void project_swap_plugins(ProjectController* p, int64_t track_a, int64_t slot_a, int64_t track_b,
                                      int64_t slot_b) {
  static constexpr const char* kName = "project_swap_plugins";
  ffi::with_project_void(kName, p, [&](drune::ProjectController& c) {
    const auto index_a = slot_index_of(slot_a);
    const auto index_b = slot_index_of(slot_b);
    if (!index_a || !index_b) return ffi::caller_error(kName, kBadSlot);
    c.swap_plugins(drune::id_from_i64(track_a), *index_a, drune::id_from_i64(track_b), *index_b);
  });
}

// A bad slot index answers -1 with no caller-error line, unlike the mutating calls.
CORVANE_API int64_t project_plugin_slot_id_at(ProjectController* p, int64_t track_id, int64_t slot_index) {
  return ffi::with_project<int64_t>("project_plugin_slot_id_at", p, -1, [&](drune::ProjectController& c) {
    const auto index = slot_index_of(slot_index);
    return index ? ffi::id_or_none(c.plugin_slot_id(drune::id_from_i64(track_id), *index)) : -1;
  });
}

// Both a known and an unknown slot id give a new string; an unknown one gives "".
CORVANE_API char* project_plugin_slot_description_id(ProjectController* p, uint64_t slot_id) {
  return ffi::with_project_str("project_plugin_slot_description_id", p, [&](drune::ProjectController& c) {
    const drune::PluginSlot* slot = c.plugin_slot(slot_id);
    return slot ? ffi::str_out(slot->plugin_description_id()) : ffi::empty_str_out();
  });
}

CORVANE_API char* project_plugin_slot_name(ProjectController* p, uint64_t slot_id) {
  return ffi::with_project_str("project_plugin_slot_name", p, [&](drune::ProjectController& c) {
    const drune::PluginSlot* slot = c.plugin_slot(slot_id);
    return slot ? ffi::str_out(slot->plugin_name()) : ffi::empty_str_out();
  });
}

// -1 marks an unknown slot, so 0 always means a stored but empty state. Call this first to size
// the buffer for project_plugin_slot_copy_state.
CORVANE_API int64_t project_plugin_slot_state_size(ProjectController* p, uint64_t slot_id) {
  return ffi::with_project<int64_t>("project_plugin_slot_state_size", p, -1, [&](drune::ProjectController& c) {
    const drune::PluginSlot* slot = c.plugin_slot(slot_id);
    return slot ? static_cast<int64_t>(slot->plugin_state().size()) : -1;
  });
}

// The length must match the stored size exactly. For example, with a 12-byte state a length of 16
// or 8 is refused and nothing is copied. For an empty state, a NULL destination with length 0
// succeeds.
CORVANE_API bool project_plugin_slot_copy_state(ProjectController* p, uint64_t slot_id, size_t length,
                                                uint8_t* dest) {
  static constexpr const char* kName = "project_plugin_slot_copy_state";
  return ffi::with_project<bool>(kName, p, false, [&](drune::ProjectController& c) {
    if (dest == nullptr && length > 0) {
      ffi::caller_error(kName, "null destination");
      return false;
    }
    const drune::PluginSlot* slot = c.plugin_slot(slot_id);
    if (slot == nullptr) return false;
    const auto bytes = slot->plugin_state();
    // Any other length would overrun or underfill the caller's buffer.
    if (length != bytes.size()) {
      ffi::caller_error(kName, "length differs from the stored state's");
      return false;
    }
    // Skipping memcpy for an empty state keeps a NULL dest out of memcpy, whose pointer arguments
    // must be valid even for a size of 0.
    if (!bytes.empty()) std::memcpy(dest, bytes.data(), bytes.size());
    return true;
  });
}

// The bytes are copied into the slot; NULL with length 0 stores an empty state. An unknown slot id
// is ignored without an error line.
CORVANE_API void project_set_plugin_slot_state(ProjectController* p, uint64_t slot_id, const uint8_t* data,
                                               size_t length) {
  static constexpr const char* kName = "project_set_plugin_slot_state";
  ffi::with_project_void(kName, p, [&](drune::ProjectController& c) {
    if (data == nullptr && length > 0) return ffi::caller_error(kName, "null data");
    drune::PluginSlot* slot = c.plugin_slot(slot_id);
    if (slot == nullptr) return;
    slot->set_plugin_state(std::vector<std::uint8_t>(data, data + length));
  });
}

// An unknown slot answers false, the same as a slot that is not bypassed.
CORVANE_API bool project_plugin_slot_is_bypassed(ProjectController* p, uint64_t slot_id) {
  return ffi::with_project<bool>("project_plugin_slot_is_bypassed", p, false, [&](drune::ProjectController& c) {
    const drune::PluginSlot* slot = c.plugin_slot(slot_id);
    return slot != nullptr && slot->is_bypassed();
  });
}

// An unknown slot id makes this a silent no-op.
CORVANE_API void project_set_plugin_slot_bypassed(ProjectController* p, uint64_t slot_id, bool bypassed) {
  ffi::with_project_void("project_set_plugin_slot_bypassed", p, [&](drune::ProjectController& c) {
    if (drune::PluginSlot* slot = c.plugin_slot(slot_id)) slot->set_bypassed(bypassed);
  });
}

// The caller owns the returned list and frees it with plugin_slot_list_free. The unique_ptr frees
// a partly built list if a push_back throws, and the guard then answers NULL.
CORVANE_API PluginSlotList* project_plugin_slot_list(ProjectController* p) {
  return ffi::with_project<PluginSlotList*>("project_plugin_slot_list", p, nullptr, [](drune::ProjectController& c) {
    auto list = std::make_unique<PluginSlotList>();
    const auto append = [&](std::uint64_t on_track, std::uint64_t track_id, const drune::SlotRefs& slots) {
      for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i]) list->entries.push_back({on_track, track_id, i, *slots[i]});
      }
    };
    // The tracks map is ordered by id, which is the order the list promises.
    for (const auto& [id, track] : c.tracks()) append(1, id, track.plugin_slots());
    // Master slots go last, with on_track 0 and a placeholder track id of 0.
    append(0, 0, c.project().master_plugin_slots());
    return list.release();
  });
}

// A NULL list logs a caller error and counts as empty.
CORVANE_API size_t plugin_slot_list_len(const PluginSlotList* l) {
  if (l == nullptr) {
    ffi::caller_error("plugin_slot_list_len", "null list");
    return 0;
  }
  return l->entries.size();
}

CORVANE_API uint64_t plugin_slot_list_slot_id(const PluginSlotList* l, size_t index) {
  const auto* entry = entry_at("plugin_slot_list_slot_id", l, index);
  return entry ? entry->plugin_slot_id : 0;
}

// -1 stands for a master entry, a bad index and a NULL list alike.
CORVANE_API int64_t plugin_slot_list_track_id(const PluginSlotList* l, size_t index) {
  const auto* entry = entry_at("plugin_slot_list_track_id", l, index);
  return entry && entry->on_track ? static_cast<int64_t>(entry->track_id) : -1;
}

// 0 is also a real slot index, so check the index against plugin_slot_list_len first.
CORVANE_API size_t plugin_slot_list_slot_index(const PluginSlotList* l, size_t index) {
  const auto* entry = entry_at("plugin_slot_list_slot_index", l, index);
  return entry ? static_cast<size_t>(entry->slot_index) : 0;
}

// Deleting NULL does nothing, so freeing a failed list result needs no test.
CORVANE_API void plugin_slot_list_free(PluginSlotList* l) { delete l; }

}  // extern "C"
