// The mono fixture: one input, one output, nothing else accepted; out = -in, so a host that
// passes a slot through dry is told apart from one that processed it.

#include "fixture_processor.h"

namespace {

class MonoProcessor : public FixtureProcessor {
 public:
  MonoProcessor()
      : FixtureProcessor(BusesProperties()
                                 .withInput("Input", juce::AudioChannelSet::mono(), true)
                                 .withOutput("Output", juce::AudioChannelSet::mono(), true)) {}

  bool isBusesLayoutSupported(const BusesLayout& layouts) const override {
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::mono() &&
           layouts.getMainOutputChannelSet() == juce::AudioChannelSet::mono();
  }
  void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override {
    if (buffer.getNumChannels() < 1) return;
    juce::FloatVectorOperations::negate(buffer.getWritePointer(0), buffer.getReadPointer(0),
                                        buffer.getNumSamples());
  }

 private:
  JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MonoProcessor)
};

}  // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new MonoProcessor(); }
