#include "pictures/roc_picture_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <cstdio>
#include <string>

#include "base/exception.h"

namespace dactyra {
namespace {

std::string TempName(const char* extension) {
  return "/tmp/roc_picture_test_" + std::to_string(::getpid()) + extension;
}

const std::vector<RocPoint> kCurve = {{0, 100, 0}, {10, 1, 0.5}, {20, 0.01, 5}, {30, 0, 40}};

TEST(RocPictureFile, FormatFromTheExtensionInAnyCase) {
  EXPECT_EQ(PictureFormatFromName("curve.png"), PictureFormat::kPng);
  EXPECT_EQ(PictureFormatFromName("CURVE.PNG"), PictureFormat::kPng);
  EXPECT_EQ(PictureFormatFromName("dir.png/curve.Svg"), PictureFormat::kSvg);
  EXPECT_EQ(PictureFormatFromName("curve.jpg"), PictureFormat::kUnknown);
  EXPECT_EQ(PictureFormatFromName("png"), PictureFormat::kUnknown);
}

TEST(RocPictureFile, SizeTextTakesTwoSidesInRange) {
  EXPECT_EQ(PictureSizeFromText("640x480"), QSize(640, 480));
  EXPECT_EQ(PictureSizeFromText("16X10000"), QSize(16, 10000));
  for (const char* bad : {"640", "640x", "x480", "15x480", "640x10001", "640x-480", "axb",
                          "640x480x2", "99999999999x10"}) {
    EXPECT_THROW(PictureSizeFromText(bad), CException) << bad;
  }
}

TEST(RocPictureFile, WritesPngAndSvgOfTheGivenSize) {
  const std::string png = TempName(".png");
  WriteRocPicture(png, kCurve, QSize(320, 240));
  const QImage image(QString::fromStdString(png));
  EXPECT_EQ(image.size(), QSize(320, 240));
  // The curve is drawn: some pixel is the curve's pure blue.
  bool has_blue = false;
  for (int y = 0; y < image.height() && !has_blue; ++y) {
    for (int x = 0; x < image.width() && !has_blue; ++x) {
      has_blue = image.pixelColor(x, y) == QColor(0, 0, 255);
    }
  }
  EXPECT_TRUE(has_blue);
  std::remove(png.c_str());

  const std::string svg = TempName(".svg");
  WriteRocPicture(svg, kCurve, QSize(500, 400));
  QFile file(QString::fromStdString(svg));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  EXPECT_TRUE(text.contains("<svg")) << text.left(200).toStdString();
  EXPECT_TRUE(text.contains("viewBox=\"0 0 500 400\""));
  EXPECT_TRUE(text.contains("FRR"));
  std::remove(svg.c_str());
}

TEST(RocPictureFile, UnwritableFileOrUnknownFormatIsAnError) {
  try {
    WriteRocPicture("/nonexistent-folder/curve.png", kCurve, QSize(100, 100));
    FAIL() << "no error";
  } catch (const CException& error) {
    EXPECT_EQ(error.Message(), "Can not write file \"/nonexistent-folder/curve.png\"");
  }
  EXPECT_THROW(WriteRocPicture(TempName(".bmp"), kCurve, QSize(100, 100)), CException);
}

}  // namespace
}  // namespace dactyra
