// The stereo matrix fixture: out L = (in L + in R) x gain, out R = (in L - in R) x gain, so a
// host's channel mapping shows in every sample. Stereo in and out only.
//
// Parameters: "gain" (0 to 4), "editorWidth" (the editor's own width), "selfAutomate" and
// "tick": while "selfAutomate" is on, a 20 ms timer moves "tick" through
// setValueNotifyingHost, a change the plugin makes by itself, with no host action.
// State: the parameter values as XML.
//
// Built twice: CORVANE_TEST_NO_EDITOR makes the variant without an editor.

#include "fixture_processor.h"

#include <cmath>

namespace {

#if !CORVANE_TEST_NO_EDITOR
// 300 x 200 at first; the width then follows "editorWidth". Dark slate grey (#2f4f4f) all over,
// the colour tests look for, with a label at its top left that shows the size it painted at.
class MatrixEditor : public juce::AudioProcessorEditor,
                     private juce::AudioProcessorParameter::Listener,
                     private juce::AsyncUpdater {
 public:
  MatrixEditor(juce::AudioProcessor& processor, juce::AudioParameterInt& width)
      : juce::AudioProcessorEditor(processor), width_(width) {
    setSize(300, 200);
    width_.addListener(this);
    triggerAsyncUpdate();
  }
  ~MatrixEditor() override {
    width_.removeListener(this);
    cancelPendingUpdate();
  }

  void paint(juce::Graphics& g) override {
    g.fillAll(juce::Colours::darkslategrey);
    g.setColour(juce::Colours::white);
    g.setFont(16.0f);
    g.drawText("Matrix editor " + juce::String(getWidth()) + " x " + juce::String(getHeight()), 12, 12, getWidth() - 24,
               24, juce::Justification::centredLeft);
  }

 private:
  // Parameter changes may come from any thread; the size changes on the message thread.
  void parameterValueChanged(int, float) override { triggerAsyncUpdate(); }
  void parameterGestureChanged(int, bool) override {}
  void handleAsyncUpdate() override { setSize(width_.get(), 200); }

  juce::AudioParameterInt& width_;
};
#endif

class MatrixProcessor : public FixtureProcessor, private juce::Timer {
 public:
  MatrixProcessor()
      : FixtureProcessor(BusesProperties()
                                 .withInput("Input", juce::AudioChannelSet::stereo(), true)
                                 .withOutput("Output", juce::AudioChannelSet::stereo(), true)) {
    addParameter(gain_ = new juce::AudioParameterFloat(juce::ParameterID("gain", 1), "gain",
                                                       juce::NormalisableRange<float>(0.0f, 4.0f), 1.0f));
    addParameter(editorWidth_ = new juce::AudioParameterInt(juce::ParameterID("editorWidth", 1), "editorWidth",
                                                           100, 1000, 300));
    addParameter(selfAutomate_ =
                     new juce::AudioParameterBool(juce::ParameterID("selfAutomate", 1), "selfAutomate", false));
    addParameter(tick_ = new juce::AudioParameterFloat(juce::ParameterID("tick", 1), "tick",
                                                       juce::NormalisableRange<float>(0.0f, 1.0f), 0.0f));
    startTimer(20);
  }
  ~MatrixProcessor() override { stopTimer(); }

  bool isBusesLayoutSupported(const BusesLayout& layouts) const override {
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo() &&
           layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
  }

  void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override {
    if (buffer.getNumChannels() < 2) return;
    const float gain = gain_->get();
    float* left = buffer.getWritePointer(0);
    float* right = buffer.getWritePointer(1);
    for (int i = 0; i < buffer.getNumSamples(); ++i) {
      const float l = left[i];
      const float r = right[i];
      left[i] = (l + r) * gain;
      right[i] = (l - r) * gain;
    }
  }

#if !CORVANE_TEST_NO_EDITOR
  bool hasEditor() const override { return true; }
  juce::AudioProcessorEditor* createEditor() override { return new MatrixEditor(*this, *editorWidth_); }
#endif

  void getStateInformation(juce::MemoryBlock& destination) override {
    juce::XmlElement xml("CorvaneTestMatrix");
    for (auto* parameter : getParameters())
      if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter))
        xml.setAttribute(withId->paramID, static_cast<double>(parameter->getValue()));
    copyXmlToBinary(xml, destination);
  }

  void setStateInformation(const void* data, int size) override {
    const std::unique_ptr<juce::XmlElement> xml = getXmlFromBinary(data, size);
    if (xml == nullptr || !xml->hasTagName("CorvaneTestMatrix")) return;
    for (auto* parameter : getParameters())
      if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter))
        if (xml->hasAttribute(withId->paramID))
          withId->setValueNotifyingHost(static_cast<float>(xml->getDoubleAttribute(withId->paramID)));
  }

 private:
  void timerCallback() override {
    if (!selfAutomate_->get()) return;
    tick_->setValueNotifyingHost(std::fmod(tick_->get() + 0.125f, 1.0f));
  }

  juce::AudioParameterFloat* gain_ = nullptr;
  juce::AudioParameterInt* editorWidth_ = nullptr;
  juce::AudioParameterBool* selfAutomate_ = nullptr;
  juce::AudioParameterFloat* tick_ = nullptr;

  JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MatrixProcessor)
};

}  // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new MatrixProcessor(); }
