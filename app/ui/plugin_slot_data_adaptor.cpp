/*
 * Builds the four slot lists of one strip by asking the controller for each slot's id and, for an
 * occupied slot, reading the controller or the plugin-instance registry. The bypass and editor
 * lists also go through an Announced record. A read notes when it hands out content that differs
 * from the last announcement. notifySlotStateChanged compares fresh reads with that record to
 * decide which change signals to emit.
 */
#include "plugin_slot_data_adaptor.h"

#include <QString>

#include <cstdint>
#include <utility>

#include "corvane_ffi.h"
#include "plugin_instance_registry.h"
#include "project_view_model.h"

namespace morvish::tarnu {

namespace {

// One list of the four slots: `empty` for an empty slot, read(controller, registry, slot id)
// for an occupied one.
template <class T, class Read>
QList<T> ReadSlots(const PluginSlotDataAdaptor& adaptor, const T& empty, Read read) {
  ProjectViewModel* project = adaptor.project();
  ProjectController* controller = project->getController();
  PluginInstanceRegistry* registry = project->getPluginInstanceRegistry();
  QList<T> list;
  list.reserve(PLUGIN_SLOTS_PER_STRIP);
  for (int slot = 0; slot < PLUGIN_SLOTS_PER_STRIP; ++slot) {
    // A negative id marks an empty slot; only a non-negative id is cast to unsigned and passed to
    // `read`.
    const std::int64_t slotId = project_plugin_slot_id_at(controller, adaptor.trackId(), slot);
    if (slotId < 0)
      list.append(empty);
    else
      list.append(read(controller, *registry, static_cast<std::uint64_t>(slotId)));
  }
  return list;
}

}  // namespace

QList<bool> PluginSlotDataAdaptor::fxSlotReadyList() const {
  return ReadSlots<bool>(*this, false, [](ProjectController*, PluginInstanceRegistry& registry, std::uint64_t id) {
    // An occupied slot counts as ready only when the registry holds an instance for its id.
    return registry.Find(id) != nullptr;
  });
}

QStringList PluginSlotDataAdaptor::fxSlotNameList() const {
  return ReadSlots<QString>(*this, QString(),
                            [](ProjectController* controller, PluginInstanceRegistry&, std::uint64_t id) {
                              // The name is a library-owned C string: it is copied into a QString
                              // first and then released by string_free, so the returned text does
                              // not depend on that buffer.
                              char* name = project_plugin_slot_name(controller, id);
                              QString text = QString::fromUtf8(name);
                              string_free(name);
                              return text;
                            });
}

// Going through Given lets a read that differs from the last announcement set read_other. Example:
// announced [F,F,F,F], a read returns [T,F,F,F], then the slot is unbypassed again. The next poll
// reads [F,F,F,F], equal to the record, yet still emits, so the reader holding [T,F,F,F] is
// refreshed.
QList<bool> PluginSlotDataAdaptor::fxSlotBypassList() const { return bypass_announced_.Given(ReadBypassList()); }

QList<bool> PluginSlotDataAdaptor::fxSlotEditorStateList() const {
  return editor_state_announced_.Given(ReadEditorStateList());
}

QList<bool> PluginSlotDataAdaptor::ReadBypassList() const {
  // Here an empty slot reads true, i.e. bypassed.
  return ReadSlots<bool>(*this, true, [](ProjectController* controller, PluginInstanceRegistry&, std::uint64_t id) {
    return project_plugin_slot_is_bypassed(controller, id);
  });
}

QList<bool> PluginSlotDataAdaptor::ReadEditorStateList() const {
  return ReadSlots<bool>(*this, false, [](ProjectController*, PluginInstanceRegistry& registry, std::uint64_t id) {
    AbstractPluginInstance* instance = registry.Find(id);
    return instance != nullptr && instance->IsEditorOpen();
  });
}

bool PluginSlotDataAdaptor::Announced::Announce(QList<bool> current) {
  // Three cases force an announcement: no announcement yet, a differing read since the last one,
  // or new content.
  const bool changed = !content.has_value() || read_other || *content != current;
  content = std::move(current);
  read_other = false;
  return changed;
}

QList<bool> PluginSlotDataAdaptor::Announced::Given(QList<bool> list) const {
  // Before the first announcement nothing is marked, since the first Announce returns true anyway.
  if (content.has_value() && *content != list) read_other = true;
  return list;
}

void PluginSlotDataAdaptor::notifySlotStateChanged() {
  // Both lists are read before either signal goes out: what is announced is one moment's state.
  const bool bypassChanged = bypass_announced_.Announce(ReadBypassList());
  const bool editorStateChanged = editor_state_announced_.Announce(ReadEditorStateList());
  if (bypassChanged) emit fxSlotBypassListChanged();
  if (editorStateChanged) emit fxSlotEditorStateListChanged();
}

void PluginSlotDataAdaptor::notifyAllSlotListsChanged() {
  // Recording what is announced here means the next poll compares against it; the results are
  // ignored because all four signals go out regardless.
  bypass_announced_.Announce(ReadBypassList());
  editor_state_announced_.Announce(ReadEditorStateList());
  emit fxSlotReadyListChanged();
  emit fxSlotNameListChanged();
  emit fxSlotBypassListChanged();
  emit fxSlotEditorStateListChanged();
}

}  // namespace morvish::tarnu
