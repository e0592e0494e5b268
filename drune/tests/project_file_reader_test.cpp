// Reading project files: the record rules with their exact messages and positions, defaults,
// the load outcomes, the checks that refuse or mend damaged files, the change test, and
// random documents through save and load.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "models/data_source.h"
#include "models/data_source_reader.h"
#include "corvane/testing/test_files.h"

namespace {

using drune::AudioRegion;
using drune::Chapter;
using drune::Clip;
using drune::DataSource;
using drune::Id;
using drune::LoadOutcome;
using drune::PluginSlot;
using drune::SlotRefs;
using drune::Track;

// The new document's file, as checked in (661 bytes).
std::string golden() {
  // EXPECT and not ASSERT: gtest's ASSERT macros can only be used in functions that return void,
  // and this helper returns the text.
  const std::string text = corvane::testing::read_bytes(std::string(CORVANE_TEST_DATA_DIR) + "/new_project.corvane");
  EXPECT_EQ(text.size(), 661u);
  return text;
}

// A document with one record of every kind: clip 2 on track 1, chapter 3, plugin slot 4 in
// track 1's first slot.
DataSource full_document() {
  // Built on the new document, so track 1 already exists when the clip, chapter and plugin slot
  // are attached to it.
  DataSource doc = DataSource::new_document();
  doc.clips.emplace(2, Clip(2, 1, "/audio/take 1.wav", 10.5, {0.5, 2.5}, {1.0, 3.0}));
  doc.chapters.emplace(3, Chapter(3, "Intro", 0.0));
  doc.plugin_slots.emplace(4, PluginSlot(4, "CorvaneFX:Gain", "Gain", {1, 2, 3}, false));
  // Track 1's first slot refers to plugin slot 4, so the slot is referenced and the document
  // passes the reference checks.
  doc.tracks.at(1).set_plugin_slot(0, 4);
  // The counter is set to 4, the largest id in use; the loader would raise a lower counter to this
  // value anyway.
  doc.increasing_number = 4;
  return doc;
}

// Dereferences the write result without a check: full_document holds only finite numbers, which
// the writer accepts.
std::string full() { return *full_document().to_pretty_json(); }

// The new document with `count` tracks, ids 1 to count in that order.
std::string with_tracks(std::size_t count) {
  DataSource doc = DataSource::new_document();
  // Track 1 comes from new_document, so ids 2 to count are added, and a count of 1 adds nothing.
  // The Id loop variable is compared with the size_t count.
  for (Id id = 2; id <= count; ++id) {
    doc.tracks.emplace(id, Track(id, "Track " + std::to_string(id)));
    doc.track_order.push_back(id);
  }
  // The counter is set to the largest id, so the loader has no reason to raise it.
  doc.increasing_number = count;
  return *doc.to_pretty_json();
}

// `text` with the first `from` replaced by `to`.
std::string edit(std::string text, std::string_view from, std::string_view to) {
  // A pattern that is missing is reported here, and the text is returned unchanged, so the case
  // also fails on its own expected message.
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << "not in the text: " << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// An empty string means the text loaded; cases that expect "" rely on this.
std::string error_of(std::string_view text) {
  auto doc = drune::parse_project(text);
  return doc ? std::string() : doc.error();
}

// A temporary folder with helpers for files in it.
class TempFolder {
 public:
  // Writes the contents and returns the full path as a string, converted from the folder path
  // joined with the name.
  std::string file(const std::string& name, const std::string& contents) const {
    corvane::testing::write_bytes(folder_ / name, contents);
    return folder_ / name;
  }
  // Only joins the name to the folder; nothing is created, so the result can name a missing file
  // or a folder that a later step makes.
  std::string path(const std::string& name) const { return folder_ / name; }

 private:
  corvane::testing::TempFolder folder_;
};

struct ErrorCase {
  std::string name;
  std::string text;
  std::string error;
};

TEST(ProjectFileReader, ErrorsCarryTheirMessageAndPosition) {
  const std::string g = golden();
  const std::string f = full();
  // The exact pretty text of four empty slots, indented as inside a track (slots4) and inside the
  // project (master), so that edits can match them.
  const std::string slots4 = "[\n        null,\n        null,\n        null,\n        null\n      ]";
  const std::string master = "[\n      null,\n      null,\n      null,\n      null\n    ]";
  // Runs from the "project" key line up to the "tracks" key line, so it includes the trailing
  // comma and line feed; replacements must supply their own ",\n".
  const std::string project_block =
      g.substr(g.find("  \"project\": {"), g.find("  \"tracks\"") - g.find("  \"project\": {"));
  // Runs from track 1's opening brace to the first line that is four spaces and a closing brace,
  // that brace included, so the replacement takes the place of the track's whole value.
  const std::string track_block = g.substr(g.find("{", g.find("\"1\": {")), g.find("\n    }\n") + 6 - g.find("{", g.find("\"1\": {")));
  // Positions count columns from 1 and point at the last character read. The string "1" after
  // "version" ends at column 16. When the character that ends a number is a line feed, the error
  // lands at column 0 of the next line, as for 1.5 and 1e400. A fifth slot is reported as trailing
  // characters, not as a wrong length.
  const std::vector<ErrorCase> cases = {
      {"missing is_solo", edit(g, "      \"is_solo\": false,\n", ""),
       "missing field `is_solo` at line 29 column 5"},
      {"duplicate name",
       edit(g, "\"name\": \"Untitled Track\",", "\"name\": \"Untitled Track\",\n      \"name\": \"Again\","),
       "duplicate field `name` at line 18 column 13"},
      // One wrong type per expected name.
      {"i64", edit(g, "\"version\": 1", "\"version\": \"1\""),
       "invalid type: string \"1\", expected i64 at line 2 column 16"},
      {"i64 range", edit(g, "\"version\": 1", "\"version\": 9223372036854775808"),
       "invalid value: integer `9223372036854775808`, expected i64 at line 2 column 33"},
      {"u64 before a line feed", edit(g, "\"increasing_number\": 1", "\"increasing_number\": 1.5"),
       "invalid type: floating point `1.5`, expected u64 at line 39 column 0"},
      {"f64", edit(g, "\"master_gain\": 1.0", "\"master_gain\": true"),
       "invalid type: boolean `true`, expected f64 at line 5 column 23"},
      {"a boolean", edit(g, "\"is_mute\": false", "\"is_mute\": 0"),
       "invalid type: integer `0`, expected a boolean at line 20 column 19"},
      {"a string", edit(g, "\"name\": \"Untitled Track\"", "\"name\": null"),
       "invalid type: null, expected a string at line 17 column 18"},
      {"path string", edit(f, "\"source_audio_id\": \"/audio/take 1.wav\"", "\"source_audio_id\": 7"),
       "invalid type: integer `7`, expected path string at line 36 column 27"},
      {"a map", edit(g, "\"clips\": {}", "\"clips\": []"),
       "invalid type: sequence, expected a map at line 32 column 12"},
      {"a sequence", edit(g, "\"track_order\": [\n    1\n  ]", "\"track_order\": {}"),
       "invalid type: map, expected a sequence at line 35 column 18"},
      {"an array of length 4", edit(g, "\"master_plugin_slots\": " + master, "\"master_plugin_slots\": null"),
       "invalid type: null, expected an array of length 4 at line 6 column 31"},
      {"struct DataSource", "true", "invalid type: boolean `true`, expected struct DataSource at line 1 column 4"},
      {"struct Project", edit(g, project_block, "  \"project\": 5,\n"),
       "invalid type: integer `5`, expected struct Project at line 3 column 15"},
      {"struct Track", edit(g, track_block, "\"t\""),
       "invalid type: string \"t\", expected struct Track at line 15 column 12"},
      {"struct Clip", edit(g, "\"clips\": {}", "\"clips\": {\"5\": false}"),
       "invalid type: boolean `false`, expected struct Clip at line 32 column 22"},
      {"struct AudioRegion",
       edit(f, "\"source_region\": {\n        \"from_sec\": 0.5,\n        \"to_sec\": 2.5\n      }",
            "\"source_region\": \"r\""),
       "invalid type: string \"r\", expected struct AudioRegion at line 38 column 26"},
      {"struct Chapter", edit(g, "\"chapters\": {}", "\"chapters\": {\"5\": false}"),
       "invalid type: boolean `false`, expected struct Chapter at line 33 column 25"},
      {"struct PluginSlot", edit(g, "\"plugin_slots\": {}", "\"plugin_slots\": {\"5\": false}"),
       "invalid type: boolean `false`, expected struct PluginSlot at line 34 column 29"},
      {"unsigned id", edit(g, "\"id\": 1", "\"id\": -1"),
       "invalid value: integer `-1`, expected u64 at line 16 column 15"},
      // Slot arrays of the wrong length.
      {"3 slots", edit(g, "        null,\n", ""),
       "invalid length 3, expected an array of length 4 at line 28 column 7"},
      {"5 slots", edit(g, "        null,\n", "        null,\n        null,\n"),
       "trailing characters at line 29 column 9"},
      {"5 slots with a trailing comma", edit(g, slots4, "[null, null, null, null,]"),
       "trailing comma at line 24 column 47"},
      // Records given as arrays.
      {"short region", edit(f, "\"source_region\": {\n        \"from_sec\": 0.5,\n        \"to_sec\": 2.5\n      }",
                            "\"source_region\": [0.5]"),
       "invalid length 1, expected struct AudioRegion with 2 elements at line 38 column 28"},
      {"short project, default in between", edit(g, project_block, "  \"project\": [0.0, 1.0],\n"),
       "invalid length 3, expected struct Project with 4 elements at line 3 column 23"},
      {"short document", "[1, [0.0, 1.0, [null,null,null,null], 24.0], {}, {}, {}]",
       "invalid length 7, expected struct DataSource with 8 elements at line 1 column 56"},
      {"long region", edit(f, "\"source_region\": {\n        \"from_sec\": 0.5,\n        \"to_sec\": 2.5\n      }",
                           "\"source_region\": [0.5, 2.5, 9]"),
       "trailing characters at line 38 column 35"},
      // Map keys.
      {"letter key", edit(g, "\"1\": {", "\"a\": {"),
       "invalid value: expected key to be a number in quotes at line 15 column 6"},
      {"negative key", edit(g, "\"1\": {", "\"-1\": {"),
       "invalid value: integer `-1`, expected u64 at line 15 column 8"},
      // Plugin state.
      {"base64", edit(f, "\"plugin_state\": \"AQID\"", "\"plugin_state\": \"%%%%\""),
       "Invalid byte 37, offset 0. at line 62 column 29"},
      {"base64 remainder", edit(f, "\"plugin_state\": \"AQID\"", "\"plugin_state\": \"A\""),
       "Encoded text cannot have a 6-bit remainder. at line 62 column 26"},
      {"base64 last symbol", edit(f, "\"plugin_state\": \"AQID\"", "\"plugin_state\": \"QR==\""),
       "Invalid last symbol 82, offset 1. at line 62 column 29"},
      {"plugin state not a string", edit(f, "\"plugin_state\": \"AQID\"", "\"plugin_state\": [1]"),
       "invalid type: sequence, expected a string at line 62 column 23"},
      // The document as a whole.
      {"trailing text", g + "x", "trailing characters at line 39 column 2"},
      {"trailing brace", g + "\n }", "trailing characters at line 40 column 2"},
      {"empty file", "", "EOF while parsing a value at line 1 column 0"},
      {"empty object", "{}", "missing field `project` at line 1 column 2"},
      {"byte-order mark", "\xEF\xBB\xBF" + g, "expected value at line 1 column 1"},
      {"cut short", g.substr(0, 300), "EOF while parsing a string at line 18 column 12"},
      {"not JSON", "hello", "expected value at line 1 column 1"},
      // Text the document could not write back.
      {"number out of range", edit(g, "\"pixels_per_second\": 24.0", "\"pixels_per_second\": 1e400"),
       "number out of range at line 13 column 0"},
      {"lone surrogate", edit(g, "\"Untitled Track\"", "\"\\ud800\""),
       "unexpected end of hex escape at line 17 column 22"},
      {"invalid UTF-8", edit(g, "\"Untitled Track\"", "\"\xC0\xAF\""),
       "invalid unicode code point at line 17 column 18"},
      {"control character", edit(g, "\"Untitled Track\"", "\"tab\there\""),
       "control character (\\u0000-\\u001F) found while parsing a string at line 17 column 19"},
      // A skipped value nested a million levels deep.
      {"deep unknown value", edit(g, "{\n", "{\n  \"comment\": " + std::string(1'000'000, '[')),
       "recursion limit exceeded at line 2 column 141"},
  };
  // SCOPED_TRACE adds the case name to any failure, and EXPECT lets every case run even after one
  // fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(c.text), c.error);
  }
}

TEST(ProjectFileReader, TheNewDocumentAndEveryRecordReadBack) {
  // Both the bare new document and one with a record of every kind have to survive a write
  // followed by a read.
  for (const DataSource& doc : {DataSource::new_document(), full_document()}) {
    auto text = doc.to_pretty_json();
    ASSERT_TRUE(text);
    auto back = drune::parse_project(*text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->version, doc.version);
    EXPECT_EQ(back->project, doc.project);
    EXPECT_EQ(back->tracks, doc.tracks);
    EXPECT_EQ(back->clips, doc.clips);
    EXPECT_EQ(back->chapters, doc.chapters);
    EXPECT_EQ(back->plugin_slots, doc.plugin_slots);
    EXPECT_EQ(back->track_order, doc.track_order);
    EXPECT_EQ(back->increasing_number, doc.increasing_number);
    // Indexes are the installer's business.
    EXPECT_TRUE(back->track_positions.empty());
    EXPECT_TRUE(back->chapter_order.empty());
    EXPECT_TRUE(back->clips_by_track.empty());
    // Writing the parsed document again must give exactly the same text, byte for byte.
    EXPECT_EQ(back->to_pretty_json(), text);
  }
}

TEST(ProjectFileReader, DefaultsUnknownKeysAndArrayForms) {
  const std::string g = golden();
  const std::string f = full();

  // No version loads as version 1; 0 and -1 load and are written back unchanged.
  auto doc = drune::parse_project(edit(g, "  \"version\": 1,\n", ""));
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(doc->version, 1);
  // Even the int64 minimum is kept and written back exactly as it was read.
  for (const std::string v : {"0", "-1", "-9223372036854775808"}) {
    auto versioned = drune::parse_project(edit(g, "\"version\": 1", "\"version\": " + v));
    ASSERT_TRUE(versioned) << versioned.error();
    EXPECT_EQ(std::to_string(versioned->version), v);
    EXPECT_NE(versioned->to_pretty_json()->find("\"version\": " + v + ",\n"), std::string::npos);
  }

  // "-0" keeps its sign in a number field and is 0 in an integer field.
  auto minus_zero = drune::parse_project(
      edit(edit(g, "\"master_gain\": 1.0", "\"master_gain\": -0"), "\"version\": 1", "\"version\": -0"));
  ASSERT_TRUE(minus_zero) << minus_zero.error();
  EXPECT_TRUE(std::signbit(minus_zero->project.master_gain()));
  EXPECT_EQ(minus_zero->project.master_gain(), 0.0);
  // The writer keeps the sign and writes the float form -0.0, while the integer field is written
  // as plain 0.
  EXPECT_NE(minus_zero->to_pretty_json()->find("\"master_gain\": -0.0,\n"), std::string::npos);
  EXPECT_EQ(minus_zero->version, 0);
  EXPECT_NE(minus_zero->to_pretty_json()->find("\"version\": 0,\n"), std::string::npos);

  // No plugin_slots map, master slots, track slots, fades or track_order.
  std::string sparse = edit(f, "      \"fade_in_duration\": 0.003,\n      \"fade_out_duration\": 0.003\n",
                            "      \"is_selected\": true, \"is_recording\": true\n");
  sparse = edit(sparse, ",\n      \"source_region\"", ", \"note\": {\"a\": [1, 2e400, \"\\ud800\"]},\n      \"source_region\"");
  sparse = edit(sparse, "\"track_region\": {\n", "\"track_region\": {\"x\": null,\n");
  // The project's slot array gives way to a sample_rate key, which the file does not set: the rate
  // stays 0 and is not saved.
  sparse = edit(sparse, "    \"master_plugin_slots\": [\n      null,\n      null,\n      null,\n      null\n    ],\n", "    \"sample_rate\": 48000,\n");
  // Track 1's slot array is removed, so plugin slot 4 is no longer referenced anywhere.
  sparse = edit(sparse, ",\n      \"plugin_slots\": [\n        4,\n        null,\n        null,\n        null\n      ]", "");
  sparse = edit(sparse, "  \"track_order\": [\n    1\n  ],\n", "");
  // Runs from the plugin_slots key to the increasing_number key, so the whole map and its trailing
  // comma are replaced by an unknown key.
  const std::string slots_map = sparse.substr(sparse.find("  \"plugin_slots\": {"), sparse.find("  \"increasing_number\"") - sparse.find("  \"plugin_slots\": {"));
  sparse = edit(sparse, slots_map, "  \"comment\": \"made by hand\",\n");
  // A chapter's is_selected in the file is ignored; the test below expects it to be false.
  sparse = edit(sparse, "\"title\": \"Intro\",", "\"title\": \"Intro\", \"is_selected\": true,");
  doc = drune::parse_project(sparse);
  ASSERT_TRUE(doc) << doc.error() << "\n" << sparse;
  EXPECT_EQ(doc->project.master_plugin_slots(), SlotRefs{});
  EXPECT_EQ(doc->project.sample_rate(), 0u);
  EXPECT_EQ(doc->tracks.at(1).plugin_slots(), SlotRefs{});
  EXPECT_TRUE(doc->plugin_slots.empty());
  EXPECT_TRUE(doc->track_order.empty());
  const Clip& clip = doc->clips.at(2);
  // A clip without fade fields gets 0.003 for each fade, and its is_selected and is_recording stay
  // false whatever the file says.
  EXPECT_EQ(clip.fade_in_duration(), 0.003);
  EXPECT_EQ(clip.fade_out_duration(), 0.003);
  EXPECT_FALSE(clip.is_selected());
  EXPECT_FALSE(clip.is_recording());
  EXPECT_EQ(clip.track_region(), (AudioRegion{1.0, 3.0}));
  EXPECT_FALSE(doc->chapters.at(3).is_selected());
  // Unknown keys are gone after the next save.
  const std::string saved = *doc->to_pretty_json();
  // The keys are searched for as they would appear in the output; "x" keeps its quotes because a
  // bare x would match other text.
  for (const char* key : {"comment", "note", "\"x\"", "sample_rate", "is_recording"}) {
    EXPECT_EQ(saved.find(key), std::string::npos) << key;
  }

  // Records given as arrays, ending early where defaults exist.
  std::string arrays = edit(f, f.substr(f.find("{", f.find("\"1\": {")), f.find("\n    }\n  },\n  \"clips\"") + 6 - f.find("{", f.find("\"1\": {"))),
                            "[1, \"T\", true, true, false, true, 0.5, 0.25]");
  // The clip becomes an array that ends before the fades. Its source region is itself an array,
  // and its track region an object with its keys in reverse order; each form is read by the same
  // rules.
  arrays = edit(arrays, arrays.substr(arrays.find("{", arrays.find("\"2\": {")), arrays.find("\n    }\n  },\n  \"chapters\"") + 6 - arrays.find("{", arrays.find("\"2\": {"))),
                "[2, 1, \"/a.wav\", 10.5, [0.5, 2.5], {\"to_sec\": 3.0, \"from_sec\": 1.0}]");
  doc = drune::parse_project(arrays);
  ASSERT_TRUE(doc) << doc.error() << "\n" << arrays;
  const Track& track = doc->tracks.at(1);
  EXPECT_EQ(track.name(), "T");
  EXPECT_TRUE(track.is_solo());
  EXPECT_EQ(track.input_gain(), 0.5);
  EXPECT_EQ(track.output_gain(), 0.25);
  EXPECT_EQ(track.plugin_slots(), SlotRefs{});
  EXPECT_EQ(doc->clips.at(2).fade_in_duration(), 0.003);
  EXPECT_EQ(doc->clips.at(2).source_region(), (AudioRegion{0.5, 2.5}));
  EXPECT_EQ(doc->clips.at(2).track_region(), (AudioRegion{1.0, 3.0}));
  // Track 1 was replaced without its slots, so slot 4 is now referenced nowhere, yet it loads and
  // is kept.
  EXPECT_EQ(doc->plugin_slots.size(), 1u);  // no longer referenced, still kept

  // The whole document may also be an array of its eight fields; here the order names track 1, as
  // the tracks map does.
  auto whole = drune::parse_project(
      "[1, [0.0, 1.0, [null,null,null,null], 24.0], {\"1\": [1, \"T\", true, true, false, false, 1.0, 1.0]},"
      " {}, {}, {}, [1], 1]");
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(whole->track_order, std::vector<Id>{1});

  // Of two equal map keys the later entry wins; an empty state is an empty string.
  doc = drune::parse_project(edit(f, "  \"chapters\": {\n", "  \"chapters\": {\n    \"3\": {\"id\": 3, \"title\": \"Old\", \"from_sec\": 9.0},\n"));
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(doc->chapters.at(3).title(), "Intro");
  // An empty base64 string decodes to zero bytes rather than being an error.
  doc = drune::parse_project(edit(f, "\"AQID\"", "\"\""));
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_TRUE(doc->plugin_slots.at(4).plugin_state().empty());

  // Trailing white space is fine.
  EXPECT_EQ(error_of(g + " \n\t\r\n"), "");
}

struct CheckCase {
  std::string name;
  std::string text;
  std::string error;  // "" when the document loads
};

TEST(ProjectFileReader, DamagedDocumentsAreRefusedOrMended) {
  const std::string g = golden();
  const std::string f = full();
  // The golden file's exact track_order text, so the cases can swap it for other lists.
  const std::string order = "\"track_order\": [\n    1\n  ]";
  // A second track, id 5, not in the order.
  const std::string two_tracks =
      edit(g, "\n  },\n  \"clips\"", ",\n    \"5\": [5, \"B\", false, false, false, false, 1.0, 1.0]\n  },\n  \"clips\"");
  // Ids above the int64 maximum are refused even though the fields are u64. A clip on a missing
  // track and an unreferenced plugin slot both load. The track limit is 16 and is checked even
  // when the order is empty: the last case turns the real order into an unknown key "x".
  const std::vector<CheckCase> cases = {
      {"order names an unknown track", edit(g, order, "\"track_order\": [1, 7]"),
       "track_order names unknown track 7"},
      {"order names a track twice", edit(g, order, "\"track_order\": [1, 1]"),
       "track_order names track 1 twice"},
      {"order leaves a track out", edit(two_tracks, "\"increasing_number\": 1", "\"increasing_number\": 5"),
       "track_order leaves out track 5"},
      {"empty order with tracks (filled when installed)", edit(g, order, "\"track_order\": []"), ""},
      {"key differs from id", edit(g, "\"id\": 1,", "\"id\": 5,"), "track under key \"1\" has id 5"},
      {"chapter key differs from id", edit(f, "\"id\": 3,", "\"id\": 2,"), "chapter under key \"3\" has id 2"},
      {"unknown plugin slot", edit(g, "\"master_plugin_slots\": [\n      null", "\"master_plugin_slots\": [\n      9"),
       "master slot 0 refers to unknown plugin slot 9"},
      {"plugin slot referenced twice",
       edit(f, "\"master_plugin_slots\": [\n      null,\n      null,\n      null",
            "\"master_plugin_slots\": [\n      null,\n      null,\n      4"),
       "plugin slot 4 is referenced twice (track 1 slot 0 and master slot 2)"},
      {"id too large for the flat interface",
       edit(edit(f, "\"3\": {\n      \"id\": 3,", "\"9223372036854775808\": {\n      \"id\": 9223372036854775808,"),
            "\"increasing_number\": 4", "\"increasing_number\": 9223372036854775808"),
       "chapter id 9223372036854775808 is too large (ids end at 9223372036854775807)"},
      {"largest id the flat interface carries",
       edit(edit(f, "\"3\": {\n      \"id\": 3,", "\"9223372036854775807\": {\n      \"id\": 9223372036854775807,"),
            "\"increasing_number\": 4", "\"increasing_number\": 9223372036854775807"),
       ""},
      {"clip track id too large", edit(f, "\"track_id\": 1", "\"track_id\": 18446744073709551615"),
       "clip 2 names a track id that is too large (18446744073709551615)"},
      {"counter too large", edit(g, "\"increasing_number\": 1", "\"increasing_number\": 18446744073709551615"),
       "increasing_number 18446744073709551615 is too large (ids end at 9223372036854775807)"},
      {"clip of a deleted track", edit(f, "\"track_id\": 1", "\"track_id\": 99"), ""},
      {"orphan plugin slot", edit(f, "        4,\n", "        null,\n"), ""},
      // The engine has 16 track strips; a further track would be silent.
      {"16 tracks", with_tracks(16), ""},
      {"17 tracks", with_tracks(17), "the project has 17 tracks, more than the 16 the program plays"},
      {"21 tracks without an order", edit(with_tracks(21), "\"track_order\": [", "\"track_order\": [], \"x\": ["),
       "the project has 21 tracks, more than the 16 the program plays"},
  };
  // An empty expected error means the case must load.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(c.text), c.error);
  }

  // A counter below an id in use is raised to the largest id, deleted tracks' ids included.
  auto doc = drune::parse_project(edit(f, "\"increasing_number\": 4", "\"increasing_number\": 0"));
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(doc->increasing_number, 4u);
  // The clip's track_id 40 names no track, yet it still counts as an id in use: the counter rises
  // to 40 and the next id is 41.
  doc = drune::parse_project(edit(f, "\"track_id\": 1", "\"track_id\": 40"));
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(doc->increasing_number, 40u);
  EXPECT_EQ(doc->next_id(), 41u);
  // A counter above every id stays.
  doc = drune::parse_project(edit(f, "\"increasing_number\": 4", "\"increasing_number\": 100"));
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->increasing_number, 100u);

  // A newer format is judged by its version alone.
  doc = drune::parse_project(edit(edit(g, order, "\"track_order\": [7]"), "\"version\": 1", "\"version\": 2"));
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(doc->version, 2);
}

TEST(ProjectFileReader, LoadOutcomes) {
  TempFolder dir;
  const std::string g = golden();

  // The compact form is compared, so the loaded document has to match the new document in every
  // saved field.
  auto ok = drune::load_project_file(dir.file("new.corvane", g));
  EXPECT_EQ(ok.outcome, LoadOutcome::success);
  ASSERT_TRUE(ok.document);
  EXPECT_EQ(ok.document->to_compact_json(), DataSource::new_document().to_compact_json());

  struct Case {
    std::string name;
    std::string text;
    LoadOutcome outcome;
    std::string printed;
  };
  // A version above 1 gives app_outdated and prints nothing, even with unknown fields. A version 2
  // file missing project is still corrupted, so required fields are checked even for a newer
  // version.
  const std::vector<Case> cases = {
      {"version 2", edit(g, "\"version\": 1", "\"version\": 2"), LoadOutcome::app_outdated, ""},
      {"version 2 with an unknown field", edit(g, "\"version\": 1", "\"version\": 9, \"future\": {}"),
       LoadOutcome::app_outdated, ""},
      {"version 2 without project",
       "{\"version\": 2, \"tracks\": {}, \"clips\": {}, \"chapters\": {}, \"increasing_number\": 0}",
       LoadOutcome::file_corrupted,
       "[ERROR] failed to load project: missing field `project` at line 1 column 81\n"},
      {"not JSON", "hello", LoadOutcome::file_corrupted,
       "[ERROR] failed to load project: expected value at line 1 column 1\n"},
      {"damaged", edit(g, "\"track_order\": [\n    1\n  ]", "\"track_order\": [1, 1]"),
       LoadOutcome::file_corrupted, "[ERROR] failed to load project: track_order names track 1 twice\n"},
      {"more tracks than the engine plays", with_tracks(17), LoadOutcome::file_corrupted,
       "[ERROR] failed to load project: the project has 17 tracks, more than the 16 the program plays\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Standard output is captured around each load so that the printed error line can be compared
    // exactly, line feed included.
    testing::internal::CaptureStdout();
    auto load = drune::load_project_file(dir.file("case.corvane", c.text));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_EQ(load.outcome, c.outcome);
    // No failing outcome comes with a document, outdated versions included.
    EXPECT_FALSE(load.document);
  }

  // Files that cannot be read carry the OS error, without a position.
  testing::internal::CaptureStdout();
  // The OS message is followed by its error number in parentheses, and there is no line or column.
  auto missing = drune::load_project_file(dir.path("missing.corvane"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[ERROR] failed to load project: No such file or directory (os error 2)\n");
  EXPECT_EQ(missing.outcome, LoadOutcome::file_corrupted);
  // An empty name gives the folder's own path, so the load is pointed at a directory.
  auto folder = DataSource::load(dir.path(""));
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Is a directory (os error 21)");

  // What is not a regular file of at most 1 GiB is refused before it is read; a pipe
  // without a writer does not hold the load up.
  const std::string fifo = dir.path("pipe.corvane");
  // The pipe has no writer, so opening it for reading in the usual blocking way would wait
  // indefinitely; this test finishing is part of what it checks.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string sparse = dir.file("huge.corvane", "");
  // Truncating extends the empty file to 2^30 + 1 bytes, one byte over the limit, without writing
  // the data.
  ASSERT_EQ(::truncate(sparse.c_str(), (off_t{1} << 30) + 1), 0);
  // /dev/zero is a character device, so it is refused as not a regular file.
  for (const auto& [path, message] : {std::pair<std::string, std::string>{"/dev/zero", "not a regular file"},
                                      {fifo, "not a regular file"},
                                      {sparse, "file is larger than 1 GiB"}}) {
    SCOPED_TRACE(path);
    testing::internal::CaptureStdout();
    auto load = drune::load_project_file(path);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[ERROR] failed to load project: " + message + "\n");
    EXPECT_EQ(load.outcome, LoadOutcome::file_corrupted);
    EXPECT_FALSE(load.document);
  }
}

TEST(ProjectFileReader, ChangeTest) {
  TempFolder dir;

  // Without a path the reference is the new document.
  DataSource doc = DataSource::new_document();
  // With no path, the comparison is against the new document's saved form.
  EXPECT_EQ(drune::has_changes_against(doc, std::nullopt), false);
  // The sample rate and clip selection are not saved, and the added clip is erased again, so the
  // saved form is unchanged.
  doc.project.set_sample_rate(48000);  // not saved
  doc.clips.emplace(2, Clip(2, 1, "/a.wav", 1.0, {0, 1}, {0, 1}));
  doc.clips.at(2).set_selected(true);
  doc.clips.erase(2);
  EXPECT_EQ(drune::has_changes_against(doc, std::nullopt), false);
  // The playhead position is saved, so moving it counts as a change; putting it back and changing
  // the zoom instead counts too.
  doc.project.set_playhead_position_in_seconds(1.5);
  EXPECT_EQ(drune::has_changes_against(doc, std::nullopt), true);
  doc.project.set_playhead_position_in_seconds(0.0);
  doc.project.set_pixels_per_second(48.0);
  EXPECT_EQ(drune::has_changes_against(doc, std::nullopt), true);

  // Against a freshly saved file: no change until a saved field changes.
  DataSource full = full_document();
  const std::string path = dir.path("saved/project.corvane");
  // The path lies in a subfolder that nothing here creates, yet the save must succeed.
  ASSERT_TRUE(full.save(path));
  EXPECT_EQ(drune::has_changes_against(full, path), false);
  full.project.set_sample_rate(44100);
  full.clips.at(2).set_selected(true);
  EXPECT_EQ(drune::has_changes_against(full, path), false);
  // A plugin state differing in one byte changes its base64 text, so it counts as a change.
  full.plugin_slots.at(4).set_plugin_state({1, 2, 4});
  EXPECT_EQ(drune::has_changes_against(full, path), true);

  // Many saved numbers changed together, up to all of them: a change however many differ.
  {
    // A second track, 5, lets the clip move to another existing track and makes the gain change
    // cover two tracks.
    DataSource two_tracks = full_document();
    two_tracks.tracks.emplace(5, Track(5, "Guest"));
    two_tracks.track_order.push_back(5);
    two_tracks.increasing_number = 5;
    const std::string saved = dir.path("saved/two-tracks.corvane");
    ASSERT_TRUE(two_tracks.save(saved));
    // The document as read back from the file is the reference each change is compared against.
    auto back = DataSource::load(saved);
    ASSERT_TRUE(back) << back.error();
    auto project_numbers = [](DataSource& d) {
      d.project.set_playhead_position_in_seconds(12.25);
      d.project.set_master_gain(0.5);
      d.project.set_pixels_per_second(250.0);
    };
    auto track_gains = [](DataSource& d) {
      for (auto& [id, track] : d.tracks) {
        track.set_input_gain(2.0);
        // Output gain goes from 1.0 to -0.0, so this change is a zero with a sign.
        track.set_output_gain(-0.0);
      }
    };
    auto clip_regions = [](DataSource& d) {
      d.clips.at(2).set_source_region({0.25, 2.25});
      d.clips.at(2).set_track_region({4.0, 6.0});
    };
    auto clip_fades = [](DataSource& d) {
      d.clips.at(2).set_fade_in_duration(0.1);
      d.clips.at(2).set_fade_out_duration(0.2);
    };
    struct Change {
      const char* what;
      std::function<void(DataSource&)> apply;
    };
    const Change changes[] = {
        {"playhead and master gain",
         [](DataSource& d) {
           d.project.set_playhead_position_in_seconds(3.0);
           d.project.set_master_gain(0.25);
         }},
        {"both gains of every track", track_gains},
        // Each kind of saved value compares on its own: a change of nothing but flags, or
        // of nothing but whole numbers, is a change.
        {"all four flags of a track, and nothing else",
         [](DataSource& d) {
           Track& track = d.tracks.at(1);
           // Each flag is negated, so all four change whatever they were before.
           track.set_selected(!track.is_selected());
           track.set_armed_for_recording(!track.is_armed_for_recording());
           track.set_mute(!track.is_mute());
           track.set_solo(!track.is_solo());
         }},
        {"the counter alone", [](DataSource& d) { d.increasing_number = 6; }},
        {"the format version alone", [](DataSource& d) { d.version = 0; }},
        {"a clip's track alone", [](DataSource& d) { d.clips.at(2).set_track_id(5); }},
        {"both ends of both clip regions", clip_regions},
        {"both fades of the clip", clip_fades},
        {"playhead, master gain, zoom and every track gain",
         [&](DataSource& d) {
           project_numbers(d);
           track_gains(d);
         }},
        {"every saved number",
         [&](DataSource& d) {
           project_numbers(d);
           track_gains(d);
           clip_regions(d);
           clip_fades(d);
           d.clips.at(2).set_source_audio_duration(11.0);
           d.chapters.at(3).set_from_sec(1.0);
           d.version = 0;
           d.increasing_number = 6;
         }},
    };
    for (const Change& c : changes) {
      SCOPED_TRACE(c.what);
      // Each change starts from a fresh copy, so the changes do not add up from one case to the
      // next.
      DataSource doc = two_tracks;
      c.apply(doc);
      // Checked first, so that a change which leaves the compact form the same cannot pass as a
      // detected change.
      ASSERT_NE(doc.to_compact_json(), back->to_compact_json());
      const auto changed = drune::has_changes_against(doc, saved);
      ASSERT_TRUE(changed) << changed.error();
      EXPECT_TRUE(*changed);
    }
  }

  // White space, key order and unknown keys in the file do not count; its track order does.
  const std::string g = golden();
  const DataSource fresh = DataSource::new_document();
  // The version line is moved to the end, next to an unknown key, so the file differs only in key
  // order and extra content.
  std::string reordered = edit(g, "  \"version\": 1,\n", "");
  reordered = edit(reordered, "  \"increasing_number\": 1\n", "  \"increasing_number\": 1,\n  \"version\": 1, \"extra\": [true]\n");
  EXPECT_EQ(drune::has_changes_against(fresh, dir.file("reordered.corvane", reordered)), false);
  // A file without track_order loads with an empty order, unlike the document's [1], so this
  // counts as a change.
  const std::string no_order = dir.file("no-order.corvane", edit(g, "  \"track_order\": [\n    1\n  ],\n", ""));
  EXPECT_EQ(drune::has_changes_against(fresh, no_order), true);

  // A file that cannot be read, or a document that cannot be written, is an error.
  auto missing = drune::has_changes_against(fresh, dir.path("missing.corvane"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  // A file that cannot be parsed is an error carrying the parser's message and position, not a
  // change.
  auto corrupt = drune::has_changes_against(fresh, dir.file("corrupt.corvane", "{}"));
  ASSERT_FALSE(corrupt);
  EXPECT_EQ(corrupt.error(), "missing field `project` at line 1 column 2");
  DataSource nan = DataSource::new_document();
  // JSON has no form for NaN, so the document cannot be written and the change test returns an
  // error.
  nan.project.set_pixels_per_second(std::nan(""));
  EXPECT_FALSE(drune::has_changes_against(nan, std::nullopt));
}

// ---- random documents ----------------------------------------------------------------

double odd_double(std::mt19937_64& rng) {
  // About a third of the draws come from this fixed list of edge values, such as both zeros and
  // the largest and smallest magnitudes; the rest are random bit patterns.
  static const double kOdd[] = {0.0, -0.0, 5e-324, -5e-324, 2.2250738585072014e-308,
                                1.7976931348623157e308, -1.7976931348623157e308, 1e16, 1e15,
                                0.1, 0.30000000000000004, 1e-5, 1e-6, 123456789.125, -1.5e-7,
                                9007199254740993.0, 0.003};
  if (rng() % 3 == 0) return kOdd[rng() % std::size(kOdd)];
  double d;
  // Random bit patterns are drawn again until they are finite, because infinities and NaN cannot
  // be written.
  do {
    const std::uint64_t bits = rng();
    std::memcpy(&d, &bits, sizeof d);
  } while (!std::isfinite(d));
  return d;
}

std::string random_text(std::mt19937_64& rng) {
  // The pieces cover JSON punctuation, escapes, control characters, DEL and two-, three- and
  // four-byte UTF-8. The empty entry stands for NUL.
  static const char* kPieces[] = {"a", "Z", " ", "\"", "\\", "/", "\n", "\t", "\x01", "\x1f",
                                  "\x7f", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x8E\x99",
                                  "" /* NUL */, "{", "}", "[", ",", ":"};
  std::string s;
  // Each text has 0 to 15 pieces.
  const int n = static_cast<int>(rng() % 16);
  for (int i = 0; i < n; ++i) {
    const std::size_t k = rng() % std::size(kPieces);
    // Index 14 is the empty string; appending it as a C string would add nothing, so the NUL byte
    // is pushed explicitly.
    if (k == 14) {
      s.push_back('\0');
    } else {
      s += kPieces[k];
    }
  }
  return s;
}

DataSource random_document(std::mt19937_64& rng) {
  DataSource doc;
  // rng() % 3 gives 0 to 2, so the version is -1, 0 or 1.
  doc.version = static_cast<std::int64_t>(rng() % 3) - 1;  // -1, 0 or 1
  Id next = 0;
  // Each id is 1 to 20 above the one before, across all kinds, so ids are unique and the gaps
  // vary.
  auto new_id = [&] { return next += 1 + rng() % 20; };
  std::vector<Id> slot_ids;
  const int slots = static_cast<int>(rng() % 8);
  for (int i = 0; i < slots; ++i) {
    const Id id = new_id();
    std::vector<std::uint8_t> state(rng() % 300);
    for (auto& b : state) b = static_cast<std::uint8_t>(rng());
    doc.plugin_slots.emplace(id, PluginSlot(id, random_text(rng), random_text(rng), std::move(state), rng() % 2 == 0));
    slot_ids.push_back(id);
  }
  // take_slots pops from the end of this shuffled list, so each slot is referenced at most once,
  // as the loader requires; slots never popped stay unreferenced.
  std::shuffle(slot_ids.begin(), slot_ids.end(), rng);
  auto take_slots = [&] {
    // Each of the four entries takes a slot with even odds while slots remain, so some entries
    // stay empty.
    SlotRefs refs{};
    for (auto& ref : refs) {
      if (!slot_ids.empty() && rng() % 2 == 0) {
        ref = slot_ids.back();
        slot_ids.pop_back();
      }
    }
    return refs;
  };
  doc.project.set_playhead_position_in_seconds(odd_double(rng));
  doc.project.set_master_gain(odd_double(rng));
  doc.project.set_pixels_per_second(odd_double(rng));
  doc.project.set_master_plugin_slots(take_slots());
  // At most four tracks, well under the 16 the loader accepts.
  const int tracks = static_cast<int>(rng() % 5);
  for (int i = 0; i < tracks; ++i) {
    const Id id = new_id();
    Track t(id, random_text(rng));
    t.set_selected(rng() % 2 == 0);
    t.set_armed_for_recording(rng() % 2 == 0);
    t.set_mute(rng() % 2 == 0);
    t.set_solo(rng() % 2 == 0);
    t.set_input_gain(odd_double(rng));
    t.set_output_gain(odd_double(rng));
    t.set_plugin_slots(take_slots());
    doc.tracks.emplace(id, std::move(t));
    doc.track_order.push_back(id);
  }
  // The order is shuffled but still names every track exactly once, so it passes the order checks.
  std::shuffle(doc.track_order.begin(), doc.track_order.end(), rng);
  const int clips = static_cast<int>(rng() % 10);
  for (int i = 0; i < clips; ++i) {
    const Id id = new_id();
    // Some clips lie on tracks that were deleted.
    const Id track = doc.tracks.empty() || rng() % 4 == 0 ? id + 1000 : doc.track_order[rng() % doc.track_order.size()];
    Clip c(id, track, random_text(rng), odd_double(rng), {odd_double(rng), odd_double(rng)},
           {odd_double(rng), odd_double(rng)});
    c.set_fade_in_duration(odd_double(rng));
    c.set_fade_out_duration(odd_double(rng));
    doc.clips.emplace(id, std::move(c));
  }
  const int chapters = static_cast<int>(rng() % 5);
  for (int i = 0; i < chapters; ++i) {
    const Id id = new_id();
    doc.chapters.emplace(id, Chapter(id, random_text(rng), odd_double(rng)));
  }
  // The counter ends 2000 to 2004 above the last id, above every track id given to a clip.
  doc.increasing_number = next + 2000 + rng() % 5;
  return doc;
}

TEST(ProjectFileReader, RandomDocumentsRoundTrip) {
  TempFolder dir;
  // A fixed seed makes the 300 documents the same on every run.
  std::mt19937_64 rng(7);
  const std::string path = dir.path("random.corvane");
  for (int i = 0; i < 300; ++i) {
    const DataSource doc = random_document(rng);
    ASSERT_TRUE(doc.save(path));
    auto back = DataSource::load(path);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->to_compact_json(), doc.to_compact_json());
    // The plugin slots are also compared as records, so their byte states are checked directly and
    // not only through the text.
    EXPECT_EQ(back->plugin_slots, doc.plugin_slots);
    // A document compared right after it was saved shows no change.
    EXPECT_EQ(drune::has_changes_against(doc, path), false);
  }
  // The change test answers as the comparison of the two compact forms does, saved field by
  // saved field, including the sign of zero; unsaved fields never count.
  std::mt19937_64 pick(11);
  // A separate generator chooses the change, so these choices do not shift the documents that rng
  // produces.
  for (int i = 0; i < 200; ++i) {
    DataSource doc = random_document(rng);
    ASSERT_TRUE(doc.save(path));
    switch (pick() % 8) {
      // A gain equal to zero of either sign flips its sign, and any other gain becomes 0.0, so the
      // saved value always changes.
      case 0: doc.project.set_master_gain(doc.project.master_gain() == 0.0 ? -doc.project.master_gain() : 0.0); break;
      // Cases 1 and 4 touch unsaved fields. Cases 5, 6 and the default can leave the saved form
      // the same: an already empty state, fewer than two tracks, or an added 0. The expectation
      // below covers every case.
      case 1: doc.project.set_sample_rate(48000); break;
      case 2: doc.version += 1; break;
      case 3: if (!doc.tracks.empty()) doc.tracks.begin()->second.set_solo(!doc.tracks.begin()->second.is_solo()); break;
      case 4: if (!doc.clips.empty()) doc.clips.begin()->second.set_selected(true); break;
      case 5: if (!doc.plugin_slots.empty()) doc.plugin_slots.rbegin()->second.set_plugin_state({}); break;
      case 6: std::reverse(doc.track_order.begin(), doc.track_order.end()); break;
      default: doc.increasing_number += pick() % 2; break;
    }
    auto back = DataSource::load(path);
    ASSERT_TRUE(back) << back.error();
    // The expected answer is whether the compact forms of the document and of the file read back
    // differ.
    EXPECT_EQ(drune::has_changes_against(doc, path), doc.to_compact_json() != back->to_compact_json());
  }

  // Every byte value in a state survives.
  DataSource doc = full_document();
  // All 256 byte values, 0 to 255, in order, so every byte value passes through base64 once.
  std::vector<std::uint8_t> all(256);
  for (int b = 0; b < 256; ++b) all[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
  doc.plugin_slots.at(4).set_plugin_state(all);
  ASSERT_TRUE(doc.save(path));
  auto back = DataSource::load(path);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(std::vector<std::uint8_t>(back->plugin_slots.at(4).plugin_state().begin(),
                                      back->plugin_slots.at(4).plugin_state().end()),
            all);
}

}  // namespace
