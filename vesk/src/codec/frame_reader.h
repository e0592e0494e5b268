#pragma once
// What the decoding worker's chunk loop needs from a file reader. The audio file readers
// implement it; tests hand the loop readers that fail on purpose.

#include <cstddef>
#include <cstdint>
#include <span>

#include "corvane/result.h"

namespace vesk {

class FrameReader {
 public:
  virtual ~FrameReader() = default;

  virtual std::uint16_t channels() const noexcept = 0;
  // Frames per channel that reads can deliver.
  virtual std::uint64_t total_frames() const noexcept = 0;

  // Reads frames [start, start + count), start + count <= total_frames(), de-interleaved:
  // sample c of frame f goes to outs[c][f] (outs has channels() entries of count floats).
  // Every one of those samples is written: those the file does not deliver are 0.0.
  virtual corvane::Result<void> read_channels(std::uint64_t start, std::size_t count,
                                              std::span<float* const> outs) = 0;
};

}  // namespace vesk
