/*
 * Paints prints with their marks, and pairs of matched prints joined by lines, into PNG files.
 * Both writers size a white canvas, let DrawPanel put down the title, the grey image and the
 * marks, add the legend underneath and hand the finished image to SavePng, which throws CException
 * when writing fails. Marks, pairs and masks are in image pixels, while origins and sizes on the
 * canvas are in picture pixels. Drawing text needs a living QGuiApplication.
 */
#include "pictures/print_picture.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "base/exception.h"

namespace dactyra {
namespace {

constexpr int kScale = 2;          // picture pixels per image pixel
constexpr int kTitleHeight = 22;   // above each print
constexpr int kLegendLine = 18;    // per legend entry
constexpr int kGap = 16;           // between two prints
constexpr double kMarkRadius = 5;  // picture pixels
constexpr double kStroke = 14;     // length of a direction stroke

// Takes 0xRRGGBB and ignores the top byte: 0xFF8C00 gives (255, 140, 0).
QColor ColourOf(uint32_t rgb) {
  return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// The print's grey image at picture scale, with the mask's border in orange.
QImage PrintImage(const PrintPanel& print) {
  QImage image(print.width, print.height, QImage::Format_RGB32);
  // A buffer is used only if it has exactly one entry per pixel. Otherwise the print is drawn
  // white, or without its border.
  const bool has_pixels = print.pixels.size() == static_cast<size_t>(print.width) * print.height;
  const bool has_mask = print.background.size() == static_cast<size_t>(print.width) * print.height;
  // Outside the image counts as background, so a print that reaches the edge gets its border there
  // too. It indexes the mask unguarded: test has_mask first.
  auto background = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= print.width || y >= print.height) return true;
    return print.background[static_cast<size_t>(y) * print.width + x] != 0;
  };
  for (int y = 0; y < print.height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < print.width; ++x) {
      // Pale grey, so that the marks stand out.
      const int grey =
          has_pixels ? 96 + print.pixels[static_cast<size_t>(y) * print.width + x] * 5 / 8 : 255;
      // Pixel 0 becomes 96 and 255 becomes 96 + 159 = 255, so the result stays within a byte.
      row[x] = qRgb(grey, grey, grey);
      if (has_mask && !background(x, y) &&
          (background(x - 1, y) || background(x + 1, y) || background(x, y - 1) ||
           background(x, y + 1))) {
        row[x] = qRgb(255, 140, 0);
      }
    }
  }
  // The default scaling does no smoothing: each pixel becomes a plain block of 2 by 2.
  return image.scaled(print.width * kScale, print.height * kScale);
}

void DrawMark(QPainter& painter, const PictureMark& mark, QPointF origin, bool hollow) {
  const QColor colour = ColourOf(mark.rgb);
  painter.setPen(QPen(colour, 2));
  painter.setBrush(hollow ? Qt::NoBrush : QBrush(colour));
  // Half a block is added to hit the middle of the scaled pixel: x = 10 covers 20 to 22 and is
  // centred at 21.
  const QPointF centre =
      origin + QPointF(mark.x * kScale + kScale / 2.0, mark.y * kScale + kScale / 2.0);
  // A negative direction means no stroke. Units are 1.5 degrees, turning clockwise as y grows
  // downwards: 60 is 90 degrees, straight down.
  if (mark.direction >= 0) {
    const double angle = mark.direction * 1.5 * M_PI / 180.0;
    painter.drawLine(centre, centre + QPointF(std::cos(angle), std::sin(angle)) * kStroke);
  }
  if (!hollow) painter.setBrush(Qt::NoBrush);
  switch (mark.shape) {
    case PictureMark::Shape::kEnding:
      painter.drawEllipse(centre, kMarkRadius, kMarkRadius);
      break;
    case PictureMark::Shape::kBifurcation:
      painter.drawRect(QRectF(centre - QPointF(kMarkRadius, kMarkRadius),
                              QSizeF(2 * kMarkRadius, 2 * kMarkRadius)));
      break;
    case PictureMark::Shape::kSingularPoint: {
      // The tip lies 8 above the centre, the base 6 below it and 7.5 to either side.
      QPainterPath triangle;
      triangle.moveTo(centre + QPointF(0, -1.6 * kMarkRadius));
      triangle.lineTo(centre + QPointF(1.5 * kMarkRadius, 1.2 * kMarkRadius));
      triangle.lineTo(centre + QPointF(-1.5 * kMarkRadius, 1.2 * kMarkRadius));
      triangle.closeSubpath();
      painter.setPen(QPen(colour, 3));
      painter.drawPath(triangle);
      break;
    }
  }
}

// origin is the corner of the title strip; the image starts kTitleHeight below it. Titles are cut
// at the print's width, but marks near an edge may reach beyond the image.
void DrawPanel(QPainter& painter, const PrintPanel& print, QPointF origin) {
  painter.setPen(Qt::black);
  painter.drawText(QRectF(origin.x(), origin.y(), print.width * kScale, kTitleHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(print.title));
  const QPointF image_origin = origin + QPointF(0, kTitleHeight);
  painter.drawImage(image_origin, PrintImage(print));
  for (const PictureMark& mark : print.marks) DrawMark(painter, mark, image_origin, false);
}

// Each entry takes kLegendLine, so the caller's canvas must have that much room per entry below
// top.
void DrawLegend(QPainter& painter, const std::vector<LegendEntry>& legend, double top) {
  double y = top;
  for (const LegendEntry& entry : legend) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(ColourOf(entry.rgb));
    painter.drawRect(QRectF(6, y + 4, 10, 10));
    painter.setPen(Qt::black);
    painter.drawText(QRectF(24, y, 2000, kLegendLine), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(entry.text));
    y += kLegendLine;
  }
}

void SavePng(const std::string& file_name, const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  QFile file(QString::fromStdString(file_name));
  // Opening replaces an existing file. The flush brings out errors of buffered writes here, while
  // they can still be reported.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
      !file.flush()) {
    throw CException("Can not write file \"" + file_name + "\"");
  }
}

// A colour of its own for pair k: hues spread by the golden angle.
QColor PairColour(size_t k) {
  // Gives hues 0, 137, 274, 51 and so on; they repeat from k = 360.
  return QColor::fromHsv(static_cast<int>((k * 137) % 360), 230, 220);
}

}  // namespace

void WritePrintPicture(const std::string& file_name, const PrintPanel& print,
                       const std::vector<LegendEntry>& legend) {
  // The minimum width leaves room for legend text beside a narrow print.
  const int width = std::max(print.width * kScale, 360);
  const int height =
      kTitleHeight + print.height * kScale + 6 + kLegendLine * static_cast<int>(legend.size());
  QImage image(width, height, QImage::Format_RGB32);
  // A new QImage has uninitialised pixels, so it is filled before anything is painted.
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setFont(QGuiApplication::font());
  DrawPanel(painter, print, QPointF(0, 0));
  DrawLegend(painter, legend, kTitleHeight + print.height * kScale + 6);
  painter.end();
  SavePng(file_name, image);
}

void WriteMatchPicture(const std::string& file_name, const PrintPanel& probe,
                       const PrintPanel& candidate, const std::vector<PairedMarks>& pairs,
                       const std::vector<PictureMark>& carried,
                       const std::vector<LegendEntry>& legend) {
  const int left = probe.width * kScale;
  const int width = left + kGap + candidate.width * kScale;
  // The legend starts below the taller print: heights 400 and 360 give 22 + 800 = 822.
  const int prints = kTitleHeight + std::max(probe.height, candidate.height) * kScale;
  const int height = prints + 6 + kLegendLine * static_cast<int>(legend.size());
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setFont(QGuiApplication::font());
  const QPointF probe_origin(0, 0), candidate_origin(left + kGap, 0);
  DrawPanel(painter, probe, probe_origin);
  DrawPanel(painter, candidate, candidate_origin);
  // Same shift as in DrawPanel and DrawMark together, so that lines end on mark centres: probe
  // point (10, 20) lands at (21, 63).
  const QPointF image_offset(kScale / 2.0, kTitleHeight + kScale / 2.0);
  // Carried marks that fall outside the probe's image are left out.
  painter.setClipRect(QRectF(probe_origin + QPointF(0, kTitleHeight),
                             QSizeF(probe.width * kScale, probe.height * kScale)));
  for (const PictureMark& mark : carried) {
    DrawMark(painter, mark, probe_origin + QPointF(0, kTitleHeight), true);
  }
  // The pair lines cross the gap to the candidate and the legend lies below, both outside the
  // clip.
  painter.setClipping(false);
  for (size_t k = 0; k < pairs.size(); ++k) {
    const PairedMarks& p = pairs[k];
    painter.setPen(QPen(PairColour(k), 1.5));
    painter.drawLine(
        probe_origin + image_offset + QPointF(p.probe_x, p.probe_y) * kScale,
        candidate_origin + image_offset + QPointF(p.candidate_x, p.candidate_y) * kScale);
  }
  DrawLegend(painter, legend, prints + 6);
  painter.end();
  SavePng(file_name, image);
}

}  // namespace dactyra
