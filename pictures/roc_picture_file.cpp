#include "pictures/roc_picture_file.h"

#include <strings.h>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>

#include "base/exception.h"
#include "base/text.h"
#include "pictures/roc_plot.h"

namespace dactyra {
namespace {

bool EndsWithNoCase(const std::string& text, const char* ending) {
  const size_t length = std::char_traits<char>::length(ending);
  return text.size() >= length && strcasecmp(text.c_str() + text.size() - length, ending) == 0;
}

RocPlotState PictureState(const std::vector<RocPoint>& curve) {
  RocPlotState state;
  state.curves.push_back(RocCurve{curve, RocCurveColour()});
  state.font = QGuiApplication::font();
  return state;
}

void Paint(QPaintDevice& device, const std::vector<RocPoint>& curve, QSize size) {
  const RocPlotState state = PictureState(curve);
  QPainter painter(&device);
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  PaintRocPlot(painter, state, ComputeRocPlotLayout(state.font, size));
}

// Qt reports a failed write only through the file; the picture goes to memory first so
// that a file is written whole or not at all.
void WriteBytes(const std::string& file_name, const QByteArray& bytes) {
  QFile file(QString::fromStdString(file_name));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
      !file.flush()) {
    throw CException("Can not write file \"" + file_name + "\"");
  }
}

QByteArray PngBytes(const std::vector<RocPoint>& curve, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  Paint(image, curve, size);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

QByteArray SvgBytes(const std::vector<RocPoint>& curve, QSize size) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(size);
  generator.setViewBox(QRect(QPoint(0, 0), size));
  generator.setTitle(QStringLiteral("ROC"));
  Paint(generator, curve, size);
  return bytes;
}

// The offscreen platform asks for the user's runtime folder, which a server session often
// lacks; Qt then uses a folder in /tmp and says so on every run. Only that notice is dropped.
QtMessageHandler previous_handler = nullptr;

void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  if (previous_handler != nullptr) {
    previous_handler(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  }
}

}  // namespace

PictureFormat PictureFormatFromName(const std::string& file_name) {
  if (EndsWithNoCase(file_name, ".png")) return PictureFormat::kPng;
  if (EndsWithNoCase(file_name, ".svg")) return PictureFormat::kSvg;
  return PictureFormat::kUnknown;
}

QSize PictureSizeFromText(const std::string& text) {
  constexpr int kMinSide = 16;
  constexpr int kMaxSide = 10000;
  const CException error("Picture size must be WIDTHxHEIGHT with each from 16 to 10000 pixels");
  const size_t cross = text.find_first_of("xX");
  if (cross == std::string::npos) throw error;
  int32_t width = 0;
  int32_t height = 0;
  try {
    width = StrToInt(text.substr(0, cross));
    height = StrToInt(text.substr(cross + 1));
  } catch (const CException&) {
    throw error;
  }
  if (width < kMinSide || width > kMaxSide || height < kMinSide || height > kMaxSide) throw error;
  return QSize(width, height);
}

OffscreenPainting::OffscreenPainting() {
  if (QCoreApplication::instance() != nullptr) return;
  static int argc = 3;
  static char name[] = "dactyra";
  static char platform_option[] = "-platform";
  static char platform[] = "offscreen";
  static char* argv[] = {name, platform_option, platform, nullptr};
  previous_handler = qInstallMessageHandler(QuietHandler);
  application_ = std::make_unique<QGuiApplication>(argc, argv);
}

OffscreenPainting::~OffscreenPainting() = default;

void WriteRocPicture(const std::string& file_name, const std::vector<RocPoint>& curve, QSize size) {
  switch (PictureFormatFromName(file_name)) {
    case PictureFormat::kPng:
      WriteBytes(file_name, PngBytes(curve, size));
      return;
    case PictureFormat::kSvg:
      WriteBytes(file_name, SvgBytes(curve, size));
      return;
    case PictureFormat::kUnknown:
      break;
  }
  throw CException("Unknown picture format of \"" + file_name + "\"");
}

}  // namespace dactyra
