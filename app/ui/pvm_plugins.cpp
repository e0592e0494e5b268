// The project view model's plugin side: loading, unloading, bypassing and swapping effects,
// their editors, and the plugin scan.

#include <QByteArray>
#include <QCoreApplication>
#include <QStandardPaths>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugin_catalog.h"
#include "plugin_instance_registry.h"
#include "plugin_search_folders.h"
#include "project_view_model.h"

namespace morvish::tarnu {

namespace {

// Turns a file URL into its local path as a UTF-8 std::string, the form the catalog's scanner
// launch takes for each of its paths.
std::string LocalPathUtf8(const QUrl& url) { return url.toLocalFile().toUtf8().toStdString(); }

}  // namespace

// The scanner's list of known plugins lives in the app's writable local-data folder, beside the
// crash list.
QUrl knownPluginListUrl() {
  return QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
                             QStringLiteral("/known_plugins.xml"));
}

// Holds the plugins that crashed the scanner during a scan; LaunchScanner receives this path
// together with the known list.
QUrl crashedPluginListUrl() {
  return QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
                             QStringLiteral("/plugins_crashed_during_scan.txt"));
}

// The scanner executable is looked for next to the running application's own binary.
QUrl pluginScannerUrl() {
  return QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + QStringLiteral("/CorvanePluginScanner"));
}

// project_track_id_at answers -1 (the master's id) for a position outside the track list, and
// the engine takes the raw position: an unchecked position would edit the master in the
// document and another strip, or none, in the engine.
bool ProjectViewModel::IsSlotAddress(int position, int slot) const {
  // Slots run from 0 to PLUGIN_SLOTS_PER_STRIP - 1 on every strip; position -1 is the master strip
  // and needs no track-count check.
  if (slot < 0 || slot >= PLUGIN_SLOTS_PER_STRIP) return false;
  if (position == -1) return true;
  return position >= 0 && static_cast<std::size_t>(position) < project_track_count(controller_);
}

// Any negative position gives trackId(); every other position gives the document's id of the track
// there, so callers check the address with IsSlotAddress first.
std::int64_t ProjectViewModel::StripTrackId(int position) const {
  return position < 0 ? trackId() : project_track_id_at(controller_, static_cast<std::size_t>(position));
}

// The instance is built at the engine's current sample rate, output channel count and buffer size
// (clamped to INT32_MAX), its editor is shown, and its initial state goes to the document, which
// reports the new slot id and any slot id it replaced.
void ProjectViewModel::loadPlugin(const QString& plugin_id, int track_index, int fx_slot_index) {
  if (!IsSlotAddress(track_index, fx_slot_index) || catalog_ == nullptr) return;
  const auto description = catalog_->FindDescription(plugin_id.toUtf8().toStdString());
  if (!description) return;
  std::shared_ptr<AbstractPluginInstance> instance =
      description->CreateInstance(*registry_, static_cast<double>(engine_sample_rate(engine_)),
                                  engine_master_output_channel_count(engine_),
                                  static_cast<int>(std::min<std::uint32_t>(engine_buffer_size(engine_), INT32_MAX)));
  if (!instance) return;
  instance->ShowEditor();
  const std::vector<std::uint8_t> state = instance->GetState();
  const std::string identifier = description->GetIdentifier();
  const std::string name = description->GetName();
  // Both stay -1, meaning none, unless project_load_plugin fills them.
  std::int64_t newSlotId = -1;
  std::int64_t replacedSlotId = -1;
  project_load_plugin(controller_, StripTrackId(track_index), fx_slot_index, identifier.c_str(), name.c_str(),
                      state.data(), state.size(), &newSlotId, &replacedSlotId);
  if (newSlotId < 0) {
    // Nothing took the slot: the instance goes with its editor, and the engine never sees it.
    instance->HideEditor();
    return;
  }
  // The ledger holds the reference that keeps the instance until the engine lets go of it.
  slot_ledger_.mount(track_index, fx_slot_index, instance);
  // The registry is keyed by slot id, so the replaced slot's entry is removed under its own id
  // before the new instance is inserted under the new one.
  if (replacedSlotId >= 0) registry_->Remove(static_cast<std::uint64_t>(replacedSlotId));
  registry_->Insert(static_cast<std::uint64_t>(newSlotId), std::move(instance));
  emit loadedPluginsChanged();
}

void ProjectViewModel::unloadPlugin(int track_index, int fx_slot_index) {
  if (!IsSlotAddress(track_index, fx_slot_index)) return;
  std::int64_t removedSlotId = -1;
  // The document reports the slot it dropped, or leaves -1 for an empty slot; the ledger is
  // unmounted either way, so the engine side follows the address, not the result.
  project_unload_plugin(controller_, StripTrackId(track_index), fx_slot_index, &removedSlotId);
  if (removedSlotId >= 0) registry_->Remove(static_cast<std::uint64_t>(removedSlotId));
  slot_ledger_.unmount(track_index, fx_slot_index);
  emit loadedPluginsChanged();
}

// Empties the registry and every ledger slot without any call into the document, whose plugin
// slots stay as they were.
void ProjectViewModel::unloadAllPlugins() {
  registry_->Clear();
  slot_ledger_.unmountAll();
  emit loadedPluginsChanged();
}

void ProjectViewModel::bypassPlugin(int track_index, int fx_slot_index, bool bypass) {
  if (!IsSlotAddress(track_index, fx_slot_index)) return;
  // The document's bypass flag changes only when the slot holds a plugin, while the engine gets
  // the bypass for the address in every case.
  const std::int64_t slotId = project_plugin_slot_id_at(controller_, StripTrackId(track_index), fx_slot_index);
  if (slotId >= 0) project_set_plugin_slot_bypassed(controller_, static_cast<std::uint64_t>(slotId), bypass);
  engine_bypass_plugin(engine_, track_index, static_cast<std::size_t>(fx_slot_index), bypass);
}

void ProjectViewModel::swapPlugins(int lhs_track_index, int lhs_fx_slot_index, int rhs_track_index,
                                   int rhs_fx_slot_index) {
  if (!IsSlotAddress(lhs_track_index, lhs_fx_slot_index) || !IsSlotAddress(rhs_track_index, rhs_fx_slot_index))
    return;
  // Only the document is edited here; the registry and the ledger are not touched before
  // pluginSwapped is emitted.
  project_swap_plugins(controller_, StripTrackId(lhs_track_index), lhs_fx_slot_index, StripTrackId(rhs_track_index),
                       rhs_fx_slot_index);
  emit pluginSwapped();
}

void ProjectViewModel::showPluginEditor(int track_index, int fx_slot_index) {
  if (!IsSlotAddress(track_index, fx_slot_index)) return;
  const std::int64_t slotId = project_plugin_slot_id_at(controller_, StripTrackId(track_index), fx_slot_index);
  if (slotId < 0) return;
  // Editors are reached through the registry by slot id, so an empty slot, or one that
  // RestorePluginSlots left without a live instance, does nothing.
  if (AbstractPluginInstance* instance = registry_->Find(static_cast<std::uint64_t>(slotId))) instance->ShowEditor();
}

void ProjectViewModel::hidePluginEditor(int track_index, int fx_slot_index) {
  if (!IsSlotAddress(track_index, fx_slot_index)) return;
  const std::int64_t slotId = project_plugin_slot_id_at(controller_, StripTrackId(track_index), fx_slot_index);
  if (slotId < 0) return;
  if (AbstractPluginInstance* instance = registry_->Find(static_cast<std::uint64_t>(slotId))) instance->HideEditor();
}

void ProjectViewModel::scanPlugins() {
  if (catalog_ == nullptr) return;
  // The scanner gets its own path, the known and crashed lists and the default search folders; the
  // progress flag is raised right after the launch, and nothing in these methods lowers it.
  catalog_->LaunchScanner(LocalPathUtf8(pluginScannerUrl()), LocalPathUtf8(knownPluginListUrl()),
                          LocalPathUtf8(crashedPluginListUrl()), DefaultPluginSearchFolders());
  plugin_scan_in_progress_ = true;
  emit isPluginScanInProgressChanged();
}

void ProjectViewModel::cancelPluginScan() {
  // Only asks the catalog to cancel; plugin_scan_in_progress_ is left set and no change signal is
  // emitted here.
  if (catalog_ != nullptr) catalog_->CancelScan();
}

}  // namespace morvish::tarnu
