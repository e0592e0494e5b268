/*
 * Reads a chapter's title, start and selection from the controller on each call, and renames it as
 * an undoable edit.
 */
#include "chapter_view_model.h"

#include "corvane_ffi.h"
#include "project_view_model.h"

namespace morvish::tarnu {

QString ChapterViewModel::title() const {
  // The controller's string is copied into a QString, then released with string_free.
  char* text = project_chapter_title(project_->getController(), Id());
  QString title = QString::fromUtf8(text);
  string_free(text);
  return title;
}

double ChapterViewModel::startAt() const { return project_chapter_start(project_->getController(), Id()); }

bool ChapterViewModel::isSelected() const { return project_chapter_is_selected(project_->getController(), Id()); }

void ChapterViewModel::changeTitle(const QString& title) {
  project_rename_chapter(project_->getController(), Id(), title.toUtf8().constData());
  project_->updateUndoRedoState();
  emit titleChanged();
}

}  // namespace morvish::tarnu
