/*
 * Checks the in-memory project records that DataSource holds. A new document is compared field by
 * field and then byte for byte with the checked-in golden file. One counter hands out ids to
 * tracks, chapters and clips alike. rebuild_indexes derives track_positions, chapter_order and
 * clips_by_track from the record maps and track_order, and clips whose track is gone are kept and
 * saved. id_from_i64 and the plain setters are also tested.
 */
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "models/data_source.h"

namespace drune {
namespace {

// Binary mode keeps line ends exactly as stored, so the size check and the byte comparison see the
// file unchanged. A file that cannot be opened yields an empty string, which the size assertion
// below then reports.
std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(CORVANE_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ModelRecords, NewDocumentIsTheGoldenFile) {
  const DataSource doc = DataSource::new_document();

  EXPECT_EQ(doc.version, 1);
  EXPECT_EQ(doc.increasing_number, 1u);
  EXPECT_EQ(doc.project.sample_rate(), 0u);
  EXPECT_EQ(doc.project.playhead_position_in_seconds(), 0.0);
  EXPECT_EQ(doc.project.master_gain(), 1.0);
  EXPECT_EQ(doc.project.pixels_per_second(), 24.0);
  EXPECT_EQ(doc.project.master_plugin_slots(), SlotRefs{});

  // ASSERT rather than EXPECT, because tracks.at(1) below would throw if the map held anything
  // other than track 1.
  ASSERT_EQ(doc.tracks.size(), 1u);
  const Track& track = doc.tracks.at(1);
  EXPECT_EQ(track.id(), 1u);
  EXPECT_EQ(track.name(), "Untitled Track");
  EXPECT_TRUE(track.is_selected());
  EXPECT_TRUE(track.is_armed_for_recording());
  EXPECT_FALSE(track.is_mute());
  EXPECT_FALSE(track.is_solo());
  EXPECT_EQ(track.input_gain(), 1.0);
  EXPECT_EQ(track.output_gain(), 1.0);
  EXPECT_EQ(track.plugin_slots(), SlotRefs{});
  EXPECT_TRUE(doc.clips.empty());
  EXPECT_TRUE(doc.chapters.empty());
  EXPECT_TRUE(doc.plugin_slots.empty());
  EXPECT_EQ(doc.track_order, std::vector<Id>{1});

  // track_positions maps each track id to its index in track_order; here track 1 is at index 0.
  EXPECT_EQ(doc.track_positions, (std::map<Id, std::size_t>{{1, 0}}));
  EXPECT_TRUE(doc.chapter_order.empty());
  EXPECT_TRUE(doc.clips_by_track.empty());

  const std::string golden = read_fixture("new_project.corvane");
  // The size is checked first, so that a changed fixture fails with a short message before the
  // long string comparison runs.
  ASSERT_EQ(golden.size(), 661u);
  EXPECT_EQ(doc.to_pretty_json().value(), golden);
}

TEST(ModelRecords, OneIdSpaceAcrossKinds) {
  DataSource doc = DataSource::new_document();
  // The new document's counter is 1, so three calls give 2, 3 and 4 whatever kind of record each
  // id is used for, and the counter then equals the last id handed out.
  const Id track_id = doc.next_id();
  doc.tracks.emplace(track_id, Track(track_id, "Second"));
  doc.track_order.push_back(track_id);
  const Id chapter_id = doc.next_id();
  doc.chapters.emplace(chapter_id, Chapter(chapter_id, "Intro", 0.0));
  const Id clip_id = doc.next_id();
  doc.clips.emplace(clip_id, Clip(clip_id, track_id, "/a.wav", 3.0, {0.0, 1.0}, {2.0, 3.0}));

  EXPECT_EQ(track_id, 2u);
  EXPECT_EQ(chapter_id, 3u);
  EXPECT_EQ(clip_id, 4u);
  EXPECT_EQ(doc.increasing_number, 4u);

  // A removed record's id is not handed out again.
  doc.clips.erase(clip_id);
  // next_id reads only the counter, not the maps, so erasing clip 4 leaves the counter at 4 and
  // the next id is 5.
  EXPECT_EQ(doc.next_id(), 5u);
}

TEST(ModelRecords, RebuiltIndexes) {
  DataSource doc = DataSource::new_document();
  // Track 7 is added without next_id, and the order {7, 1} puts it first, giving the positions 7→0
  // and 1→1.
  doc.tracks.emplace(7, Track(7, "B"));
  doc.track_order = {7, 1};
  // Chapters 9 and 4 start together; 4 comes first, as the sort is stable over id order.
  doc.chapters.emplace(9, Chapter(9, "c9", 5.0));
  doc.chapters.emplace(4, Chapter(4, "c4", 5.0));
  doc.chapters.emplace(6, Chapter(6, "c6", 1.0));
  doc.chapters.emplace(12, Chapter(12, "c12", 10.0));
  doc.clips.emplace(11, Clip(11, 7, "/x.wav", 1, {}, {}));
  doc.clips.emplace(3, Clip(3, 7, "/x.wav", 1, {}, {}));
  doc.clips.emplace(8, Clip(8, 1, "/x.wav", 1, {}, {}));
  doc.clips.emplace(10, Clip(10, 99, "/x.wav", 1, {}, {}));  // its track was deleted
  // chapter_order sorts by start time: 6 (1.0), then 4 and 9 (both 5.0), then 12 (10.0).
  // clips_by_track groups clip ids under their track id in ascending order, even for track 99,
  // which has no record.
  doc.rebuild_indexes();

  EXPECT_EQ(doc.track_positions, (std::map<Id, std::size_t>{{7, 0}, {1, 1}}));
  EXPECT_EQ(doc.chapter_order, (std::vector<Id>{6, 4, 9, 12}));
  EXPECT_EQ(doc.clips_by_track,
            (std::map<Id, ClipList>{{1, {8}}, {7, {3, 11}}, {99, {10}}}));
}

TEST(ModelRecords, DeletedTracksClipsStayAndAreSaved) {
  DataSource doc = DataSource::new_document();
  const Id track_id = doc.next_id();
  doc.tracks.emplace(track_id, Track(track_id, "Doomed"));
  doc.track_order.push_back(track_id);
  const Id clip_id = doc.next_id();
  doc.clips.emplace(clip_id, Clip(clip_id, track_id, "/take.wav", 2.0, {0.0, 2.0}, {1.0, 3.0}));

  // Removing a track means erasing its record and its entry in track_order; its clip is left in
  // place.
  doc.tracks.erase(track_id);
  doc.track_order.pop_back();
  doc.rebuild_indexes();

  EXPECT_EQ(doc.clips.count(clip_id), 1u);
  EXPECT_EQ(doc.track_positions.count(track_id), 0u);
  // The removed track still gets a clips_by_track entry after the rebuild, although
  // track_positions has dropped it.
  EXPECT_EQ(doc.clips_by_track.at(track_id), std::vector<Id>{clip_id});
  const std::string compact = doc.to_compact_json().value();
  // The compact form has no white space; the new document's counter gives the track id 2 and the
  // clip id 3.
  EXPECT_NE(compact.find(R"("clips":{"3":{"id":3,"track_id":2,"source_audio_id":"/take.wav")"),
            std::string::npos)
      << compact;
}

TEST(ModelRecords, IdFromI64) {
  // Every negative value, down to the int64 minimum, is refused; 0 and the int64 maximum both
  // convert.
  EXPECT_EQ(id_from_i64(-1), std::nullopt);
  EXPECT_EQ(id_from_i64(std::numeric_limits<std::int64_t>::min()), std::nullopt);
  EXPECT_EQ(id_from_i64(0), std::optional<Id>(0));
  EXPECT_EQ(id_from_i64(std::numeric_limits<std::int64_t>::max()),
            std::optional<Id>(std::numeric_limits<std::int64_t>::max()));
}

TEST(ModelRecords, DirectSettersStoreValuesUnclamped) {
  Track track(1, "T");
  // Gains outside 0 to 1 are stored exactly as given, negative ones included.
  track.set_input_gain(1.5);
  track.set_output_gain(-0.25);
  track.set_mute(true);
  track.set_solo(true);
  EXPECT_EQ(track.input_gain(), 1.5);
  EXPECT_EQ(track.output_gain(), -0.25);
  EXPECT_TRUE(track.is_mute());
  EXPECT_TRUE(track.is_solo());

  PluginSlot slot(5, "builtin:gain", "Gain", {1, 2, 3});
  slot.set_plugin_state({0, 255});
  slot.set_bypassed(true);
  EXPECT_EQ(std::vector<std::uint8_t>(slot.plugin_state().begin(), slot.plugin_state().end()),
            (std::vector<std::uint8_t>{0, 255}));
  EXPECT_TRUE(slot.is_bypassed());

  // set_plugin_slot writes one index of the four-entry SlotRefs; here index 2 gets slot 5 and the
  // other three stay empty.
  track.set_plugin_slot(2, 5);
  EXPECT_EQ(track.plugin_slots(), (SlotRefs{std::nullopt, std::nullopt, 5, std::nullopt}));
}

}  // namespace
}  // namespace drune
