#include "export/chapter_sequence.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "codec/regular_file.h"
#include "corvane/debug_text.h"
#include "corvane/file_system.h"
#include "corvane/log.h"
#include "corvane/saturating.h"
#include "corvane/utf8.h"

namespace vesk {

// ---- the sequence ----

ChapterSequence::ChapterSequence(std::vector<ExportChapter> chapters, const PlaybackSequence& sequence)
    : chapters_(std::move(chapters)) {
  // A start that is not a number cannot be ordered (and would break the sort).
  std::erase_if(chapters_, [](const ExportChapter& c) {
    if (std::isfinite(c.start)) return false;
    corvane::log::warn("chapter " + corvane::debug_quoted(c.title) +
                       " left out of the export: its start is not a finite number");
    return true;
  });
  std::stable_sort(chapters_.begin(), chapters_.end(),
                   [](const ExportChapter& a, const ExportChapter& b) { return a.start < b.start; });
  const double project_end = sequence.end_time();
  std::erase_if(chapters_, [&](const ExportChapter& c) { return c.start > project_end; });
  for (std::size_t i = 0; i < chapters_.size(); ++i)
    chapters_[i].end = i + 1 < chapters_.size() ? chapters_[i + 1].start : project_end;
}

// ---- the tag ----

namespace {

// Calls `unit` with each UTF-16 code unit of `text` in order; a byte that starts no valid
// UTF-8 sequence gives one U+FFFD.
template <class F>
void for_each_utf16_unit(std::string_view text, F&& unit) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = 0xFFFD;
    if (const auto decoded = corvane::decode_utf8(text, pos)) {
      cp = *decoded;
    } else {
      ++pos;
    }
    if (cp < 0x10000) {
      unit(static_cast<std::uint16_t>(cp));
    } else {
      const char32_t v = cp - 0x10000;
      unit(static_cast<std::uint16_t>(0xD800 + (v >> 10)));
      unit(static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
    }
  }
}

std::uint64_t utf16_unit_count(std::string_view text) {
  std::uint64_t count = 0;
  for_each_utf16_unit(text, [&](std::uint16_t) { ++count; });
  return count;
}

}  // namespace

std::vector<std::uint16_t> utf16_units(std::string_view text) {
  std::vector<std::uint16_t> units;
  units.reserve(text.size());
  for_each_utf16_unit(text, [&](std::uint16_t unit) { units.push_back(unit); });
  return units;
}

namespace {

constexpr std::uint64_t kFrameHeaderBytes = 10;
constexpr std::uint64_t kTagHeaderBytes = 10;
constexpr std::uint64_t kMaxTagBodyBytes = (std::uint64_t{1} << 28) - 1;  // the synchsafe field

void put_u32_be(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_text(std::vector<std::uint8_t>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// Id, plain big-endian content size, flags 0.
void put_frame_header(std::vector<std::uint8_t>& out, std::string_view id, std::uint64_t content_bytes) {
  put_text(out, id);
  put_u32_be(out, static_cast<std::uint32_t>(content_bytes));
  out.push_back(0);
  out.push_back(0);
}

std::uint32_t milliseconds(double seconds) noexcept { return corvane::saturating_round<std::uint32_t>(seconds * 1000.0); }

}  // namespace

corvane::Result<std::vector<std::uint8_t>> make_chapter_tag(ChapterSequence sequence) {
  const std::vector<ExportChapter>& all = sequence.chapters();
  if (all.empty()) return corvane::fail("can't create Tag from an empty ChapterSequence");
  const std::size_t count = std::min(all.size(), kMaxTaggedChapters);
  if (all.size() > count) {
    corvane::log::warn("the chapter tag holds only the first " + std::to_string(count) + " of " +
                       std::to_string(all.size()) + " chapters");
  }

  // The size is known, and checked, before any title is converted.
  std::vector<std::string> ids;
  std::uint64_t ctoc_bytes = 4 + 1 + 1;  // "TOC\0", flags, entry count
  std::uint64_t body_bytes = 0;
  for (std::size_t i = 0; i < count; ++i) {
    ids.push_back("CH" + std::to_string(i + 1));
    ctoc_bytes += ids.back().size() + 1;
    const std::uint64_t tit2 = 3 + 2 * utf16_unit_count(all[i].title);
    body_bytes += kFrameHeaderBytes + ids.back().size() + 1 + 16 + kFrameHeaderBytes + tit2;
    if (body_bytes > kMaxTagBodyBytes) return corvane::fail("ID3 tag too large");
  }
  body_bytes += kFrameHeaderBytes + ctoc_bytes;
  if (body_bytes > kMaxTagBodyBytes) return corvane::fail("ID3 tag too large");
  std::vector<std::vector<std::uint16_t>> titles;
  for (std::size_t i = 0; i < count; ++i) titles.push_back(utf16_units(all[i].title));

  std::vector<std::uint8_t> tag;
  tag.reserve(kTagHeaderBytes + body_bytes);
  put_text(tag, "ID3");
  tag.insert(tag.end(), {3, 0, 0});
  for (int shift = 21; shift >= 0; shift -= 7) tag.push_back(static_cast<std::uint8_t>((body_bytes >> shift) & 0x7F));

  put_frame_header(tag, "CTOC", ctoc_bytes);
  put_text(tag, std::string_view("TOC\0", 4));
  tag.push_back(0x03);  // top-level and ordered
  tag.push_back(static_cast<std::uint8_t>(count));
  for (const std::string& id : ids) {
    put_text(tag, id);
    tag.push_back(0);
  }

  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t tit2 = 3 + 2 * std::uint64_t{titles[i].size()};
    put_frame_header(tag, "CHAP", ids[i].size() + 1 + 16 + kFrameHeaderBytes + tit2);
    put_text(tag, ids[i]);
    tag.push_back(0);
    put_u32_be(tag, milliseconds(all[i].start));
    put_u32_be(tag, milliseconds(all[i].end));
    put_u32_be(tag, 0xFFFFFFFF);  // byte offsets: not used
    put_u32_be(tag, 0xFFFFFFFF);
    put_frame_header(tag, "TIT2", tit2);
    tag.insert(tag.end(), {0x01, 0xFF, 0xFE});  // UTF-16 with a little-endian byte-order mark
    for (std::uint16_t unit : titles[i]) {
      tag.push_back(static_cast<std::uint8_t>(unit));
      tag.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
  }
  return tag;
}

// ---- insertion ----

namespace {

// Where the audio starts: after an ID3v2 tag at the start of the file (its header, its
// synchsafe size and a version 4 footer), or at 0.
corvane::Result<std::uint64_t> audio_start(const RegularFile& file) {
  std::uint8_t h[10];
  const auto read = file.read_at(0, h, sizeof h);
  if (read.error != 0) return corvane::os_error(read.error);
  if (read.bytes < 10 || h[0] != 'I' || h[1] != 'D' || h[2] != '3' || h[3] == 0xFF || h[4] == 0xFF) return 0;
  if ((h[6] | h[7] | h[8] | h[9]) & 0x80) return 0;  // not a synchsafe size: no tag
  std::uint64_t skip = 10 + ((std::uint64_t{h[6]} << 21) | (std::uint64_t{h[7]} << 14) | (h[8] << 7) | h[9]);
  if (h[3] == 4 && (h[5] & 0x10)) skip += 10;
  return std::min(skip, file.size());
}

// Copies the file from `offset` to its end to the end of `out`, in the kernel where it can.
int copy_rest(const RegularFile& in, int out, std::uint64_t offset) noexcept {
  loff_t from = static_cast<loff_t>(offset);
  std::uint64_t left = in.size() - offset;
  while (left > 0) {
    const ssize_t n = ::copy_file_range(in.fd(), &from, out, nullptr, left, 0);
    if (n > 0) {
      left -= static_cast<std::uint64_t>(n);
      continue;
    }
    if (n == 0) return 0;  // the file became shorter meanwhile
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EPERM) return errno;
    break;  // not supported here: plain reads and writes
  }
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  auto buffer = std::make_unique<std::uint8_t[]>(kBlock);
  while (left > 0) {
    const auto read = in.read_at(static_cast<std::uint64_t>(from), buffer.get(), std::min<std::uint64_t>(left, kBlock));
    if (read.error != 0) return read.error;
    if (read.bytes == 0) return 0;
    if (const int err = corvane::write_all(out, buffer.get(), read.bytes); err != 0) return err;
    from += static_cast<loff_t>(read.bytes);
    left -= read.bytes;
  }
  return 0;
}

}  // namespace

corvane::Result<void> write_tagged_copy(std::string_view source, int out, std::span<const std::uint8_t> tag) {
  auto in = RegularFile::open(source);
  if (!in) return corvane::pass_on(in);
  const auto start = audio_start(*in);
  if (!start) return corvane::fail(start.error());
  if (const int err = corvane::write_all(out, tag.data(), tag.size()); err != 0) return corvane::os_error(err);
  if (const int err = copy_rest(*in, out, *start); err != 0) return corvane::os_error(err);
  return {};
}

corvane::Result<void> insert_id3_tag(std::string_view path, std::span<const std::uint8_t> tag) {
  // A symbolic link keeps pointing at the file, which is what changes.
  std::string target(path);
  if (char* real = ::realpath(target.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return corvane::os_error(errno);
  if (!S_ISREG(st.st_mode)) return corvane::fail(corvane::kNotARegularFile);

  // The new file takes the old one's place only when it is whole, with the old file's mode.
  return corvane::replace_through_temp_file(
      target, st.st_mode, [&](int out) { return write_tagged_copy(target, out, tag); });
}

}  // namespace vesk
