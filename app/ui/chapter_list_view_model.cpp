/*
 * Lists the project's chapters as a model whose row count comes from the controller and whose rows
 * are ChapterViewModel objects. Setting a project, adding and deleting open a reset before the
 * controller changes and close it with Rebuild, which remakes the items and an id-to-row map; the
 * project's chaptersWillReload and chaptersDidReload drive the same pair for outside reloads.
 * Moves and selection changes keep the rows and only signal the items.
 */
#include "chapter_list_view_model.h"

#include <cstdint>

#include "corvane_ffi.h"
#include "project_view_model.h"

namespace morvish::tarnu {

namespace {

// A negative id wraps around, so -1 becomes 18446744073709551615.
std::uint64_t Id(int id) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(id)); }

}  // namespace

ChapterListViewModel::ChapterListViewModel(QObject* parent) : ItemListModel("chapter", parent) {}

ChapterListViewModel::~ChapterListViewModel() { destroy(items_); }

void ChapterListViewModel::setProject(ProjectViewModel* project) {
  // The old project's connections go first, so its reloads stop reaching this list before the new
  // ones are made.
  for (const auto& connection : connections_) disconnect(connection);
  connections_.clear();
  // The rows are built at once, inside a reset: a strip made after a project was loaded
  // would otherwise count the project's chapters with no item behind any of them.
  openReset();
  retire(items_, project_);
  rows_.clear();
  project_ = project;
  if (project_ != nullptr) {
    connections_ << connect(project_, &ProjectViewModel::chaptersWillReload, this,
                            &ChapterListViewModel::beginChaptersReset)
                 << connect(project_, &ProjectViewModel::chaptersDidReload, this,
                            &ChapterListViewModel::endChaptersReset);
  }
  emit projectChanged();
  closeReset([this] { Rebuild(); });
  emit numberOfChaptersChanged();
}

int ChapterListViewModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || project_ == nullptr) return 0;
  // Counted by the controller, not by items_: between a controller change and the next Rebuild the
  // two can differ, and data() then gives nothing for rows past items_.
  return static_cast<int>(project_chapter_count(project_->getController()));
}

QVariant ChapterListViewModel::data(const QModelIndex& index, int role) const {
  if (project_ == nullptr || role != kItemRole || !index.isValid()) return {};
  const auto row = static_cast<std::size_t>(index.row());
  if (row >= items_.size()) return {};
  return QVariant::fromValue(static_cast<QObject*>(items_[row]));
}

void ChapterListViewModel::beginChaptersReset() { openReset(); }

void ChapterListViewModel::endChaptersReset() {
  // Rebuild runs even with no project, leaving no items; only the two announcements need the
  // project.
  closeReset([this] { Rebuild(); });
  if (project_ == nullptr) return;
  emit numberOfChaptersChanged();
  emit project_->hasSelectedChaptersChanged();
}

// One item per chapter in the controller's order, each id mapped to its row: with ids 7 then 3,
// rows_ holds 7→0 and 3→1. A repeated id keeps its last row.
void ChapterListViewModel::Rebuild() {
  retire(items_, project_);
  rows_.clear();
  if (project_ == nullptr) return;
  ProjectController* controller = project_->getController();
  const std::size_t count = project_chapter_count(controller);
  items_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const int id = static_cast<int>(project_chapter_id_at(controller, i));
    rows_.insert(id, static_cast<int>(items_.size()));
    items_.push_back(adopt(new ChapterViewModel(project_, id)));
  }
}

void ChapterListViewModel::addChapterAt(double position) {
  if (project_ == nullptr) return;
  // Opened before the edit because rowCount reads the controller's count; endChaptersReset then
  // rebuilds and announces, and the undo state is refreshed last.
  openReset();
  project_add_chapter(project_->getController(), position);
  endChaptersReset();
  project_->updateUndoRedoState();
}

void ChapterListViewModel::deleteChapter(int chapter_id) {
  if (project_ == nullptr) return;
  openReset();
  project_delete_chapter(project_->getController(), Id(chapter_id));
  endChaptersReset();
  project_->updateUndoRedoState();
}

void ChapterListViewModel::shiftChapter(int chapter_id, double position) {
  if (project_ == nullptr) return;
  // No reset: the rows keep their order and objects, and only the moved chapter's item hears
  // startAtChanged; an id with no row still reaches the controller but signals nothing.
  project_shift_chapter(project_->getController(), Id(chapter_id), position);
  project_->updateUndoRedoState();
  const auto row = rows_.constFind(chapter_id);
  if (row != rows_.cend()) emit items_[static_cast<std::size_t>(*row)]->startAtChanged();
}

void ChapterListViewModel::selectChapter(int chapter_id) {
  if (project_ == nullptr) return;
  project_select_chapter(project_->getController(), Id(chapter_id));
  project_->deselectAllClips();
  NotifySelection();
}

void ChapterListViewModel::deselectChapter() {
  if (project_ == nullptr) return;
  project_deselect_chapter(project_->getController());
  NotifySelection();
}

void ChapterListViewModel::NotifySelection() {
  // Every item is told, not only the chosen one, since selecting one chapter can clear another;
  // callers check the project first, as it is dereferenced here.
  for (ChapterViewModel* item : items_) emit item->isSelectedChanged();
  emit project_->hasSelectedChaptersChanged();
}

}  // namespace morvish::tarnu
