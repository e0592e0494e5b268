// The built-in effects' descriptions, their state blobs and the changed flag.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bundled_compressor_instance.h"
#include "bundled_effect.h"
#include "bundled_gain_instance.h"
#include "bundled_limiter_instance.h"
#include "bundled_noise_gate_instance.h"
#include "plugin_instance_registry.h"
#include "state_blob.h"

namespace {

using namespace morvish::tarnu;
using morvish::tarnu::testing::StateBlob;

// Collects the current value of each parameter in GetParameters order, so a whole state can be
// compared as one vector; an effect with no parameters gives an empty vector.
std::vector<double> Values(const BundledEffectInstance& instance) {
  std::vector<double> values;
  for (const AudioPluginParameter& parameter : instance.GetParameters()) values.push_back(parameter.Value());
  return values;
}

// An effect that counts its UpdateParameters calls and reaches the editor's change path.
template <typename Effect>
class Counting : public Effect {
 public:
  // Starts at zero for each object, so a test can tell whether SetState or the editor path ran a
  // recalculation, and how many times.
  int update_calls = 0;
  // Makes the protected editor-change path callable from a test, with no editor window needed.
  void ChangeInEditor() { this->ParameterChangedInEditor(); }

 protected:
  // Counts first and then calls the effect's own UpdateParameters, so the effect still
  // recalculates exactly as it would without the counter.
  void UpdateParameters() override {
    ++update_calls;
    Effect::UpdateParameters();
  }
};

// Each row pairs a built-in description with the identifier, display name and lower-cased name it
// must report. The loop checks the fields that differ per row and the fields that are shared.
TEST(BundledEffectDescription, TheFourDescriptions) {
  struct Row {
    std::shared_ptr<BundledEffectDescription> description;
    const char* identifier;
    const char* name;
    const char* name_lower_case;
  };
  const Row rows[] = {
      {BundledCompressorInstance::MakeDescription(), "CorvaneFX:Compressor", "Compressor", "compressor"},
      {BundledGainInstance::MakeDescription(), "CorvaneFX:Gain", "Gain", "gain"},
      {BundledLimiterInstance::MakeDescription(), "CorvaneFX:Limiter", "Limiter", "limiter"},
      {BundledNoiseGateInstance::MakeDescription(), "CorvaneFX:NoiseGate", "Noise Gate", "noise gate"},
  };
  for (const Row& row : rows) {
    // Labels any failure inside the loop with the row's identifier, so a mismatch names the
    // effect.
    SCOPED_TRACE(row.identifier);
    const AbstractPluginDescription& d = *row.description;
    EXPECT_EQ(d.GetIdentifier(), row.identifier);
    EXPECT_EQ(d.GetName(), row.name);
    EXPECT_EQ(d.GetNameLowerCase(), row.name_lower_case);
    // Format, category, manufacturer and version are the same for every built-in description. Only
    // the identifier and the two name forms differ from row to row.
    EXPECT_EQ(d.GetFormat(), "Built-in");
    EXPECT_EQ(d.GetCategory(), "Built-in Effect");
    EXPECT_EQ(d.GetManufacturer(), "Quenlow");
    EXPECT_EQ(d.GetManufacturerLowerCase(), "quenlow");
    EXPECT_EQ(d.GetVersion(), "0.4.0");
    // Identifier matching is exact. The identifier itself matches, but a trailing space or the
    // lower-cased display name does not.
    EXPECT_TRUE(d.MatchesIdentifier(row.identifier));
    EXPECT_FALSE(d.MatchesIdentifier(std::string(row.identifier) + " "));
    EXPECT_FALSE(d.MatchesIdentifier(row.name_lower_case));
  }
  // Matching is case-sensitive in both directions: a fully lower-cased identifier fails, and so
  // does one with only its suffix upper-cased.
  EXPECT_FALSE(BundledGainInstance::MakeDescription()->MatchesIdentifier("corvanefx:gain"));
  EXPECT_FALSE(BundledGainInstance::MakeDescription()->MatchesIdentifier("CorvaneFX:GAIN"));
}

TEST(BundledEffectDescription, EachInstanceDescribesItself) {
  // A default-constructed instance reports the same identifier that its MakeDescription gives. The
  // gate is checked by its two-word name instead.
  EXPECT_EQ(BundledCompressorInstance().GetDescription()->GetIdentifier(), "CorvaneFX:Compressor");
  EXPECT_EQ(BundledGainInstance().GetDescription()->GetIdentifier(), "CorvaneFX:Gain");
  EXPECT_EQ(BundledLimiterInstance().GetDescription()->GetIdentifier(), "CorvaneFX:Limiter");
  EXPECT_EQ(BundledNoiseGateInstance().GetDescription()->GetName(), "Noise Gate");
}

TEST(BundledEffectDescription, LowersBytesAboveAsciiWithoutHarm) {
  // A byte above 127 is negative in a plain char; it must pass through unchanged.
  const BundledEffectDescription d("X", "\xC3\x89T\xE9", "1");
  // Lowering works byte by byte. Only the ASCII capital changes, and the result keeps the same
  // four bytes in the same order.
  EXPECT_EQ(d.GetNameLowerCase(), "\xC3\x89t\xE9");
}

// Built at 48000 Hz, 2 channels and a 256-frame block. CreateInstance returns null unless the
// identifier matches a built-in effect exactly.
TEST(BundledEffectDescription, CreateInstanceMakesThePreparedEffectOrNothing) {
  PluginInstanceRegistry registry;
  const BundledEffectDescription unknown("CorvaneFX:Reverb", "Reverb", "0.4.0");
  EXPECT_EQ(unknown.CreateInstance(registry, 48000, 2, 256), nullptr);
  // Lower-casing a known identifier is enough to get null, so creation is as case-sensitive as
  // MatchesIdentifier.
  EXPECT_EQ(BundledEffectDescription("corvanefx:gain", "Gain", "0.4.0").CreateInstance(registry, 48000, 2, 256),
            nullptr);

  // Each comes prepared: an unprepared compressor, gate or limiter would pass the buffer through.
  auto compressor = BundledCompressorInstance::MakeDescription()->CreateInstance(registry, 48000, 2, 256);
  // The dynamic_cast proves the concrete type, and ASSERT stops the test before any null instance
  // is used below.
  ASSERT_NE(dynamic_cast<BundledCompressorInstance*>(compressor.get()), nullptr);
  auto gate = BundledNoiseGateInstance::MakeDescription()->CreateInstance(registry, 48000, 2, 256);
  ASSERT_NE(dynamic_cast<BundledNoiseGateInstance*>(gate.get()), nullptr);
  // This one is prepared with a 64-frame block, the same frame count it is given to process below.
  auto limiter = BundledLimiterInstance::MakeDescription()->CreateInstance(registry, 48000, 2, 64);
  ASSERT_NE(dynamic_cast<BundledLimiterInstance*>(limiter.get()), nullptr);
  auto gain = BundledGainInstance::MakeDescription()->CreateInstance(registry, 48000, 2, 256);
  ASSERT_NE(dynamic_cast<BundledGainInstance*>(gain.get()), nullptr);

  // 128 samples hold 2 channels of 64 frames. A level of 0.5 is about -6 dBFS (20·log10 0.5 ≈
  // -6.02), far above the compressor's default -20 threshold, so its output must change.
  std::vector<float> loud(128, 0.5f);
  compressor->Process(loud.data(), 2, 64);
  EXPECT_NE(loud[127], 0.5f);
  // A level of 0.001 is -60 dBFS, below the gate's default -40 threshold, so a gate that opens
  // closed silences it from the first sample.
  std::vector<float> quiet(128, 0.001f);
  gate->Process(quiet.data(), 2, 64);
  EXPECT_LT(quiet[0], 1e-6f) << "the gate starts closed";
  std::vector<float> block(128, 0.5f);
  limiter->Process(block.data(), 2, 64);
  // Only a change in the last sample is required, not any particular amount of limiting.
  EXPECT_NE(block[127], 0.5f);
}

// A fresh state holds 8 bytes per parameter, in parameter order: 16 bytes for the gain's two
// values and 40 for the compressor's five.
TEST(BundledEffectState, NewStatesByteForByte) {
  const std::vector<std::uint8_t> gain = {
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // Amount 0.0
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0xBF,  // Inverse Polarity -1.0
  };
  EXPECT_EQ(BundledGainInstance().GetState(), gain);
  const std::vector<std::uint8_t> compressor = {
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x34, 0xC0,  // Threshold -20
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40,  // Ratio 2
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x24, 0x40,  // Attack 10
      0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x6F, 0x40,  // Release 250
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14, 0x40,  // Makeup Gain 5
  };
  EXPECT_EQ(BundledCompressorInstance().GetState(), compressor);
  // The limiter and gate defaults are compared against StateBlob's bytes rather than a
  // hand-written table.
  EXPECT_EQ(BundledLimiterInstance().GetState(), StateBlob({0, 0}));
  EXPECT_EQ(BundledNoiseGateInstance().GetState(), StateBlob({-40, 10, 200, 1000}));
}

TEST(BundledEffectState, CopyStateToGivesEqualBytesAndLeavesTheTargetClean) {
  BundledGainInstance source;
  // Sets Amount to -12.5 and turns Inverse Polarity on (1); both values are inside their ranges,
  // so nothing is clamped.
  source.SetState(StateBlob({-12.5, 1}));
  BundledGainInstance target;
  source.CopyStateTo(target);
  EXPECT_EQ(target.GetState(), source.GetState());
  EXPECT_EQ(Values(target), (std::vector<double>{-12.5, 1}));
  // Copying a state counts as a load, not as an editor change, so the target stays clean.
  EXPECT_FALSE(target.IsDirty());
}

// Each row loads one blob into a counting effect. It then checks the resulting values, how many
// times UpdateParameters ran, and that the load left the effect clean.
TEST(BundledEffectState, SetState) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    const char* what;
    std::unique_ptr<BundledEffectInstance> effect;
    std::vector<std::uint8_t> blob;
    std::vector<double> expected;
    int expected_updates;
  };
  // A blob of two values cut to 12 bytes is not a whole number of 8-byte values. That row expects
  // the blob to be refused outright: the defaults are kept and no update runs.
  auto blob12 = StateBlob({-30, 3});
  blob12.resize(12);
  // Six values, one more than a compressor has. That row expects the first five to be taken and
  // the sixth ignored.
  auto blob48 = StateBlob({-30, 4, 20, 100, -3, 77});
  // The rows show how loading behaves. An empty blob keeps the defaults but still updates once. A
  // short blob sets only the leading values. Out-of-range and infinite values are clamped, e.g.
  // Attack 1000 becomes 300 and -1e9 becomes each minimum. A NaN leaves only that parameter at its
  // current value. A longer blob on a smaller effect fills just its own parameters.
  Row rows[] = {
      {"12 bytes", std::make_unique<Counting<BundledCompressorInstance>>(), blob12, {-20, 2, 10, 250, 5}, 0},
      {"0 bytes", std::make_unique<Counting<BundledCompressorInstance>>(), {}, {-20, 2, 10, 250, 5}, 1},
      {"above the maximum", std::make_unique<Counting<BundledCompressorInstance>>(),
       StateBlob({-20, 2, 1000, 250, 5}), {-20, 2, 300, 250, 5}, 1},
      {"far below the minimum", std::make_unique<Counting<BundledCompressorInstance>>(),
       StateBlob({-1e9, -1e9, -1e9, -1e9, -1e9}), {-50, 1, 0, 0, -24}, 1},
      {"infinities", std::make_unique<Counting<BundledGainInstance>>(), StateBlob({inf, -inf}), {24, -1}, 1},
      {"infinities the other way", std::make_unique<Counting<BundledGainInstance>>(), StateBlob({-inf, inf}),
       {-96, 1}, 1},
      {"NaN keeps that value only", std::make_unique<Counting<BundledCompressorInstance>>(),
       StateBlob({-30, nan, 20, -nan, 3}), {-30, 2, 20, 250, 3}, 1},
      {"a compressor state on a limiter", std::make_unique<Counting<BundledLimiterInstance>>(),
       StateBlob({-20, 2, 10, 250, 5}), {-20, 2}, 1},
      {"24 bytes on a compressor", std::make_unique<Counting<BundledCompressorInstance>>(),
       StateBlob({-30, 4, 20}), {-30, 4, 20, 250, 5}, 1},
      {"48 bytes on a compressor", std::make_unique<Counting<BundledCompressorInstance>>(), blob48,
       {-30, 4, 20, 100, -3}, 1},
      {"a gate", std::make_unique<Counting<BundledNoiseGateInstance>>(), StateBlob({-60, 200, 0.5, 1500}),
       {-60, 100, 0.5, 1500}, 1},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.what);
    // row.effect is a base-class pointer, so the lambda tries each counting type in turn. It
    // returns -1 when none fits, which would fail the count check.
    auto count = [&row] {
      if (auto* c = dynamic_cast<Counting<BundledCompressorInstance>*>(row.effect.get())) return c->update_calls;
      if (auto* g = dynamic_cast<Counting<BundledGainInstance>*>(row.effect.get())) return g->update_calls;
      if (auto* l = dynamic_cast<Counting<BundledLimiterInstance>*>(row.effect.get())) return l->update_calls;
      if (auto* n = dynamic_cast<Counting<BundledNoiseGateInstance>*>(row.effect.get())) return n->update_calls;
      return -1;
    };
    row.effect->SetState(row.blob);
    EXPECT_EQ(Values(*row.effect), row.expected);
    EXPECT_EQ(count(), row.expected_updates);
    // No row leaves the effect dirty, not even the ones that clamp or ignore values.
    EXPECT_FALSE(row.effect->IsDirty());
  }
}

// The toggle constructor maps true to 1 and false to -1, with range -1..1 and no suffix. The
// ranged constructor takes name, suffix, default, minimum and maximum.
TEST(AudioPluginParameter, ConstructorsStoreAndCopies) {
  const AudioPluginParameter toggle_on("Switch", true);
  EXPECT_EQ(toggle_on.defaultValue, 1.0);
  EXPECT_EQ(toggle_on.Value(), 1.0);
  EXPECT_TRUE(toggle_on.isToggle);
  EXPECT_EQ(toggle_on.suffix, "");
  EXPECT_EQ(toggle_on.minValue, -1.0);
  EXPECT_EQ(toggle_on.maxValue, 1.0);
  EXPECT_EQ(AudioPluginParameter("Switch", false).Value(), -1.0);

  AudioPluginParameter level("Level", " dB", -6, -60, 12);
  EXPECT_FALSE(level.isToggle);
  // StoreValue returns true for an in-range value. A copy made afterwards carries the stored value
  // along with the default.
  EXPECT_TRUE(level.StoreValue(3));
  const AudioPluginParameter copy = level;
  EXPECT_EQ(copy.Value(), 3.0) << "a copy takes the current value";
  EXPECT_EQ(copy.defaultValue, -6.0);
  // A NaN is refused with false and the previous value stays. 100 is accepted but clamped to the
  // maximum 12.
  EXPECT_FALSE(level.StoreValue(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(level.Value(), 3.0);
  EXPECT_TRUE(level.StoreValue(100));
  EXPECT_EQ(level.Value(), 12.0);
}

// The editor path marks the effect dirty and recalculates once. SetState leaves the flag alone,
// and ClearDirty is the only call here that resets it.
TEST(BundledEffectState, TheEditorPathMarksChangedAndUpdates) {
  Counting<BundledGainInstance> gain;
  EXPECT_FALSE(gain.IsDirty());
  gain.ChangeInEditor();
  EXPECT_TRUE(gain.IsDirty());
  EXPECT_EQ(gain.update_calls, 1);
  gain.SetState(StateBlob({-3, 1}));
  EXPECT_TRUE(gain.IsDirty()) << "SetState never touches the flag";
  gain.ClearDirty();
  EXPECT_FALSE(gain.IsDirty());
}

}  // namespace
