// The project view model's file side: the hand-over of every clip to the engine.

#include <algorithm>
#include <cstdint>

#include "project_view_model.h"

namespace morvish::tarnu {

void ProjectViewModel::syncClipsToEngine() {
  const std::size_t trackCount = project_track_count(controller_);
  PlaybackClipList* list = playback_clips_new(trackCount);
  double latestEnd = 0.0;
  for (std::size_t position = 0; position < trackCount; ++position) {
    const std::int64_t trackId = project_track_id_at(controller_, position);
    if (trackId < 0) continue;
    const auto track = static_cast<std::uint64_t>(trackId);
    const std::size_t clipCount = project_clip_count(controller_, track);
    for (std::size_t i = 0; i < clipCount; ++i) {
      const std::int64_t clipId = project_clip_id_at(controller_, track, i);
      if (clipId < 0) continue;
      const auto clip = static_cast<std::uint64_t>(clipId);
      const AudioRegion source = project_clip_source_region(controller_, clip);
      const AudioRegion region = project_clip_track_region(controller_, clip);
      char* sourceId = project_clip_source_id(controller_, clip);
      latestEnd = std::max(latestEnd, region.to_sec);
      // A clip whose source the engine does not hold is left out, with the engine's warning.
      if (sourceId != nullptr)
        playback_clips_add(list, position, sourceId, source.from_sec, region.from_sec, region.to_sec,
                           project_clip_fade_in(controller_, clip), project_clip_fade_out(controller_, clip), engine_);
      string_free(sourceId);
    }
  }
  // The engine takes the list over.
  engine_update_playback_sequence(engine_, list);
  setEndOfProjectInSeconds(latestEnd);
}

void ProjectViewModel::setEndOfProjectInSeconds(double seconds) {
  stored_end_of_project_ = std::max(stored_end_of_project_, seconds);
  emit endOfProjectInSecondsChanged();
}

}  // namespace morvish::tarnu
