// The engine's life, its device callbacks, transport, recording, import, meters and gains.
// Every function but engine_process runs on the GUI thread and forwards to one operation
// of the engine object, which keeps its prepared state after a release; only
// engine_process looks at the device part.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine_constants.h"
#include "engine_handle.h"
#include "ffi_support.h"

// The C header's callback type and the engine's must be the same, so prepare can take the pointer
// without a conversion.
static_assert(std::is_same_v<PluginProcessFn, vesk::PluginProcessFn>, "one plugin-process callback type");
// Only the sizes are checked; levels_out copies the fields by name, so their order does not
// matter.
static_assert(sizeof(StereoLevels) == sizeof(vesk::StereoLevels));

namespace ffi {

void engine_replace_audio_io_context(EngineHandle& handle, std::optional<DevicePart> part) {
  // Exchanging first means the handle already holds the new part while the old one is being
  // destroyed.
  std::optional<DevicePart> old = std::exchange(handle.device, std::move(part));
  // The old context and its scratch vectors are destroyed here.
  old.reset();
}

}  // namespace ffi

namespace {

StereoLevels levels_out(const std::optional<vesk::StereoLevels>& levels) noexcept {
  // An empty optional reads as 0.0 for both channels.
  if (!levels) return StereoLevels{0.0f, 0.0f};
  return StereoLevels{levels->left_db, levels->right_db};
}

// Device channels into stereo frames: `left` and `right` paired frame by frame, a missing
// channel as silence. A plain copy of bits (no arithmetic), four frames at a time where
// the processor allows, since it runs twice per callback on the audio thread.
template <bool kLeft, bool kRight>
void pair_channels(const float* left, const float* right, vesk::StereoFrame* out, std::size_t frames) noexcept {
  // The vector loop and the scalar tail share `i`, so the tail starts where the vector loop
  // stopped.
  std::size_t i = 0;
#if defined(__SSE2__)
  // Treats the frames as interleaved floats, left then right, which the unpacks below depend on.
  float* dst = reinterpret_cast<float*>(out);
  // For 10 frames the vector loop covers frames 0 to 7 and the tail covers 8 and 9.
  for (; i + 4 <= frames; i += 4) {
    // kLeft and kRight are compile-time constants, so an absent channel is never loaded. The loads
    // are unaligned because a device buffer plus an offset need not be aligned.
    const __m128 l = kLeft ? _mm_loadu_ps(left + i) : _mm_setzero_ps();
    const __m128 r = kRight ? _mm_loadu_ps(right + i) : _mm_setzero_ps();
    // With l = (l0,l1,l2,l3) and r = (r0,r1,r2,r3), unpacklo gives l0 r0 l1 r1 (frames i and i+1),
    // and unpackhi gives l2 r2 l3 r3.
    _mm_storeu_ps(dst + 2 * i, _mm_unpacklo_ps(l, r));
    _mm_storeu_ps(dst + 2 * i + 4, _mm_unpackhi_ps(l, r));
  }
#endif
  // Without SSE2 this loop does all the work.
  for (; i < frames; ++i) out[i] = {kLeft ? left[i] : 0.0f, kRight ? right[i] : 0.0f};
}

// Chooses an instantiation once per call, so the null checks are not repeated for every frame.
void pair_channels(const float* left, const float* right, vesk::StereoFrame* out, std::size_t frames) noexcept {
  if (left != nullptr && right != nullptr) return pair_channels<true, true>(left, right, out, frames);
  if (left != nullptr) return pair_channels<true, false>(left, right, out, frames);
  if (right != nullptr) return pair_channels<false, true>(left, right, out, frames);
  // With neither channel present the input is all silence.
  std::fill_n(out, frames, vesk::StereoFrame{});
}

// Stereo frames out to the device's first two channels; a NULL channel is not written.
void split_frames(const vesk::StereoFrame* in, float* left, float* right, std::size_t frames) noexcept {
  std::size_t i = 0;
  // Only the case with both channels present has a vector path.
  if (left != nullptr && right != nullptr) {
#if defined(__SSE2__)
    const float* src = reinterpret_cast<const float*>(in);
    for (; i + 4 <= frames; i += 4) {
      // a holds l0 r0 l1 r1 and b holds l2 r2 l3 r3.
      const __m128 a = _mm_loadu_ps(src + 2 * i);
      const __m128 b = _mm_loadu_ps(src + 2 * i + 4);
      // Shuffle (2,0,2,0) takes a[0], a[2], b[0] and b[2], which are l0 l1 l2 l3; (3,1,3,1) takes
      // the right samples the same way.
      _mm_storeu_ps(left + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
      _mm_storeu_ps(right + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
#endif
    for (; i < frames; ++i) {
      left[i] = in[i].left;
      right[i] = in[i].right;
    }
    return;
  }
  // A single channel takes the scalar loop from frame 0, since `i` was not advanced.
  if (left != nullptr)
    for (; i < frames; ++i) left[i] = in[i].left;
  if (right != nullptr)
    for (; i < frames; ++i) right[i] = in[i].right;
}

// One slice of a device callback, at most the prepared buffer size: the device's channels
// into the input scratch, the render, and the output scratch back out. A missing channel
// reads as silence and is not written; channels past the second get silence. The render
// writes every output frame, so the output scratch needs nothing from the device.
void process_slice(ffi::DevicePart& device, const float* const* inputs, std::size_t input_count, float* const* outputs,
                   std::size_t output_count, std::size_t offset, std::size_t frames) noexcept {
  // first(frames) requires `frames` to be at most the scratch size; engine_process keeps each
  // slice within that.
  const std::span<vesk::StereoFrame> input = std::span(device.input).first(frames);
  const std::span<vesk::StereoFrame> output = std::span(device.output).first(frames);
  // Moves a channel pointer to the slice's offset and keeps null as null, so the helpers see a
  // missing channel.
  const auto at = [offset](auto* channel) { return channel != nullptr ? channel + offset : nullptr; };

  // Only the first two input channels are read.
  pair_channels(input_count > 0 ? at(inputs[0]) : nullptr, input_count > 1 ? at(inputs[1]) : nullptr, input.data(),
                frames);

  device.context->process(input, output);

  split_frames(output.data(), output_count > 0 ? at(outputs[0]) : nullptr, output_count > 1 ? at(outputs[1]) : nullptr,
               frames);
  // Extra output channels are zeroed only over this slice's range.
  for (std::size_t channel = 2; channel < output_count; ++channel)
    if (outputs[channel] != nullptr) std::fill_n(outputs[channel] + offset, frames, 0.0f);
}

}  // namespace

extern "C" {

// ---- life and device -------------------------------------------------------------------

CORVANE_API EngineHandle* engine_new(void) {
  // nullptr is the guard's fallback, and a failed creation also returns nullptr after logging.
  return ffi::guard<EngineHandle*>("engine_new", nullptr, []() -> EngineHandle* {
    auto engine = vesk::AudioIO::create();
    if (!engine) {
      corvane::log::error("failed to initialize audio engine: " + engine.error());
      return nullptr;
    }
    // There is no device part until engine_prepare succeeds, so engine_process does nothing before
    // then.
    return new EngineHandle{std::move(*engine), std::nullopt};
  });
}

CORVANE_API void engine_free(EngineHandle* e) {
  // Deleting a null handle does nothing.
  ffi::guard_void("engine_free", [&] { delete e; });
}

CORVANE_API void engine_prepare(EngineHandle* e, double sample_rate, uint32_t buffer_size, uint16_t input_channels,
                                uint16_t output_channels, PluginProcessFn plugin_process) {
  ffi::with_engine_void("engine_prepare", e, [&](vesk::AudioIO& io) {
    // The engine refuses rates and buffer sizes no device reports, so a cut-off or
    // saturated value cannot reach it either.
    const auto rate = corvane::saturating_cast<std::uint32_t>(sample_rate);
    // On failure the function returns before the replace, so any device part prepared earlier
    // stays in place.
    auto context = io.prepare(rate, buffer_size, input_channels, output_channels, plugin_process);
    if (!context) {
      corvane::log::line("", "failed to create audio I/O context: " + context.error());
      return;
    }
    // The scratch size comes from the context's own buffer size, not the requested one, and
    // engine_process slices by it.
    const std::size_t frames = (*context)->buffer_size();
    // Input and output scratch have the same length, because process_slice cuts both to the slice
    // that was sized from the input.
    ffi::DevicePart part{std::move(*context), std::vector<vesk::StereoFrame>(frames),
                         std::vector<vesk::StereoFrame>(frames)};
    ffi::engine_replace_audio_io_context(*e, std::move(part));
  });
}

// No guard and noexcept, because this runs in the device callback; it reads only the device part.
CORVANE_API void engine_process(EngineHandle* e, const float* const* inputs, size_t input_count, float* const* outputs,
                                size_t output_count, size_t frames) noexcept {
  // With no handle or no prepared device it returns without writing the outputs.
  if (e == nullptr || !e->device) return;
  ffi::DevicePart& device = *e->device;
  // A null channel array counts as zero channels, so process_slice never indexes it.
  if (inputs == nullptr) input_count = 0;
  if (outputs == nullptr) output_count = 0;
  // A device may deliver more frames than it announced (JACK after its buffer size grew):
  // the scratch made at preparation serves them slice by slice.
  const std::size_t slice = device.input.size();
  // For 1000 frames and a slice of 256, this runs at offsets 0, 256, 512 and 768 with lengths 256,
  // 256, 256 and 232. For 0 frames it does not run.
  for (std::size_t offset = 0; offset < frames; offset += slice)
    process_slice(device, inputs, input_count, outputs, output_count, offset, std::min(slice, frames - offset));
}

CORVANE_API void engine_release(EngineHandle* e) {
  // The lambda ignores the engine and drops only the device part; the engine object itself
  // remains.
  ffi::with_engine_void("engine_release", e,
                        [&](vesk::AudioIO&) { ffi::engine_replace_audio_io_context(*e, std::nullopt); });
}

// A fixed engine constant, so no handle is needed.
CORVANE_API size_t engine_max_track_count(void) { return vesk::kTrackStripCount; }

CORVANE_API size_t engine_plugin_slots_per_track(void) { return vesk::kPluginSlotsPerStrip; }

// ---- project, transport and recording ----------------------------------------------------

CORVANE_API void engine_clear_project(EngineHandle* e) {
  ffi::with_engine_void("engine_clear_project", e, [&](vesk::AudioIO& io) { io.reset(); });
}

CORVANE_API void engine_import_file(EngineHandle* e, const char* path) {
  static constexpr const char* kName = "engine_import_file";
  ffi::with_engine_void(kName, e, [&](vesk::AudioIO& io) {
    // When str_in gives no text, nothing is imported.
    if (const auto text = ffi::str_in(kName, path)) io.import_file(std::string(*text));
  });
}

CORVANE_API bool engine_start_recording(EngineHandle* e, int64_t track_position, const char* wav_path) {
  static constexpr const char* kName = "engine_start_recording";
  return ffi::with_engine(kName, e, false, [&](vesk::AudioIO& io) {
    const auto path = ffi::str_in(kName, wav_path);
    // Without a readable path start_recording is never called, and the answer is false.
    return path && io.start_recording(track_position, std::string(*path));
  });
}

CORVANE_API void engine_stop_recording(EngineHandle* e) {
  ffi::with_engine_void("engine_stop_recording", e, [&](vesk::AudioIO& io) { io.stop_recording(); });
}

CORVANE_API bool engine_is_recording(EngineHandle* e) {
  // false is also the answer when the wrapper cannot reach the engine.
  return ffi::with_engine("engine_is_recording", e, bool{false},
                          [&](const vesk::AudioIO& io) { return io.is_recording(); });
}

CORVANE_API void engine_start_playback(EngineHandle* e) {
  ffi::with_engine_void("engine_start_playback", e, [&](vesk::AudioIO& io) { io.start_playback(); });
}

CORVANE_API void engine_stop_playback(EngineHandle* e) {
  ffi::with_engine_void("engine_stop_playback", e, [&](vesk::AudioIO& io) { io.stop_playback(); });
}

CORVANE_API bool engine_is_playing(EngineHandle* e) {
  return ffi::with_engine("engine_is_playing", e, bool{false},
                          [&](const vesk::AudioIO& io) { return io.is_playing(); });
}

CORVANE_API double engine_playhead_position(EngineHandle* e) {
  return ffi::with_engine("engine_playhead_position", e, double{0.0},
                          [&](const vesk::AudioIO& io) { return io.playhead_position().value_or(0.0); });
}

CORVANE_API void engine_seek(EngineHandle* e, double seconds) {
  ffi::with_engine_void("engine_seek", e, [&](vesk::AudioIO& io) { io.seek(seconds); });
}

// ---- device facts, meters and gains ------------------------------------------------------

CORVANE_API uint32_t engine_sample_rate(EngineHandle* e) {
  return ffi::with_engine("engine_sample_rate", e, uint32_t{0},
                          [&](const vesk::AudioIO& io) { return io.sample_rate().value_or(0); });
}

CORVANE_API uint32_t engine_buffer_size(EngineHandle* e) {
  return ffi::with_engine("engine_buffer_size", e, uint32_t{0},
                          [&](const vesk::AudioIO& io) { return io.buffer_size().value_or(0); });
}

CORVANE_API uint16_t engine_input_channel_count(EngineHandle* e) {
  return ffi::with_engine("engine_input_channel_count", e, uint16_t{0},
                          [&](const vesk::AudioIO& io) { return io.input_channel_count().value_or(0); });
}

CORVANE_API StereoLevels engine_input_peak_levels(EngineHandle* e) {
  // The meter functions below all map an empty reading to 0.0 through levels_out.
  return ffi::with_engine("engine_input_peak_levels", e, StereoLevels{0.0f, 0.0f},
                          [&](const vesk::AudioIO& io) { return levels_out(io.input_peak_levels()); });
}

CORVANE_API StereoLevels engine_input_average_levels(EngineHandle* e) {
  return ffi::with_engine("engine_input_average_levels", e, StereoLevels{0.0f, 0.0f},
                          [&](const vesk::AudioIO& io) { return levels_out(io.input_average_levels()); });
}

CORVANE_API uint16_t engine_track_output_channel_count(EngineHandle* e, size_t track_position) {
  return ffi::with_engine("engine_track_output_channel_count", e, uint16_t{0}, [&](const vesk::AudioIO& io) {
    // A track position the engine does not answer for reads as 0 channels.
    return io.track_output_channel_count(track_position).value_or(0);
  });
}

CORVANE_API StereoLevels engine_track_peak_levels(EngineHandle* e, size_t track_position) {
  return ffi::with_engine("engine_track_peak_levels", e, StereoLevels{0.0f, 0.0f},
                          [&](const vesk::AudioIO& io) { return levels_out(io.track_peak_levels(track_position)); });
}

CORVANE_API StereoLevels engine_track_average_levels(EngineHandle* e, size_t track_position) {
  return ffi::with_engine("engine_track_average_levels", e, StereoLevels{0.0f, 0.0f},
                          [&](const vesk::AudioIO& io) { return levels_out(io.track_average_levels(track_position)); });
}

CORVANE_API uint16_t engine_master_output_channel_count(EngineHandle* e) {
  return ffi::with_engine("engine_master_output_channel_count", e, uint16_t{0},
                          [&](const vesk::AudioIO& io) { return io.master_output_channel_count().value_or(0); });
}

CORVANE_API StereoLevels engine_master_peak_levels(EngineHandle* e) {
  return ffi::with_engine("engine_master_peak_levels", e, StereoLevels{0.0f, 0.0f},
                          [&](const vesk::AudioIO& io) { return levels_out(io.master_peak_levels()); });
}

CORVANE_API StereoLevels engine_master_average_levels(EngineHandle* e) {
  return ffi::with_engine("engine_master_average_levels", e, StereoLevels{0.0f, 0.0f},
                          [&](const vesk::AudioIO& io) { return levels_out(io.master_average_levels()); });
}

CORVANE_API void engine_set_input_gain(EngineHandle* e, float fader) {
  // The fader value goes to the engine unchanged; any range rule lives there.
  ffi::with_engine_void("engine_set_input_gain", e, [&](vesk::AudioIO& io) { io.set_input_gain(fader); });
}

CORVANE_API void engine_set_track_output_gain(EngineHandle* e, size_t track_position, float fader) {
  ffi::with_engine_void("engine_set_track_output_gain", e,
                        [&](vesk::AudioIO& io) { io.set_track_output_gain(track_position, fader); });
}

CORVANE_API void engine_set_master_gain(EngineHandle* e, float fader) {
  ffi::with_engine_void("engine_set_master_gain", e, [&](vesk::AudioIO& io) { io.set_master_gain(fader); });
}

}  // extern "C"
