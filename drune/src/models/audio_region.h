#pragma once
// A span of time, and the one rule by which a clip's track region meets a range of time:
// the controller's selections and cuts, and the overlap index's queries, all ask it.

#include <limits>

namespace drune {

// A span of time in seconds. A plain value; the edits keep from_sec <= to_sec.
struct AudioRegion {
  double from_sec = 0.0;
  double to_sec = 0.0;

  bool operator==(const AudioRegion&) const = default;
};

// A region overlaps the range from..to when it starts before `to` and ends after `from`,
// both strict: a region that only touches the range does not overlap it, and one with a
// value that is not a number overlaps nothing.
inline bool overlaps(AudioRegion region, double from_sec, double to_sec) noexcept {
  return region.from_sec < to_sec && region.to_sec > from_sec;
}

// Where a range's negative end stands for "no upper bound": the end to compare with.
inline double upper_bound_of(double to_sec) noexcept {
  return to_sec < 0 ? std::numeric_limits<double>::max() : to_sec;
}

}  // namespace drune
