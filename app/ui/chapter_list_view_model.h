#pragma once
// The chapter markers of the document, in the controller's order (by start at the last
// insertion or removal), one ChapterViewModel per row (role 257, "chapter").
//
// Setting the project connects its chapter reload frame and builds nothing: the rows are
// first built at the next reload or chapter edit. Every rebuild makes new row objects and
// announces the project's hasSelectedChaptersChanged (the selection may have gone with a
// deleted chapter); the undoable edits refresh the project's undo state. Moving a chapter
// keeps the rows and their objects until the next rebuild. Nothing is refused while recording.
//
// Threads: GUI thread only. Ownership: the items are the list's; the project is borrowed.

#include <QHash>
#include <QObject>
#include <QVariant>

#include <vector>

#include "chapter_view_model.h"
#include "item_list_model.h"

namespace morvish::tarnu {

class ProjectViewModel;

}  // namespace morvish::tarnu

// The project property's type, complete for the meta-object code only.
Q_MOC_INCLUDE("project_view_model.h")

namespace morvish::tarnu {

class ChapterListViewModel : public ItemListModel {
  Q_OBJECT
  Q_PROPERTY(ProjectViewModel* project READ project WRITE setProject NOTIFY projectChanged REQUIRED)
  Q_PROPERTY(int numberOfChapters READ numberOfChapters NOTIFY numberOfChaptersChanged)

 public:
  explicit ChapterListViewModel(QObject* parent = nullptr);
  ~ChapterListViewModel() override;

  ProjectViewModel* project() const { return project_; }
  void setProject(ProjectViewModel* project);
  int numberOfChapters() const { return rowCount(); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  Q_INVOKABLE void addChapterAt(double position);
  Q_INVOKABLE void deleteChapter(int chapter_id);
  Q_INVOKABLE void shiftChapter(int chapter_id, double position);
  Q_INVOKABLE void selectChapter(int chapter_id);
  Q_INVOKABLE void deselectChapter();

 public slots:
  void beginChaptersReset();
  void endChaptersReset();

 signals:
  void projectChanged();
  void numberOfChaptersChanged();

 private:
  void Rebuild();
  void NotifySelection();

  ProjectViewModel* project_ = nullptr;
  std::vector<ChapterViewModel*> items_;
  QHash<int, int> rows_;
  QList<QMetaObject::Connection> connections_;
};

}  // namespace morvish::tarnu
