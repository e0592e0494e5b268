// The project file writer and reader on a large document (16 tracks, 5 000 clips, 200
// chapters and 68 plugin slots holding 256 KiB of state each), timed against nlohmann-json's
// dump and parse of the same data in the same run, and base64 against OpenSSL. Prints the
// ratios at the end (below 1 means ours is faster).
//
// Reading: our load (file read, parse into the records, base64 decode, checks) against
// nlohmann's parse of the same file into its DOM. The change test, which the program runs
// every 5 s, re-reads and parses the file and formats two compact documents; nlohmann's
// counterpart parses the file and dumps it and its in-memory document compactly.
//
// nlohmann has no base64, so its document holds the states already encoded: its dump only
// copies them, while our formatter encodes them on the way.

#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "models/base64.h"
#include "models/data_source.h"
#include "models/data_source_reader.h"
#include "models/file_io.h"
#include "controllers/project_controller.h"
#include "bench/project_documents.h"
#include "bench/ratio_reporter.h"

namespace {

using drune::DataSource;
using drune::Id;
using nlohmann::ordered_json;
using corvane::bench::kStateBytes;
using corvane::bench::make_large_document;
using corvane::bench::RatioReporter;

// Times the project file's formatter, save, loaders and change test on the large document against
// nlohmann::ordered_json doing the matching work on the same data, and our base64 against
// OpenSSL's EVP block functions. to_nlohmann builds, field by field, a JSON mirror of the document
// once, so the nlohmann side pays only for dump and parse. The document, its mirror, the file
// paths and the state bytes are function-local statics, made on first use and shared by every
// benchmark. main passes a RatioReporter to the run, then asks it by benchmark name for each
// pair's ratio and for single times, and removes the two files the run wrote.
ordered_json slots_json(const drune::SlotRefs& refs) {
  ordered_json a = ordered_json::array();
  for (const auto& ref : refs) a.push_back(ref ? ordered_json(*ref) : ordered_json(nullptr));
  return a;
}

ordered_json region_json(drune::AudioRegion r) {
  ordered_json j;
  j["from_sec"] = r.from_sec;
  j["to_sec"] = r.to_sec;
  return j;
}

// Keys are set in the order our file lays them out, and ordered_json keeps that order on dump.
// Each map becomes an object keyed by the id as a string, since JSON object keys are strings. The
// plugin states are encoded here, once, with our base64.
ordered_json to_nlohmann(const DataSource& doc) {
  ordered_json j;
  j["version"] = doc.version;
  auto& p = j["project"];
  p["playhead_position_in_seconds"] = doc.project.playhead_position_in_seconds();
  p["master_gain"] = doc.project.master_gain();
  p["master_plugin_slots"] = slots_json(doc.project.master_plugin_slots());
  p["pixels_per_second"] = doc.project.pixels_per_second();
  // Assigning an empty object first keeps an empty map dumping as {}: an ordered_json entry that
  // is only indexed and never filled stays null.
  auto& tracks = j["tracks"] = ordered_json::object();
  for (const auto& [id, t] : doc.tracks) {
    auto& o = tracks[std::to_string(id)];
    o["id"] = t.id();
    o["name"] = std::string(t.name());
    o["is_selected"] = t.is_selected();
    o["is_armed_for_recording"] = t.is_armed_for_recording();
    o["is_mute"] = t.is_mute();
    o["is_solo"] = t.is_solo();
    o["input_gain"] = t.input_gain();
    o["output_gain"] = t.output_gain();
    o["plugin_slots"] = slots_json(t.plugin_slots());
  }
  auto& clips = j["clips"] = ordered_json::object();
  for (const auto& [id, c] : doc.clips) {
    auto& o = clips[std::to_string(id)];
    o["id"] = c.id();
    o["track_id"] = c.track_id();
    o["source_audio_id"] = std::string(c.source_audio_id());
    o["source_audio_duration"] = c.source_audio_duration();
    o["source_region"] = region_json(c.source_region());
    o["track_region"] = region_json(c.track_region());
    o["fade_in_duration"] = c.fade_in_duration();
    o["fade_out_duration"] = c.fade_out_duration();
  }
  auto& chapters = j["chapters"] = ordered_json::object();
  for (const auto& [id, c] : doc.chapters) {
    auto& o = chapters[std::to_string(id)];
    o["id"] = c.id();
    o["title"] = std::string(c.title());
    o["from_sec"] = c.from_sec();
  }
  auto& slots = j["plugin_slots"] = ordered_json::object();
  for (const auto& [id, s] : doc.plugin_slots) {
    auto& o = slots[std::to_string(id)];
    o["id"] = s.id();
    o["plugin_description_id"] = std::string(s.plugin_description_id());
    o["plugin_name"] = std::string(s.plugin_name());
    o["plugin_state"] = drune::base64::encode(s.plugin_state());
    o["is_bypassed"] = s.is_bypassed();
  }
  // nlohmann converts the vector of ids to a JSON array on its own.
  j["track_order"] = doc.track_order;
  j["increasing_number"] = doc.increasing_number;
  return j;
}

// Built on the first call, which main makes before the run, so the making of 5 000 clips and 68
// states of 256 KiB is never timed.
const DataSource& document() {
  static const DataSource doc = make_large_document();
  return doc;
}

const ordered_json& nlohmann_document() {
  static const ordered_json j = to_nlohmann(document());
  return j;
}

// The process id in the name keeps two runs at the same time from writing the same file.
std::string bench_path() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("corvane-bench-" + std::to_string(::getpid()) + ".corvane")).string();
  return path;
}

void BM_Ours_PrettyFormat(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = document().to_pretty_json();
    // Every iteration formats the same document, so the last text's size stands for each; the
    // bytes processed are that size times the iteration count, which gives the reported
    // throughput.
    bytes = text->size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}

void BM_Nlohmann_PrettyDump(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    // An indent of 2 is the pretty counterpart of to_pretty_json.
    std::string text = nlohmann_document().dump(2);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}

void BM_Ours_CompactFormat(benchmark::State& state) {
  for (auto _ : state) {
    auto text = document().to_compact_json();
    benchmark::DoNotOptimize(text);
  }
}

void BM_Nlohmann_CompactDump(benchmark::State& state) {
  for (auto _ : state) {
    std::string text = nlohmann_document().dump();
    benchmark::DoNotOptimize(text);
  }
}

// The whole save: format, then the safe write (temporary file, fsync, rename).
void BM_Ours_Save(benchmark::State& state) {
  for (auto _ : state) {
    // A failed save marks this benchmark's result as an error instead of timing a write that did
    // not happen.
    auto result = document().save(bench_path());
    if (!result) state.SkipWithError(result.error().c_str());
  }
}

// nlohmann's dump through the same safe write.
void BM_Nlohmann_DumpAndSave(benchmark::State& state) {
  for (auto _ : state) {
    auto result = drune::save_file(bench_path(), nlohmann_document().dump(2));
    if (!result) state.SkipWithError(result.error().c_str());
  }
}

// The large document saved once, for the reading benchmarks.
const std::string& load_path() {
  // The lambda runs once, on the first call. A failed save is only reported to stderr and the path
  // is still returned, so each reading benchmark then fails with its own error.
  static const std::string path = [] {
    const std::string p = bench_path() + ".load";
    if (auto saved = document().save(p); !saved) std::fprintf(stderr, "save failed: %s\n", saved.error().c_str());
    return p;
  }();
  return path;
}

void BM_Ours_Load(benchmark::State& state) {
  for (auto _ : state) {
    auto doc = DataSource::load(load_path());
    if (!doc) state.SkipWithError(doc.error().c_str());
    benchmark::DoNotOptimize(doc);
  }
}

// The controller's load: the file read and checked, then installed with every index.
void BM_Ours_ControllerLoad(benchmark::State& state) {
  // One controller for the whole loop, so each load also releases the document the previous
  // iteration installed.
  drune::ProjectController controller;
  for (auto _ : state) {
    if (controller.load(load_path()) != drune::LoadOutcome::success) state.SkipWithError("load failed");
  }
}

void BM_Nlohmann_ReadAndParse(benchmark::State& state) {
  for (auto _ : state) {
    auto text = drune::read_whole_file(load_path());
    if (!text) state.SkipWithError(text.error().c_str());
    ordered_json j = ordered_json::parse(*text);
    benchmark::DoNotOptimize(j);
  }
}

void BM_Ours_ChangeTest(benchmark::State& state) {
  for (auto _ : state) {
    auto changed = drune::has_changes_against(document(), load_path());
    // The file was saved from this same document, so only a result of false is expected; an error
    // or true both end the benchmark.
    if (!changed || *changed) state.SkipWithError("the change test failed or found a change");
    benchmark::DoNotOptimize(changed);
  }
}

// The change test as the application asks it, through the controller holding the document.
void BM_Ours_ControllerChangeTest(benchmark::State& state) {
  // Static, so the copy of the large document into the controller is made once, not again on each
  // run of this benchmark.
  static const drune::ProjectController controller{DataSource(document())};
  for (auto _ : state) {
    auto changed = controller.has_changes_against(std::string_view(load_path()));
    if (!changed || *changed) state.SkipWithError("the change test failed or found a change");
    benchmark::DoNotOptimize(changed);
  }
}

void BM_Nlohmann_ParseAndDumpTwice(benchmark::State& state) {
  for (auto _ : state) {
    auto text = drune::read_whole_file(load_path());
    if (!text) state.SkipWithError(text.error().c_str());
    // Both sides are compact dumps compared as strings. The in-memory mirror is dumped anew every
    // iteration, as our change test formats both documents each time.
    const std::string theirs = ordered_json::parse(*text).dump();
    const std::string mine = nlohmann_document().dump();
    bool changed = mine != theirs;
    benchmark::DoNotOptimize(changed);
  }
}

const std::vector<std::uint8_t>& state_bytes() {
  // A fixed seed gives every run the same 262 144 bytes.
  static const std::vector<std::uint8_t> bytes = [] {
    std::mt19937 rng(3);
    std::vector<std::uint8_t> b(kStateBytes);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
  }();
  return bytes;
}

void BM_Ours_Base64Encode(benchmark::State& state) {
  for (auto _ : state) {
    std::string text = drune::base64::encode(state_bytes());
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(kStateBytes * state.iterations()));
}

void BM_OpenSsl_Base64Encode(benchmark::State& state) {
  for (auto _ : state) {
    // EVP_EncodeBlock writes a terminating NUL after the text, hence the one extra byte, and
    // returns the length without it: for 262 144 bytes, 87 382 groups of four, 349 528 characters.
    std::string text(drune::base64::encoded_size(kStateBytes) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), state_bytes().data(),
                                  static_cast<int>(kStateBytes));
    // Cutting to the returned length leaves the same text length as our encoder's.
    text.resize(static_cast<std::size_t>(n));
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(kStateBytes * state.iterations()));
}

void BM_Ours_Base64Decode(benchmark::State& state) {
  // Encoded outside the loop, so only the decoding is timed.
  const std::string text = drune::base64::encode(state_bytes());
  for (auto _ : state) {
    auto bytes = drune::base64::decode(text);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(kStateBytes * state.iterations()));
}

void BM_OpenSsl_Base64Decode(benchmark::State& state) {
  const std::string text = drune::base64::encode(state_bytes());
  for (auto _ : state) {
    // Three bytes for every four characters: 349 528 characters give a buffer of 262 146 bytes.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3);
    const int n = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    // The buffer is cut to the count EVP_DecodeBlock returns.
    bytes.resize(static_cast<std::size_t>(n));
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(kStateBytes * state.iterations()));
}

BENCHMARK(BM_Ours_PrettyFormat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nlohmann_PrettyDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_CompactFormat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nlohmann_CompactDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nlohmann_DumpAndSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_ControllerLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nlohmann_ReadAndParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_ChangeTest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_ControllerChangeTest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nlohmann_ParseAndDumpTwice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Base64Encode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSsl_Base64Encode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_Base64Decode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSsl_Base64Decode)->Unit(benchmark::kMicrosecond);

}  // namespace

// document() and nlohmann_document() run before the benchmarks so their building stays out of
// every timing. The printed file size comes from one untimed pretty format.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const DataSource& doc = document();
  std::printf("document: %zu tracks, %zu clips, %zu chapters, %zu plugin slots of %zu KiB; file %zu bytes\n",
              doc.tracks.size(), doc.clips.size(), doc.chapters.size(), doc.plugin_slots.size(),
              kStateBytes / 1024, doc.to_pretty_json()->size());
  (void)nlohmann_document();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("pretty format (goal <= 1)", "BM_Ours_PrettyFormat", "BM_Nlohmann_PrettyDump");
  reporter.print_ratio("compact format (goal <= 1)", "BM_Ours_CompactFormat", "BM_Nlohmann_CompactDump");
  reporter.print_ratio("save to file", "BM_Ours_Save", "BM_Nlohmann_DumpAndSave");
  reporter.print_ratio("load (goal <= 1)", "BM_Ours_Load", "BM_Nlohmann_ReadAndParse");
  reporter.print_ratio("change test", "BM_Ours_ChangeTest", "BM_Nlohmann_ParseAndDumpTwice");
  // Our load that also installs and builds every index is set against nlohmann's bare read and
  // parse, so the goal here is a fraction of that parse.
  reporter.print_ratio("controller load, installed with every index (goal <= 0.15)", "BM_Ours_ControllerLoad",
                       "BM_Nlohmann_ReadAndParse");
  reporter.print_ratio("controller change test (goal <= 0.05)", "BM_Ours_ControllerChangeTest",
                       "BM_Nlohmann_ParseAndDumpTwice");
  // The change test runs every 5 s, so its own time is printed as well as its ratio.
  reporter.print_time("controller change test (goal well under 50 ms)", "BM_Ours_ControllerChangeTest");
  reporter.print_time("change test (goal well under 50 ms)", "BM_Ours_ChangeTest");
  reporter.print_ratio("base64 encode", "BM_Ours_Base64Encode", "BM_OpenSsl_Base64Encode");
  reporter.print_ratio("base64 decode", "BM_Ours_Base64Decode", "BM_OpenSsl_Base64Decode");
  // If a filter left every reading benchmark out, this call to load_path() first saves the file
  // and then removes it.
  std::remove(bench_path().c_str());
  std::remove(load_path().c_str());
  benchmark::Shutdown();
  return 0;
}
