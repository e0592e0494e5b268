// The built-in effects' editor: its parameter model on its own, then the four editors shown by
// real effects (offscreen), driven with mouse events on their windows.

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bundled_compressor_instance.h"
#include "bundled_effect.h"
#include "bundled_effect_data_adaptor.h"
#include "bundled_effect_editor.h"
#include "bundled_gain_instance.h"
#include "bundled_limiter_instance.h"
#include "bundled_noise_gate_instance.h"
#include "gui_warnings.h"
#include "plugin_instance_registry.h"
#include "pump_until.h"
#include "state_blob.h"

namespace {

using namespace morvish::tarnu;
using morvish::tarnu::testing::PumpUntil;
using morvish::tarnu::testing::StateBlob;
using morvish::tarnu::testing::TakeQtWarnings;

constexpr int kRatio = 1;     // the compressor's Ratio row
constexpr int kAttack = 2;    // the compressor's Attack row
constexpr int kAmount = 0;    // the gain's Amount row
constexpr int kPolarity = 1;  // the gain's Inverse Polarity row

// Makes rows the model itself would refuse to make, to see what data() does with them.
class ProbedAdaptor : public BundledEffectDataAdaptor {
 public:
  using BundledEffectDataAdaptor::BundledEffectDataAdaptor;
  // createIndex skips the bounds check that index() applies, so data() can be probed with rows
  // such as -1 or 1000.
  QModelIndex Row(int row) const { return createIndex(row, 0); }
};

// Parameters are taken from a fresh instance, so each call returns the defaults in a vector the
// test owns.
std::vector<AudioPluginParameter> CompressorParameters() { return BundledCompressorInstance().GetParameters(); }
std::vector<AudioPluginParameter> GainParameters() { return BundledGainInstance().GetParameters(); }

// ---- The parameter model, without a window ----

TEST(BundledEffectDataAdaptor, RolesAndInvalidValues) {
  auto parameters = CompressorParameters();
  // The adaptor gets the address of `parameters`, which stays alive for the whole test.
  ProbedAdaptor adaptor(&parameters);
  // The roles start at 257, one past Qt::UserRole (256), and run through 263 in the order the QML
  // reads them.
  const QHash<int, QByteArray> expected = {{257, "parameterName"},
                                           {258, "parameterValue"},
                                           {259, "parameterValueMin"},
                                           {260, "parameterValueMax"},
                                           {261, "parameterValueDefault"},
                                           {262, "parameterValueSuffix"},
                                           {263, "parameterValueIsContinuous"}};
  EXPECT_EQ(adaptor.roleNames(), expected);
  EXPECT_EQ(adaptor.rowCount(), 5);
  // The model is a flat list: the row count is the parameter count whatever parent is passed.
  EXPECT_EQ(adaptor.rowCount(adaptor.index(0)), 5) << "whatever the parent";

  const QModelIndex ratio = adaptor.index(kRatio);
  EXPECT_EQ(adaptor.data(ratio, 257).toString(), "Ratio");
  EXPECT_EQ(adaptor.data(ratio, 258), QVariant(2.0));
  EXPECT_EQ(adaptor.data(ratio, 259), QVariant(1.0));
  EXPECT_EQ(adaptor.data(ratio, 260), QVariant(30.0));
  EXPECT_EQ(adaptor.data(ratio, 261), QVariant(2.0));
  EXPECT_EQ(adaptor.data(ratio, 262).toString(), ":1");
  // Ratio is a continuous slider from 1 to 30 with default 2, shown with the suffix ":1".
  EXPECT_EQ(adaptor.data(ratio, 263), QVariant(true));

  auto gain = GainParameters();
  BundledEffectDataAdaptor gainAdaptor(&gain);
  // The gain's polarity row is a toggle, so it is not continuous and has no suffix.
  EXPECT_EQ(gainAdaptor.data(gainAdaptor.index(kPolarity), 263), QVariant(false));
  EXPECT_EQ(gainAdaptor.data(gainAdaptor.index(kPolarity), 262).toString(), "");

  // Role 264 is past the last role, and DisplayRole is not served, so both give an invalid
  // QVariant.
  EXPECT_FALSE(adaptor.data(ratio, 264).isValid());
  EXPECT_FALSE(adaptor.data(ratio, Qt::DisplayRole).isValid());
  // Row -1, row 5 (equal to the count) and row 1000 are all out of range, and every role on them
  // gives an invalid QVariant.
  for (int row : {-1, 5, 1000}) {
    SCOPED_TRACE(row);
    for (int role = 257; role <= 263; ++role) EXPECT_FALSE(adaptor.data(adaptor.Row(row), role).isValid());
  }
}

// Each row sends one float update and expects the value clamped into range and stored as a double.
// It also expects exactly one dataChanged for that row with role 258, and a callback that already
// sees the stored value.
TEST(BundledEffectDataAdaptor, UpdatesStoreReportAndCallBack) {
  struct Row {
    const char* what;
    bool gain;
    int row;
    float value;
    double stored;
  };
  const float infinity = std::numeric_limits<float>::infinity();
  const Row rows[] = {
      {"Ratio 45 stores the maximum", false, kRatio, 45.0f, 30.0},
      {"Ratio -5 stores the minimum", false, kRatio, -5.0f, 1.0},
      {"Ratio +infinity stores the maximum", false, kRatio, infinity, 30.0},
      {"Ratio 7.5", false, kRatio, 7.5f, 7.5},
      {"polarity on", true, kPolarity, 1.0f, 1.0},
      {"polarity off", true, kPolarity, -1.0f, -1.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto parameters = row.gain ? GainParameters() : CompressorParameters();
    // For gain rows the polarity is first set to the opposite of the target, so the update is a
    // real change. A target of 1 starts from -1, and a target of -1 starts from 1.
    if (row.gain) parameters[kPolarity].StoreValue(row.stored > 0 ? -1.0 : 1.0);
    BundledEffectDataAdaptor adaptor(&parameters);
    QSignalSpy changes(&adaptor, &QAbstractItemModel::dataChanged);
    std::vector<double> seen_in_callback;
    // The callback reads the parameter at call time, which proves the store happens before the
    // callback.
    adaptor.SetParameterChangedCallback([&] { seen_in_callback.push_back(parameters[row.row].Value()); });
    adaptor.updateParameterValueAtIndex(row.row, row.value);
    EXPECT_EQ(parameters[row.row].Value(), row.stored);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].toModelIndex().row(), row.row);
    EXPECT_EQ(changes[0][1].toModelIndex().row(), row.row);
    // The signal's top-left and bottom-right are both the updated row, and only the value role is
    // listed.
    EXPECT_EQ(changes[0][2].value<QList<int>>(), QList<int>({258}));
    EXPECT_EQ(seen_in_callback, std::vector<double>({row.stored})) << "the callback runs after the store";
  }
}

// A NaN value and indexes outside 0..4 are refused. No signal is sent, no callback runs and no
// parameter moves off its default.
TEST(BundledEffectDataAdaptor, RefusedUpdatesDoNothing) {
  struct Row {
    const char* what;
    int row;
    float value;
  };
  const Row rows[] = {
      {"NaN", kRatio, std::numeric_limits<float>::quiet_NaN()},
      {"index -1", -1, 3.0f},
      {"index 5 (the count)", 5, 3.0f},
      {"a large index", 1 << 30, 3.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto parameters = CompressorParameters();
    const auto before = BundledCompressorInstance().GetState();
    BundledEffectDataAdaptor adaptor(&parameters);
    QSignalSpy changes(&adaptor, &QAbstractItemModel::dataChanged);
    int calls = 0;
    adaptor.SetParameterChangedCallback([&] { ++calls; });
    adaptor.updateParameterValueAtIndex(row.row, row.value);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(calls, 0);
    // Every parameter is checked, not only the addressed row, so a stray write anywhere would
    // fail.
    for (std::size_t i = 0; i < parameters.size(); ++i)
      EXPECT_EQ(parameters[i].Value(), parameters[i].defaultValue) << parameters[i].name;
  }
}

// ---- The editors, shown by real effects ----

struct EditorCase {
  const char* identifier;
  const char* title;
  int width;
  int height;
  // Names are listed in row order, so names[i] is the label expected on row i.
  std::vector<const char*> names;
};

// One case per built-in editor, with its window title, fixed size and row labels. Compressor and
// gate differ in height because they show five and four rows.
const EditorCase kEditors[] = {
    {"CorvaneFX:Compressor", "Compressor", 400, 190, {"Threshold", "Ratio", "Attack", "Release", "Makeup Gain"}},
    {"CorvaneFX:Gain", "Gain", 400, 100, {"Amount", "Inverse Polarity"}},
    {"CorvaneFX:Limiter", "Limiter", 400, 100, {"Threshold", "Release"}},
    {"CorvaneFX:NoiseGate", "Noise Gate", 400, 160, {"Threshold", "Ratio", "Attack", "Release"}},
};

// Every item under `item` (the item included) named `name`, in the order of the visual tree.
void FindItems(QQuickItem* item, const QString& name, QList<QQuickItem*>& found) {
  // Walks the visual tree depth-first and checks each item before its children, so `found` lists
  // matches in tree order.
  if (item->objectName() == name) found.append(item);
  for (QQuickItem* child : item->childItems()) FindItems(child, name, found);
}

QQuickItem* FindItem(QQuickItem* item, const QString& name) {
  QList<QQuickItem*> found;
  FindItems(item, name, found);
  // Returns the first match in tree order, or null when nothing under `item` has that name.
  return found.isEmpty() ? nullptr : found.first();
}

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Throws away warnings left by earlier tests, so TearDown judges only this test's warnings.
    TakeQtWarnings();
    before_ = QGuiApplication::topLevelWindows();
  }
  void TearDown() override {
    // Destroys the instance, and with it any editor, before windows are counted. processEvents
    // lets deferred deletions finish first.
    instance_.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::topLevelWindows().size(), before_.size()) << "no window is left";
    EXPECT_EQ(TakeQtWarnings(), QStringList()) << "no warning";
  }

  BundledEffectInstance& Make(const char* identifier) {
    // The display name is left empty: only the identifier decides what CreateInstance builds.
    BundledEffectDescription description(identifier, "", BundledEffectVersion());
    auto made = description.CreateInstance(registry_, 48000, 2, 256);
    // CreateInstance returns a base-class pointer; the cast holds because only built-in
    // identifiers are passed. Resetting instance_ destroys any previous instance first.
    instance_.reset(static_cast<BundledEffectInstance*>(made.release()));
    return *instance_;
  }

  // The windows opened since the test began.
  QList<QWindow*> NewWindows() const {
    QList<QWindow*> windows;
    for (QWindow* window : QGuiApplication::topLevelWindows())
      if (!before_.contains(window)) windows.append(window);
    return windows;
  }

  // Shows the instance's editor and waits for its first frame.
  QQuickView* Show() {
    // Exactly one new window must appear. With none, or with several, the test gets a failure and
    // a null view.
    instance_->ShowEditor();
    const QList<QWindow*> windows = NewWindows();
    if (windows.size() != 1) {
      ADD_FAILURE() << windows.size() << " new windows";
      return nullptr;
    }
    // The cast is null if the new window is not a QQuickView; that is reported here and passed on
    // to the caller.
    auto* view = qobject_cast<QQuickView*>(windows.first());
    EXPECT_NE(view, nullptr);
    if (view != nullptr) {
      EXPECT_TRUE(PumpUntil([&] { return view->isExposed(); }));
    }
    return view;
  }

  static QQuickItem* Row(QQuickView* view, int row) {
    // Rows are named by index, so row 1 is found as "parameterRow1". Rows past the last give null.
    return FindItem(view->rootObject(), QStringLiteral("parameterRow%1").arg(row));
  }
  static QString Text(QQuickItem* item) { return item->property("text").toString(); }
  // Maps the item's centre to scene coordinates, which in a QQuickView are the window coordinates
  // QTest's mouse events take.
  static QPoint Centre(QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  }
  static BundledEffectDataAdaptor* Adaptor(QQuickView* view) {
    // The adaptor is read from the root object's "dataAdaptor" property, the same object the QML
    // rows are bound to.
    return qvariant_cast<BundledEffectDataAdaptor*>(view->rootObject()->property("dataAdaptor"));
  }
  // Reads from the effect rather than the adaptor, so a check sees what the effect actually holds.
  double Value(int row) const { return instance_->GetParameters()[static_cast<std::size_t>(row)].Value(); }

  // registry_ is declared before instance_, so it is destroyed after the instance that was created
  // with it.
  PluginInstanceRegistry registry_;
  std::unique_ptr<BundledEffectInstance> instance_;
  QList<QWindow*> before_;
};

TEST_F(EditorTest, EachEffectOpensItsWindowWithItsRows) {
  // Screenshots are taken only when this variable names a folder; otherwise that step is skipped.
  const char* screenshots = std::getenv("CORVANE_SCREENSHOT_DIR");
  for (const EditorCase& editor : kEditors) {
    SCOPED_TRACE(editor.title);
    Make(editor.identifier);
    QQuickView* view = Show();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->title(), editor.title);
    EXPECT_EQ(view->size(), QSize(editor.width, editor.height));
    // The fixed size shows up as equal minimum, maximum and current sizes.
    EXPECT_EQ(view->minimumSize(), view->size());
    EXPECT_EQ(view->maximumSize(), view->size());
    EXPECT_TRUE(view->flags().testFlag(Qt::Dialog));
    EXPECT_EQ(view->status(), QQuickView::Ready);
    EXPECT_TRUE(instance_->IsEditorOpen());
    for (std::size_t i = 0; i < editor.names.size(); ++i) {
      QQuickItem* row = Row(view, static_cast<int>(i));
      ASSERT_NE(row, nullptr) << i;
      EXPECT_EQ(Text(FindItem(row, "nameLabel")), editor.names[i]);
      // Every row fits the window.
      const QPointF bottom = row->mapToScene(QPointF(0, row->height()));
      // Each row's bottom edge must sit at least 16 pixels above the window's bottom edge.
      EXPECT_LE(bottom.y(), editor.height - 16) << editor.names[i];
    }
    // No row exists past the last expected name, so the editor shows exactly as many rows as the
    // effect has parameters.
    EXPECT_EQ(Row(view, static_cast<int>(editor.names.size())), nullptr);
    if (screenshots != nullptr) {
      // The first row off its default, so the picture shows the bar between the two.
      const AudioPluginParameter& first = instance_->GetParameters().front();
      // Moves the first parameter a quarter of the way from its minimum to its maximum, so the
      // captured bar differs from the default.
      Adaptor(view)->updateParameterValueAtIndex(
          0, static_cast<float>(first.minValue + 0.25 * (first.maxValue - first.minValue)));
      const QString folder = QString::fromLocal8Bit(screenshots) + QStringLiteral("/editors");
      QDir().mkpath(folder);
      // The file name is the title lower-cased with spaces turned into dashes: "Noise Gate"
      // becomes "noise-gate.png".
      const QString file = folder + "/" + QString(editor.title).toLower().replace(' ', '-') + ".png";
      EXPECT_TRUE(view->grabWindow().save(file)) << file.toStdString();
    }
    EXPECT_EQ(TakeQtWarnings(), QStringList());
    // Destroying the instance closes its editor, so on the next pass Show finds exactly one new
    // window.
    instance_.reset();
  }
}

TEST_F(EditorTest, AValueAboveTheMaximumShowsTheMaximum) {
  Make("CorvaneFX:Compressor");
  QQuickView* view = Show();
  ASSERT_NE(view, nullptr);
  // 45 is clamped to Ratio's maximum 30. The label shows it with one decimal and the suffix, as
  // "30.0:1".
  Adaptor(view)->updateParameterValueAtIndex(kRatio, 45.0f);
  EXPECT_EQ(Value(kRatio), 30.0);
  EXPECT_EQ(Text(FindItem(Row(view, kRatio), "valueLabel")), "30.0:1");
  // An update through the adaptor counts as an editor change, so the effect becomes dirty.
  EXPECT_TRUE(instance_->IsDirty());
}

TEST_F(EditorTest, TheGainsPolarityButtonTogglesIt) {
  BundledEffectInstance& gain = Make("CorvaneFX:Gain");
  QQuickView* view = Show();
  ASSERT_NE(view, nullptr);
  QQuickItem* button = FindItem(Row(view, kPolarity), "toggleButton");
  ASSERT_NE(button, nullptr);
  // Polarity starts at -1, which the button shows as "OFF".
  EXPECT_EQ(Text(button), "OFF");
  // Each row shows only the control that fits its parameter: no toggle on the continuous Amount
  // row, and no slider on the toggle row.
  EXPECT_FALSE(FindItem(Row(view, kAmount), "toggle")->isVisible());
  EXPECT_FALSE(FindItem(Row(view, kPolarity), "slider")->isVisible());
  QTest::mouseClick(view, Qt::LeftButton, {}, Centre(button));
  EXPECT_EQ(Value(kPolarity), 1.0);
  EXPECT_EQ(Text(button), "ON");
  EXPECT_TRUE(gain.IsDirty());
  // Clearing here means the dirty flag checked after the second click comes from that click alone.
  gain.ClearDirty();
  QTest::mouseClick(view, Qt::LeftButton, {}, Centre(button));
  EXPECT_EQ(Value(kPolarity), -1.0);
  EXPECT_EQ(Text(button), "OFF");
  EXPECT_TRUE(gain.IsDirty());
}

TEST_F(EditorTest, TwoQuickPressesOnAKnobRestoreTheDefault) {
  BundledEffectInstance& compressor = Make("CorvaneFX:Compressor");
  QQuickView* view = Show();
  ASSERT_NE(view, nullptr);
  BundledEffectDataAdaptor* adaptor = Adaptor(view);
  QQuickItem* row = Row(view, kAttack);
  const auto knob = [&] { return Centre(FindItem(row, "knob")); };

  // Presses 350 ms apart restore nothing.
  adaptor->updateParameterValueAtIndex(kAttack, 150.0f);
  compressor.ClearDirty();
  QTest::mouseClick(view, Qt::LeftButton, {}, knob());
  QTest::qWait(350);
  QTest::mouseClick(view, Qt::LeftButton, {}, knob());
  EXPECT_EQ(Value(kAttack), 150.0);
  // A click on the knob's centre without moving leaves the value alone, and two clicks 350 ms
  // apart are not taken as a double press.
  EXPECT_FALSE(compressor.IsDirty());

  // Presses 100 ms apart restore 10 ms.
  QTest::qWait(350);
  QTest::mouseClick(view, Qt::LeftButton, {}, knob());
  QTest::qWait(100);
  QTest::mouseClick(view, Qt::LeftButton, {}, knob());
  EXPECT_EQ(Value(kAttack), 10.0);
  // The default 10 is shown with one decimal and its " ms" suffix.
  EXPECT_EQ(Text(FindItem(row, "valueLabel")), "10.0 ms");
  EXPECT_TRUE(compressor.IsDirty());
}

TEST_F(EditorTest, DraggingASliderChangesTheValue) {
  BundledEffectInstance& compressor = Make("CorvaneFX:Compressor");
  QQuickView* view = Show();
  ASSERT_NE(view, nullptr);
  QQuickItem* row = Row(view, kRatio);
  QQuickItem* label = FindItem(row, "valueLabel");
  EXPECT_EQ(Text(label), "2.0:1");
  const QPoint start = Centre(FindItem(row, "knob"));
  QTest::mousePress(view, Qt::LeftButton, {}, start);
  // Drags the Ratio knob 60 pixels right in 10-pixel steps. The value must rise above the default
  // 2, and the label must match it to one decimal.
  for (int dx = 10; dx <= 60; dx += 10) QTest::mouseMove(view, start + QPoint(dx, 0));
  QTest::mouseRelease(view, Qt::LeftButton, {}, start + QPoint(60, 0));
  EXPECT_GT(Value(kRatio), 2.0);
  EXPECT_EQ(Text(label), QString::number(Value(kRatio), 'f', 1) + ":1");
  EXPECT_TRUE(compressor.IsDirty());
  compressor.ClearDirty();
  EXPECT_FALSE(compressor.IsDirty());
  // A second drag, 30 pixels back to the left, must set the dirty flag again after it was cleared.
  QTest::mousePress(view, Qt::LeftButton, {}, start + QPoint(60, 0));
  QTest::mouseMove(view, start + QPoint(30, 0));
  QTest::mouseRelease(view, Qt::LeftButton, {}, start + QPoint(30, 0));
  EXPECT_TRUE(compressor.IsDirty());
}

TEST_F(EditorTest, AChangeInTheEditorReachesTheSignalProcessing) {
  BundledEffectInstance& gain = Make("CorvaneFX:Gain");
  QQuickView* view = Show();
  ASSERT_NE(view, nullptr);
  const auto process = [&] {
    // 64 samples hold 2 channels of 32 frames, and sample 10 stands for the block.
    std::vector<float> block(64, 0.5f);
    gain.Process(block.data(), 2, 32);
    return block[10];
  };
  EXPECT_FLOAT_EQ(process(), 0.5f);
  Adaptor(view)->updateParameterValueAtIndex(kAmount, -20.0f);
  // -20 dB is a factor of 10^(-20/20) = 0.1, so 0.5 becomes 0.05.
  EXPECT_NEAR(process(), 0.05f, 1e-6);
  QTest::mouseClick(view, Qt::LeftButton, {}, Centre(FindItem(Row(view, kPolarity), "toggleButton")));
  // Turning polarity on flips the sign: 0.05 becomes -0.05.
  EXPECT_NEAR(process(), -0.05f, 1e-6);
}

TEST_F(EditorTest, SetStateChangesValuesButNotTheRows) {
  BundledEffectInstance& gain = Make("CorvaneFX:Gain");
  QQuickView* view = Show();
  ASSERT_NE(view, nullptr);
  QQuickItem* label = FindItem(Row(view, kAmount), "valueLabel");
  EXPECT_EQ(Text(label), "0.0 dB");
  gain.SetState(StateBlob({-20, 1}));
  EXPECT_EQ(Value(kAmount), -20.0);
  // SetState changes the stored value but sends no dataChanged, so the open editor's label keeps
  // showing the old value.
  EXPECT_EQ(Text(label), "0.0 dB") << "SetState reports no change to an open editor";
  Adaptor(view)->updateParameterValueAtIndex(kAmount, -12.5f);
  // An adaptor update does send dataChanged, so the label catches up to the value it was given.
  EXPECT_EQ(Text(label), "-12.5 dB");
}

TEST_F(EditorTest, ClosingShowingAgainHidingAndDestroying) {
  BundledEffectInstance& compressor = Make("CorvaneFX:Compressor");
  QQuickView* view = Show();
  ASSERT_NE(view, nullptr);
  Adaptor(view)->updateParameterValueAtIndex(kRatio, 4.0f);
  QPointer<QQuickView> watched(view);
  // Closing the window closes the editor at once, and the window object is deleted once events are
  // processed.
  view->close();
  EXPECT_FALSE(compressor.IsEditorOpen());
  QCoreApplication::processEvents();
  EXPECT_TRUE(watched.isNull()) << "the closed editor's window is gone";
  EXPECT_EQ(Value(kRatio), 4.0) << "the values stay";

  compressor.ShowEditor();
  // A second ShowEditor while the editor is open adds no second window.
  compressor.ShowEditor();
  EXPECT_EQ(NewWindows().size(), 1);
  EXPECT_TRUE(compressor.IsEditorOpen());
  compressor.HideEditor();
  EXPECT_FALSE(compressor.IsEditorOpen());
  // HideEditor removes the window, not just hides it, so no new top-level window is left.
  EXPECT_TRUE(NewWindows().isEmpty());

  compressor.ShowEditor();
  EXPECT_EQ(NewWindows().size(), 1);
  // Destroying the effect with its editor open also removes the window.
  instance_.reset();  // with its editor open
  EXPECT_TRUE(NewWindows().isEmpty());
}

// Every editor window runs in one QML engine that outlives the windows: two editors open at once
// share it, each keeps working when the other goes (whichever window came first), and an editor
// opened after all of them closed is made in the same engine, from the document compiled before.
TEST_F(EditorTest, EditorWindowsShareOneEngineThatOutlivesThem) {
  Make("CorvaneFX:Compressor");
  QQuickView* compressorView = Show();
  ASSERT_NE(compressorView, nullptr);
  QQmlEngine* engine = compressorView->engine();
  // The view's engine is the one BundledEffectEditorEngine returns, the engine every editor is
  // meant to share.
  EXPECT_EQ(engine, BundledEffectEditorEngine());

  BundledEffectDescription gainDescription("CorvaneFX:Gain", "", BundledEffectVersion());
  auto made = gainDescription.CreateInstance(registry_, 48000, 2, 256);
  // This second effect is owned here, not by the fixture, so the two can be destroyed in either
  // order.
  std::unique_ptr<BundledEffectInstance> gain(static_cast<BundledEffectInstance*>(made.release()));
  gain->ShowEditor();
  QQuickView* gainView = nullptr;
  for (QWindow* window : NewWindows())
    if (window != compressorView) gainView = qobject_cast<QQuickView*>(window);
  ASSERT_NE(gainView, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return gainView->isExposed(); }));
  EXPECT_EQ(gainView->engine(), engine);

  // The first window goes; the second still answers.
  instance_.reset();
  // Lets the compressor window's deferred deletion finish before the gain window is used.
  QCoreApplication::processEvents();
  QQuickItem* button = FindItem(Row(gainView, kPolarity), "toggleButton");
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(gainView, Qt::LeftButton, {}, Centre(button));
  EXPECT_EQ(gain->GetParameters()[kPolarity].Value(), 1.0);
  EXPECT_EQ(Text(button), "ON");
  gain.reset();
  QCoreApplication::processEvents();
  // With both effects destroyed, no window opened by this test remains.
  EXPECT_TRUE(NewWindows().isEmpty());

  // A new editor after every window closed: the same engine, the document ready, its rows there.
  Make("CorvaneFX:Limiter");
  QQuickView* limiterView = Show();
  ASSERT_NE(limiterView, nullptr);
  // The third editor reuses the engine from the first, even though every earlier window has been
  // destroyed.
  EXPECT_EQ(limiterView->engine(), engine);
  EXPECT_EQ(limiterView->status(), QQuickView::Ready);
  ASSERT_NE(Row(limiterView, 1), nullptr);
  // On the limiter, row 1 is Release, so the rows come from the limiter's parameters and not from
  // an earlier editor.
  EXPECT_EQ(Text(FindItem(Row(limiterView, 1), "nameLabel")), "Release");
  EXPECT_EQ(TakeQtWarnings(), QStringList());
}

// The base instance keeps one editor and drops it on HideEditor (this was a host test while no
// effect opened an editor).
TEST_F(EditorTest, ShowAndHide) {
  // The effect is built directly rather than through CreateInstance. The fixture's instance_ stays
  // empty, and this gain is destroyed before TearDown counts windows.
  BundledGainInstance gain;
  gain.ShowEditor();
  EXPECT_TRUE(gain.IsEditorOpen());
  gain.ShowEditor();
  // A repeated ShowEditor keeps the single window it already has.
  EXPECT_EQ(NewWindows().size(), 1);
  EXPECT_TRUE(gain.IsEditorOpen());
  gain.HideEditor();
  EXPECT_FALSE(gain.IsEditorOpen());
  EXPECT_TRUE(NewWindows().isEmpty());
}

}  // namespace
