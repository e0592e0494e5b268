#pragma once
// One loaded VST3 plugin behind the plugin model: JUCE's instance of it, its changed flag, its
// editor, and the planar buffer that adapts the engine's interleaved blocks to the plugin.
//
// Threads: Process runs on the audio device thread or the export worker; it neither
// allocates nor frees unless a block is longer than the prepared size. Every other call,
// destruction included, runs on the GUI thread (JUCE's message thread): JUCE's VST3 instance
// hands its own destruction to the message thread and waits for it. Prepare replaces the
// process buffer and never runs while Process of the same instance runs. The plugin reports
// parameter and processor changes from any thread, the audio thread included; they only raise
// the atomic changed flag.
//
// The editor is the plugin's JUCE editor embedded as a native child in a Qt dialog window of
// its own (ActiveEditor), which needs Qt's X11 (xcb) platform: elsewhere no editor is shown.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QSize>

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin_model.h"

namespace morvish::tarnu {

// The size of the window around an editor of editorWidth x editorHeight device pixels on a
// screen of the given device pixel ratio: each side divided by the ratio and truncated.
QSize EditorWindowSize(int editorWidth, int editorHeight, double ratio);

class AudioPluginInstance : public AbstractPluginInstance, public juce::AudioProcessorListener {
 public:
  // The plugin's editor together with its window, while it is shown. GUI thread only.
  class ActiveEditor;

  // Takes the plugin and listens to it.
  explicit AudioPluginInstance(std::unique_ptr<juce::AudioPluginInstance> plugin);
  ~AudioPluginInstance() override;
  AudioPluginInstance(const AudioPluginInstance&) = delete;
  AudioPluginInstance& operator=(const AudioPluginInstance&) = delete;

  std::shared_ptr<AbstractPluginDescription> GetDescription() const override;
  std::vector<std::uint8_t> GetState() const override;
  // Restoring may make the plugin report every parameter, which marks the instance changed;
  // the instance itself never touches the flag here.
  void SetState(const std::vector<std::uint8_t>& state) override;
  bool IsDirty() const override;
  void ClearDirty() override;
  // Disposes of an editor whose window the user closed, then tells whether one is open.
  bool IsEditorOpen() override;
  // Replaces the open editor with a new one, in a window of its own; none for a plugin without
  // an editor, and none (with one "[ERROR] ..." line) unless Qt runs on the xcb platform.
  void ShowEditor() override;
  void HideEditor() override;
  // Prints "[INFO] Preparing ..." with the values used, then gives the plugin a new process
  // buffer as wide as its widest side, prepares it and lets it process one silent block.
  // numChannels is not used: the plugin's own layout decides the width.
  void Prepare(double sampleRate, int numChannels, int maxBlockSize) override;
  void Process(float* interleaved, int numChannels, int numFrames) override;
  void Reset() override;
  void Release() override;

  // The process buffer's shape, for tests; empty before the first Prepare.
  struct ProcessBufferShape {
    int blockSize = 0;
    int channels = 0;
    int frames = 0;
  };
  std::optional<ProcessBufferShape> GetProcessBufferShape() const;
  // JUCE's instance of the plugin, for tests and benchmarks.
  juce::AudioPluginInstance& GetJucePlugin() const { return *plugin_; }
  // Whether the editor's window was closed and the editor waits for disposal, for tests.
  bool EditorWindowWasClosed() const { return editorClosed_; }

  // juce::AudioProcessorListener: any thread.
  void audioProcessorParameterChanged(juce::AudioProcessor* processor, int parameterIndex, float newValue) override;
  void audioProcessorChanged(juce::AudioProcessor* processor, const ChangeDetails& details) override;
  void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor* processor, int parameterIndex) override;
  void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor* processor, int parameterIndex) override;

 private:
  struct ProcessBuffer {
    int blockSize = 0;
    juce::AudioBuffer<float> audio;
    // The plugin's MIDI input, always empty when a block starts.
    juce::MidiBuffer midi;
  };

  std::unique_ptr<juce::AudioPluginInstance> plugin_;
  std::atomic<int> changed_{0};
  std::unique_ptr<ActiveEditor> editor_;
  // Raised by the editor window's close callback; the closed editor is disposed of at the next
  // IsEditorOpen.
  bool editorClosed_ = false;
  std::unique_ptr<ProcessBuffer> processBuffer_;
};

}  // namespace morvish::tarnu
