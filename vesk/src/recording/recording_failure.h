#pragma once
// A recording that a failed write of its file ended (a full disk, the file size limit, the
// WAV file's 4 GiB): the error and the whole frames the finished file holds.

#include <cstdint>
#include <string>

namespace vesk {

struct RecordingFailure {
  std::string error;
  std::uint64_t frames = 0;
};

}  // namespace vesk
