// The built-in effects' signal processing: levels at steady state, the calls they refuse, the
// hand-over of new settings to the processing thread, and the real-time rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bundled_compressor_instance.h"
#include "bundled_effect.h"
#include "bundled_gain_instance.h"
#include "bundled_limiter_instance.h"
#include "bundled_noise_gate_instance.h"
#include "corvane/testing/stdout_capture.h"
#include "state_blob.h"
#include "vesk/tests/support/allocation_counter.h"

namespace {

using namespace morvish::tarnu;
using morvish::tarnu::testing::StateBlob;

// One second of signal is 48000 frames and a millisecond is 48.
constexpr double kRate = 48000;
constexpr int kBlock = 256;

using Factory = std::function<std::unique_ptr<BundledEffectInstance>()>;
// A factory per effect type, so each table row builds a fresh instance and no state carries over
// between rows.
template <typename Effect>
Factory Make() {
  return [] { return std::make_unique<Effect>(); };
}

// Runs `frames` frames of constant input (one level per channel) through the effect in blocks
// of `block` frames and returns the interleaved output.
std::vector<float> RunConstant(AbstractPluginInstance& effect, const std::vector<float>& levels, int frames,
                               int block = kBlock) {
  // Levels fill every frame, then the buffer is processed in place block by block; the last block
  // is shorter when frames is not a multiple of block, e.g. 4410 frames in 256-frame blocks end
  // with a 58-frame block.
  const int channels = static_cast<int>(levels.size());
  std::vector<float> out(static_cast<std::size_t>(frames * channels));
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) out[static_cast<std::size_t>(i * channels + c)] = levels[c];
  for (int start = 0; start < frames; start += block)
    effect.Process(out.data() + start * channels, channels, std::min(block, frames - start));
  return out;
}

TEST(BundledEffectProcessing, SteadyStateLevels) {
  // kRelative allows an error of 1e-4 times the expected value, kExact demands bit equality, and
  // kBelow only requires the magnitude to stay under the expected value.
  enum Check { kRelative, kExact, kBelow };
  struct Row {
    const char* what;
    Factory make;
    std::vector<double> state;  // empty: the defaults
    std::vector<float> input;   // one constant level per channel
    std::vector<float> expected;
    std::vector<Check> checks;
  };
  // Expected levels are dB steps: 1.77828 is 10^(5/20), 0.56234 is 10^(-5/20), 0.501187 is
  // 10^(-6/20) and 1.99526 is 10^(6/20). At ratio 1 both channels get the same fixed 1.77828; the
  // gain rows show the second blob value's sign choosing inversion, and -96 dB must give exact
  // zero rather than 0.7 times 1.6e-5. In the limiter rows 0.15399 is 0.1 times 1.53993, the
  // factor the -6 dB row applies to its quiet channel before a further 1.99526, while that row's
  // loud channel stays exactly 1.0.
  const Row rows[] = {
      {"compressor defaults", Make<BundledCompressorInstance>(), {}, {1.0f, 0.01f}, {0.56234f, 0.017783f},
       {kRelative, kRelative}},
      {"compressor at ratio 1", Make<BundledCompressorInstance>(), {-20, 1, 10, 250, 5}, {0.9f, 0.3f},
       {0.9f * 1.77828f, 0.3f * 1.77828f}, {kRelative, kRelative}},
      {"gate defaults", Make<BundledNoiseGateInstance>(), {}, {0.1f, 0.001f}, {0.1f, 1e-9f}, {kRelative, kBelow}},
      {"gain -96 dB", Make<BundledGainInstance>(), {-96, -1}, {0.7f, -0.3f}, {0.0f, 0.0f}, {kExact, kExact}},
      {"gain 0 dB inverted", Make<BundledGainInstance>(), {0, 1}, {0.7f, -0.3f}, {-0.7f, 0.3f}, {kExact, kExact}},
      {"gain -6 dB", Make<BundledGainInstance>(), {-6, -1}, {0.7f, -0.3f}, {0.7f * 0.501187f, -0.3f * 0.501187f},
       {kRelative, kRelative}},
      {"gain mono", Make<BundledGainInstance>(), {-6, 1}, {0.5f}, {-0.5f * 0.501187f}, {kRelative}},
      {"limiter defaults", Make<BundledLimiterInstance>(), {}, {0.1f, 1.0f}, {0.15399f, 0.64938f},
       {kRelative, kRelative}},
      {"limiter at -6 dB", Make<BundledLimiterInstance>(), {-6, 0}, {1.0f, 0.1f}, {1.0f, 0.1f * 1.53993f * 1.99526f},
       {kExact, kRelative}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto effect = row.make();
    const int channels = static_cast<int>(row.input.size());
    effect->Prepare(kRate, channels, kBlock);
    if (!row.state.empty()) effect->SetState(StateBlob(row.state));
    // A full second lets every envelope settle; only the last 100 frames are checked.
    const std::vector<float> out = RunConstant(*effect, row.input, static_cast<int>(kRate));
    const int frames = static_cast<int>(kRate);
    for (int i = frames - 100; i < frames; ++i) {
      for (int c = 0; c < channels; ++c) {
        const float y = out[static_cast<std::size_t>(i * channels + c)];
        const float e = row.expected[c];
        switch (row.checks[c]) {
          case kRelative:
            ASSERT_NEAR(y, e, std::abs(e) * 1e-4) << "frame " << i << " channel " << c;
            break;
          case kExact:
            ASSERT_EQ(y, e) << "frame " << i << " channel " << c;
            break;
          case kBelow:
            ASSERT_LT(std::abs(y), e) << "frame " << i << " channel " << c;
            break;
        }
      }
    }
  }
}

TEST(BundledEffectProcessing, TheLimiterStartsAtItsSteadyLevelAfterEveryPrepare) {
  // JUCE's limiter is prepared at its own -10 dB threshold before the parameters are set: its
  // output-volume ramp must not spend the first millisecond coming down from there.
  struct Row {
    const char* what;
    std::vector<double> state;  // set before the second Prepare; empty: the defaults
  };
  const Row rows[] = {{"defaults", {}}, {"-6 dB, set before a second prepare", {-6, 0}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    BundledLimiterInstance limiter;
    limiter.Prepare(kRate, 2, kBlock);
    // The second row first runs a block at the defaults, then sets -6 dB and prepares again, so
    // the check covers a prepare that follows earlier processing and a state change.
    if (!row.state.empty()) {
      RunConstant(limiter, {0.3f, 0.05f}, kBlock);
      limiter.SetState(StateBlob(row.state));
      limiter.Prepare(kRate, 2, kBlock);
    }
    // Both channels below either threshold: the output is the input times the makeup gain.
    const std::vector<float> out = RunConstant(limiter, {0.1f, 0.05f}, static_cast<int>(kRate));
    // The last frame of each channel is taken as the steady level.
    const float steady[] = {out[out.size() - 2], out.back()};
    // 48 frames at 48 kHz; frames 0 through 48 inclusive must already sit within 1e-4 of the
    // steady level.
    const int millisecond = static_cast<int>(kRate / 1000);
    for (int i = 0; i <= millisecond; ++i)
      for (int c = 0; c < 2; ++c)
        ASSERT_NEAR(out[static_cast<std::size_t>(2 * i + c)], steady[c], steady[c] * 1e-4)
            << "frame " << i << " channel " << c;
  }
}

// The frames after a level step until the output stays within 1% of its final value.
int SettlingFrames(AbstractPluginInstance& effect, float before, float after) {
  // One second at the old level settles the effect first, so the measured second starts from a
  // steady gain.
  RunConstant(effect, {before}, static_cast<int>(kRate));
  const std::vector<float> out = RunConstant(effect, {after}, static_cast<int>(kRate));
  const float last = out.back();
  // Walks back from the end while frames stay within 1% of the final value. The result is the
  // index of the first frame of that trailing run: 240 when frames 240 onward are within 1%, which
  // is 5 ms at 48 kHz, and 0 when all are.
  int settled = static_cast<int>(out.size());
  while (settled > 0 && std::abs(out[static_cast<std::size_t>(settled - 1)] - last) <= std::abs(last) * 0.01f)
    --settled;
  return settled;
}

TEST(BundledEffectProcessing, TheAttackTimeSetsHowFastTheGainFollowsARisingLevel) {
  // A step from a level the effect leaves alone to one it acts on (the compressor) or lets
  // through (the gate): the gain settles in a time of the order of the attack, however long
  // the release is.
  struct Row {
    const char* what;
    Factory make;
    std::vector<double> state;
    double attackMs;
    float before;
    float after;
  };
  // attackMs repeats the blob's third value. At 48 kHz the compressor must settle after more than
  // 24 frames and fewer than 360 (0.5 to 7.5 ms), and the gate between 96 and 1440 frames (2 to 30
  // ms).
  const Row rows[] = {
      {"compressor", Make<BundledCompressorInstance>(), {-20, 4, 5, 300, 0}, 5, 0.001f, 1.0f},
      {"gate", Make<BundledNoiseGateInstance>(), {-40, 10, 20, 1500}, 20, 0.001f, 0.011f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto effect = row.make();
    effect->SetState(StateBlob(row.state));
    effect->Prepare(kRate, 1, kBlock);
    const double settledMs = 1000.0 * SettlingFrames(*effect, row.before, row.after) / kRate;
    EXPECT_GT(settledMs, 0.1 * row.attackMs);
    EXPECT_LT(settledMs, 1.5 * row.attackMs);
  }
}

TEST(BundledEffectProcessing, CallsThatCannotBeServedLeaveTheBuffer) {
  // A sine-shaped fixture of 512 stereo frames, loud enough that a change by an effect shows in
  // the byte comparison.
  std::vector<float> original(2 * 512);
  for (std::size_t i = 0; i < original.size(); ++i) original[i] = std::sin(0.01f * static_cast<float>(i)) * 0.9f;
  // Works on a fresh copy each call and compares bytes, so even a change in the lowest bit counts.
  auto unchanged = [&](AbstractPluginInstance& effect, int channels, int frames) {
    std::vector<float> buffer = original;
    effect.Process(buffer.data(), channels, frames);
    return std::memcmp(buffer.data(), original.data(), buffer.size() * sizeof(float)) == 0;
  };
  BundledCompressorInstance compressor;
  compressor.Prepare(kRate, 2, kBlock);
  // Compressor and gate were prepared for two channels and leave a one-channel call alone; the
  // two-channel call must change the buffer, proving the fixture is loud enough to act on.
  EXPECT_TRUE(unchanged(compressor, 1, 256));
  EXPECT_FALSE(unchanged(compressor, 2, 256)) << "the fixture must reach the compressor";
  BundledNoiseGateInstance gate;
  gate.Prepare(kRate, 2, kBlock);
  EXPECT_TRUE(unchanged(gate, 1, 256));
  EXPECT_FALSE(unchanged(gate, 2, 256));
  BundledLimiterInstance limiter;
  limiter.Prepare(kRate, 2, 256);
  // The limiter was prepared for 256-frame blocks and refuses 257, as well as a channel count
  // other than 2.
  EXPECT_TRUE(unchanged(limiter, 2, 257));
  EXPECT_TRUE(unchanged(limiter, 1, 256));
  EXPECT_FALSE(unchanged(limiter, 2, 256));
  BundledGainInstance gain;
  gain.Prepare(kRate, 2, kBlock);
  gain.SetState(StateBlob({-6, -1}));
  // The gain changes a one-channel call although it was prepared for two.
  EXPECT_FALSE(unchanged(gain, 1, 512)) << "the gain serves any channel count";

  // No channels, or no buffer: nothing happens, for all four.
  for (AbstractPluginInstance* effect : std::vector<AbstractPluginInstance*>{&compressor, &gate, &limiter, &gain}) {
    EXPECT_TRUE(unchanged(*effect, 0, 256));
    EXPECT_TRUE(unchanged(*effect, -1, 256));
    // With a null buffer there is nothing to compare; the call only has to return.
    effect->Process(nullptr, 2, 256);
  }
}

TEST(BundledEffectProcessing, TheLimiterNeverLeavesTheUnitRange) {
  BundledLimiterInstance limiter;
  limiter.Prepare(kRate, 2, kBlock);
  // About 3.98, i.e. +12 dB above full scale; the right channel carries -0.8 times the left, so
  // the channels differ in level and sign.
  const float amplitude = std::pow(10.0f, 12.0f / 20.0f);
  std::vector<float> buffer(2 * kBlock);
  float peak = 0;
  for (int start = 0; start < static_cast<int>(kRate); start += kBlock) {
    for (int i = 0; i < kBlock; ++i) {
      const float x = amplitude * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(start + i) / 48000.0f);
      buffer[2 * i] = x;
      buffer[2 * i + 1] = -x * 0.8f;
    }
    limiter.Process(buffer.data(), 2, kBlock);
    for (float y : buffer) {
      // Checked on every sample of every block, not just at steady state.
      ASSERT_LE(std::abs(y), 1.0f);
      peak = std::max(peak, std::abs(y));
    }
  }
  // Rules out a limiter that stays in range only by silencing the signal.
  EXPECT_GT(peak, 0.9f) << "the limiter must let the signal through";
}

TEST(BundledEffectProcessing, UnusableDeviceSettingsPrepareAtTheAskedOnes) {
  // Collects standard error, so any JUCE assertion printed during the bad prepares fails the final
  // check.
  corvane::testing::StdoutCapture standard_error(2);
  const Factory makers[] = {Make<BundledCompressorInstance>(), Make<BundledNoiseGateInstance>(),
                            Make<BundledLimiterInstance>()};
  for (const Factory& make : makers) {
    auto effect = make();
    // Rate 0 and block 0, the engine's values before any device start.
    effect->Prepare(0, 2, 0);
    // At 44100 Hz in 256-frame blocks: a limiter takes a 256-frame block and all three act
    // (the gate on the quiet channel, the others on the loud one).
    const std::vector<float> out = RunConstant(*effect, {1.0f, 0.001f}, 4410);
    // At least one of the two last samples must differ from its input, proving the effect
    // processes rather than refusing every block.
    EXPECT_TRUE(out[out.size() - 2] != 1.0f || out.back() != 0.001f);
    for (float y : out) ASSERT_TRUE(std::isfinite(y));

    auto no_channels = make();
    // Prepared for zero channels, the effect is expected to leave a one-channel buffer exactly as
    // it was.
    no_channels->Prepare(48000, 0, 256);
    const std::vector<float> mono = RunConstant(*no_channels, {0.5f}, 256);
    EXPECT_EQ(mono.back(), 0.5f);
  }
  // npos means none of the three effects printed an assertion line.
  EXPECT_EQ(standard_error.text().find("JUCE Assertion failure in "), std::string::npos) << standard_error.text();
}

TEST(BundledEffectProcessing, ResetForgetsTheHistory) {
  BundledCompressorInstance used;
  used.Prepare(kRate, 2, kBlock);
  // 4800 frames (100 ms) of loud input build up envelope state that Reset must discard.
  RunConstant(used, {1.0f, 0.3f}, 4800);
  used.Reset();
  BundledCompressorInstance fresh;
  fresh.Prepare(kRate, 2, kBlock);
  // Exact vector equality: after Reset the used compressor must match a fresh one sample for
  // sample.
  EXPECT_EQ(RunConstant(used, {0.8f, 0.2f}, 2048), RunConstant(fresh, {0.8f, 0.2f}, 2048));
}

TEST(BundledEffectProcessing, NewSettingsApplyFromTheNextBlockStart) {
  BundledCompressorInstance compressor;
  compressor.Prepare(kRate, 1, kBlock);
  const std::vector<float> settled = RunConstant(compressor, {1.0f}, static_cast<int>(kRate));
  // At the defaults a 1.0 input settles at 0.56234, 10^(-5/20).
  ASSERT_NEAR(settled.back(), 0.56234f, 0.56234f * 1e-4);
  compressor.SetState(StateBlob({0, 2, 10, 250, 5}));
  const std::vector<float> next = RunConstant(compressor, {1.0f}, kBlock);
  // The very first sample of the next block already shows 1.77828, 10^(5/20), with no ramp from
  // the previous level.
  EXPECT_NEAR(next.front(), 1.77828f, 1.77828f * 1e-4);
}

// A processing thread runs 32-frame blocks while the GUI side loads states; ThreadSanitizer
// reports any setting shared without the hand-over.
TEST(BundledEffectProcessing, LoadingStatesWhileProcessing) {
  struct Row {
    const char* what;
    Factory make;
    std::vector<double> low;
    std::vector<double> high;
  };
  const Row rows[] = {
      {"compressor", Make<BundledCompressorInstance>(), {-40, 4, 1, 50, 0}, {-5, 2, 20, 200, 3}},
      {"gate", Make<BundledNoiseGateInstance>(), {-70, 5, 10, 100}, {-20, 20, 100, 500}},
      {"limiter", Make<BundledLimiterInstance>(), {-30, 10}, {-3, 100}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto effect = row.make();
    // 32-frame blocks, matching the processing thread's buffer of 64 samples over two channels.
    effect->Prepare(kRate, 2, 32);
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::thread processing([&] {
      std::vector<float> buffer(64);
      long n = 0;
      while (!stop.load(std::memory_order_acquire)) {
        // Even blocks are loud (0.9) and odd ones quiet (0.05), with opposite signs on the two
        // channels, so the effect keeps switching between acting and not acting.
        for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = (n % 2 == 0 ? 0.9f : 0.05f) * (i % 2 ? 1 : -1);
        effect->Process(buffer.data(), 2, 32);
        blocks.store(++n, std::memory_order_relaxed);
      }
    });
    const auto low = StateBlob(row.low);
    const auto high = StateBlob(row.high);
    // Start loading once the processing runs (the deadline only bounds the wait).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A relaxed load is enough here: only the fact that a block finished is needed, no data from
    // it.
    while (blocks.load(std::memory_order_relaxed) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    // 2000 loads alternating between the two blobs, yielding every 50 to give the processing
    // thread turns.
    for (int i = 0; i < 2000; ++i) {
      effect->SetState(i % 2 == 0 ? low : high);
      if (i % 50 == 0) std::this_thread::yield();
    }
    stop.store(true, std::memory_order_release);
    processing.join();
    // Proves the processing thread ran at least one block.
    EXPECT_GT(blocks.load(), 0);
  }
}

TEST(BundledEffectProcessing, ProcessAllocatesNothing) {
  const Factory makers[] = {Make<BundledCompressorInstance>(), Make<BundledNoiseGateInstance>(),
                            Make<BundledLimiterInstance>(), Make<BundledGainInstance>()};
  for (const Factory& make : makers) {
    auto effect = make();
    effect->Prepare(kRate, 2, kBlock);
    // Read before the counts are reset, so building the blob is not measured.
    const std::vector<std::uint8_t> state = effect->GetState();
    std::vector<float> buffer(2 * kBlock, 0.5f);
    vesk_test::reset_audio_allocation_counts();
    for (int i = 0; i < 4; ++i) {
      effect->SetState(state);  // each block applies pending settings
      // Declared after SetState, so only Process runs inside the audio-thread scope; SetState
      // stays outside it.
      vesk_test::AudioThreadScope audio_thread;
      effect->Process(buffer.data(), 2, kBlock);
    }
    // The description is built only for the message, after the measured calls.
    EXPECT_TRUE(vesk_test::audio_thread_was_clean()) << effect->GetDescription()->GetName() << "\n"
                                                     << vesk_test::realtime_report();
  }
}

}  // namespace
