#pragma once
// The effects window's list: every description of the plugin catalog (VST3 effects and the
// built-in ones), sorted by manufacturer, name and format, narrowed by a filter on the name.
// It reads the catalog through the project view model, when the project is written and after
// every finished plugin scan.
//
// The list never owns a description: the catalog replaces them all at every reload, and a row
// whose description has gone shows no data until the next rebuild (the scan's reload and the
// rebuild happen in the same poll tick).
//
// Threads: GUI thread only.
// Ownership: the project view model is borrowed (tracked, so its destruction leaves a list
// without a project); the descriptions are weak.

#include <QAbstractListModel>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

#include "project_view_model.h"

namespace morvish::tarnu {

class AbstractPluginDescription;

class AudioPluginListViewModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(ProjectViewModel* project READ project WRITE setProject NOTIFY projectChanged)
  Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)

 public:
  enum Role {
    IdRole = Qt::UserRole + 1,
    NameRole,
    VersionRole,
    ManufacturerRole,
    CategoryRole,
    FormatRole,
  };

  explicit AudioPluginListViewModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  ProjectViewModel* project() const { return project_; }
  // Stores the project, announces it and rebuilds, on every write; the list follows the scans
  // of the project written last, once per scan.
  void setProject(ProjectViewModel* project);
  // True when the catalog gave no description at all (and so without a project); the filter
  // does not change it.
  bool isEmpty() const { return all_.empty(); }

  // Stores the terms and filters the list again: the rows whose name contains the terms,
  // without regard to case; every row for empty terms.
  Q_INVOKABLE void updateFilterTerms(const QString& filter_terms);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void projectChanged();
  void isEmptyChanged();

 private slots:
  // The whole list again from the catalog, sorted, then filtered.
  void rebuild();

 private:
  void applyFilter();

  QPointer<ProjectViewModel> project_;
  // Sorted by lower-case manufacturer, lower-case name, then format, byte by byte.
  std::vector<std::weak_ptr<AbstractPluginDescription>> all_;
  QString filter_terms_;
  // The rows.
  std::vector<std::weak_ptr<AbstractPluginDescription>> filtered_;
  QMetaObject::Connection scan_connection_;
};

}  // namespace morvish::tarnu
