// Draws the images of the user interface's resource tree into a folder, at twice their display
// size: the segmented display's digits, blank digit, colons and dots, the follow-playhead icon
// and the About window's application icon. Shapes only (no text, so no fonts and no display are
// needed), antialiased, and the same bytes on every run.
//
//   corvane_image_generator <folder>    writes <folder>/Images/...

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QString>

#include <array>
#include <cstdio>

namespace {

const QColor kLit(0x54, 0xcd, 0x7a);
const QColor kGhost(255, 255, 255, 15);

// The digit's frame in the 32 × 64 image: the centre lines of the segments and their
// thickness. Every segment is a hexagon whose points end short of the corners, so no two touch.
constexpr double kLeft = 6.5;
constexpr double kRight = 25.5;
constexpr double kTop = 6.5;
constexpr double kMiddle = 32.0;
constexpr double kBottom = 57.5;
constexpr double kHalf = 2.5;  // half the thickness
constexpr double kGap = 1.5;   // between a segment's point and the corner

QPolygonF Horizontal(double y) {
  const double a = kLeft + kGap;
  const double b = kRight - kGap;
  return QPolygonF({{a, y}, {a + kHalf, y - kHalf}, {b - kHalf, y - kHalf}, {b, y}, {b - kHalf, y + kHalf},
                    {a + kHalf, y + kHalf}});
}

QPolygonF Vertical(double x, double top, double bottom) {
  const double a = top + kGap;
  const double b = bottom - kGap;
  return QPolygonF({{x, a}, {x + kHalf, a + kHalf}, {x + kHalf, b - kHalf}, {x, b}, {x - kHalf, b - kHalf},
                    {x - kHalf, a + kHalf}});
}

// Segments a to g.
std::array<QPolygonF, 7> Segments() {
  return {Horizontal(kTop),
          Vertical(kRight, kTop, kMiddle),
          Vertical(kRight, kMiddle, kBottom),
          Horizontal(kBottom),
          Vertical(kLeft, kMiddle, kBottom),
          Vertical(kLeft, kTop, kMiddle),
          Horizontal(kMiddle)};
}

// Which segments (a to g) each digit lights; the eleventh entry is the blank digit.
constexpr std::array<const char*, 11> kDigitSegments = {"abcdef", "bc",      "abdeg", "abcdg", "bcfg", "acdfg",
                                                        "acdefg", "abc",     "abcdefg", "abcdfg", ""};

QImage Blank(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

QImage Digit(const char* lit) {
  QImage image = Blank(32, 64);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const auto segments = Segments();
  for (int i = 0; i < 7; ++i) {
    const bool on = QString::fromLatin1(lit).contains(QLatin1Char(static_cast<char>('a' + i)));
    painter.setBrush(on ? kLit : kGhost);
    painter.drawPolygon(segments[static_cast<std::size_t>(i)]);
  }
  return image;
}

// Squares of the segments' thickness, centred on x = 8 of a 16 × 64 image.
QImage Marks(std::initializer_list<double> centres, bool on) {
  QImage image = Blank(16, 64);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(on ? kLit : kGhost);
  for (double y : centres) painter.drawRect(QRectF(8 - kHalf, y - kHalf, 2 * kHalf, 2 * kHalf));
  return image;
}

// A playhead (a line with a small head on top) and an arrow beside it pointing the way it runs.
QImage CatchPlayhead() {
  QImage image = Blank(32, 32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawRect(QRectF(9, 8, 2, 20));
  painter.drawPolygon(QPolygonF({{5, 4}, {15, 4}, {10, 10}}));
  painter.drawRect(QRectF(15, 17, 8, 2));
  painter.drawPolygon(QPolygonF({{22, 12}, {28, 18}, {22, 24}}));
  return image;
}

// A rounded dark square with green level bars of a spoken phrase, and a thin lighter rim.
QImage AppIcon() {
  QImage image = Blank(256, 256);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x33, 0x30, 0x3f), 4));
  painter.setBrush(QColor(0x23, 0x21, 0x2b));
  painter.drawRoundedRect(QRectF(10, 10, 236, 236), 48, 48);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kLit);
  constexpr std::array<int, 11> heights = {28, 60, 104, 140, 92, 156, 120, 72, 112, 52, 24};
  constexpr double bar = 12;
  constexpr double step = 17;
  const double left = 128 - (heights.size() * step - (step - bar)) / 2;
  for (std::size_t i = 0; i < heights.size(); ++i) {
    const double h = heights[i];
    painter.drawRoundedRect(QRectF(left + static_cast<double>(i) * step, 128 - h / 2, bar, h), bar / 2, bar / 2);
  }
  return image;
}

bool Save(const QImage& image, const QDir& folder, const QString& name) {
  const QString path = folder.filePath(name);
  if (!image.save(path, "PNG")) {
    std::fprintf(stderr, "corvane_image_generator: cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: corvane_image_generator <folder>\n");
    return 2;
  }
  QDir root(QString::fromLocal8Bit(argv[1]));
  if (!root.mkpath(QStringLiteral("Images/SegmentedLCD"))) {
    std::fprintf(stderr, "corvane_image_generator: cannot make the folders under %s\n", argv[1]);
    return 1;
  }
  const QDir images(root.filePath(QStringLiteral("Images")));
  const QDir lcd(images.filePath(QStringLiteral("SegmentedLCD")));
  bool ok = true;
  for (int digit = 0; digit < 10; ++digit)
    ok = Save(Digit(kDigitSegments[static_cast<std::size_t>(digit)]), lcd, QStringLiteral("%1@2x.png").arg(digit)) && ok;
  ok = Save(Digit(kDigitSegments[10]), lcd, QStringLiteral("null@2x.png")) && ok;
  ok = Save(Marks({64.0 / 3, 128.0 / 3}, true), lcd, QStringLiteral("colon-on@2x.png")) && ok;
  ok = Save(Marks({64.0 / 3, 128.0 / 3}, false), lcd, QStringLiteral("colon-off@2x.png")) && ok;
  ok = Save(Marks({kBottom}, true), lcd, QStringLiteral("dot-on@2x.png")) && ok;
  ok = Save(Marks({kBottom}, false), lcd, QStringLiteral("dot-off@2x.png")) && ok;
  ok = Save(CatchPlayhead(), images, QStringLiteral("iconCatchPlayHead@2x.png")) && ok;
  ok = Save(AppIcon(), images, QStringLiteral("about-app-icon.png")) && ok;
  return ok ? 0 : 1;
}
