// The mono fixture: one input, one output, nothing else accepted; out = -in, so a host that
// passes a slot through dry is told apart from one that processed it.

#include <juce_audio_processors/juce_audio_processors.h>

namespace {

class MonoProcessor : public juce::AudioProcessor {
 public:
  MonoProcessor()
      : juce::AudioProcessor(BusesProperties()
                                 .withInput("Input", juce::AudioChannelSet::mono(), true)
                                 .withOutput("Output", juce::AudioChannelSet::mono(), true)) {}

  const juce::String getName() const override { return JucePlugin_Name; }
  bool isBusesLayoutSupported(const BusesLayout& layouts) const override {
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::mono() &&
           layouts.getMainOutputChannelSet() == juce::AudioChannelSet::mono();
  }
  void prepareToPlay(double, int) override {}
  void releaseResources() override {}
  void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override {
    if (buffer.getNumChannels() < 1) return;
    juce::FloatVectorOperations::negate(buffer.getWritePointer(0), buffer.getReadPointer(0),
                                        buffer.getNumSamples());
  }

  bool hasEditor() const override { return false; }
  juce::AudioProcessorEditor* createEditor() override { return nullptr; }
  double getTailLengthSeconds() const override { return 0.0; }
  bool acceptsMidi() const override { return false; }
  bool producesMidi() const override { return false; }
  int getNumPrograms() override { return 1; }
  int getCurrentProgram() override { return 0; }
  void setCurrentProgram(int) override {}
  const juce::String getProgramName(int) override { return {}; }
  void changeProgramName(int, const juce::String&) override {}
  void getStateInformation(juce::MemoryBlock&) override {}
  void setStateInformation(const void*, int) override {}

 private:
  JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MonoProcessor)
};

}  // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new MonoProcessor(); }
