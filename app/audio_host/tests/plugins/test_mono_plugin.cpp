// The mono fixture: one input and one output; out = -in, so a host that passes a slot through
// dry is told apart from one that processed it. A host may widen it to stereo in and out
// (nothing else is accepted), and then every channel is negated: a plugin whose channel count
// grows after the host prepared for it.

#include "fixture_processor.h"

namespace {

class MonoProcessor : public FixtureProcessor {
 public:
  MonoProcessor()
      : FixtureProcessor(BusesProperties()
                                 .withInput("Input", juce::AudioChannelSet::mono(), true)
                                 .withOutput("Output", juce::AudioChannelSet::mono(), true)) {}

  bool isBusesLayoutSupported(const BusesLayout& layouts) const override {
    const juce::AudioChannelSet input = layouts.getMainInputChannelSet();
    return input == layouts.getMainOutputChannelSet() &&
           (input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo());
  }
  void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override {
    for (int c = 0; c < buffer.getNumChannels(); ++c)
      juce::FloatVectorOperations::negate(buffer.getWritePointer(c), buffer.getReadPointer(c), buffer.getNumSamples());
  }

 private:
  JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MonoProcessor)
};

}  // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new MonoProcessor(); }
