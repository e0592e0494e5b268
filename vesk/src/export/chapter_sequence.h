#pragma once
// The chapters of an export and their ID3v2.3 tag.
//
// A `ChapterSequence` is the export's chapter list fitted to the project: sorted by start,
// every chapter starting at or before the project end, each ending where the next begins and
// the last at the project end. `make_chapter_tag` turns it into an ID3v2.3 tag of one table
// of contents (CTOC) and one chapter frame (CHAP, with a TIT2 title) per chapter, with no
// padding; `insert_id3_tag` puts a tag at the start of a finished file. GUI thread or export
// worker; never the audio thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/result.h"
#include "playback/playback_sequence.h"

namespace vesk {

// The CTOC frame counts its entries in one byte.
inline constexpr std::size_t kMaxTaggedChapters = 255;

struct ExportChapter {
  std::string title;   // UTF-8
  double start = 0.0;  // seconds
  double end = 0.0;    // seconds; equals start until the sequence sets it
};

class ChapterSequence {
 public:
  // Chapters whose start is not a finite number are dropped with a warning line; the rest
  // are sorted by start (equal starts keep their order); those starting after the project
  // end (`sequence.end_time()`) are dropped; each end becomes the next start, the last one
  // the project end.
  ChapterSequence(std::vector<ExportChapter> chapters, const PlaybackSequence& sequence);

  const std::vector<ExportChapter>& chapters() const noexcept { return chapters_; }
  bool empty() const noexcept { return chapters_.empty(); }

 private:
  std::vector<ExportChapter> chapters_;
};

// The tag's bytes: "ID3" 3 0, flags 0, the synchsafe size; the CTOC frame ("TOC", top-level
// and ordered, the element ids CH1 ... CHn); a CHAP frame per chapter (start and end in
// milliseconds, byte offsets unused, one TIT2 frame with the title in UTF-16 with a byte-order
// mark). Only the first 255 chapters fit (the rest are left out with a warning line). An
// empty sequence: "can't create Tag from an empty ChapterSequence"; a tag beyond the 28-bit
// size field: "ID3 tag too large".
corvane::Result<std::vector<std::uint8_t>> make_chapter_tag(ChapterSequence sequence);

// Makes the file at `path` the tag followed by the file's audio, leaving out an ID3v2 tag
// already at its start. The new contents go into a temporary file beside the target that
// replaces it by a rename, so that a failure leaves the file as it was.
corvane::Result<void> insert_id3_tag(std::string_view path, std::span<const std::uint8_t> tag);

// Writes the tag to `out`, then the audio of the regular file `source`, leaving out an ID3v2
// tag at its start.
corvane::Result<void> write_tagged_copy(std::string_view source, int out, std::span<const std::uint8_t> tag);

// The UTF-16LE code units of UTF-8 `text`, surrogate pairs beyond the BMP; a byte that
// starts no valid UTF-8 sequence becomes U+FFFD.
std::vector<std::uint16_t> utf16_units(std::string_view text);

}  // namespace vesk
