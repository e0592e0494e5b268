#include "audio_plugin_list_view_model.h"

#include <algorithm>
#include <string>
#include <tuple>

#include "plugin_catalog.h"
#include "plugin_model.h"

namespace morvish::tarnu {

namespace {

// A description's sort keys, read once per rebuild: a description's getters build a new
// string on every call (a VST3 one lower-cases through JUCE each time), and a sort compares
// each entry about 2 log n times.
struct SortEntry {
  std::string manufacturer;
  std::string name;
  std::string format;
  std::weak_ptr<AbstractPluginDescription> description;
};

}  // namespace

void AudioPluginListViewModel::setProject(ProjectViewModel* project) {
  if (project_ != project) disconnect(scan_connection_);
  project_ = project;
  emit projectChanged();
  rebuild();
  // A second write of the same project finds the connection made (an invalid result).
  if (project) {
    const QMetaObject::Connection made = connect(project, &ProjectViewModel::pluginScanFinished, this,
                                                 &AudioPluginListViewModel::rebuild, Qt::UniqueConnection);
    if (made) scan_connection_ = made;
  }
}

void AudioPluginListViewModel::rebuild() {
  if (!project_) return;
  const PluginCatalog* catalog = project_->getPluginCatalog();
  std::vector<SortEntry> entries;
  if (catalog) {
    entries.reserve(catalog->GetDescriptions().size());
    // An entry whose description has gone keeps three empty keys.
    for (const auto& description : catalog->GetDescriptions()) {
      if (description)
        entries.push_back({description->GetManufacturerLowerCase(), description->GetNameLowerCase(),
                           description->GetFormat(), description});
      else
        entries.push_back({});
    }
  }
  // std::string compares its bytes as unsigned, the shorter of a prefix pair first.
  std::sort(entries.begin(), entries.end(), [](const SortEntry& a, const SortEntry& b) {
    return std::tie(a.manufacturer, a.name, a.format) < std::tie(b.manufacturer, b.name, b.format);
  });
  all_.clear();
  all_.reserve(entries.size());
  for (SortEntry& entry : entries) all_.push_back(std::move(entry.description));
  emit isEmptyChanged();
  applyFilter();
}

void AudioPluginListViewModel::updateFilterTerms(const QString& filter_terms) {
  filter_terms_ = filter_terms;
  applyFilter();
}

void AudioPluginListViewModel::applyFilter() {
  beginResetModel();
  const QString terms = filter_terms_.toLower();
  filtered_.clear();
  for (const auto& weak : all_) {
    const auto description = weak.lock();
    if (!description) continue;
    if (terms.isEmpty() || QString::fromStdString(description->GetName()).toLower().contains(terms))
      filtered_.push_back(weak);
  }
  endResetModel();
}

int AudioPluginListViewModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(filtered_.size());
}

QVariant AudioPluginListViewModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.parent().isValid() || index.row() < 0 ||
      static_cast<std::size_t>(index.row()) >= filtered_.size())
    return {};
  const auto description = filtered_[static_cast<std::size_t>(index.row())].lock();
  if (!description) return {};
  switch (role) {
    case IdRole:
      return QString::fromStdString(description->GetIdentifier());
    case NameRole:
      return QString::fromStdString(description->GetName());
    case VersionRole:
      return QString::fromStdString(description->GetVersion());
    case ManufacturerRole:
      return QString::fromStdString(description->GetManufacturer());
    case CategoryRole:
      return QString::fromStdString(description->GetCategory());
    case FormatRole:
      return QString::fromStdString(description->GetFormat());
    default:
      return {};
  }
}

QHash<int, QByteArray> AudioPluginListViewModel::roleNames() const {
  return {{IdRole, "id"},
          {NameRole, "name"},
          {VersionRole, "version"},
          {ManufacturerRole, "manufacturer"},
          {CategoryRole, "category"},
          {FormatRole, "format"}};
}

}  // namespace morvish::tarnu
