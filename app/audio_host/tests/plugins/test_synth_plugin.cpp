// The instrument fixture: MIDI in and out, stereo out, no audio input; it plays silence. Hosts
// list it as an instrument because its category says so.
//
// Parameter "emitMidi" (off by default): while on, the plugin behaves as a MIDI thru that adds
// a note of its own. Every event it receives stays in its output, one note-on is added per
// block, and every output sample is the number of events it received in that block, so a host
// that feeds the plugin's output back to it shows a count that grows block after block.
// Parameter "midiBurst" (off by default): while on, with "emitMidi", each block adds 1000
// note-ons instead of one, some 9 KiB of MIDI.

#include "fixture_processor.h"

namespace {

class SynthProcessor : public FixtureProcessor {
 public:
  SynthProcessor() : FixtureProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)) {
    addParameter(emitMidi_ = new juce::AudioParameterBool(juce::ParameterID("emitMidi", 1), "emitMidi", false));
    addParameter(midiBurst_ = new juce::AudioParameterBool(juce::ParameterID("midiBurst", 1), "midiBurst", false));
  }

  bool isBusesLayoutSupported(const BusesLayout& layouts) const override {
    return layouts.getMainInputChannelSet().isDisabled() &&
           layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
  }
  void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override {
    if (!emitMidi_->get()) {
      buffer.clear();
      return;
    }
    const float received = static_cast<float>(midi.getNumEvents());
    for (int c = 0; c < buffer.getNumChannels(); ++c)
      juce::FloatVectorOperations::fill(buffer.getWritePointer(c), received, buffer.getNumSamples());
    const int notes = midiBurst_->get() ? 1000 : 1;
    for (int i = 0; i < notes; ++i) midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 0);
  }

 private:
  juce::AudioParameterBool* emitMidi_ = nullptr;
  juce::AudioParameterBool* midiBurst_ = nullptr;

  JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SynthProcessor)
};

}  // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new SynthProcessor(); }
