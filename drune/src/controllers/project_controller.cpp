/*
 * The controller's construction, its undo and redo, and the document's life. Every edit, undo or
 * redo applies a command, closes the clip-list gaps `apply` may leave, and pushes the resulting
 * inverse on the opposite stack unless it is Nothing. `replace_data_source` resets every piece of
 * edit state, and `load` calls it only on success.
 */
#include "controllers/project_controller.h"

namespace drune {

// A factory that fails leaves `update_checker_` empty.
ProjectController ProjectController::create() { return ProjectController(&UpdateChecker::create); }

ProjectController::ProjectController(const UpdateCheckerFactory& make_update_checker)
    : data_source_(DataSource::new_document()) {
  // Without its network worker the program runs without the update check; that is no
  // error worth a message.
  if (auto checker = make_update_checker()) update_checker_.emplace(std::move(*checker));
}

ProjectController::ProjectController() : data_source_(DataSource::new_document()) {}

ProjectController::ProjectController(DataSource document) : data_source_(std::move(document)) {
  prepare_indexes();
}

void ProjectController::prepare_indexes() {
  // Filled only when empty, in the map's ascending id order; the indexes are rebuilt after the
  // order is settled.
  if (data_source_.track_order.empty()) {
    for (const auto& [id, track] : data_source_.tracks) data_source_.track_order.push_back(id);
  }
  data_source_.rebuild_indexes();
}

bool ProjectController::record(const EditCommand& command) { return keep_recorded(apply(command)); }

bool ProjectController::record(EditCommand&& command) { return keep_recorded(apply(std::move(command))); }

bool ProjectController::keep_recorded(EditCommand inverse) {
  // Gaps are closed even when the inverse is Nothing, since `apply` may have left them anyway.
  data_source_.close_clip_list_gaps();
  if (inverse.is_nothing()) return false;
  undo_stack_.push_back(std::move(inverse));
  // A new edit ends the redo history: after undoing A and recording B, A can no longer be redone.
  redo_stack_.clear();
  return true;
}

void ProjectController::undo() {
  if (undo_stack_.empty()) return;
  EditCommand command = std::move(undo_stack_.back());
  undo_stack_.pop_back();
  // Applying an inverse yields the inverse of that, which becomes the redo step.
  EditCommand inverse = apply(std::move(command));
  data_source_.close_clip_list_gaps();
  if (!inverse.is_nothing()) redo_stack_.push_back(std::move(inverse));
}

void ProjectController::redo() {
  if (redo_stack_.empty()) return;
  EditCommand command = std::move(redo_stack_.back());
  redo_stack_.pop_back();
  EditCommand inverse = apply(std::move(command));
  data_source_.close_clip_list_gaps();
  if (!inverse.is_nothing()) undo_stack_.push_back(std::move(inverse));
}

void ProjectController::replace_data_source(DataSource document) {
  undo_stack_.clear();
  redo_stack_.clear();
  transactions_.clear();
  // Set so that the engine's clip list is rebuilt for the new document.
  modified_ = true;
  data_source_ = std::move(document);
  clipboard_.clear();
  recording_clip_.reset();
  forget_selection_bounds();
  prepare_indexes();
}

LoadOutcome ProjectController::load(std::string_view path) {
  ProjectFileLoad loaded = load_project_file(path);
  // On any other outcome nothing is installed, so the controller stays as it was.
  if (loaded.outcome == LoadOutcome::success) replace_data_source(std::move(*loaded.document));
  return loaded.outcome;
}

corvane::Result<void> ProjectController::save(std::string_view path) const { return data_source_.save(path); }

corvane::Result<bool> ProjectController::has_changes_against(std::optional<std::string_view> path) const {
  return drune::has_changes_against(data_source_, path);
}

}  // namespace drune
