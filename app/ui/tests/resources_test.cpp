// The user interface's resource tree as the program sees it (":/"): every file in place, the
// images at their sizes, the three fonts, every document compiling (ahead of time, into the
// program); and the image generator's pictures read back against the segment table, the same
// bytes on every run.

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QResource>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "ui_test_main.h"
#include "ui_test_rig.h"

namespace {

// These are the QML documents expected in the resource tree, relative to its root. They are
// checked for presence with ":/" and compiled through "qrc:/".
const char* const kDocuments[] = {
    "BundledEffects/BundledEffectEditor.qml", "Controls/BorderedToolTip.qml", "Controls/CustomWindow.qml",
    "Controls/DecoratedBorders.qml",          "Controls/DragableMouseArea.qml", "Controls/DropDownMenu.qml",
    "Controls/DropZone.qml",                  "Controls/GroupBox.qml",          "Controls/HorizontalLevelMeter.qml",
    "Controls/LevelIndicator.qml",            "Controls/LightButton.qml",       "Controls/MirelButton.qml",
    "Controls/ModalDialog.qml",               "Controls/SegmentedLcdColon.qml", "Controls/SegmentedLcdDigit.qml",
    "Controls/SegmentedLcdDot.qml",           "Controls/Separator.qml",         "Controls/TexturedSeparator.qml",
    "Controls/TrackLevelMeter.qml",           "Fonts/Fonts.qml",                "Icons/CircleIcon.qml",
    "Icons/PauseIcon.qml",                    "Icons/PlayIcon.qml",             "Icons/PlusIcon.qml",
    "Tracks/ChapterMarkerArea.qml",           "Tracks/MasterTrackHeader.qml",   "Tracks/PluginSlots.qml",
    "Tracks/TrackHeader.qml",                 "AboutWindow.qml",                "ExportWindow.qml",
    "Footer/FooterArea.qml",                  "Header/HeaderArea.qml",          "Header/TimeLabel.qml",
};

// Each row holds an image's resource path and its size in pixels.
struct ImageRow {
  const char* path;
  int width;
  int height;
};

// The list has seven fixed rows plus ten digit rows, seventeen in all. That count is the number of
// files the generator test expects.
QList<ImageRow> Images() {
  QList<ImageRow> rows = {{"Images/about-app-icon.png", 256, 256},
                          {"Images/iconCatchPlayHead@2x.png", 32, 32},
                          {"Images/SegmentedLCD/null@2x.png", 32, 64},
                          {"Images/SegmentedLCD/colon-on@2x.png", 16, 64},
                          {"Images/SegmentedLCD/colon-off@2x.png", 16, 64},
                          {"Images/SegmentedLCD/dot-on@2x.png", 16, 64},
                          {"Images/SegmentedLCD/dot-off@2x.png", 16, 64}};
  static const char* const digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  // The array is static so that each row's const char* still points at live bytes after return.
  // Every call rebuilds the same strings.
  static QByteArray paths[10];
  for (int i = 0; i < 10; ++i) {
    paths[i] = QByteArray("Images/SegmentedLCD/") + digits[i] + "@2x.png";
    rows.append({paths[i].constData(), 32, 64});
  }
  return rows;
}

// The centre of each segment, a to g, in the 32 × 64 digit: the middle of its bar.
const QPoint kSegmentCentres[7] = {{16, 6}, {25, 19}, {25, 45}, {16, 57}, {6, 45}, {6, 19}, {16, 32}};
// The table is indexed by digit 0 to 9, with index 10 for the null image. Each entry lists the
// letters of its lit segments in the same a-to-g order as the centres.
const char* const kSegmentTable[11] = {"abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg",
                                       "acdefg", "abc", "abcdefg", "abcdfg", ""};

// A pixel counts as lit only when fully opaque with exact red and green values; blue is not
// compared. Sampling segment centres keeps soft edges out of this test.
bool IsLit(QRgb pixel) { return qAlpha(pixel) == 255 && qGreen(pixel) == 0xcd && qRed(pixel) == 0x54; }
// A faint pixel is partly transparent, with alpha from 1 to 39. A fully transparent pixel is
// neither lit nor faint.
bool IsGhost(QRgb pixel) { return qAlpha(pixel) > 0 && qAlpha(pixel) < 40; }

// The function returns the lit letters in order, so an image of 7 gives "abc". When a sampled
// pixel is neither lit nor faint, it returns a message instead, and QCOMPARE prints that message
// as the actual value.
QString LitSegments(const QImage& image) {
  QString lit;
  for (int i = 0; i < 7; ++i) {
    const QRgb pixel = image.pixel(kSegmentCentres[i]);
    if (IsLit(pixel)) lit += QChar('a' + i);
    else if (!IsGhost(pixel)) return QStringLiteral("segment %1 is neither lit nor faint").arg(QChar('a' + i));
  }
  return lit;
}

// The function runs the generator into folder and maps each written file's relative path to its
// bytes. A run longer than 60 seconds or a nonzero exit gives an empty map.
QMap<QString, QByteArray> Generate(const QString& folder) {
  QProcess generator;
  generator.start(QStringLiteral(CORVANE_IMAGE_GENERATOR), {folder});
  if (!generator.waitForFinished(60000) || generator.exitCode() != 0) return {};
  QMap<QString, QByteArray> files;
  QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    // mid() drops the folder and its separator, so "<folder>/Images/x.png" becomes "Images/x.png",
    // the form that the resource paths use. Unreadable files are left out.
    if (file.open(QIODevice::ReadOnly)) files.insert(path.mid(folder.size() + 1), file.readAll());
  }
  return files;
}

}  // namespace

// Qt Test runs the slots in declaration order. theDocumentsComeCompiled relies on
// everyDocumentCompiles having loaded every document before it.
class ResourcesTest : public QObject {
  Q_OBJECT

 private slots:
  // The documents that import Tarnu.Views and Tarnu.ViewModels compile against the program's
  // registration. QML's disk cache goes to a folder of this test's own (QML reads the variable
  // once, before it loads its first document).
  void initTestCase() {
    // diskCache_ already exists here, because members are built with the test object, before any
    // slot runs.
    qputenv("QML_DISK_CACHE_PATH", diskCache_.path().toLocal8Bit());
    rig_ = std::make_unique<morvish::tarnu::testing::UiTestRig>();
  }
  void cleanupTestCase() { rig_.reset(); }

  // Every message of any category fails the running test function.
  void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

  void everyFileIsInTheTree() {
    QStringList paths = {"Fonts/qmldir", "Fonts/Roboto-Regular.ttf", "Fonts/Roboto-Bold.ttf",
                         "Fonts/RobotoMono-Regular.ttf"};
    for (const char* document : kDocuments) paths << QString::fromLatin1(document);
    for (const ImageRow& row : Images()) paths << QString::fromLatin1(row.path);
    // The ":/" prefix makes QFile look only in the resources compiled into the program.
    for (const QString& path : paths) QVERIFY2(QFile::exists(":/" + path), qPrintable(path));
  }

  void imagesHaveTheirSizes() {
    for (const ImageRow& row : Images()) {
      const QImage image(QStringLiteral(":/") + QString::fromLatin1(row.path));
      QVERIFY2(!image.isNull(), row.path);
      // The sizes are in pixels, so the @2x digit images measure 32 by 64.
      QCOMPARE(image.size(), QSize(row.width, row.height));
    }
  }

  void fontsGiveTheirFamilies() {
    struct FontRow {
      const char* path;
      const char* family;
      bool bold;
    };
    for (const FontRow& row : {FontRow{":/Fonts/Roboto-Regular.ttf", "Roboto", false},
                               FontRow{":/Fonts/Roboto-Bold.ttf", "Roboto", true},
                               FontRow{":/Fonts/RobotoMono-Regular.ttf", "Roboto Mono", false}}) {
      // addApplicationFont returns -1 when the data cannot be read as a font.
      const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(row.path));
      QVERIFY2(id >= 0, row.path);
      const QStringList families = QFontDatabase::applicationFontFamilies(id);
      QVERIFY2(families.contains(QString::fromLatin1(row.family)), qPrintable(families.join(", ")));
      // styles() lists the styles of the family across every font registered so far, so each row
      // checks that its own weight is among them.
      const QStringList styles = QFontDatabase::styles(QString::fromLatin1(row.family));
      QVERIFY2(styles.contains(row.bold ? "Bold" : "Regular"), qPrintable(styles.join(", ")));
    }
  }

  void everyDocumentCompiles() {
    QQmlEngine engine;
    for (const char* document : kDocuments) {
      // A qrc document loads synchronously, so the status is already final when checked on the
      // next line.
      QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/") + QString::fromLatin1(document)));
      QVERIFY2(component.status() == QQmlComponent::Ready, qPrintable(document + (": " + component.errorString())));
    }
  }

  // The documents come compiled with the program: QML takes their byte code from it and
  // compiles none at run time, so every document this test loaded left nothing in QML's disk
  // cache (where QML stores what it compiles itself).
  void theDocumentsComeCompiled() {
    // An invalid temporary folder means the cache path set at start-up pointed nowhere, so an
    // empty listing would prove nothing.
    QVERIFY(diskCache_.isValid());
    QStringList written;
    QDirIterator it(diskCache_.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) written << it.next().mid(diskCache_.path().size() + 1);
    // Any file found in the cache is named in the failure message.
    QVERIFY2(written.isEmpty(), qPrintable(written.join(", ")));
  }

  // The documents are stored zlib-compressed where that pays (the largest surely does), the
  // fonts and images, compressed already, as they are.
  void compressionFollowsTheKindOfFile() {
    // This document is not in kDocuments; it only serves to check compression.
    QResource largeDocument(QStringLiteral(":/Tracks/Clip.qml"));
    QVERIFY(largeDocument.isValid());
    QCOMPARE(largeDocument.compressionAlgorithm(), QResource::ZlibCompression);
    QStringList media = {"Fonts/Roboto-Regular.ttf", "Fonts/Roboto-Bold.ttf", "Fonts/RobotoMono-Regular.ttf"};
    for (const ImageRow& row : Images()) media << QString::fromLatin1(row.path);
    for (const QString& path : media) {
      QResource resource(QStringLiteral(":/") + path);
      QVERIFY2(resource.isValid(), qPrintable(path));
      // Each font and image must be stored uncompressed.
      QVERIFY2(resource.compressionAlgorithm() == QResource::NoCompression, qPrintable(path));
    }
  }

  void digitsFollowTheSegmentTable() {
    // Digit 10 stands for the null image, which pairs with the table's last entry.
    for (int digit = 0; digit <= 10; ++digit) {
      const QString name = digit == 10 ? QStringLiteral("null") : QString::number(digit);
      const QImage image =
          QImage(QStringLiteral(":/Images/SegmentedLCD/%1@2x.png").arg(name)).convertToFormat(QImage::Format_ARGB32);
      QCOMPARE(LitSegments(image), QString::fromLatin1(kSegmentTable[digit]));
      // Transparent outside the segments: the display's background shows through.
      QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
      QCOMPARE(qAlpha(image.pixel(31, 63)), 0);
      // Point (16, 19) lies between the centres of f (6, 19) and b (25, 19), inside the digit's
      // upper loop, where no segment is drawn.
      QCOMPARE(qAlpha(image.pixel(16, 19)), 0);
    }
  }

  void colonAndDotLightOnlyWhenOn() {
    for (const char* name : {"colon", "dot"}) {
      // The lambda counts lit and faint pixels over the whole image for one state, on or off.
      const auto litPixels = [&](const char* state) {
        const QImage image = QImage(QStringLiteral(":/Images/SegmentedLCD/%1-%2@2x.png").arg(name, state))
                                 .convertToFormat(QImage::Format_ARGB32);
        int lit = 0;
        int faint = 0;
        for (int y = 0; y < image.height(); ++y)
          for (int x = 0; x < image.width(); ++x) {
            lit += IsLit(image.pixel(x, y)) ? 1 : 0;
            faint += IsGhost(image.pixel(x, y)) ? 1 : 0;
          }
        return std::pair(lit, faint);
      };
      const auto on = litPixels("on");
      const auto off = litPixels("off");
      QVERIFY2(on.first > 0, name);
      // An off image may hold no lit pixel.
      QCOMPARE(off.first, 0);
      // Some of its pixels must still be faint.
      QVERIFY2(off.second > 0, "the dark mark still shows faintly");
    }
  }

  void theGeneratorWritesTheSameBytesEveryRun() {
    // Two separate folders keep the second run from finding or reusing the first run's files.
    QTemporaryDir first;
    QTemporaryDir second;
    const auto a = Generate(first.path());
    const auto b = Generate(second.path());
    // The generator must write exactly one file per image row. An empty map from a failed run also
    // fails here.
    QCOMPARE(a.size(), Images().size());
    QCOMPARE(a.keys(), b.keys());
    for (const QString& key : a.keys()) {
      QVERIFY2(a[key] == b[key], qPrintable(key));
      QFile built(":/" + key);
      QVERIFY(built.open(QIODevice::ReadOnly));
      // Besides being reproducible, the generated bytes must match the files in the program's
      // resource tree exactly.
      QVERIFY2(built.readAll() == a[key], qPrintable(key + " differs from the built tree's"));
    }
  }

 private:
  // The folder is created with the test object and removed when that object is destroyed.
  QTemporaryDir diskCache_;
  std::unique_ptr<morvish::tarnu::testing::UiTestRig> rig_;
};

CORVANE_UI_TEST_MAIN(ResourcesTest)
#include "resources_test.moc"
