#pragma once
// One chapter marker as QML sees it: every property is read from the controller on access.
//
// Threads: GUI thread only. Ownership: made and owned by the chapter list (no Qt parent); the
// project view model is borrowed (its controller answers the reads, and a rename refreshes its
// undo state).

#include <QObject>
#include <QString>

#include <cstdint>

namespace morvish::tarnu {

class ProjectViewModel;

class ChapterViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(int chapterId READ chapterId NOTIFY chapterIdChanged)
  Q_PROPERTY(QString title READ title NOTIFY titleChanged)
  Q_PROPERTY(double startAt READ startAt NOTIFY startAtChanged)
  Q_PROPERTY(bool isSelected READ isSelected NOTIFY isSelectedChanged)

 public:
  ChapterViewModel(ProjectViewModel* project, int chapterId) : project_(project), chapter_id_(chapterId) {}

  int chapterId() const { return chapter_id_; }
  QString title() const;
  double startAt() const;
  bool isSelected() const;

  // Renames the chapter (an empty title is passed on too), then the undo state and titleChanged.
  Q_INVOKABLE void changeTitle(const QString& title);

 signals:
  void chapterIdChanged();
  void titleChanged();
  void startAtChanged();
  void isSelectedChanged();

 private:
  std::uint64_t Id() const { return static_cast<std::uint64_t>(static_cast<std::int64_t>(chapter_id_)); }

  ProjectViewModel* const project_;
  const int chapter_id_;
};

}  // namespace morvish::tarnu
