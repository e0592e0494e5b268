// Effects loaded through the project view model: what the registry, the engine and the slot
// lists hold across loads, replacements and unloads, when the instances go, and what a loaded,
// bypassed and restored gain does to the audio.

#include <QGuiApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "corvane/testing/wav_writer.h"
#include "plugin_catalog.h"
#include "plugin_instance_registry.h"
#include "plugin_slot_data_adaptor.h"
#include "project_view_model.h"
#include "state_blob.h"
#include "track_view_model.h"
#include "ui_test_main.h"

using morvish::tarnu::AbstractPluginInstance;
using morvish::tarnu::PluginSlotDataAdaptor;
using morvish::tarnu::ProjectViewModel;
using morvish::tarnu::PromptMessageType;
using morvish::tarnu::testing::CoreFixture;
using morvish::tarnu::testing::StripSlots;

namespace {

// Qt Test runs each private slot below as one case, and init and cleanup give every case a fresh
// CoreFixture, so no registry, document or window carries over between cases. Each case drives the
// view model, then reads the results back through the controller's project_ queries, the plugin
// registry and a strip's slot lists. Instance lifetimes are watched through weak pointers, which
// the cases expect to expire only after renderAndTick has let the engine take its commands and the
// poll has run. Bools builds the expected per-slot flag lists from a brace list.
QList<bool> Bools(std::initializer_list<bool> values) { return QList<bool>(values); }

}  // namespace

class ProjectPluginsTest : public QObject {
  Q_OBJECT

 private:
  // Created in init and destroyed in cleanup, so the helpers below are valid only inside a case.
  std::unique_ptr<CoreFixture> fixture_;

  CoreFixture& fx() { return *fixture_; }
  ProjectViewModel& vm() { return fixture_->viewModel(); }
  std::int64_t track0() { return project_track_id_at(fx().controller(), 0); }
  // Returns -1 for an empty slot, which the unload and unknown-identifier cases compare against.
  std::int64_t slotId(std::int64_t trackId, int slot) {
    return project_plugin_slot_id_at(fx().controller(), trackId, slot);
  }

  // The only live instance of the registry.
  std::weak_ptr<AbstractPluginInstance> onlyInstance() {
    // Any count other than one gives an empty weak pointer, which reads as expired, so the check
    // that follows also fails on a missing or leftover instance.
    const auto all = fx().registry().GetAllInstances();
    return all.size() == 1 ? all.front() : nullptr;
  }

  // One block rendered and one poll: the engine takes its slot commands and reports what it
  // let go of.
  void renderAndTick() {
    fx().render(CoreFixture::kBlockFrames);
    vm().tick();
  }

 private slots:
  void init() { fixture_ = std::make_unique<CoreFixture>(); }
  void cleanup() { fixture_.reset(); }

  void loadReplaceAndUnloadKeepInstancesUntilTheEngineLetsGo() {
    fx().prepareForDevice();
    StripSlots strip(&vm(), static_cast<int>(track0()));
    QSignalSpy loaded(&vm(), &ProjectViewModel::loadedPluginsChanged);

    // Only slot 1 is filled, so the three list checks expect slots 0, 2 and 3 to read not ready,
    // unnamed and bypassed.
    vm().loadPlugin("CorvaneFX:Gain", 0, 1);
    QCOMPARE(loaded.count(), 1);
    const std::int64_t gainId = slotId(track0(), 1);
    QVERIFY(gainId >= 0);
    QVERIFY(fx().registry().Find(static_cast<std::uint64_t>(gainId)) != nullptr);
    QCOMPARE(strip.fxSlotReadyList(), Bools({false, true, false, false}));
    QCOMPARE(strip.fxSlotNameList(), QStringList({"", "Gain", "", ""}));
    QCOMPARE(strip.fxSlotBypassList(), Bools({true, false, true, true}));
    QVERIFY(!project_plugin_slot_is_bypassed(fx().controller(), static_cast<std::uint64_t>(gainId)));
    // A load leaves nothing to undo.
    QVERIFY(!project_can_undo(fx().controller()));
    const std::weak_ptr<AbstractPluginInstance> gain = onlyInstance();
    QVERIFY(!gain.expired());
    // A render and a poll with the gain still in place must not free it; only a release by the
    // engine does.
    renderAndTick();
    QVERIFY(!gain.expired());

    // A replacement: the old id leaves the registry, the old instance lives until released.
    vm().loadPlugin("CorvaneFX:Limiter", 0, 1);
    QCOMPARE(loaded.count(), 2);
    const std::int64_t limiterId = slotId(track0(), 1);
    QVERIFY(limiterId >= 0 && limiterId != gainId);
    // The replaced id leaves the registry at once, while the weak pointer shows the instance
    // itself is still alive.
    QVERIFY(fx().registry().Find(static_cast<std::uint64_t>(gainId)) == nullptr);
    QVERIFY(fx().registry().Find(static_cast<std::uint64_t>(limiterId)) != nullptr);
    QCOMPARE(strip.fxSlotNameList(), QStringList({"", "Limiter", "", ""}));
    QVERIFY(!gain.expired());
    // One block lets the engine drop the old gain, and the poll then releases the last owner.
    renderAndTick();
    QVERIFY(gain.expired());

    // An unload, the same way.
    const std::weak_ptr<AbstractPluginInstance> limiter = onlyInstance();
    QVERIFY(!limiter.expired());
    vm().unloadPlugin(0, 1);
    QCOMPARE(loaded.count(), 3);
    // The unloaded slot reads -1 at once, even though the limiter instance is still alive.
    QCOMPARE(slotId(track0(), 1), std::int64_t{-1});
    QVERIFY(fx().registry().GetAllInstances().empty());
    QCOMPARE(strip.fxSlotReadyList(), Bools({false, false, false, false}));
    QCOMPARE(strip.fxSlotNameList(), QStringList({"", "", "", ""}));
    QVERIFY(!limiter.expired());
    renderAndTick();
    QVERIFY(limiter.expired());

    // Unload all: the registry and the lists empty, the document keeps its slots.
    vm().loadPlugin("CorvaneFX:Gain", 0, 0);
    vm().loadPlugin("CorvaneFX:Compressor", -1, 3);
    renderAndTick();
    std::vector<std::weak_ptr<AbstractPluginInstance>> all;
    for (const auto& instance : fx().registry().GetAllInstances()) all.push_back(instance);
    QCOMPARE(all.size(), std::size_t{2});
    vm().unloadAllPlugins();
    // The count goes from 3 to 6: one for each of the two loads and one for the unload of all.
    QCOMPARE(loaded.count(), 6);
    QVERIFY(fx().registry().GetAllInstances().empty());
    QCOMPARE(strip.fxSlotReadyList(), Bools({false, false, false, false}));
    QCOMPARE(vm().fxSlotReadyList(), Bools({false, false, false, false}));
    // The names and the slot ids checked next stay in the document; only the readiness and the
    // instances go.
    QCOMPARE(strip.fxSlotNameList(), QStringList({"Gain", "", "", ""}));
    QVERIFY(slotId(track0(), 0) >= 0);
    QVERIFY(slotId(-1, 3) >= 0);
    renderAndTick();
    // Both instances expire after one more block and poll, as with a single unload.
    for (const auto& weak : all) QVERIFY(weak.expired());
  }

  // The poll reads the editor lists itself: a window the user closed is disposed of, and its
  // slot reads closed and is announced, within one poll, with nothing bound to the list.
  void aClosedEditorIsDisposedOfWithinOnePoll() {
    fx().prepareForDevice();
    morvish::tarnu::TrackViewModel strip(&vm(), static_cast<int>(track0()), 0);
    const QWindowList before = QGuiApplication::topLevelWindows();
    vm().loadPlugin("CorvaneFX:Gain", 0, 1);  // opens its editor
    // A QPointer turns null when the window is deleted, which is how the disposal is seen after
    // the poll.
    QPointer<QWindow> window;
    for (QWindow* shown : QGuiApplication::topLevelWindows())
      if (!before.contains(shown)) window = shown;
    QVERIFY(window != nullptr);
    renderAndTick();
    // The spy is made after the first poll, and the poll after it must announce nothing while the
    // editor stays open.
    QSignalSpy editorStates(&strip, &PluginSlotDataAdaptor::fxSlotEditorStateListChanged);
    renderAndTick();
    QCOMPARE(editorStates.count(), 0);
    window->close();
    // A poll alone, without a render, is enough to dispose of the closed editor.
    vm().tick();
    QVERIFY2(window.isNull(), "the poll disposed of the closed editor");
    QCOMPARE(editorStates.count(), 1);
    QCOMPARE(strip.fxSlotEditorStateList(), Bools({false, false, false, false}));
    // A second poll finds nothing changed and announces nothing again.
    vm().tick();
    QCOMPARE(editorStates.count(), 1);
  }

  void unknownIdentifierChangesNothing() {
    fx().prepareForDevice();
    QSignalSpy loaded(&vm(), &ProjectViewModel::loadedPluginsChanged);
    // Neither an unknown identifier nor an empty one raises a signal, fills a slot or creates an
    // instance.
    vm().loadPlugin("CorvaneFX:NoSuchEffect", 0, 0);
    vm().loadPlugin("", -1, 0);
    QCOMPARE(loaded.count(), 0);
    QCOMPARE(slotId(track0(), 0), std::int64_t{-1});
    QCOMPARE(slotId(-1, 0), std::int64_t{-1});
    QVERIFY(fx().registry().GetAllInstances().empty());
  }

  // A loaded gain acts on the track; a bypass restores the level and is stored in the document.
  void loadedGainActsAndBypassRestoresTheLevel() {
    const std::string path = fx().files() / "steady.wav";
    const corvane::testing::WavSpec spec;
    // Writes four seconds of a constant 0.5 signal at the spec's sample rate.
    QVERIFY(corvane::testing::write_wav(path, spec, static_cast<std::size_t>(4.0 * spec.sample_rate),
                                        corvane::testing::constant_samples(0.5)));
    fx().prepareForDevice();
    QSignalSpy prompts(&vm(), &ProjectViewModel::promptMessageOccurred);
    vm().importAudioFile(QUrl::fromLocalFile(QString::fromStdString(path)), 0, 0.0);
    // Waits until the clip is on the track and an Info prompt with empty text has arrived.
    QVERIFY(fx().pumpUntil([&] {
      return project_clip_count(fx().controller(), static_cast<std::uint64_t>(track0())) == 1 &&
             std::any_of(prompts.begin(), prompts.end(), [](const QList<QVariant>& args) {
               return args.at(0).value<PromptMessageType>() == PromptMessageType::Info &&
                      args.at(1).toString().isEmpty();
             });
    }));

    vm().loadPlugin("CorvaneFX:Gain", 0, 1);
    const std::int64_t id = slotId(track0(), 1);
    QVERIFY(id >= 0);
    AbstractPluginInstance* gain = fx().registry().Find(static_cast<std::uint64_t>(id));
    QVERIFY(gain != nullptr);
    gain->SetState(morvish::tarnu::testing::StateBlob({-6.0, -1.0}));
    // The file holds 16-bit PCM, so the expected level is the stored sample of 0.5 scaled back by
    // 32767.
    const float level = corvane::testing::wav_pcm16_value(0.5) / 32767.0f;
    // The expected level after -6 dB: 10^(-6/20) is about 0.501, so this is about half of level.
    const float halved = level * std::pow(10.0f, -6.0f / 20.0f);
    vm().startPlayback();
    // Renders 0.05-second blocks, with a poll after each so that slot commands reach the engine,
    // and returns the last sample of the first channel.
    const auto lastOf = [&](double seconds) {
      float last = 0.0f;
      for (double done = 0.0; done < seconds; done += 0.05) {
        last = fx().render(static_cast<std::size_t>(0.05 * CoreFixture::kSampleRate))[0].back();
        vm().tick();
      }
      return last;
    };
    float out = lastOf(0.5);
    // The tolerance of 1e-3 allows for the rounding of the 16-bit source.
    QVERIFY2(std::abs(out - halved) < 1e-3f, qPrintable(QString::number(out)));

    // The bypass is stored in the document, as the controller query that follows shows.
    vm().bypassPlugin(0, 1, true);
    QVERIFY(project_plugin_slot_is_bypassed(fx().controller(), static_cast<std::uint64_t>(id)));
    out = lastOf(0.3);
    // With the gain bypassed, the output returns to the unattenuated source level.
    QVERIFY2(std::abs(out - level) < 1e-3f, qPrintable(QString::number(out)));

    vm().bypassPlugin(0, 1, false);
    QVERIFY(!project_plugin_slot_is_bypassed(fx().controller(), static_cast<std::uint64_t>(id)));
    out = lastOf(0.3);
    // Clearing the bypass brings back the same -6 dB attenuation.
    QVERIFY2(std::abs(out - halved) < 1e-3f, qPrintable(QString::number(out)));
    vm().stopPlayback();
  }
};

// Expands to the test runner's main for this class.
CORVANE_UI_TEST_MAIN(ProjectPluginsTest)

#include "project_plugins_test.moc"
