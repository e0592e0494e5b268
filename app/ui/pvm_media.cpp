// The project view model's media side: importing audio files.

#include <QByteArray>

#include <cmath>

#include "project_view_model.h"

namespace morvish::tarnu {

void ProjectViewModel::importAudioFile(const QUrl& file_url, int at_index, double at_start_in_sec) {
  if (engine_is_recording(engine_)) return;
  // A NaN would pass as "not negative" and be stored as the start; the decoded file would then
  // be refused as a clip and the import vanish.
  if (!std::isfinite(at_start_in_sec)) return;
  pending_import_track_index_ = at_index >= 0 ? at_index : static_cast<int>(project_selected_track_index(controller_));
  pending_import_start_ = at_start_in_sec >= 0 ? at_start_in_sec : playhead_;
  const QByteArray path = file_url.toLocalFile().toUtf8();
  engine_import_file(engine_, path.constData());
  emit promptMessageOccurred(PromptMessageType::Info,
                             QStringLiteral("Importing '%1'...").arg(file_url.fileName(QUrl::FullyDecoded)));
}

}  // namespace morvish::tarnu
