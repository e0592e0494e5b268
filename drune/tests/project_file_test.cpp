#include <openssl/evp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "models/base64.h"
#include "models/data_source.h"
#include "corvane/testing/test_files.h"

namespace drune {
namespace {

using nlohmann::ordered_json;
using corvane::testing::names_in;
using corvane::testing::read_bytes;
using corvane::testing::TempFolder;
using corvane::testing::write_bytes;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::string golden() { return read_bytes(std::string(CORVANE_TEST_DATA_DIR) + "/new_project.corvane"); }

std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 15]);
  }
  return hex;
}

// ---- the golden file ------------------------------------------------------------------

TEST(ProjectFile, NewDocumentSavesAsTheGoldenFile) {
  TempFolder dir;
  const std::string path = dir / "new.corvane";
  ASSERT_TRUE(DataSource::new_document().save(path).has_value());
  const std::string saved = read_bytes(path);
  EXPECT_EQ(saved.size(), 661u);
  EXPECT_EQ(saved.back(), '}');
  EXPECT_EQ(saved.find('\r'), std::string::npos);
  EXPECT_EQ(sha256_hex(saved), "980acd2823467f376b8fef152669cf542b8a97f4b25f16f6e50e243f3d5b969c");
  EXPECT_EQ(saved, golden());
}

TEST(ProjectFile, NewDocumentCompactForm) {
  const std::string compact = DataSource::new_document().to_compact_json().value();
  EXPECT_EQ(compact.size(), 431u);
  EXPECT_EQ(sha256_hex(compact), "1029c6f10ba1e0fd6729e72d9c7650d98e9504cbdf0b6a550d9bd011956d306c");
  // The independent reader gives the same bytes for this document (its floats are all
  // integral, which both writers lay out alike).
  EXPECT_EQ(compact, ordered_json::parse(golden()).dump());
}

// ---- ids and slots ----------------------------------------------------------------------

TEST(ProjectFile, MapKeysInNumericOrderAndSlotReferences) {
  DataSource doc = DataSource::new_document();
  doc.tracks.clear();
  doc.track_order.clear();
  for (Id id : {10, 2}) {
    Track track(id, "T" + std::to_string(id));
    doc.tracks.emplace(id, track);
    doc.track_order.push_back(id);
  }
  doc.plugin_slots.emplace(11, PluginSlot(11, "builtin:limiter", "Limiter", {}, true));
  doc.tracks.at(2).set_plugin_slot(1, 11);
  doc.project.set_master_plugin_slot(3, 18446744073709551615u);
  doc.increasing_number = 11;

  const std::string compact = doc.to_compact_json().value();
  EXPECT_LT(compact.find(R"("2":{"id":2)"), compact.find(R"("10":{"id":10)"));
  EXPECT_NE(compact.find(R"("master_plugin_slots":[null,null,null,18446744073709551615])"),
            std::string::npos);
  EXPECT_NE(compact.find(R"("plugin_slots":[null,11,null,null])"), std::string::npos);
  EXPECT_NE(compact.find(R"("plugin_slots":{"11":{"id":11,"plugin_description_id":"builtin:limiter",)"
                         R"("plugin_name":"Limiter","plugin_state":"","is_bypassed":true}})"),
            std::string::npos);
  EXPECT_NE(compact.find(R"("track_order":[10,2],"increasing_number":11})"), std::string::npos);
}

// ---- random documents through an independent reader -------------------------------------

class DocumentMaker {
 public:
  explicit DocumentMaker(std::uint32_t seed) : rng_(seed) {}

  DataSource make() {
    DataSource doc = DataSource::new_document();
    doc.version = pick<std::int64_t>({1, 1, 0, -1, std::numeric_limits<std::int64_t>::min(), 7});
    doc.project.set_playhead_position_in_seconds(odd_double());
    doc.project.set_master_gain(odd_double());
    doc.project.set_pixels_per_second(odd_double());
    doc.project.set_sample_rate(48000);  // not saved
    const int tracks = below(6);
    for (int i = 0; i < tracks; ++i) {
      const Id id = doc.next_id();
      Track track(id, text());
      track.set_selected(coin());
      track.set_armed_for_recording(coin());
      track.set_mute(coin());
      track.set_solo(coin());
      track.set_input_gain(odd_double());
      track.set_output_gain(odd_double());
      doc.tracks.emplace(id, std::move(track));
      doc.track_order.insert(doc.track_order.begin() + below(static_cast<int>(doc.track_order.size()) + 1), id);
    }
    const int clips = below(25);
    for (int i = 0; i < clips; ++i) {
      const Id id = doc.next_id();
      Clip clip(id, doc.track_order[static_cast<std::size_t>(below(static_cast<int>(doc.track_order.size())))],
                text(), odd_double(), {odd_double(), odd_double()}, {odd_double(), odd_double()});
      clip.set_fade_in_duration(odd_double());
      clip.set_fade_out_duration(odd_double());
      clip.set_selected(coin());  // not saved
      doc.clips.emplace(id, std::move(clip));
    }
    const int chapters = below(8);
    for (int i = 0; i < chapters; ++i) {
      const Id id = doc.next_id();
      doc.chapters.emplace(id, Chapter(id, text(), odd_double()));
    }
    const int slots = below(8);
    for (int i = 0; i < slots; ++i) {
      const Id id = doc.next_id();
      std::vector<std::uint8_t> state(static_cast<std::size_t>(below(300)));
      for (auto& b : state) b = static_cast<std::uint8_t>(rng_());
      doc.plugin_slots.emplace(id, PluginSlot(id, text(), text(), std::move(state), coin()));
      const auto index = static_cast<std::size_t>(below(4));
      if (coin()) {
        doc.project.set_master_plugin_slot(index, id);
      } else {
        doc.tracks.at(doc.track_order[0]).set_plugin_slot(index, id);
      }
    }
    return doc;
  }

 private:
  int below(int n) { return n <= 0 ? 0 : static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  bool coin() { return rng_() & 1; }
  template <class T>
  T pick(std::initializer_list<T> values) {
    return *(values.begin() + below(static_cast<int>(values.size())));
  }

  double odd_double() {
    switch (below(6)) {
      case 0:
        return pick({0.0, -0.0, 1.0, 0.003, 1e-5, 1e-6, 1e15, 1e16, 5e-324, 2.2250738585072014e-308,
                     1.7976931348623157e308, -1.7976931348623157e308, 0.30000000000000004});
      case 1:
        for (;;) {
          const double x = std::bit_cast<double>(std::uint64_t{rng_()} << 32 | rng_());
          if (std::isfinite(x)) return x;
        }
      case 2: return static_cast<double>(static_cast<std::int32_t>(rng_())) / 48000.0;
      default: return std::uniform_real_distribution<double>(-1000.0, 1000.0)(rng_);
    }
  }

  // Valid UTF-8 with quotes, backslashes, every control character, "/" and non-ASCII.
  std::string text() {
    static const char* const pieces[] = {"a", "Take ", "\"", "\\", "/", "\x7f", "\xC3\xA9",
                                         "\xE2\x82\xAC", "\xF0\x9F\x8E\x99", " ", "C:\\x\\y.wav"};
    std::string s;
    const int n = below(12);
    for (int i = 0; i < n; ++i) {
      if (below(4) == 0) {
        s.push_back(static_cast<char>(below(32)));
      } else {
        s += pieces[below(static_cast<int>(std::size(pieces)))];
      }
    }
    return s;
  }

  std::mt19937 rng_;
};

std::vector<std::string> keys_of(const ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

void expect_same_double(const ordered_json& j, double expected, const std::string& where) {
  ASSERT_TRUE(j.is_number()) << where;
  EXPECT_EQ(std::bit_cast<std::uint64_t>(j.get<double>()), std::bit_cast<std::uint64_t>(expected))
      << where << ": " << j.dump() << " vs " << expected;
}

void expect_same_slots(const ordered_json& j, const SlotRefs& refs, const std::string& where) {
  ASSERT_TRUE(j.is_array()) << where;
  ASSERT_EQ(j.size(), 4u) << where;
  for (std::size_t i = 0; i < 4; ++i) {
    if (refs[i]) {
      ASSERT_TRUE(j[i].is_number_unsigned()) << where;
      EXPECT_EQ(j[i].get<Id>(), *refs[i]) << where;
    } else {
      EXPECT_TRUE(j[i].is_null()) << where;
    }
  }
}

void expect_region(const ordered_json& j, AudioRegion region, const std::string& where) {
  EXPECT_EQ(keys_of(j), (std::vector<std::string>{"from_sec", "to_sec"})) << where;
  expect_same_double(j["from_sec"], region.from_sec, where + ".from_sec");
  expect_same_double(j["to_sec"], region.to_sec, where + ".to_sec");
}

// Every value the independent reader finds is the document's.
void expect_document(const ordered_json& j, const DataSource& doc) {
  using Keys = std::vector<std::string>;
  ASSERT_EQ(keys_of(j), (Keys{"version", "project", "tracks", "clips", "chapters", "plugin_slots",
                              "track_order", "increasing_number"}));
  EXPECT_EQ(j["version"].get<std::int64_t>(), doc.version);
  const auto& p = j["project"];
  EXPECT_EQ(keys_of(p), (Keys{"playhead_position_in_seconds", "master_gain", "master_plugin_slots",
                              "pixels_per_second"}));
  expect_same_double(p["playhead_position_in_seconds"], doc.project.playhead_position_in_seconds(), "playhead");
  expect_same_double(p["master_gain"], doc.project.master_gain(), "master_gain");
  expect_same_slots(p["master_plugin_slots"], doc.project.master_plugin_slots(), "master_plugin_slots");
  expect_same_double(p["pixels_per_second"], doc.project.pixels_per_second(), "pixels_per_second");

  ASSERT_EQ(j["tracks"].size(), doc.tracks.size());
  auto track_it = j["tracks"].items().begin();
  for (const auto& [id, track] : doc.tracks) {
    ASSERT_EQ(track_it.key(), std::to_string(id));
    const auto& t = track_it.value();
    EXPECT_EQ(keys_of(t), (Keys{"id", "name", "is_selected", "is_armed_for_recording", "is_mute",
                                "is_solo", "input_gain", "output_gain", "plugin_slots"}));
    EXPECT_EQ(t["id"].get<Id>(), track.id());
    EXPECT_EQ(t["name"].get<std::string>(), track.name());
    EXPECT_EQ(t["is_selected"].get<bool>(), track.is_selected());
    EXPECT_EQ(t["is_armed_for_recording"].get<bool>(), track.is_armed_for_recording());
    EXPECT_EQ(t["is_mute"].get<bool>(), track.is_mute());
    EXPECT_EQ(t["is_solo"].get<bool>(), track.is_solo());
    expect_same_double(t["input_gain"], track.input_gain(), "input_gain");
    expect_same_double(t["output_gain"], track.output_gain(), "output_gain");
    expect_same_slots(t["plugin_slots"], track.plugin_slots(), "track plugin_slots");
    ++track_it;
  }

  ASSERT_EQ(j["clips"].size(), doc.clips.size());
  auto clip_it = j["clips"].items().begin();
  for (const auto& [id, clip] : doc.clips) {
    ASSERT_EQ(clip_it.key(), std::to_string(id));
    const auto& c = clip_it.value();
    EXPECT_EQ(keys_of(c), (Keys{"id", "track_id", "source_audio_id", "source_audio_duration",
                                "source_region", "track_region", "fade_in_duration", "fade_out_duration"}));
    EXPECT_EQ(c["id"].get<Id>(), clip.id());
    EXPECT_EQ(c["track_id"].get<Id>(), clip.track_id());
    EXPECT_EQ(c["source_audio_id"].get<std::string>(), clip.source_audio_id());
    expect_same_double(c["source_audio_duration"], clip.source_audio_duration(), "duration");
    expect_region(c["source_region"], clip.source_region(), "source_region");
    expect_region(c["track_region"], clip.track_region(), "track_region");
    expect_same_double(c["fade_in_duration"], clip.fade_in_duration(), "fade_in");
    expect_same_double(c["fade_out_duration"], clip.fade_out_duration(), "fade_out");
    ++clip_it;
  }

  ASSERT_EQ(j["chapters"].size(), doc.chapters.size());
  auto chapter_it = j["chapters"].items().begin();
  for (const auto& [id, chapter] : doc.chapters) {
    ASSERT_EQ(chapter_it.key(), std::to_string(id));
    const auto& c = chapter_it.value();
    EXPECT_EQ(keys_of(c), (Keys{"id", "title", "from_sec"}));
    EXPECT_EQ(c["id"].get<Id>(), chapter.id());
    EXPECT_EQ(c["title"].get<std::string>(), chapter.title());
    expect_same_double(c["from_sec"], chapter.from_sec(), "chapter from_sec");
    ++chapter_it;
  }

  ASSERT_EQ(j["plugin_slots"].size(), doc.plugin_slots.size());
  auto slot_it = j["plugin_slots"].items().begin();
  for (const auto& [id, slot] : doc.plugin_slots) {
    ASSERT_EQ(slot_it.key(), std::to_string(id));
    const auto& s = slot_it.value();
    EXPECT_EQ(keys_of(s), (Keys{"id", "plugin_description_id", "plugin_name", "plugin_state", "is_bypassed"}));
    EXPECT_EQ(s["id"].get<Id>(), slot.id());
    EXPECT_EQ(s["plugin_description_id"].get<std::string>(), slot.plugin_description_id());
    EXPECT_EQ(s["plugin_name"].get<std::string>(), slot.plugin_name());
    // The state as OpenSSL encodes it.
    const auto state = slot.plugin_state();
    std::string reference(base64::encoded_size(state.size()) + 1, '\0');
    reference.resize(static_cast<std::size_t>(EVP_EncodeBlock(
        reinterpret_cast<unsigned char*>(reference.data()), state.data(), static_cast<int>(state.size()))));
    EXPECT_EQ(s["plugin_state"].get<std::string>(), reference);
    EXPECT_EQ(s["is_bypassed"].get<bool>(), slot.is_bypassed());
    ++slot_it;
  }

  EXPECT_EQ(j["track_order"].get<std::vector<Id>>(), doc.track_order);
  EXPECT_EQ(j["increasing_number"].get<Id>(), doc.increasing_number);
}

// The pretty text with the white space outside strings taken out.
std::string squeeze(const std::string& pretty) {
  std::string out;
  bool in_string = false;
  bool escaped = false;
  for (char c : pretty) {
    if (in_string) {
      out.push_back(c);
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
      out.push_back(c);
    } else if (c != ' ' && c != '\n') {
      out.push_back(c);
    }
  }
  return out;
}

TEST(ProjectFile, IndependentReaderAgreesOnRandomDocuments) {
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const DataSource doc = DocumentMaker(seed).make();
    const std::string pretty = doc.to_pretty_json().value();
    const std::string compact = doc.to_compact_json().value();
    EXPECT_EQ(pretty.find('\r'), std::string::npos);
    EXPECT_NE(pretty.back(), '\n');
    EXPECT_EQ(squeeze(pretty), compact);
    expect_document(ordered_json::parse(pretty), doc);
    expect_document(ordered_json::parse(compact), doc);
  }
}

// ---- values the file cannot hold ----------------------------------------------------------

TEST(ProjectFile, NonFiniteNumbersAreRefusedAndTheOldFileKept) {
  const struct {
    const char* field;
    std::function<void(DataSource&)> spoil;
  } cases[] = {
      {"project.playhead_position_in_seconds", [](DataSource& d) { d.project.set_playhead_position_in_seconds(kNaN); }},
      {"project.master_gain", [](DataSource& d) { d.project.set_master_gain(kInf); }},
      {"project.pixels_per_second", [](DataSource& d) { d.project.set_pixels_per_second(-kInf); }},
      {"tracks.1.input_gain", [](DataSource& d) { d.tracks.at(1).set_input_gain(kNaN); }},
      {"tracks.1.output_gain", [](DataSource& d) { d.tracks.at(1).set_output_gain(kInf); }},
      {"clips.2.source_audio_duration", [](DataSource& d) { d.clips.at(2).set_source_audio_duration(kNaN); }},
      {"clips.2.source_region.from_sec", [](DataSource& d) { d.clips.at(2).set_source_region({kNaN, 1.0}); }},
      {"clips.2.track_region.to_sec", [](DataSource& d) { d.clips.at(2).set_track_region({0.0, kInf}); }},
      {"clips.2.fade_in_duration", [](DataSource& d) { d.clips.at(2).set_fade_in_duration(kNaN); }},
      {"clips.2.fade_out_duration", [](DataSource& d) { d.clips.at(2).set_fade_out_duration(-kInf); }},
      {"chapters.3.from_sec", [](DataSource& d) { d.chapters.at(3).set_from_sec(kNaN); }},
  };
  TempFolder dir;
  const std::string path = dir / "p.corvane";
  DataSource base = DataSource::new_document();
  base.clips.emplace(2, Clip(2, 1, "/a.wav", 4.0, {0.0, 1.0}, {0.0, 1.0}));
  base.chapters.emplace(3, Chapter(3, "One", 0.0));
  base.increasing_number = 3;
  ASSERT_TRUE(base.save(path).has_value());
  const std::string before = read_bytes(path);

  for (const auto& c : cases) {
    DataSource doc = base;
    c.spoil(doc);
    const std::string message = std::string("cannot save non-finite number in `") + c.field + "`";
    EXPECT_EQ(doc.save(path).error(), message);
    EXPECT_EQ(doc.to_compact_json().error(), message);
    EXPECT_EQ(read_bytes(path), before) << c.field;
  }
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"p.corvane"});
}

// A project file larger than a load takes could never be opened again: the save refuses it
// before anything is touched. The cap is tried small; the program's own is 1 GiB.
TEST(ProjectFile, ASaveLargerThanALoadTakesIsRefusedAndTheOldFileKept) {
  TempFolder dir;
  const std::string path = dir / "p.corvane";
  ASSERT_TRUE(DataSource::new_document().save(path).has_value());
  const std::string before = read_bytes(path);
  DataSource doc = DataSource::new_document();
  doc.plugin_slots.emplace(2, PluginSlot(2, "x", "y", std::vector<std::uint8_t>(3000, 7)));
  const std::string text = doc.to_pretty_json().value();

  const auto over = doc.save(path, text.size() - 1);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), "the project file would be larger than " + std::to_string(text.size() - 1) + " bytes");
  EXPECT_EQ(read_bytes(path), before);
  const auto elsewhere = doc.save(dir / "new/p.corvane", std::uint64_t{1} << 12);
  ASSERT_FALSE(elsewhere.has_value());
  EXPECT_EQ(elsewhere.error(), "the project file would be larger than 4096 bytes");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"p.corvane"});
  EXPECT_EQ(DataSource::new_document().save(path, std::uint64_t{1} << 30).has_value(), true);

  // A file of exactly the cap is what a load takes back.
  ASSERT_TRUE(doc.save(path, text.size()).has_value());
  EXPECT_EQ(read_bytes(path), text);
}

// The program's own cap, on a document whose text passes 1 GiB by a few hundred bytes: a
// plugin state of 768 MiB is 1 GiB of base64. It takes about 2 GB of memory, more than the
// sanitizers' shadow memory leaves room for beside the other tests.
TEST(ProjectFile, ASaveLargerThanOneGibIsRefused) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "2 GB of memory under a sanitizer";
#endif
  TempFolder dir;
  const std::string path = dir / "p.corvane";
  ASSERT_TRUE(DataSource::new_document().save(path).has_value());
  DataSource doc = DataSource::new_document();
  doc.plugin_slots.emplace(2, PluginSlot(2, "x", "y", std::vector<std::uint8_t>(std::size_t{768} << 20, 7)));
  const auto saved = doc.save(path);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), "the project file would be larger than 1 GiB");
  EXPECT_EQ(read_bytes(path), golden());
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"p.corvane"});
}

TEST(ProjectFile, TextThatIsNotUtf8IsRefused) {
  DataSource doc = DataSource::new_document();
  doc.clips.emplace(2, Clip(2, 1, "/bad\xFF.wav", 1.0, {}, {}));
  EXPECT_EQ(doc.to_compact_json().error(), "path contains invalid UTF-8 characters");

  doc = DataSource::new_document();
  doc.tracks.at(1).set_name("\xC0\x80");
  EXPECT_EQ(doc.to_compact_json().error(), "cannot save text that is not valid UTF-8 in `tracks.1.name`");

  doc = DataSource::new_document();
  doc.plugin_slots.emplace(2, PluginSlot(2, "x", "\xED\xA0\x80"));  // a lone surrogate
  EXPECT_EQ(doc.to_compact_json().error(),
            "cannot save text that is not valid UTF-8 in `plugin_slots.2.plugin_name`");
}

// ---- save paths -------------------------------------------------------------------------------

TEST(ProjectFile, SaveCreatesMissingFolders) {
  TempFolder dir;
  const std::string path = dir / "one/two/Auto Saves/p.corvane";
  ASSERT_TRUE(DataSource::new_document().save(path).has_value());
  EXPECT_EQ(read_bytes(path), golden());
}

TEST(ProjectFile, SaveNeedsAParentFolder) {
  EXPECT_EQ(DataSource::new_document().save("").error(), "unable to get parent dir of ''");
  EXPECT_EQ(DataSource::new_document().save("/").error(), "unable to get parent dir of '/'");
}

TEST(ProjectFile, BareFileNameSavesInTheWorkingFolder) {
  TempFolder dir;
  const std::string previous = std::filesystem::current_path().string();
  std::filesystem::current_path(dir.path());
  const auto result = DataSource::new_document().save("bare.corvane");
  std::filesystem::current_path(previous);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(read_bytes(dir / "bare.corvane"), golden());
}

TEST(ProjectFile, FailedSaveKeepsTheOldFile) {
  TempFolder dir;
  const std::string path = dir / "p.corvane";
  DataSource doc = DataSource::new_document();
  doc.tracks.at(1).set_name("Old");
  ASSERT_TRUE(doc.save(path).has_value());
  const std::string before = read_bytes(path);

  // Nearly full disk: the new document is larger than the file system allows.
  DataSource big = DataSource::new_document();
  big.plugin_slots.emplace(2, PluginSlot(2, "x", "y", std::vector<std::uint8_t>(100000, 7)));
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto result = big.save(path);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(result.error(), "File too large (os error 27)");
  EXPECT_EQ(read_bytes(path), before);
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"p.corvane"});

  if (corvane::testing::running_as_root()) return;  // root ignores the permissions below
  ::chmod(path.c_str(), 0444);
  ::chmod(dir.path().c_str(), 0555);
  EXPECT_EQ(DataSource::new_document().save(path).error(), "Permission denied (os error 13)");
  EXPECT_EQ(read_bytes(path), before);
}

}  // namespace
}  // namespace drune
