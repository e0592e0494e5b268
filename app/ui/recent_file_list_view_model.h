#pragma once
// The recently used project files, newest first (role 257, "recent_file": the path). The list
// itself is the controller's; this model names its file ("corvane_recent_files.txt" in the
// per-user data folder), follows the project's saved, loaded and failed paths, and asks the
// controller for every count and entry.
//
// Threads: GUI thread only. Ownership: the project is borrowed.

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

namespace morvish::tarnu {

class ProjectViewModel;

}  // namespace morvish::tarnu

// The project property's type, complete for the meta-object code only.
Q_MOC_INCLUDE("project_view_model.h")

namespace morvish::tarnu {

class RecentFileListViewModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(ProjectViewModel* project READ project WRITE setProject NOTIFY projectChanged REQUIRED)

 public:
  static constexpr int kItemRole = Qt::UserRole + 1;

  explicit RecentFileListViewModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  // "<AppLocalDataLocation>/corvane_recent_files.txt".
  static QString listFilePath();

  ProjectViewModel* project() const { return project_; }
  void setProject(ProjectViewModel* project);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override { return {{kItemRole, "recent_file"}}; }

  Q_INVOKABLE void clearAllEntries();
  // The newest entry; "" when the list is empty.
  Q_INVOKABLE QString getFirstEntry() const;

 public slots:
  // The path moves to (or enters at) the top; an empty path is ignored.
  void insertOrUpdate(const QString& profile_file_path);
  void deleteEntry(const QString& profile_file_path);

 signals:
  void projectChanged();

 private:
  ProjectViewModel* project_ = nullptr;
  QList<QMetaObject::Connection> connections_;
};

}  // namespace morvish::tarnu
