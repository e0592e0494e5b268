#include "plugin_slot_data_adaptor.h"

#include <QString>

#include <cstdint>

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
    return registry.Find(id) != nullptr;
  });
}

QStringList PluginSlotDataAdaptor::fxSlotNameList() const {
  return ReadSlots<QString>(*this, QString(),
                            [](ProjectController* controller, PluginInstanceRegistry&, std::uint64_t id) {
                              char* name = project_plugin_slot_name(controller, id);
                              QString text = QString::fromUtf8(name);
                              string_free(name);
                              return text;
                            });
}

QList<bool> PluginSlotDataAdaptor::fxSlotBypassList() const {
  return ReadSlots<bool>(*this, true, [](ProjectController* controller, PluginInstanceRegistry&, std::uint64_t id) {
    return project_plugin_slot_is_bypassed(controller, id);
  });
}

QList<bool> PluginSlotDataAdaptor::fxSlotEditorStateList() const {
  return ReadSlots<bool>(*this, false, [](ProjectController*, PluginInstanceRegistry& registry, std::uint64_t id) {
    AbstractPluginInstance* instance = registry.Find(id);
    return instance != nullptr && instance->IsEditorOpen();
  });
}

void PluginSlotDataAdaptor::notifySlotStateChanged() {
  emit fxSlotBypassListChanged();
  emit fxSlotEditorStateListChanged();
}

void PluginSlotDataAdaptor::notifyAllSlotListsChanged() {
  emit fxSlotReadyListChanged();
  emit fxSlotNameListChanged();
  emit fxSlotBypassListChanged();
  emit fxSlotEditorStateListChanged();
}

}  // namespace morvish::tarnu
