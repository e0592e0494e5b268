// The two services that live inside the controller: the recent-files list and the update
// check. The controller only forwards to them.

#include "controllers/project_controller.h"

namespace drune {

void ProjectController::set_recent_files_path(std::string path) { recent_files_.set_path(std::move(path)); }

std::size_t ProjectController::load_recent_files() { return recent_files_.load(); }

std::optional<std::string> ProjectController::recent_file_at(std::size_t index) const {
  return recent_files_.entry_at(index);
}

void ProjectController::add_recent_file(std::string_view path) {
  recent_files_.load();
  recent_files_.add(path);
}

void ProjectController::remove_recent_file(std::string_view path) {
  // Before the list is read, a remove would find nothing to remove.
  recent_files_.load();
  recent_files_.remove(path);
}

void ProjectController::clear_recent_files() { recent_files_.clear(); }

void ProjectController::start_update_check(std::string_view settings_path, std::string_view current_version,
                                           std::string_view build) {
  if (update_checker_) update_checker_->start(settings_path, current_version, build);
}

void ProjectController::poll_update_check() {
  if (update_checker_) update_checker_->poll();
}

std::optional<std::string> ProjectController::latest_app_version() const {
  if (!update_checker_) return std::nullopt;
  return update_checker_->newer_version();
}

void ProjectController::ignore_latest_app_version(std::string_view settings_path) {
  if (update_checker_) update_checker_->ignore_latest(settings_path);
}

}  // namespace drune
