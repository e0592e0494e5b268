// The plugin-process callback, instance handles, and the plugin-instance registry.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "plugin_instance_registry.h"
#include "plugin_model.h"
#include "spy_instance.h"

namespace {

using morvish::tarnu::AbstractPluginInstance;
using morvish::tarnu::FromHandle;
using morvish::tarnu::PluginInstanceRegistry;
using morvish::tarnu::ToHandle;
using morvish::tarnu::testing::SpyInstance;

// Widens the 64-bit handle through uintptr_t before making it a pointer, the opaque form that
// processPluginCallback and FromHandle take as their instance argument.
void* AsPointer(std::uint64_t handle) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle)); }

TEST(ProcessPluginCallback, ANullInstanceLeavesTheBufferAsItIs) {
  std::array<float, 64> buffer{};
  // Distinct, mostly non-zero values (index 0 gives -3.0, index 63 gives 12.75), so the memcmp
  // catches any write, including one that only clears samples.
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<float>(i) * 0.25f - 3.0f;
  const auto before = buffer;
  processPluginCallback(nullptr, buffer.data(), 2, 32);
  EXPECT_EQ(std::memcmp(buffer.data(), before.data(), sizeof buffer), 0);
}

TEST(ProcessPluginCallback, TheInstanceGetsExactlyTheBufferAndCounts) {
  struct Case {
    std::uint16_t channels;
    std::size_t frames;
  };
  std::array<float, 64> buffer{};
  // Covers stereo, mono, zero frames and a single frame; a fresh spy per case means a count of one
  // shows exactly one process call per callback.
  for (const Case& c : {Case{2, 32}, Case{1, 32}, Case{2, 0}, Case{1, 1}}) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.frames << " frames");
    SpyInstance spy;
    processPluginCallback(AsPointer(ToHandle(&spy)), buffer.data(), c.channels, c.frames);
    ASSERT_EQ(spy.process_count(), 1u);
    EXPECT_EQ(spy.process_call(0).buffer, buffer.data());
    EXPECT_EQ(spy.process_call(0).channels, c.channels);
    // Frames go in as size_t and reach the instance as int, so the expectation casts before
    // comparing.
    EXPECT_EQ(spy.process_call(0).frames, static_cast<int>(c.frames));
  }
}

// An implementation whose AbstractPluginInstance part does not sit at the object's address.
struct Unrelated {
  // The virtual destructor and the doubles give this first base its own data at the object's
  // start, which is meant to push the SpyInstance base, and so the interface, to a non-zero
  // offset.
  virtual ~Unrelated() = default;
  std::array<double, 4> padding{1, 2, 3, 4};
};
struct SpyBehindAnotherBase : Unrelated, SpyInstance {};

TEST(ProcessPluginCallback, HandlesPointAtTheInterfaceWhateverTheBaseOrder) {
  SpyBehindAnotherBase object;
  AbstractPluginInstance* instance = &object;
  // If the interface sat at the object's address, the test could not tell an adjusted pointer from
  // the raw object address, so it stops rather than pass vacuously.
  ASSERT_NE(static_cast<void*>(instance), static_cast<void*>(&object)) << "the fixture must move the interface";

  // The handle is made from the interface pointer, not from &object, and must come back as that
  // same adjusted address.
  const std::uint64_t handle = ToHandle(instance);
  EXPECT_EQ(FromHandle(AsPointer(handle)), instance);

  std::array<float, 8> buffer{};
  processPluginCallback(AsPointer(handle), buffer.data(), 2, 4);
  ASSERT_EQ(object.process_count(), 1u);
  EXPECT_EQ(object.process_call(0).buffer, buffer.data());
  EXPECT_EQ(object.process_call(0).frames, 4);
}

// Each step runs on the same registry, in order; `expect` lists the ids present afterwards.
TEST(PluginInstanceRegistry, KeepsOneInstancePerSlot) {
  PluginInstanceRegistry registry;
  auto first = std::make_shared<SpyInstance>();
  auto second = std::make_shared<SpyInstance>();
  auto third = std::make_shared<SpyInstance>();
  // The weak_ptr observes the first instance without owning it, so expiry shows when the registry
  // drops its last reference.
  std::weak_ptr<SpyInstance> first_watch = first;

  // An empty registry prepares nothing.
  registry.PrepareAll(48000.0, 2, 256);
  EXPECT_TRUE(registry.GetAllInstances().empty());

  registry.Insert(7, first);
  registry.Insert(9, second);
  // From here the registry is the first instance's only owner, so replacing slot 7 must destroy
  // it.
  first.reset();

  struct Step {
    const char* what;
    // A plain function pointer; the step lambdas capture nothing, so they convert to it.
    void (*apply)(PluginInstanceRegistry&, const std::shared_ptr<SpyInstance>&);
    std::set<std::uint64_t> expect;
  };
  // Inserting under an existing id replaces the entry rather than adding one, and removing an
  // absent id leaves the set unchanged.
  const Step steps[] = {
      {"replace slot 7", [](PluginInstanceRegistry& r, const std::shared_ptr<SpyInstance>& s) { r.Insert(7, s); },
       {7, 9}},
      {"remove slot 9", [](PluginInstanceRegistry& r, const std::shared_ptr<SpyInstance>&) { r.Remove(9); }, {7}},
      {"remove absent slot 42", [](PluginInstanceRegistry& r, const std::shared_ptr<SpyInstance>&) { r.Remove(42); },
       {7}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.apply(registry, third);
    std::set<std::uint64_t> ids;
    // Checks the map's keys and the size of GetAllInstances together, so the two views must agree
    // after every step.
    for (const auto& [id, instance] : registry.GetInstanceMap()) ids.insert(id);
    EXPECT_EQ(ids, step.expect);
    EXPECT_EQ(registry.GetAllInstances().size(), step.expect.size());
  }

  // The replaced instance had no other owner and is gone; slot 7 holds the third one.
  EXPECT_TRUE(first_watch.expired());
  EXPECT_EQ(registry.Find(7), third.get());
  EXPECT_EQ(registry.Find(9), nullptr);
  EXPECT_EQ(registry.Find(42), nullptr);

  // The registry's copy keeps an instance alive after it left the registry.
  auto kept = registry.GetAllInstances();
  registry.Clear();
  EXPECT_TRUE(registry.GetAllInstances().empty());
  EXPECT_EQ(registry.Find(7), nullptr);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].get(), third.get());
  // The second instance left slot 9 earlier, so only the test's own pointer still owns it; a count
  // of one shows the registry released its reference.
  EXPECT_EQ(second.use_count(), 1);
}

TEST(PluginInstanceRegistry, PrepareAllReachesEveryInstance) {
  PluginInstanceRegistry registry;
  std::vector<std::shared_ptr<SpyInstance>> spies;
  // Sparse ids show that PrepareAll reaches entries whatever their keys.
  for (std::uint64_t id : {3, 11, 12, 500}) {
    spies.push_back(std::make_shared<SpyInstance>());
    registry.Insert(id, spies.back());
  }
  registry.PrepareAll(44100.0, 2, 512);
  // A second call with other values must reach every spy again, recorded in call order after the
  // first.
  registry.PrepareAll(48000.0, 1, 128);
  for (const auto& spy : spies) {
    ASSERT_EQ(spy->prepare_calls().size(), 2u);
    EXPECT_EQ(spy->prepare_calls()[0].sample_rate, 44100.0);
    EXPECT_EQ(spy->prepare_calls()[0].channels, 2);
    EXPECT_EQ(spy->prepare_calls()[0].block_size, 512);
    EXPECT_EQ(spy->prepare_calls()[1].sample_rate, 48000.0);
    EXPECT_EQ(spy->prepare_calls()[1].channels, 1);
    EXPECT_EQ(spy->prepare_calls()[1].block_size, 128);
  }
}

TEST(PluginInstanceRegistry, LendsAVst3FormatManager) {
  PluginInstanceRegistry registry;
  // The manager holds exactly one format, and its name is VST3.
  ASSERT_EQ(registry.GetFormatManager().getNumFormats(), 1);
  EXPECT_EQ(registry.GetFormatManager().getFormat(0)->getName().toStdString(), "VST3");
}

}  // namespace
