#pragma once
// What every fixture plugin has and none tests: no programs, no tail, no editor and an empty
// state unless the fixture says otherwise, MIDI in and out as its build says, so that each
// fixture's source shows only its own behaviour.

#include <juce_audio_processors/juce_audio_processors.h>

class FixtureProcessor : public juce::AudioProcessor {
 public:
  using juce::AudioProcessor::AudioProcessor;

  const juce::String getName() const override { return JucePlugin_Name; }
  void prepareToPlay(double, int) override {}
  void releaseResources() override {}
  bool hasEditor() const override { return false; }
  juce::AudioProcessorEditor* createEditor() override { return nullptr; }
  double getTailLengthSeconds() const override { return 0.0; }
  bool acceptsMidi() const override { return JucePlugin_WantsMidiInput != 0; }
  bool producesMidi() const override { return JucePlugin_ProducesMidiOutput != 0; }
  int getNumPrograms() override { return 1; }
  int getCurrentProgram() override { return 0; }
  void setCurrentProgram(int) override {}
  const juce::String getProgramName(int) override { return {}; }
  void changeProgramName(int, const juce::String&) override {}
  void getStateInformation(juce::MemoryBlock&) override {}
  void setStateInformation(const void*, int) override {}
};
