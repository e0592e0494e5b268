#pragma once
// Large project documents for the benchmarks of the model, made from fixed seeds.
//
// make_large_document(): 16 tracks, 5 000 clips spread over them at random (overlapping),
// 200 chapters and 68 plugin slots holding 256 KiB of state each.
// make_editing_document(): the same tracks, chapters and plugin slots, with a cut-up
// narration on the first track: 5 000 clips of 1 to 2 s laid end to end with gaps of 0.1
// to 0.5 s.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "models/data_source.h"

namespace corvane::bench {

using drune::DataSource;
using drune::Id;

inline constexpr std::size_t kStateBytes = 256 * 1024;

inline double uniform(std::mt19937_64& rng, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(rng);
}

// The new document with 15 more tracks: 16 in all.
inline DataSource sixteen_tracks(std::mt19937_64& rng) {
  DataSource doc = DataSource::new_document();
  for (int i = 1; i < 16; ++i) {
    const Id id = doc.next_id();
    drune::Track track(id, "Track " + std::to_string(i));
    track.set_input_gain(uniform(rng, 0, 1));
    track.set_output_gain(uniform(rng, 0, 1));
    doc.tracks.emplace(id, track);
    doc.track_order.push_back(id);
  }
  return doc;
}

// 200 chapters, and four plugin slots with 256 KiB of state on every strip.
inline void add_chapters_and_plugin_slots(DataSource& doc, std::mt19937_64& rng) {
  for (int i = 0; i < 200; ++i) {
    const Id id = doc.next_id();
    doc.chapters.emplace(id, drune::Chapter(id, "Chapter " + std::to_string(i) + ": \"Quoted\" & more",
                                            uniform(rng, 0, 7200)));
  }
  std::vector<Id> strips(doc.track_order);
  for (std::size_t strip = 0; strip <= strips.size(); ++strip) {
    for (std::size_t index = 0; index < drune::kSlotsPerStrip; ++index) {
      const Id id = doc.next_id();
      std::vector<std::uint8_t> state(kStateBytes);
      for (auto& b : state) b = static_cast<std::uint8_t>(rng());
      doc.plugin_slots.emplace(id, drune::PluginSlot(id, "VST3-ABCDEF0123456789-" + std::to_string(id),
                                                     "Compressor", std::move(state), false));
      if (strip == strips.size()) {
        doc.project.set_master_plugin_slot(index, id);
      } else {
        doc.tracks.at(strips[strip]).set_plugin_slot(index, id);
      }
    }
  }
}

inline DataSource make_large_document() {
  std::mt19937_64 rng(42);
  DataSource doc = sixteen_tracks(rng);
  for (int i = 0; i < 5000; ++i) {
    const Id id = doc.next_id();
    const Id track = doc.track_order[static_cast<std::size_t>(i) % doc.track_order.size()];
    const double start = uniform(rng, 0, 7200);
    const double length = uniform(rng, 0.5, 60);
    const double offset = uniform(rng, 0, 100);
    drune::Clip clip(id, track, "/home/user/Recordings/Episode 12/take " + std::to_string(i % 97) + ".wav",
                     offset + length + uniform(rng, 0, 600), {offset, offset + length}, {start, start + length});
    clip.set_fade_in_duration(uniform(rng, 0.003, 2));
    doc.clips.emplace(id, clip);
  }
  add_chapters_and_plugin_slots(doc, rng);
  return doc;
}

inline constexpr std::size_t kNarrationClips = 5000;

inline DataSource make_editing_document() {
  std::mt19937_64 rng(7);
  DataSource doc = sixteen_tracks(rng);
  const Id first_track = doc.track_order.front();
  double at = 0.0;
  for (std::size_t i = 0; i < kNarrationClips; ++i) {
    const Id id = doc.next_id();
    const double length = uniform(rng, 1, 2);
    const double offset = uniform(rng, 0, 600);
    drune::Clip clip(id, first_track, "/home/user/Recordings/Narration/take " + std::to_string(i % 40) + ".wav",
                     offset + length + uniform(rng, 0, 600), {offset, offset + length}, {at, at + length});
    doc.clips.emplace(id, clip);
    at += length + uniform(rng, 0.1, 0.5);
  }
  add_chapters_and_plugin_slots(doc, rng);
  doc.rebuild_indexes();
  return doc;
}

}  // namespace corvane::bench
