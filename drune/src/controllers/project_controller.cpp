#include "controllers/project_controller.h"

namespace drune {

ProjectController::ProjectController() : data_source_(DataSource::new_document()) {}

ProjectController::ProjectController(DataSource document) : data_source_(std::move(document)) {
  prepare_indexes();
}

void ProjectController::prepare_indexes() {
  if (data_source_.track_order.empty()) {
    for (const auto& [id, track] : data_source_.tracks) data_source_.track_order.push_back(id);
  }
  data_source_.rebuild_indexes();
}

bool ProjectController::record(const EditCommand& command) {
  EditCommand inverse = apply(command);
  if (inverse.is_nothing()) return false;
  undo_stack_.push_back(std::move(inverse));
  redo_stack_.clear();
  return true;
}

}  // namespace drune
