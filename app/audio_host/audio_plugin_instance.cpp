#include "audio_plugin_instance.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <utility>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLatin1String>
#include <QString>

#include "audio_plugin_description.h"
#include "audio_plugin_window.h"
#include "corvane/log.h"
#include "formatted_line.h"
#include "interleaved_channels.h"

namespace morvish::tarnu {

QSize EditorWindowSize(int editorWidth, int editorHeight, double ratio) {
  return QSize(static_cast<int>(static_cast<double>(editorWidth) / ratio),
               static_cast<int>(static_cast<double>(editorHeight) / ratio));
}

// The plugin's editor as a native child of a Qt dialog window: JUCE's X11 peer of the editor
// is a child of the window's X window. The window follows every change of the editor's size.
class AudioPluginInstance::ActiveEditor : public juce::ComponentListener {
 public:
  // The plugin's editor in a new shown window; null, with no window, for a plugin without an
  // editor, and unless Qt runs on X11.
  static std::unique_ptr<ActiveEditor> CreateActiveEditor(AudioPluginInstance& owner);

  // Takes both, sizes the window to the editor and follows the editor's size from then on.
  ActiveEditor(AudioPluginInstance& owner, std::unique_ptr<AudioPluginWindow> window,
               std::unique_ptr<juce::AudioProcessorEditor> editor);
  ~ActiveEditor() override;
  ActiveEditor(const ActiveEditor&) = delete;
  ActiveEditor& operator=(const ActiveEditor&) = delete;

  void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;

 private:
  void FitWindowToEditor();

  AudioPluginInstance& owner_;
  std::unique_ptr<AudioPluginWindow> window_;
  std::unique_ptr<juce::AudioProcessorEditor> editor_;
};

namespace {

// JUCE's peer of an editor is an X11 window and needs an X11 parent: under any other platform
// winId() is no X window, and JUCE without an X display crashes.
bool QtRunsOnX11() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr &&
         QGuiApplication::platformName() == QLatin1String("xcb");
}

}  // namespace

std::unique_ptr<AudioPluginInstance::ActiveEditor> AudioPluginInstance::ActiveEditor::CreateActiveEditor(
    AudioPluginInstance& owner) {
  if (!QtRunsOnX11()) {
    corvane::log::error("plugin editors need the X11 (xcb) platform");
    return nullptr;
  }
  if (!owner.plugin_) return nullptr;
  std::unique_ptr<juce::AudioProcessorEditor> editor(owner.plugin_->createEditorIfNeeded());
  if (!editor) return nullptr;
  editor->setOpaque(true);
  const QString title = QString::fromUtf8(owner.plugin_->getName().toRawUTF8());

  auto window = std::make_unique<AudioPluginWindow>();
  window->setCloseCallback([&owner] { owner.editorClosed_ = true; });
  window->setTitle(title);
  window->show();
  // Qt and JUCE talk to the X server over separate connections, which nothing orders: one round
  // trip on Qt's makes sure the server has made the window before JUCE makes its child.
  QGuiApplication::sync();
  editor->setScaleFactor(static_cast<float>(window->devicePixelRatio()));
  editor->addToDesktop(0, reinterpret_cast<void*>(window->winId()));
  return std::make_unique<ActiveEditor>(owner, std::move(window), std::move(editor));
}

AudioPluginInstance::ActiveEditor::ActiveEditor(AudioPluginInstance& owner, std::unique_ptr<AudioPluginWindow> window,
                                                std::unique_ptr<juce::AudioProcessorEditor> editor)
    : owner_(owner), window_(std::move(window)), editor_(std::move(editor)) {
  FitWindowToEditor();
  editor_->addComponentListener(this);
}

AudioPluginInstance::ActiveEditor::~ActiveEditor() {
  // A window that is still open raises the owner's flag once more. Closing it destroys its X
  // window and with it JUCE's child, which removeFromDesktop then finds gone.
  window_->close();
  editor_->removeComponentListener(this);
  editor_->removeFromDesktop();
  if (owner_.plugin_) owner_.plugin_->editorBeingDeleted(editor_.get());
  editor_.reset();
  window_.reset();
}

void AudioPluginInstance::ActiveEditor::componentMovedOrResized(juce::Component&, bool, bool) { FitWindowToEditor(); }

void AudioPluginInstance::ActiveEditor::FitWindowToEditor() {
  const QSize size = EditorWindowSize(editor_->getWidth(), editor_->getHeight(), window_->devicePixelRatio());
  window_->setFixedSize(size.width(), size.height());
}

AudioPluginInstance::AudioPluginInstance(std::unique_ptr<juce::AudioPluginInstance> plugin)
    : plugin_(std::move(plugin)) {
  if (plugin_) plugin_->addListener(this);
}

AudioPluginInstance::~AudioPluginInstance() {
  if (plugin_) plugin_->removeListener(this);
  processBuffer_.reset();
  editor_.reset();
  plugin_.reset();
}

std::shared_ptr<AbstractPluginDescription> AudioPluginInstance::GetDescription() const {
  if (!plugin_) return {};
  return std::make_shared<AudioPluginDescription>(plugin_->getPluginDescription());
}

std::vector<std::uint8_t> AudioPluginInstance::GetState() const {
  if (!plugin_) return {};
  juce::MemoryBlock block;
  plugin_->getStateInformation(block);
  const auto* bytes = static_cast<const std::uint8_t*>(block.getData());
  return std::vector<std::uint8_t>(bytes, bytes + block.getSize());
}

void AudioPluginInstance::SetState(const std::vector<std::uint8_t>& state) {
  // JUCE takes the size as an int: a larger blob is none the plugin could have written.
  if (!plugin_ || state.size() > static_cast<std::size_t>(INT_MAX)) return;
  plugin_->setStateInformation(state.data(), static_cast<int>(state.size()));
}

bool AudioPluginInstance::IsDirty() const { return changed_.load() == 1; }

void AudioPluginInstance::ClearDirty() { changed_.exchange(0); }

bool AudioPluginInstance::IsEditorOpen() {
  if (editorClosed_) {
    editor_.reset();
    editorClosed_ = false;
  }
  return editor_ != nullptr;
}

void AudioPluginInstance::ShowEditor() {
  editor_.reset();
  editor_ = ActiveEditor::CreateActiveEditor(*this);
  editorClosed_ = false;
}

void AudioPluginInstance::HideEditor() { editor_.reset(); }

void AudioPluginInstance::Prepare(double sampleRate, int /*numChannels*/, int maxBlockSize) {
  if (!plugin_) return;
  const int inputs = plugin_->getTotalNumInputChannels();
  const int outputs = plugin_->getTotalNumOutputChannels();
  const PrepareSettings settings = UsablePrepareSettings(sampleRate, maxBlockSize);
  LogFormatted("[INFO] ", "Preparing '%s' with sample_rate: %.2f, buffer_size: %d, input: %d, output %d",
               plugin_->getName().toRawUTF8(), settings.sampleRate, settings.blockSize, inputs, outputs);

  auto buffer = std::make_unique<ProcessBuffer>();
  buffer->blockSize = settings.blockSize;
  buffer->audio.setSize(std::max(inputs, outputs), settings.blockSize, false, false, false);
  // The plugin's MIDI output lands in this buffer after each block; Process empties it before
  // the next, keeping its memory. A buffer that is too small grows inside Process, on the audio
  // thread: 64 KiB holds several thousand events, more than any plugin writes in one 32-frame
  // block in practice (the engine reads no MIDI output).
  buffer->midi.ensureSize(64 * 1024);
  processBuffer_ = std::move(buffer);
  plugin_->prepareToPlay(settings.sampleRate, settings.blockSize);

  // JUCE's VST3 host sizes its bus tables in the first block it processes; one silent block
  // here keeps that allocation off the audio thread.
  juce::AudioBuffer<float>& audio = processBuffer_->audio;
  audio.clear();
  plugin_->processBlock(audio, processBuffer_->midi);
  processBuffer_->midi.clear();
}

void AudioPluginInstance::Process(float* interleaved, int numChannels, int numFrames) {
  if (interleaved == nullptr || numChannels < 1 || numFrames < 1) return;
  if (!plugin_ || !processBuffer_) return;
  juce::AudioBuffer<float>& audio = processBuffer_->audio;
  // A plugin that changed its own bus layout since Prepare may now be wider than the buffer;
  // it would touch channels that do not exist.
  const int width = std::max(plugin_->getTotalNumInputChannels(), plugin_->getTotalNumOutputChannels());
  if (audio.getNumChannels() < width) return;

  if (audio.getNumSamples() != numFrames) audio.setSize(audio.getNumChannels(), numFrames, false, false, true);

  const int bufferChannels = audio.getNumChannels();
  const std::size_t stride = static_cast<std::size_t>(numChannels);
  for (int c = 0; c < bufferChannels; ++c) {
    // Plugin inputs beyond the slot's channels take the frame's last channel: a mono slot
    // feeds every input.
    CopyChannelToPlanar(interleaved + std::min(c, numChannels - 1), stride, audio.getWritePointer(c), numFrames);
  }

  processBuffer_->midi.clear();
  plugin_->processBlock(audio, processBuffer_->midi);

  // A plugin narrower than the slot leaves it dry; its channels beyond the slot's are dropped.
  if (audio.getNumChannels() < numChannels || audio.getNumSamples() < numFrames) return;
  for (int c = 0; c < numChannels; ++c)
    CopyPlanarToChannel(audio.getReadPointer(c), interleaved + c, stride, numFrames);
}

void AudioPluginInstance::Reset() {
  if (plugin_) plugin_->reset();
}

void AudioPluginInstance::Release() {
  if (plugin_) plugin_->releaseResources();
}

std::optional<AudioPluginInstance::ProcessBufferShape> AudioPluginInstance::GetProcessBufferShape() const {
  if (!processBuffer_) return std::nullopt;
  return ProcessBufferShape{processBuffer_->blockSize, processBuffer_->audio.getNumChannels(),
                            processBuffer_->audio.getNumSamples()};
}

void AudioPluginInstance::audioProcessorParameterChanged(juce::AudioProcessor*, int, float) { changed_.exchange(1); }

void AudioPluginInstance::audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) { changed_.exchange(1); }

void AudioPluginInstance::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) {}

void AudioPluginInstance::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) {}

}  // namespace morvish::tarnu
