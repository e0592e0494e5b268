// The instrument fixture: MIDI in, stereo out, no audio input; it plays silence. Hosts list
// it as an instrument because its category says so.

#include "fixture_processor.h"

namespace {

class SynthProcessor : public FixtureProcessor {
 public:
  SynthProcessor()
      : FixtureProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)) {}

  bool isBusesLayoutSupported(const BusesLayout& layouts) const override {
    return layouts.getMainInputChannelSet().isDisabled() &&
           layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
  }
  void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }

 private:
  JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SynthProcessor)
};

}  // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new SynthProcessor(); }
