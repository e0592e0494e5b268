// VST3 plugins behind the plugin model: descriptions, creation, channel mapping, state, the
// changed flag, the process buffer and the audio thread's rules, on the fixture plugins.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "audio_plugin_description.h"
#include "audio_plugin_instance.h"
#include "corvane/testing/stdout_capture.h"
#include "corvane_version.h"
#include "corvane/testing/test_files.h"
#include "plugin_instance_registry.h"
#include "plugin_model.h"
#include "pump_until.h"
#include "test_plugins.h"
#include "vesk/tests/support/allocation_counter.h"

namespace {

using namespace morvish::tarnu;
using corvane::testing::StdoutCapture;
using corvane::testing::TempFolder;
using morvish::tarnu::testing::CopyTestPlugin;
using morvish::tarnu::testing::DescribeTestPlugin;
using morvish::tarnu::testing::PumpUntil;
using morvish::tarnu::testing::TestPluginBundle;
using morvish::tarnu::testing::TestPluginLibrary;

std::shared_ptr<AudioPluginDescription> Describe(const std::string& bundle) {
  const auto type = DescribeTestPlugin(bundle);
  return type ? std::make_shared<AudioPluginDescription>(*type) : nullptr;
}

std::unique_ptr<AudioPluginInstance> Create(const AbstractPluginDescription& description,
                                            PluginInstanceRegistry& registry, double rate, int channels, int block) {
  std::unique_ptr<AbstractPluginInstance> made = description.CreateInstance(registry, rate, channels, block);
  auto* instance = dynamic_cast<AudioPluginInstance*>(made.get());
  if (instance == nullptr) return nullptr;
  made.release();
  return std::unique_ptr<AudioPluginInstance>(instance);
}

// Interleaved frames whose every sample differs from the others, by channel and by frame.
std::vector<float> Ramp(int channels, int frames) {
  std::vector<float> samples(static_cast<std::size_t>(channels * frames));
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      samples[static_cast<std::size_t>(i * channels + c)] = 0.01f * static_cast<float>(i + 1) - 0.3f * static_cast<float>(c);
  return samples;
}

std::vector<float> ProcessThroughCallback(AudioPluginInstance& instance, const std::vector<float>& input, int channels) {
  std::vector<float> buffer = input;
  processPluginCallback(static_cast<AbstractPluginInstance*>(&instance), buffer.data(),
                        static_cast<uint16_t>(channels), buffer.size() / static_cast<std::size_t>(channels));
  return buffer;
}

// JUCE's VST3 host adds a "Bypass" parameter of its own: parameters are found by name.
juce::AudioProcessorParameter* FindParameter(AudioPluginInstance& instance, const char* name) {
  for (auto* parameter : instance.GetJucePlugin().getParameters())
    if (parameter->getName(64) == name) return parameter;
  ADD_FAILURE() << "no parameter named " << name;
  return nullptr;
}

class Vst3Instance : public ::testing::Test {
 protected:
  PluginInstanceRegistry registry;
  std::shared_ptr<AudioPluginDescription> matrix = Describe(TestPluginBundle("CorvaneTestMatrix"));
  std::shared_ptr<AudioPluginDescription> mono = Describe(TestPluginBundle("CorvaneTestMono"));
};

TEST_F(Vst3Instance, DescriptionOfAPlugin) {
  ASSERT_NE(matrix, nullptr);
  EXPECT_EQ(matrix->GetName(), "CorvaneTestMatrix");
  EXPECT_EQ(matrix->GetNameLowerCase(), "corvanetestmatrix");
  EXPECT_EQ(matrix->GetFormat(), "VST3");
  EXPECT_EQ(matrix->GetManufacturer(), "Corvane Tests");
  EXPECT_EQ(matrix->GetManufacturerLowerCase(), "corvane tests");
  EXPECT_EQ(matrix->GetVersion(), CORVANE_VERSION);
  EXPECT_EQ(matrix->GetCategory(), "Fx");
  const std::string identifier = matrix->GetIdentifier();
  EXPECT_EQ(identifier.rfind("VST3-CorvaneTestMatrix-", 0), 0u) << identifier;
  EXPECT_TRUE(matrix->MatchesIdentifier(identifier));
  EXPECT_FALSE(mono->MatchesIdentifier(identifier));

  // The same plugin in another folder is another plugin to the host.
  TempFolder folder;
  const auto copy = Describe(CopyTestPlugin("CorvaneTestMatrix", folder / "vst3"));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->GetIdentifier(), identifier);
  EXPECT_FALSE(copy->MatchesIdentifier(identifier));
  EXPECT_TRUE(copy->MatchesIdentifier(copy->GetIdentifier()));

  const auto instance = Create(*matrix, registry, 48000, 2, 32);
  ASSERT_NE(instance, nullptr);
  const auto described = instance->GetDescription();
  ASSERT_NE(described, nullptr);
  EXPECT_EQ(described->GetIdentifier(), identifier);
  EXPECT_TRUE(matrix->MatchesIdentifier(described->GetIdentifier()));
}

TEST_F(Vst3Instance, ChannelMappingThroughTheCallback) {
  struct Row {
    const char* what;
    std::shared_ptr<AudioPluginDescription> description;
    int channels;
    // The expected output sample from the frame's input samples.
    float (*expected)(const float* frame, int channel);
  };
  const Row rows[] = {
      // Both plugin inputs receive x: out L = x + x; only channel 0 is written back.
      {"stereo plugin, mono slot", matrix, 1, [](const float* f, int) { return f[0] + f[0]; }},
      {"stereo plugin, stereo slot", matrix, 2, [](const float* f, int c) { return c == 0 ? f[0] + f[1] : f[0] - f[1]; }},
      // Narrower than the slot: processed, not written back.
      {"mono plugin, stereo slot", mono, 2, [](const float* f, int c) { return f[c]; }},
      {"mono plugin, mono slot", mono, 1, [](const float* f, int) { return -f[0]; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_NE(row.description, nullptr);
    const auto instance = Create(*row.description, registry, 48000, row.channels, 32);
    ASSERT_NE(instance, nullptr);
    const std::vector<float> input = Ramp(row.channels, 32);
    const std::vector<float> output = ProcessThroughCallback(*instance, input, row.channels);
    for (int i = 0; i < 32; ++i)
      for (int c = 0; c < row.channels; ++c)
        ASSERT_FLOAT_EQ(output[static_cast<std::size_t>(i * row.channels + c)],
                        row.expected(&input[static_cast<std::size_t>(i * row.channels)], c))
            << "frame " << i << ", channel " << c;
  }
}

TEST_F(Vst3Instance, CreationPrintsThePreparingLine) {
  struct Row {
    std::shared_ptr<AudioPluginDescription> description;
    const char* line;
  };
  const auto synth = Describe(TestPluginBundle("CorvaneTestSynth"));
  const Row rows[] = {
      {matrix, "[INFO] Preparing 'CorvaneTestMatrix' with sample_rate: 48000.00, buffer_size: 256, input: 2, output 2\n"},
      {mono, "[INFO] Preparing 'CorvaneTestMono' with sample_rate: 48000.00, buffer_size: 256, input: 1, output 1\n"},
      {synth, "[INFO] Preparing 'CorvaneTestSynth' with sample_rate: 48000.00, buffer_size: 256, input: 0, output 2\n"},
  };
  for (const Row& row : rows) {
    ASSERT_NE(row.description, nullptr);
    StdoutCapture capture;
    const auto instance = Create(*row.description, registry, 48000, 2, 256);
    EXPECT_NE(instance, nullptr);
    EXPECT_EQ(capture.text(), row.line);
  }
}

TEST_F(Vst3Instance, APluginThatIsGoneIsNotCreated) {
  TempFolder folder;
  const std::string bundle = CopyTestPlugin("CorvaneTestMono", folder / "vst3");
  const auto description = Describe(bundle);
  ASSERT_NE(description, nullptr);
  std::filesystem::remove_all(bundle);
  StdoutCapture capture;
  EXPECT_EQ(description->CreateInstance(registry, 48000, 2, 32), nullptr);
  EXPECT_EQ(capture.text(), "[ERROR] failed to create plugin instance for 'CorvaneTestMono': No compatible plug-in format exists for this plug-in\n");
}

// Before any device has started the engine's rate and block are 0.
TEST_F(Vst3Instance, UnusableSettingsPrepareAtTheDeviceRequest) {
  struct Row {
    double rate;
    int block;
    const char* printed;
    int buffer_frames;
  };
  const Row rows[] = {
      {0, 0, "sample_rate: 44100.00, buffer_size: 256,", 256},
      {std::numeric_limits<double>::quiet_NaN(), 64, "sample_rate: 44100.00, buffer_size: 64,", 64},
      {std::numeric_limits<double>::infinity(), 32, "sample_rate: 44100.00, buffer_size: 32,", 32},
      {-48000, 32, "sample_rate: 44100.00, buffer_size: 32,", 32},
      {48000, -1, "sample_rate: 48000.00, buffer_size: 256,", 256},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.printed);
    StdoutCapture capture;
    const auto instance = Create(*matrix, registry, row.rate, 0, row.block);
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(capture.text().find(row.printed), std::string::npos);
    ASSERT_TRUE(instance->GetProcessBufferShape());
    EXPECT_EQ(instance->GetProcessBufferShape()->frames, row.buffer_frames);
    EXPECT_DOUBLE_EQ(instance->GetJucePlugin().getSampleRate(), std::isfinite(row.rate) && row.rate > 0 ? row.rate : 44100.0);
    // It processes.
    const std::vector<float> input = Ramp(2, 16);
    EXPECT_FLOAT_EQ(ProcessThroughCallback(*instance, input, 2)[0], input[0] + input[1]);
  }
}

// "gain" at 0.5 through the host-side parameter; the next block takes it to the plugin.
void SetGainToHalf(AudioPluginInstance& instance) {
  juce::AudioProcessorParameter* gain = FindParameter(instance, "gain");
  ASSERT_NE(gain, nullptr);
  gain->setValue(0.5f / 4.0f);
  const std::vector<float> input = Ramp(2, 32);
  ASSERT_FLOAT_EQ(ProcessThroughCallback(instance, input, 2)[0], (input[0] + input[1]) * 0.5f);
}

TEST_F(Vst3Instance, StateGoesFromOneInstanceToAnother) {
  const auto source = Create(*matrix, registry, 48000, 2, 32);
  const auto target = Create(*matrix, registry, 48000, 2, 32);
  ASSERT_TRUE(source && target);
  SetGainToHalf(*source);
  const std::vector<std::uint8_t> state = source->GetState();
  ASSERT_FALSE(state.empty());

  target->ClearDirty();
  target->SetState(state);
  // JUCE's VST3 host reports every parameter while it restores a state it can read.
  EXPECT_TRUE(PumpUntil([&] { return target->IsDirty(); }));
  const std::vector<float> input = Ramp(2, 32);
  const std::vector<float> expected = ProcessThroughCallback(*source, input, 2);
  EXPECT_EQ(ProcessThroughCallback(*target, input, 2), expected);
  EXPECT_FLOAT_EQ(expected[1], (input[0] - input[1]) * 0.5f);
}

TEST_F(Vst3Instance, AStateItCannotReadChangesNothing) {
  const auto instance = Create(*matrix, registry, 48000, 2, 32);
  ASSERT_NE(instance, nullptr);
  SetGainToHalf(*instance);
  const std::vector<float> input = Ramp(2, 32);
  const std::vector<float> before = ProcessThroughCallback(*instance, input, 2);
  const std::vector<std::vector<std::uint8_t>> blobs = {
      {},
      {0x01},
      std::vector<std::uint8_t>(300, 0xa5),
      // JUCE's own binary XML header with nothing sensible behind it.
      {'V', 'C', '2', '!', 0x10, 0, 0, 0, '<', 'x', 'y', 'z', '/', '>', 0, 0},
  };
  for (const auto& blob : blobs) {
    SCOPED_TRACE(blob.size());
    instance->ClearDirty();
    instance->SetState(blob);
    EXPECT_FALSE(instance->IsDirty());
    EXPECT_EQ(ProcessThroughCallback(*instance, input, 2), before);
    EXPECT_FALSE(instance->IsDirty());
  }
}

TEST_F(Vst3Instance, ChangesThePluginReportsMarkItChanged) {
  const auto instance = Create(*matrix, registry, 48000, 2, 32);
  ASSERT_NE(instance, nullptr);
  juce::AudioProcessorParameter* gain = FindParameter(*instance, "gain");
  juce::AudioProcessorParameter* selfAutomate = FindParameter(*instance, "selfAutomate");
  juce::AudioProcessorParameter* tick = FindParameter(*instance, "tick");
  ASSERT_TRUE(gain && selfAutomate && tick);

  instance->ClearDirty();
  EXPECT_FALSE(instance->IsDirty());
  gain->setValueNotifyingHost(0.25f);
  EXPECT_TRUE(instance->IsDirty());
  instance->ClearDirty();
  EXPECT_FALSE(instance->IsDirty());

  // Switched on without notifying anyone; the next block takes it to the plugin, whose own
  // timer then moves "tick" with no host action.
  selfAutomate->setValue(1.0f);
  const std::vector<float> input = Ramp(2, 32);
  ProcessThroughCallback(*instance, input, 2);
  instance->ClearDirty();
  EXPECT_TRUE(PumpUntil([&] { return instance->IsDirty() && tick->getValue() > 0.0f; }));
}

TEST_F(Vst3Instance, PrepareMakesOneBufferOfTheLatestSize) {
  const auto synth = Describe(TestPluginBundle("CorvaneTestSynth"));
  struct Row {
    std::shared_ptr<AudioPluginDescription> description;
    int channels;
  };
  for (const Row& row : {Row{matrix, 2}, Row{mono, 1}, Row{synth, 2}}) {
    ASSERT_NE(row.description, nullptr);
    const auto instance = Create(*row.description, registry, 48000, 2, 256);
    ASSERT_NE(instance, nullptr);
    instance->Prepare(48000, 2, 64);
    const auto shape = instance->GetProcessBufferShape();
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->blockSize, 64);
    EXPECT_EQ(shape->frames, 64);
    EXPECT_EQ(shape->channels, row.channels);
  }
}

// What Process of 32-, 17- and 0-frame blocks, in a stereo and in a mono slot, calls as the
// audio thread. `stereo` keeps the last stereo output.
vesk_test::AllocationCounts CountProcessCalls(AudioPluginInstance& instance, std::vector<float>& stereo) {
  std::vector<float> monoFrames = Ramp(1, 32);
  vesk_test::reset_audio_allocation_counts();
  {
    vesk_test::AudioThreadScope scope;
    for (int round = 0; round < 3; ++round) {
      for (const int frames : {32, 17, 0, 32}) {
        instance.Process(stereo.data(), 2, frames);
        instance.Process(monoFrames.data(), 1, frames);
      }
    }
  }
  return vesk_test::audio_allocation_counts();
}

// JUCE's plugin client takes its processor's callback lock around each block (uncontended),
// so only allocations and frees are asserted here. The instrument has no audio input, and
// so no allocation of its own (see the next test): everything is counted.
TEST_F(Vst3Instance, ProcessNeitherAllocatesNorFrees) {
  const auto synth = Describe(TestPluginBundle("CorvaneTestSynth"));
  ASSERT_NE(synth, nullptr);
  const auto instance = Create(*synth, registry, 48000, 2, 32);
  ASSERT_NE(instance, nullptr);
  std::vector<float> stereo = Ramp(2, 32);
  const vesk_test::AllocationCounts counts = CountProcessCalls(*instance, stereo);
  EXPECT_EQ(counts.allocations, 0u) << vesk_test::realtime_report();
  EXPECT_EQ(counts.frees, 0u) << vesk_test::realtime_report();
  // It did process: the instrument's silence was written back.
  EXPECT_EQ(stereo, std::vector<float>(stereo.size(), 0.0f));
}

// JUCE 7.0.5's plugin client copies each input bus's channel map in every block: an
// allocation and a free of the plugin's own, inside its library, which are left out here.
// The host's path around a plugin with inputs must show nothing.
TEST_F(Vst3Instance, AroundAPluginWithInputsProcessNeitherAllocatesNorFrees) {
  const auto instance = Create(*matrix, registry, 48000, 2, 32);
  ASSERT_NE(instance, nullptr);
  void* library = ::dlopen(TestPluginLibrary(TestPluginBundle("CorvaneTestMatrix")).c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr) << "the plugin's library is not loaded";
  {
    vesk_test::ExcludeCallsFromLibrary pluginOwn(::dlsym(library, "GetPluginFactory"));
    ASSERT_TRUE(pluginOwn.found());
    std::vector<float> stereo = Ramp(2, 32);
    const vesk_test::AllocationCounts counts = CountProcessCalls(*instance, stereo);
    EXPECT_EQ(counts.allocations, 0u) << vesk_test::realtime_report();
    EXPECT_EQ(counts.frees, 0u) << vesk_test::realtime_report();
    EXPECT_NE(stereo, Ramp(2, 32));
  }
  ::dlclose(library);
}

// Samples that start a page right after an inaccessible one: a read before the first sample
// faults instead of passing unnoticed.
class GuardedSamples {
 public:
  explicit GuardedSamples(const std::vector<float>& samples) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    size_ = 2 * page;
    memory_ = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory_ == MAP_FAILED) std::abort();
    ::mprotect(memory_, page, PROT_NONE);
    data_ = reinterpret_cast<float*>(static_cast<char*>(memory_) + page);
    std::copy(samples.begin(), samples.end(), data_);
    count_ = samples.size();
  }
  ~GuardedSamples() { ::munmap(memory_, size_); }
  float* data() { return data_; }
  std::vector<float> values() const { return std::vector<float>(data_, data_ + count_); }

 private:
  void* memory_ = nullptr;
  std::size_t size_ = 0;
  float* data_ = nullptr;
  std::size_t count_ = 0;
};

TEST_F(Vst3Instance, CallsItCannotServeLeaveTheBufferAlone) {
  const auto instance = Create(*matrix, registry, 48000, 2, 32);
  ASSERT_NE(instance, nullptr);
  const std::vector<float> before = Ramp(2, 32);
  GuardedSamples samples(before);
  instance->Process(samples.data(), 0, 32);
  instance->Process(samples.data(), -1, 32);
  instance->Process(samples.data(), 2, 0);
  instance->Process(nullptr, 2, 32);
  processPluginCallback(nullptr, samples.data(), 2, 32);
  EXPECT_EQ(samples.values(), before);
  EXPECT_EQ(instance->GetProcessBufferShape()->frames, 32);
}

// A plugin whose channel count grew after Prepare (JUCE's host, told of a new layout, releases
// the plugin and prepares it again by itself) is wider than the process buffer: until the
// instance is prepared again, its slot passes dry instead of the plugin being handed channels
// the buffer does not have.
TEST_F(Vst3Instance, APluginWiderThanItsProcessBufferPassesDry) {
  const auto instance = Create(*mono, registry, 48000, 1, 32);
  ASSERT_NE(instance, nullptr);
  juce::AudioPluginInstance& plugin = instance->GetJucePlugin();
  plugin.releaseResources();
  juce::AudioProcessor::BusesLayout stereo;
  stereo.inputBuses.add(juce::AudioChannelSet::stereo());
  stereo.outputBuses.add(juce::AudioChannelSet::stereo());
  ASSERT_TRUE(plugin.setBusesLayout(stereo));
  plugin.prepareToPlay(48000, 32);
  ASSERT_EQ(plugin.getTotalNumInputChannels(), 2);
  ASSERT_EQ(plugin.getTotalNumOutputChannels(), 2);
  ASSERT_EQ(instance->GetProcessBufferShape()->channels, 1);

  const std::vector<float> mono = Ramp(1, 32);
  EXPECT_EQ(ProcessThroughCallback(*instance, mono, 1), mono);

  // Prepared again, as the device's next start does, it processes every slot.
  instance->Prepare(48000, 1, 32);
  EXPECT_EQ(instance->GetProcessBufferShape()->channels, 2);
  for (const int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    const std::vector<float> input = Ramp(channels, 32);
    std::vector<float> negated(input.size());
    std::transform(input.begin(), input.end(), negated.begin(), [](float x) { return -x; });
    EXPECT_EQ(ProcessThroughCallback(*instance, input, channels), negated);
  }
}

// JUCE's VST3 host leaves the plugin's MIDI output in the block's MIDI buffer. A plugin that
// passes on what it receives and adds a note of each block's own (the instrument fixture with
// "emitMidi" on; each output sample is the number of events it received) must receive no
// event in any block: its own output is never fed back to it, and the buffer that takes it
// does not grow on the audio thread.
TEST_F(Vst3Instance, APluginIsNeverFedItsOwnMidiOutput) {
  const auto synth = Describe(TestPluginBundle("CorvaneTestSynth"));
  ASSERT_NE(synth, nullptr);
  const auto instance = Create(*synth, registry, 48000, 2, 32);
  ASSERT_NE(instance, nullptr);
  juce::AudioProcessorParameter* emitMidi = FindParameter(*instance, "emitMidi");
  ASSERT_NE(emitMidi, nullptr);
  emitMidi->setValue(1.0f);

  // The fixture does emit: called directly with one MIDI buffer kept across blocks, it gets
  // its first block's note back in the second.
  juce::AudioBuffer<float> audio(2, 32);
  juce::MidiBuffer midi;
  for (const float received : {0.0f, 1.0f, 2.0f}) {
    instance->GetJucePlugin().processBlock(audio, midi);
    ASSERT_EQ(audio.getSample(1, 31), received);
  }

  // The instance's own MIDI buffer, sized when it was prepared, takes each block's output
  // without growing on the audio thread (JUCE's event lists grew in the blocks above).
  const std::vector<float> input = Ramp(2, 32);
  std::vector<std::vector<float>> outputs(8, input);
  vesk_test::reset_audio_allocation_counts();
  {
    vesk_test::AudioThreadScope scope;
    for (std::vector<float>& output : outputs) instance->Process(output.data(), 2, 32);
  }
  const vesk_test::AllocationCounts counts = vesk_test::audio_allocation_counts();
  EXPECT_EQ(counts.allocations, 0u) << vesk_test::realtime_report();
  EXPECT_EQ(counts.frees, 0u) << vesk_test::realtime_report();
  for (std::size_t block = 0; block < outputs.size(); ++block)
    EXPECT_EQ(outputs[block], std::vector<float>(input.size(), 0.0f)) << "block " << block;
}

// A plugin that writes some 9 KiB of MIDI in one block: the buffer a Prepare makes holds it
// without growing on the audio thread. A first burst lets JUCE's own event lists, on the host's
// and on the plugin's side, reach that size; the instance is then prepared again, with the
// burst off, so that only its fresh buffer meets the next burst.
TEST_F(Vst3Instance, AMidiBurstFitsTheBufferThatPrepareMade) {
  const auto synth = Describe(TestPluginBundle("CorvaneTestSynth"));
  ASSERT_NE(synth, nullptr);
  const auto instance = Create(*synth, registry, 48000, 2, 32);
  ASSERT_NE(instance, nullptr);
  juce::AudioProcessorParameter* emitMidi = FindParameter(*instance, "emitMidi");
  juce::AudioProcessorParameter* midiBurst = FindParameter(*instance, "midiBurst");
  ASSERT_NE(emitMidi, nullptr);
  ASSERT_NE(midiBurst, nullptr);
  const std::vector<float> input = Ramp(2, 32);
  std::vector<float> block = input;
  for (const float on : {1.0f, 0.0f}) {
    emitMidi->setValue(on);
    midiBurst->setValue(on);
    instance->Process(block.data(), 2, 32);
  }
  instance->Prepare(48000, 2, 32);
  emitMidi->setValue(1.0f);
  midiBurst->setValue(1.0f);

  std::vector<std::vector<float>> outputs(4, input);
  vesk_test::reset_audio_allocation_counts();
  {
    vesk_test::AudioThreadScope scope;
    for (std::vector<float>& output : outputs) instance->Process(output.data(), 2, 32);
  }
  const vesk_test::AllocationCounts counts = vesk_test::audio_allocation_counts();
  EXPECT_EQ(counts.allocations, 0u) << vesk_test::realtime_report();
  EXPECT_EQ(counts.frees, 0u) << vesk_test::realtime_report();
}

TEST_F(Vst3Instance, AnExportCopyProcessesLikeTheOriginal) {
  const auto original = Create(*matrix, registry, 48000, 2, 32);
  ASSERT_NE(original, nullptr);
  SetGainToHalf(*original);
  const auto description = original->GetDescription();
  ASSERT_NE(description, nullptr);
  std::unique_ptr<AbstractPluginInstance> copy = description->CreateInstance(registry, 48000, 2, 32);
  ASSERT_NE(copy, nullptr);
  original->CopyStateTo(*copy);

  const std::vector<float> input = Ramp(2, 32);
  std::vector<float> fromCopy = input;
  processPluginCallback(copy.get(), fromCopy.data(), 2, 32);
  EXPECT_EQ(fromCopy, ProcessThroughCallback(*original, input, 2));
  EXPECT_FLOAT_EQ(fromCopy[0], (input[0] + input[1]) * 0.5f);
}

// This program's Qt application is no GUI application: editors need Qt on X11, so none opens,
// one line says why, and nothing of JUCE's windowing is touched.
TEST_F(Vst3Instance, NoEditorWithoutX11) {
  const auto noEditor = Describe(TestPluginBundle("CorvaneTestNoEditor"));
  ASSERT_NE(noEditor, nullptr);
  for (const auto& description : {matrix, noEditor}) {
    const auto instance = Create(*description, registry, 48000, 2, 32);
    ASSERT_NE(instance, nullptr);
    const int peers = juce::ComponentPeer::getNumPeers();
    EXPECT_FALSE(instance->IsEditorOpen());
    StdoutCapture output;
    instance->ShowEditor();
    EXPECT_EQ(output.text(), "[ERROR] plugin editors need the X11 (xcb) platform\n");
    EXPECT_FALSE(instance->IsEditorOpen());
    EXPECT_EQ(instance->GetJucePlugin().getActiveEditor(), nullptr);
    EXPECT_EQ(juce::ComponentPeer::getNumPeers(), peers);
    instance->HideEditor();
    EXPECT_FALSE(instance->IsEditorOpen());
  }
}

}  // namespace
