// The chapter sequence, its ID3v2.3 tag byte for byte, and the tag in a real MP3 file as
// three independent readers see it (TagLib, mutagen, ffprobe).
#include "export/chapter_sequence.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <taglib/chapterframe.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tableofcontentsframe.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "corvane/testing/tools.h"
#include "corvane/testing/stdout_capture.h"
#include "corvane/testing/test_files.h"
#include "support/test_buffers.h"

namespace {

using corvane::testing::read_bytes;
using corvane::testing::run_tool;
using corvane::testing::StdoutCapture;
using corvane::testing::TempFolder;
using vesk::ChapterSequence;
using vesk::ExportChapter;

using Bytes = std::vector<std::uint8_t>;

// A playback sequence whose last clip ends at `end` (no clips when end is negative).
class Project {
 public:
  // The clip on track 1 reaches `end` and the one on track 0 only half of it, so the cases below,
  // which expect the last chapter to end at `end`, depend on the longer clip setting the
  // sequence's end whichever track holds it.
  explicit Project(double end) {
    vesk::PlaybackClipList list(2);
    // A negative end leaves both tracks empty, which the "no clips" case uses to get a sequence
    // that ends at 0.
    if (end >= 0) {
      list.track_mut(1).push_back({vesk_test::make_empty_buffer(collector_, "a", 1, 44100, 0), 0, 0, end, 0, 0});
      list.track_mut(0).push_back({vesk_test::make_empty_buffer(collector_, "b", 1, 44100, 0), 0, 0, end / 2, 0, 0});
    }
    sequence_ = std::make_unique<vesk::PlaybackSequence>(std::move(list));
  }
  // The sequence is reset before collect_all so that it has dropped its hold on the clip buffers
  // by the time the collector runs.
  ~Project() {
    sequence_.reset();
    collector_.collect_all();
  }
  const vesk::PlaybackSequence& sequence() const { return *sequence_; }

 private:
  // Declared before sequence_, so it is also destroyed after it.
  vesk::DeferredDropCollector collector_;
  std::unique_ptr<vesk::PlaybackSequence> sequence_;
};

// A chapter as the fitted sequence should hold it, times in seconds.
struct Expected {
  std::string title;
  double start;
  double end;
};

// Each input chapter's own end is ignored. The cases expect these results: chapters sorted by
// start, with equal starts kept in input order; each end set to the next chapter's start and the
// last to the project end; starts past the end dropped while a start equal to it is kept;
// non-finite starts dropped with a warning.
TEST(ChapterSequence, FitsTheChaptersToTheProject) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    double project_end;  // negative: no clips
    std::vector<ExportChapter> in;
    std::vector<Expected> out;
    std::string log;
  } cases[] = {
      {"two chapters", 120.25, {{"Intro", 0, 0}, {"Part 2", 65.5, 65.5}}, {{"Intro", 0, 65.5}, {"Part 2", 65.5, 120.25}}, ""},
      {"out of order, equal starts keep their order",
       120,
       {{"B", 30, 30}, {"A", 10, 10}, {"B2", 30, 30}},
       {{"A", 10, 30}, {"B", 30, 30}, {"B2", 30, 120}},
       ""},
      {"after the end dropped, at the end kept",
       120,
       {{"late", 200, 200}, {"edge", 120, 120}, {"first", 0, 0}},
       {{"first", 0, 120}, {"edge", 120, 120}},
       ""},
      {"no clips", -1, {{"zero", 0, 0}, {"one", 1, 1}, {"also zero", 0, 0}}, {{"zero", 0, 0}, {"also zero", 0, 0}}, ""},
      {"a start that is not a number",
       10,
       {{"a", 1, 1}, {"bad", nan, nan}, {"b", 2, 2}},
       {{"a", 1, 2}, {"b", 2, 10}},
       "[WARN] chapter \"bad\" left out of the export: its start is not a finite number\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Project project(c.project_end);
    // The capture starts before the sequence is built because the warning is printed while the
    // constructor runs.
    StdoutCapture capture;
    const ChapterSequence sequence(c.in, project.sequence());
    EXPECT_EQ(capture.text(), c.log);
    ASSERT_EQ(sequence.chapters().size(), c.out.size());
    for (std::size_t i = 0; i < c.out.size(); ++i) {
      EXPECT_EQ(sequence.chapters()[i].title, c.out[i].title) << i;
      // Exact comparison of doubles holds because every expected end is one of the given starts or
      // the project end.
      EXPECT_EQ(sequence.chapters()[i].start, c.out[i].start) << i;
      EXPECT_EQ(sequence.chapters()[i].end, c.out[i].end) << i;
    }
  }
}

// If making the tag fails, this records the error as a test failure and returns no bytes.
Bytes tag_of(std::vector<ExportChapter> chapters, double project_end) {
  Project project(project_end);
  auto tag = vesk::make_chapter_tag(ChapterSequence(std::move(chapters), project.sequence()));
  EXPECT_TRUE(tag.has_value()) << tag.error();
  return tag.value_or(Bytes{});
}

// Taking ints lets character literals and hex values up to 0xFF be mixed in one list, each
// narrowed to a byte.
void append(Bytes& out, std::initializer_list<int> bytes) {
  for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
}
// A string_view appends no terminating NUL, so "ID3" adds exactly 3 bytes.
void append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

TEST(ChapterTag, TheExampleByteForByte) {
  Bytes expected;
  append(expected, "ID3");
  // Version 3.0, no flags, then the size in synchsafe form with 7 bits per byte: 1 * 128 + 4 =
  // 132.
  append(expected, {3, 0, 0, 0x00, 0x00, 0x01, 0x04});  // 132 bytes follow
  append(expected, "CTOC");
  // A v2.3 frame header: 4-byte big-endian body size 14 (not synchsafe), then two flag bytes.
  append(expected, {0, 0, 0, 14, 0, 0});
  // Body: element id "TOC\0", flags 0x03 (read back later as top-level and ordered), entry count
  // 2, then the child ids.
  append(expected, {'T', 'O', 'C', 0, 0x03, 2, 'C', 'H', '1', 0, 'C', 'H', '2', 0});
  append(expected, "CHAP");
  // Size 43 = id 4 + times 8 + offsets 8 + the embedded TIT2 frame (10 header + 13 body).
  append(expected, {0, 0, 0, 43, 0, 0});
  append(expected, {'C', 'H', '1', 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xDC});  // 0 and 65500 ms
  // Both byte offsets are 0xFFFFFFFF, which ID3v2 chapter frames use for "no offset given".
  append(expected, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  append(expected, "TIT2");
  // Body of 13 bytes: encoding 1 (UTF-16), byte order mark FF FE for little-endian, then 5
  // two-byte units with no terminator.
  append(expected, {0, 0, 0, 13, 0, 0, 1, 0xFF, 0xFE, 'I', 0, 'n', 0, 't', 0, 'r', 0, 'o', 0});
  append(expected, "CHAP");
  append(expected, {0, 0, 0, 45, 0, 0});
  // 120250 = 0x0001D5BA, the project end 120.25 s in milliseconds.
  append(expected, {'C', 'H', '2', 0, 0, 0, 0xFF, 0xDC, 0, 0x01, 0xD5, 0xBA});  // 65500 and 120250 ms
  append(expected, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  append(expected, "TIT2");
  append(expected, {0, 0, 0, 15, 0, 0, 1, 0xFF, 0xFE, 'P', 0, 'a', 0, 'r', 0, 't', 0, ' ', 0, '2', 0});
  // 10-byte header plus 132 = 24 (CTOC) + 53 (CHAP CH1) + 55 (CHAP CH2).
  ASSERT_EQ(expected.size(), 142u);

  // The chapters are passed out of order so the tag shows them sorted, with "Intro" getting CH1.
  EXPECT_EQ(tag_of({{"Part 2", 65.5, 65.5}, {"Intro", 0, 0}}, 120.25), expected);
}

// A chapter's start and end in milliseconds, read from the first CHAP frame of `tag`.
std::pair<std::uint32_t, std::uint32_t> first_chapter_ms(const Bytes& tag) {
  // tag[17] is the low byte of the CTOC body size, so this only works while that body is under 256
  // bytes. With one chapter the body is 10 bytes and the start time sits at 10 + 10 + 10 + 10 + 4
  // = 44.
  const std::size_t at = 10 + 10 + (tag[10 + 7]) + 10 + 4;  // tag header, CTOC, CHAP header, "CH1\0"
  // Reads four bytes at p as a big-endian unsigned 32-bit value.
  auto be = [&](std::size_t p) {
    return std::uint32_t{tag[p]} << 24 | std::uint32_t{tag[p + 1]} << 16 | std::uint32_t{tag[p + 2]} << 8 | tag[p + 3];
  };
  return {be(at), be(at + 4)};
}

// 1.0005 s is 1000.5 ms and must round up to 1001, while 1000.4 ms rounds down to 1000.
TEST(ChapterTag, MillisecondsRoundHalfAwayFromZero) {
  const struct {
    double start;
    std::uint32_t ms;
  } cases[] = {{1.0005, 1001}, {1.0004, 1000}, {0.0, 0}, {65.5, 65500}};
  for (const auto& c : cases) {
    EXPECT_EQ(first_chapter_ms(tag_of({{"c", c.start, c.start}}, 100.0)).first, c.ms) << c.start;
  }
  // The lone chapter ends at the project end, 1e10 s = 1e13 ms, which exceeds 4294967295 ms and is
  // written as 0xFFFFFFFF.
  EXPECT_EQ(first_chapter_ms(tag_of({{"c", 0, 0}}, 1e10)).second, 0xFFFFFFFFu) << "an end past 49 days saturates";
}

TEST(ChapterTag, TitlesInUtf16) {
  using Units = std::vector<std::uint16_t>;
  // Characters below U+10000 each map to one UTF-16 unit.
  EXPECT_EQ(vesk::utf16_units("Aé€"), (Units{0x41, 0xE9, 0x20AC}));
  EXPECT_EQ(vesk::utf16_units("\xF0\x9F\x8E\x99"), (Units{0xD83C, 0xDF99})) << "a surrogate pair";
  // The literal is split so that "b" is not read as a further hex digit of \xFF. The stray 0xFF
  // and each byte of the cut-off three-byte sequence at the end give one U+FFFD apiece.
  EXPECT_EQ(vesk::utf16_units("a\xFF" "b\xE2\x82"), (Units{0x61, 0xFFFD, 0x62, 0xFFFD, 0xFFFD}))
      << "each bad byte becomes U+FFFD";
  EXPECT_EQ(vesk::utf16_units(""), Units{});
}

TEST(ChapterTag, EmptyOrTooManyChapters) {
  {
    Project project(10);
    const auto tag = vesk::make_chapter_tag(ChapterSequence({}, project.sequence()));
    ASSERT_FALSE(tag.has_value());
    // An empty chapter list is refused instead of producing a tag with no chapters.
    EXPECT_EQ(tag.error(), "can't create Tag from an empty ChapterSequence");
  }
  std::vector<ExportChapter> many;
  // One chapter per second, 0 to 255 s, all inside the 1000 s project.
  for (int i = 0; i < 256; ++i) many.push_back({"c" + std::to_string(i + 1), i * 1.0, i * 1.0});
  StdoutCapture capture;
  const Bytes tag = tag_of(many, 1000);
  EXPECT_EQ(capture.text(), "[WARN] the chapter tag holds only the first 255 of 256 chapters\n");
  // Byte 25 is tag header 10 + CTOC frame header 10 + "TOC\0" 4 + flags 1, the one-byte entry
  // count that caps the tag at 255 chapters.
  EXPECT_EQ(tag[10 + 10 + 5], 255) << "the CTOC's entry count";
  const std::string text(tag.begin(), tag.end());
  // The explicit length 6 includes the NUL, so each search matches a whole element id and not a
  // prefix of a longer one.
  EXPECT_NE(text.find(std::string("CH255\0", 6)), std::string::npos);
  EXPECT_EQ(text.find(std::string("CH256\0", 6)), std::string::npos);
}

// The tag's size field holds 28 bits. One chapter "CH1" takes 43 bytes plus 2 per title
// unit and the table of contents 20, so a title of 2^27 - 32 units makes the largest tag and
// one unit more is refused (checked before any title is converted).
TEST(ChapterTag, ATagPastItsSizeFieldIsRefused) {
  // A one-second project keeps the single chapter at 0.
  Project project(1);
  std::vector<ExportChapter> chapters;
  // Each ASCII character is one UTF-16 unit, so this title is exactly one unit past the largest
  // tag that fits.
  chapters.push_back({std::string((std::size_t{1} << 27) - 31, 'a'), 0, 0});
  const auto tag = vesk::make_chapter_tag(ChapterSequence(std::move(chapters), project.sequence()));
  ASSERT_FALSE(tag.has_value());
  EXPECT_EQ(tag.error(), "ID3 tag too large");
}

// ---- in a real MP3 file ----

class ChapterTagInMp3 : public ::testing::Test {
 protected:
  // The fixtures are made once per suite: synthesized speech as WAV, encoded once plainly and once
  // with an ID3v2-only title tag. The folder is a static pointer so it outlives the per-test
  // fixture objects and is deleted in TearDownTestSuite.
  static void SetUpTestSuite() {
    folder_ = new TempFolder;
    const std::string wav = *folder_ / "speech.wav";
    ASSERT_TRUE(run_tool({"espeak-ng", "-w", wav, "Chapters for a spoken word recording."}));
    ASSERT_TRUE(run_tool({"lame", "--quiet", wav, *folder_ / "plain.mp3"}));
    ASSERT_TRUE(run_tool({"lame", "--quiet", "--tt", "Old title", "--id3v2-only", wav, *folder_ / "tagged.mp3"}));
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  // A copy of a fixture to insert into.
  std::string copy_of(const std::string& name) {
    // Each test gets a fresh dir_, so changes to a copy never reach the shared fixtures or other
    // tests.
    const std::string path = dir_ / name;
    std::filesystem::copy_file(*folder_ / name, path);
    return path;
  }

  static TempFolder* folder_;
  TempFolder dir_;
};
TempFolder* ChapterTagInMp3::folder_ = nullptr;

// The tag as mutagen reads it: version, frame keys, then the CTOC and CHAP frames.
std::string mutagen_view(const std::string& path) {
  // translate=False keeps mutagen from converting the tag, so version 2.3 and the raw CTOC flags
  // are reported. Output is written as UTF-8 bytes so that non-ASCII titles compare exactly.
  static const char* script = R"(
import sys
from mutagen.id3 import ID3
t = ID3(sys.argv[1], translate=False)
out = ["version %d.%d.%d" % t.version, "keys " + " ".join(sorted(t.keys()))]
for toc in t.getall("CTOC"):
    out.append("CTOC %s flags=%d ids=%s subframes=%d" % (toc.element_id, int(toc.flags), ",".join(toc.child_element_ids), len(toc.sub_frames)))
for ch in t.getall("CHAP"):
    tit2 = ch.sub_frames["TIT2"]
    out.append("CHAP %s %d %d %x %x encoding=%d title=%s" % (ch.element_id, ch.start_time, ch.end_time, ch.start_offset, ch.end_offset, tit2.encoding, tit2.text[0]))
sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))
)";
  std::string out;
  EXPECT_TRUE(run_tool({"/usr/bin/python3", "-c", script, path}, &out));
  return out;
}

// The samples ffmpeg decodes, as 32-bit floats.
std::size_t ffmpeg_sample_count(const std::string& path) {
  std::string out;
  // ffmpeg writes raw 32-bit little-endian floats to stdout, four bytes per sample across all
  // channels.
  EXPECT_TRUE(run_tool({"ffmpeg", "-v", "error", "-i", path, "-f", "f32le", "-"}, &out));
  return out.size() / 4;
}

TEST_F(ChapterTagInMp3, ThreeReadersSeeTheChapters) {
  const std::string mp3 = copy_of("plain.mp3");
  const std::size_t samples_before = ffmpeg_sample_count(mp3);
  const std::string audio_before = read_bytes(mp3);
  ASSERT_GT(samples_before, 0u);
  ::chmod(mp3.c_str(), 0640);
  ASSERT_TRUE(vesk::insert_id3_tag(mp3, tag_of({{"Intro", 0, 0}, {"Part 2", 65.5, 65.5}}, 120.25)).has_value());
  const std::string after = read_bytes(mp3);
  // The original file's bytes follow the 142-byte tag unchanged.
  EXPECT_EQ(after.substr(142), audio_before) << "the tag, then the file's audio unchanged";
  struct stat st {};
  ::stat(mp3.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "the file keeps its mode";

  {
    TagLib::MPEG::File file(mp3.c_str());
    ASSERT_TRUE(file.isValid());
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->header()->majorVersion(), 3u);
    // tagSize excludes the 10-byte header, matching the size field's 132.
    EXPECT_EQ(tag->header()->tagSize(), 132u);
    const auto& tocs = tag->frameList("CTOC");
    ASSERT_EQ(tocs.size(), 1u);
    const auto* toc = dynamic_cast<const TagLib::ID3v2::TableOfContentsFrame*>(tocs.front());
    ASSERT_NE(toc, nullptr);
    EXPECT_EQ(toc->elementID(), TagLib::ByteVector("TOC"));
    EXPECT_TRUE(toc->isTopLevel());
    EXPECT_TRUE(toc->isOrdered());
    ASSERT_EQ(toc->entryCount(), 2u);
    EXPECT_EQ(toc->childElements()[0], TagLib::ByteVector("CH1"));
    EXPECT_EQ(toc->childElements()[1], TagLib::ByteVector("CH2"));
    const auto& chapters = tag->frameList("CHAP");
    ASSERT_EQ(chapters.size(), 2u);
    const struct {
      const char* id;
      unsigned start, end;
      const char* title;
    } want[] = {{"CH1", 0, 65500, "Intro"}, {"CH2", 65500, 120250, "Part 2"}};
    for (std::size_t i = 0; i < 2; ++i) {
      const auto* chapter = dynamic_cast<const TagLib::ID3v2::ChapterFrame*>(chapters[i]);
      ASSERT_NE(chapter, nullptr);
      EXPECT_EQ(chapter->elementID(), TagLib::ByteVector(want[i].id));
      EXPECT_EQ(chapter->startTime(), want[i].start);
      EXPECT_EQ(chapter->endTime(), want[i].end);
      EXPECT_EQ(chapter->startOffset(), 0xFFFFFFFFu);
      const auto& titles = chapter->embeddedFrameList("TIT2");
      ASSERT_EQ(titles.size(), 1u);
      // to8Bit(true) gives UTF-8, so titles compare with the literals.
      EXPECT_EQ(titles.front()->toString().to8Bit(true), want[i].title);
    }
  }

  EXPECT_EQ(mutagen_view(mp3),
            "version 2.3.0\n"
            "keys CHAP:CH1 CHAP:CH2 CTOC:TOC\n"
            "CTOC TOC flags=3 ids=CH1,CH2 subframes=0\n"
            "CHAP CH1 0 65500 ffffffff ffffffff encoding=1 title=Intro\n"
            "CHAP CH2 65500 120250 ffffffff ffffffff encoding=1 title=Part 2\n");

  std::string probe;
  ASSERT_TRUE(run_tool({"ffprobe", "-v", "error", "-show_chapters", "-of", "json", mp3}, &probe));
  // Groups 1, 3 and 5 capture the integer start, integer end and title. The expected values are in
  // milliseconds, matching the tag.
  const std::regex chapter_re(
      R"re("start": (\d+),\s*"start_time": "([0-9.]+)",\s*"end": (\d+),\s*"end_time": "([0-9.]+)",\s*"tags": \{\s*"title": "([^"]*)")re");
  std::vector<std::string> seen;
  for (std::sregex_iterator it(probe.begin(), probe.end(), chapter_re), end; it != end; ++it)
    seen.push_back((*it)[1].str() + "-" + (*it)[3].str() + " " + (*it)[5].str());
  EXPECT_EQ(seen, (std::vector<std::string>{"0-65500 Intro", "65500-120250 Part 2"})) << probe;

  // The tag must not change decoding: the sample count is the same, and sox can still read the
  // file.
  EXPECT_EQ(ffmpeg_sample_count(mp3), samples_before);
  EXPECT_TRUE(run_tool({"sox", mp3, "-n", "stat"}, nullptr));
}

TEST_F(ChapterTagInMp3, ReplacesAnExistingTagAndKeepsEmojiTitles) {
  const std::string mp3 = copy_of("tagged.mp3");
  ASSERT_NE(mutagen_view(mp3).find("TIT2"), std::string::npos) << "lame wrote its own tag";
  const std::size_t samples_before = ffmpeg_sample_count(mp3);
  const std::string before = read_bytes(mp3);
  // The existing tag's length is the 10-byte header plus the synchsafe size in bytes 6 to 9. Bytes
  // are cast through unsigned char because std::string's char may be signed.
  const std::size_t old_tag = 10 + (std::size_t{static_cast<unsigned char>(before[6])} << 21 |
                                    std::size_t{static_cast<unsigned char>(before[7])} << 14 |
                                    std::size_t{static_cast<unsigned char>(before[8])} << 7 |
                                    static_cast<unsigned char>(before[9]));
  // The title mixes two-, three- and four-byte UTF-8 sequences to check that the title round-trips
  // through UTF-16.
  const std::string title = "Ch\xC3\xA4pter \xF0\x9F\x8E\x99\xEF\xB8\x8F one";
  const Bytes tag = tag_of({{title, 0, 0}}, 3);
  ASSERT_TRUE(vesk::insert_id3_tag(mp3, tag).has_value());
  // The new tag is followed by everything after the old tag, so nothing of the old tag remains.
  EXPECT_EQ(read_bytes(mp3), std::string(tag.begin(), tag.end()) + before.substr(old_tag)) << "the old tag is gone";
  EXPECT_EQ(mutagen_view(mp3), "version 2.3.0\n"
                               "keys CHAP:CH1 CTOC:TOC\n"
                               "CTOC TOC flags=3 ids=CH1 subframes=0\n"
                               "CHAP CH1 0 3000 ffffffff ffffffff encoding=1 title=" + title + "\n");
  EXPECT_EQ(ffmpeg_sample_count(mp3), samples_before);

  // A second insertion replaces the first tag again.
  ASSERT_TRUE(vesk::insert_id3_tag(mp3, tag_of({{"x", 0, 0}}, 1)).has_value());
  // The earlier title is gone, so the second tag replaced the first and was not placed in front of
  // it.
  EXPECT_EQ(mutagen_view(mp3).find(title), std::string::npos);
  EXPECT_EQ(ffmpeg_sample_count(mp3), samples_before);
}

TEST_F(ChapterTagInMp3, AFailedInsertionLeavesTheFileAsItWas) {
  const std::string fixture = *folder_ / "plain.mp3";
  corvane::testing::with_permissions_enforced([&] {
    TempFolder dir;
    std::filesystem::create_directory(dir / "ro");
    const std::string mp3 = dir / "ro/out.mp3";
    corvane::testing::write_bytes(mp3, read_bytes(fixture));
    ::chmod(mp3.c_str(), 0644);
    ::chmod((dir / "ro").c_str(), 0555);
    const auto inserted = vesk::insert_id3_tag(mp3, tag_of({{"a", 0, 0}}, 1));
    ASSERT_FALSE(inserted.has_value());
    EXPECT_EQ(inserted.error(), "Permission denied (os error 13)");
    EXPECT_EQ(read_bytes(mp3), read_bytes(fixture));
    // The directory holds only the original file afterwards, so a failed insertion leaves nothing
    // else behind.
    EXPECT_EQ(corvane::testing::names_in(dir / "ro"), std::set<std::string>{"out.mp3"});
  });
}

}  // namespace
