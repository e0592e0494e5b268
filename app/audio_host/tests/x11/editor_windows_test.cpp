// VST3 plugin editors in windows of their own, on a private X server: the window's size,
// title and flags as Qt and the X server see them, JUCE's editor as a native child painting
// through the bridge, resizes that the plugin makes, the user's close and its later disposal,
// hiding, showing again, a plugin without an editor, and an instance destroyed with its editor
// open. No test may leave a Qt warning (an X error on Qt's connection is one).

#include <gtest/gtest.h>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio_plugin_description.h"
#include "audio_plugin_instance.h"
#include "corvane/testing/tools.h"
#include "gui_warnings.h"
#include "plugin_instance_registry.h"
#include "pump_until.h"
#include "test_plugins.h"
#include "x11_probe.h"

namespace {

using namespace morvish::tarnu;
using morvish::tarnu::testing::CopyTestPlugin;
using morvish::tarnu::testing::DescribeTestPlugin;
using morvish::tarnu::testing::PumpUntil;
using morvish::tarnu::testing::TakeQtWarnings;
using morvish::tarnu::testing::XGeometry;
using morvish::tarnu::testing::XNormalHints;
using morvish::tarnu::testing::XParentOf;
using morvish::tarnu::testing::XSendDeleteWindow;
using morvish::tarnu::testing::XWindowExists;
using morvish::tarnu::testing::XWindowName;

// The Matrix fixture's editor colour, juce::Colours::darkslategrey.
const QColor kEditorColour(0x2f, 0x4f, 0x4f);

// A fixture's bundle in the temporary home's ~/.vst3, copied once: the identifier hashes the
// path, which stays the same for the whole program.
std::string InstalledPlugin(const std::string& name) {
  const std::string folder = std::string(std::getenv("HOME")) + "/.vst3";
  const std::string bundle = folder + "/" + name + ".vst3";
  if (!std::filesystem::exists(bundle)) return CopyTestPlugin(name, folder);
  return bundle;
}

std::shared_ptr<AudioPluginInstance> Create(const std::string& name, PluginInstanceRegistry& registry) {
  const auto type = DescribeTestPlugin(InstalledPlugin(name));
  if (!type) return nullptr;
  const AudioPluginDescription description(*type);
  std::unique_ptr<AbstractPluginInstance> made = description.CreateInstance(registry, 48000, 2, 256);
  auto* instance = dynamic_cast<AudioPluginInstance*>(made.get());
  if (instance == nullptr) return nullptr;
  made.release();
  return std::shared_ptr<AudioPluginInstance>(instance);
}

// The top-level windows that were not there before.
std::vector<QWindow*> NewWindows(const QWindowList& before) {
  std::vector<QWindow*> made;
  for (QWindow* window : QGuiApplication::topLevelWindows())
    if (!before.contains(window)) made.push_back(window);
  return made;
}

juce::AudioProcessorEditor* Editor(AudioPluginInstance& instance) {
  return instance.GetJucePlugin().getActiveEditor();
}

// The X window of JUCE's peer of the editor; 0 without one.
unsigned long PeerWindow(juce::AudioProcessorEditor* editor) {
  if (editor == nullptr || editor->getPeer() == nullptr) return 0;
  return reinterpret_cast<unsigned long>(editor->getPeer()->getNativeHandle());
}

// What the X server shows of the window, its children included.
QImage Picture(QWindow& window) {
  QScreen* screen = window.screen();
  if (screen == nullptr) return {};
  return screen->grabWindow(window.winId()).toImage();
}

// The editor's colour at the centre and one pixel inside each edge and corner (the label sits
// at the top left, clear of them): the editor painted the whole window.
bool PaintedWhole(const QImage& picture, QSize size) {
  if (picture.size() != size) return false;
  const int w = size.width();
  const int h = size.height();
  const QPoint points[] = {{w / 2, h / 2}, {1, h / 2},     {w - 2, h / 2}, {w / 2, 1},
                           {w / 2, h - 2}, {w - 2, 1},     {1, h - 2},     {w - 2, h - 2}};
  for (const QPoint& point : points)
    if (picture.pixelColor(point) != kEditorColour) return false;
  return true;
}

// Saves what the X server shows of the window with an independent tool (ImageMagick's import)
// into the build tree's screenshots.
void SaveScreenshot(QWindow& window, const std::string& name) {
  const std::filesystem::path folder = std::filesystem::path(CORVANE_BINARY_DIR) / "screenshots" / "vst3";
  std::filesystem::create_directories(folder);
  corvane::testing::run_tool(
      {"/usr/bin/import", "-window", std::to_string(window.winId()), (folder / (name + ".png")).string()});
}

juce::AudioProcessorParameter* FindParameter(AudioPluginInstance& instance, const char* name) {
  for (auto* parameter : instance.GetJucePlugin().getParameters())
    if (parameter->getName(64) == name) return parameter;
  return nullptr;
}

class EditorWindows : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const QString& warning : TakeQtWarnings()) ADD_FAILURE() << "Qt warned: " << warning.toStdString();
  }

  // Shows the editor and checks the one new window it made; null when there is none.
  QWindow* ShowAndFind(AudioPluginInstance& instance) {
    const QWindowList before = QGuiApplication::topLevelWindows();
    instance.ShowEditor();
    const std::vector<QWindow*> made = NewWindows(before);
    EXPECT_EQ(made.size(), 1u);
    return made.size() == 1 ? made.front() : nullptr;
  }

  // Pumps until the window shows the whole editor, or fails.
  void ExpectPainted(QWindow& window) {
    QImage picture;
    const bool painted = PumpUntil([&] {
      picture = Picture(window);
      return PaintedWhole(picture, window.size());
    });
    EXPECT_TRUE(painted) << "the window shows " << picture.width() << " x " << picture.height() << ", centre "
        << (picture.isNull() ? std::string("none") : picture.pixelColor(picture.width() / 2, picture.height() / 2).name().toStdString());
  }

  PluginInstanceRegistry registry;
};

TEST(EditorWindowSizeTest, DividesByTheRatioAndTruncates) {
  struct Row {
    int width, height;
    double ratio;
    QSize expected;
  };
  for (const Row& row : {Row{600, 401, 1.5, {400, 267}}, Row{300, 200, 1.0, {300, 200}}, Row{301, 201, 2.0, {150, 100}}})
    EXPECT_EQ(EditorWindowSize(row.width, row.height, row.ratio), row.expected)
        << row.width << " x " << row.height << " at " << row.ratio;
}

TEST_F(EditorWindows, ShowMakesOneFixedDialogWithTheEditorAsItsChild) {
  const auto matrix = Create("CorvaneTestMatrix", registry);
  ASSERT_NE(matrix, nullptr);
  const int peersBefore = juce::ComponentPeer::getNumPeers();

  const auto start = std::chrono::steady_clock::now();
  QWindow* window = ShowAndFind(*matrix);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(matrix->IsEditorOpen());
  EXPECT_TRUE(window->flags().testFlag(Qt::Dialog));
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->title(), "CorvaneTestMatrix");
  EXPECT_EQ(window->minimumSize(), QSize(300, 200));
  EXPECT_EQ(window->maximumSize(), QSize(300, 200));
  EXPECT_EQ(window->size(), QSize(300, 200));
  // The X server's screen as Qt sees it: 96 logical dots per inch, one device pixel per pixel.
  EXPECT_EQ(window->devicePixelRatio(), 1.0);
  ASSERT_NE(window->screen(), nullptr);
  EXPECT_EQ(window->screen()->logicalDotsPerInch(), 96.0);

  juce::AudioProcessorEditor* editor = Editor(*matrix);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(juce::ComponentPeer::getNumPeers(), peersBefore + 1);
  const unsigned long peer = PeerWindow(editor);
  ASSERT_NE(peer, 0u);
  EXPECT_EQ(XParentOf(peer), std::optional<unsigned long>(window->winId()));

  EXPECT_TRUE(PumpUntil([&] { return XWindowName(window->winId()) == "CorvaneTestMatrix"; }));
  std::optional<morvish::tarnu::testing::XSizeLimits> hints;
  EXPECT_TRUE(PumpUntil([&] {
    hints = XNormalHints(window->winId());
    return hints && hints->minimum == QSize(300, 200) && hints->maximum == QSize(300, 200);
  }));
  ExpectPainted(*window);
  std::printf("editor shown and painted %lld ms after ShowEditor\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - start)
                                         .count()));
  EXPECT_EQ(XGeometry(window->winId()).value_or(QRect()).size(), QSize(300, 200));
  SaveScreenshot(*window, "matrix-editor-300");
}

TEST_F(EditorWindows, TheWindowFollowsTheEditorsOwnResize) {
  const auto matrix = Create("CorvaneTestMatrix", registry);
  ASSERT_NE(matrix, nullptr);
  QWindow* window = ShowAndFind(*matrix);
  ASSERT_NE(window, nullptr);
  juce::AudioProcessorEditor* editor = Editor(*matrix);
  ASSERT_NE(editor, nullptr);
  ExpectPainted(*window);

  juce::AudioProcessorParameter* width = FindParameter(*matrix, "editorWidth");
  ASSERT_NE(width, nullptr);
  width->setValueNotifyingHost(width->getValueForText("420"));
  ASSERT_TRUE(PumpUntil([&] { return editor->getWidth() == 420; }));
  // The listener resized the window at once, without waiting for events.
  EXPECT_EQ(editor->getHeight(), 200);
  EXPECT_EQ(window->minimumSize(), QSize(420, 200));
  EXPECT_EQ(window->maximumSize(), QSize(420, 200));
  EXPECT_EQ(window->size(), QSize(420, 200));

  EXPECT_TRUE(PumpUntil([&] {
    const auto hints = XNormalHints(window->winId());
    return XGeometry(window->winId()).value_or(QRect()).size() == QSize(420, 200) && hints &&
           hints->minimum == QSize(420, 200) && hints->maximum == QSize(420, 200);
  }));
  ExpectPainted(*window);
  SaveScreenshot(*window, "matrix-editor-420");
}

TEST_F(EditorWindows, AClosedWindowIsDisposedOfAtTheNextQuestion) {
  const auto matrix = Create("CorvaneTestMatrix", registry);
  ASSERT_NE(matrix, nullptr);
  const int peersBefore = juce::ComponentPeer::getNumPeers();

  struct Way {
    const char* what;
    void (*close)(QWindow&);
  };
  const Way ways[] = {
      {"the window manager's close request", [](QWindow& window) { XSendDeleteWindow(window.winId()); }},
      {"QWindow::close", [](QWindow& window) { window.close(); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    QPointer<QWindow> window = ShowAndFind(*matrix);
    ASSERT_NE(window, nullptr);
    const unsigned long peer = PeerWindow(Editor(*matrix));
    ASSERT_NE(peer, 0u);
    ExpectPainted(*window);

    way.close(*window);
    EXPECT_TRUE(PumpUntil([&] { return !window->isVisible() && matrix->EditorWindowWasClosed(); }));
    // Nothing is disposed of until the owner is asked.
    EXPECT_FALSE(window.isNull());
    EXPECT_NE(Editor(*matrix), nullptr);

    EXPECT_FALSE(matrix->IsEditorOpen());
    EXPECT_FALSE(matrix->EditorWindowWasClosed());
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(Editor(*matrix), nullptr);
    EXPECT_EQ(juce::ComponentPeer::getNumPeers(), peersBefore);
    EXPECT_TRUE(PumpUntil([&] { return !XWindowExists(peer); }));
  }

  // A close, then a new editor before anyone asked: the new one stays open.
  QPointer<QWindow> closed = ShowAndFind(*matrix);
  ASSERT_NE(closed, nullptr);
  XSendDeleteWindow(closed->winId());
  ASSERT_TRUE(PumpUntil([&] { return matrix->EditorWindowWasClosed(); }));
  QWindow* window = ShowAndFind(*matrix);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(closed.isNull());
  EXPECT_TRUE(matrix->IsEditorOpen());
  EXPECT_EQ(QGuiApplication::topLevelWindows().size(), 1);
  EXPECT_EQ(juce::ComponentPeer::getNumPeers(), peersBefore + 1);
  ExpectPainted(*window);
}

TEST_F(EditorWindows, HideAndShowAgain) {
  const auto matrix = Create("CorvaneTestMatrix", registry);
  ASSERT_NE(matrix, nullptr);
  const int peersBefore = juce::ComponentPeer::getNumPeers();

  matrix->ShowEditor();
  matrix->ShowEditor();
  EXPECT_EQ(QGuiApplication::topLevelWindows().size(), 1);
  EXPECT_EQ(juce::ComponentPeer::getNumPeers(), peersBefore + 1);
  EXPECT_TRUE(matrix->IsEditorOpen());

  matrix->HideEditor();
  EXPECT_TRUE(QGuiApplication::topLevelWindows().isEmpty());
  EXPECT_EQ(juce::ComponentPeer::getNumPeers(), peersBefore);
  EXPECT_FALSE(matrix->IsEditorOpen());

  QWindow* window = ShowAndFind(*matrix);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(matrix->IsEditorOpen());
  ExpectPainted(*window);
}

TEST_F(EditorWindows, APluginWithoutAnEditorShowsNone) {
  const auto noEditor = Create("CorvaneTestNoEditor", registry);
  ASSERT_NE(noEditor, nullptr);
  const int peersBefore = juce::ComponentPeer::getNumPeers();
  noEditor->ShowEditor();
  EXPECT_TRUE(QGuiApplication::topLevelWindows().isEmpty());
  EXPECT_EQ(juce::ComponentPeer::getNumPeers(), peersBefore);
  EXPECT_FALSE(noEditor->IsEditorOpen());
}

TEST_F(EditorWindows, AnInstanceDestroyedWithItsEditorOpen) {
  const std::uint64_t slot = 7;
  const int peersBefore = juce::ComponentPeer::getNumPeers();
  QPointer<QWindow> window;
  unsigned long peer = 0;
  {
    std::shared_ptr<AudioPluginInstance> matrix = Create("CorvaneTestMatrix", registry);
    ASSERT_NE(matrix, nullptr);
    registry.Insert(slot, matrix);
    window = ShowAndFind(*matrix);
    ASSERT_NE(window, nullptr);
    peer = PeerWindow(Editor(*matrix));
    ASSERT_NE(peer, 0u);
    ExpectPainted(*window);
    registry.Remove(slot);
    EXPECT_EQ(matrix.use_count(), 1);
  }
  EXPECT_TRUE(window.isNull());
  EXPECT_TRUE(QGuiApplication::topLevelWindows().isEmpty());
  EXPECT_EQ(juce::ComponentPeer::getNumPeers(), peersBefore);
  EXPECT_TRUE(PumpUntil([&] { return !XWindowExists(peer); }));
  // What the plugin or JUCE still had queued runs against nothing.
  PumpUntil([] { return false; }, std::chrono::milliseconds(200));
}

}  // namespace
