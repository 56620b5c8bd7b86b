#include "imaging/gray_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "imaging/image_format.h"
#include "tests/imaging/test_images.h"
#include "tests/support/expect_error.h"

namespace dactyra {
namespace {

TEST(GrayImageTest, SetSize) {
  CGrayImage image;
  EXPECT_TRUE(image.IsEmpty());
  for (const auto& size : {std::pair{0, 5}, std::pair{-3, 7}, std::pair{4, 0}}) {
    image.SetSize(size.first, size.second);
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.Height(), 0);
    EXPECT_EQ(image.Size(), 0);
    EXPECT_EQ(image.Pixels(), nullptr);
  }
  image.SetSize(2, 3);
  const uint8_t* store = image.Pixels();
  image.SetSize(3, 2);  // same byte count: the store stays
  EXPECT_EQ(image.Pixels(), store);
  EXPECT_EQ(image.Width(), 3);
  EXPECT_EQ(image.Size(), 6);
  ExpectError([&] { image.SetSize(65536, 65536); }, "Can not allocate image");
}

TEST(GrayImageTest, PixelAccessAndCopies) {
  CGrayImage image = testing::Pattern(5, 4);
  EXPECT_EQ(image.GetPixel(4, 3), image.Pixels()[image.Size() - 1]);
  ExpectError([&] { image.GetPixel(5, 0); }, "Pixel index out of bounds");
  ExpectError([&] { image.GetPixel(0, -1); }, "Pixel index out of bounds");
  ExpectError([&] { image.SetPixel(0, 4, 1); }, "Pixel index out of bounds");

  CGrayImage copy = image;
  EXPECT_NE(copy.Pixels(), image.Pixels());
  EXPECT_EQ(copy, image);
  copy.SetPixel(0, 0, 99);
  EXPECT_NE(copy, image);
  CGrayImage assigned;
  assigned.Assign(5, 4, image.Pixels());
  EXPECT_EQ(assigned, image);
  assigned.Clear();
  EXPECT_TRUE(assigned.IsEmpty());
  EXPECT_EQ(assigned.Width(), 0);
}

TEST(ImageRegistryTest, OrderAndFilters) {
  const auto& formats = ImageFormats();
  // The writable formats first, so that a save filter's index is a registry index.
  const struct {
    const char* name;
    const char* description;
    bool writes;
  } expected[] = {
      {"BMP", "Bitmap files", true},
      {"PNG", "PNG files", true},
      {"WSQ", "WSQ files", true},
      {"TIFF", "TIFF files", false},
      {"JPEG 2000", "JPEG 2000 files", false},
      {"JPEG", "JPEG files", false},
  };
  ASSERT_EQ(formats.size(), std::size(expected));
  for (size_t i = 0; i < formats.size(); ++i) {
    EXPECT_EQ(formats[i]->GetName(), expected[i].name);
    EXPECT_EQ(formats[i]->GetDescription(), expected[i].description);
    EXPECT_EQ(formats[i]->CanWrite(), expected[i].writes) << expected[i].name;
    EXPECT_TRUE(formats[i]->CanRead()) << expected[i].name;
  }
  const std::string masks = "*.bmp;*.png;*.wsq;*.tif;*.jp2;*.j2k;*.jpc;*.jpg;*.jpeg";
  EXPECT_EQ(ReadableImageMasks(), masks);
  EXPECT_EQ(GetOpenFilter(true, true, true),
            "All supported (" + masks + ")|" + masks +
                "|Bitmap files (*.bmp)|*.bmp|PNG files (*.png)|*.png|WSQ files (*.wsq)|*.wsq|"
                "TIFF files (*.tif)|*.tif|JPEG 2000 files (*.jp2;*.j2k;*.jpc)|*.jp2;*.j2k;*.jpc|"
                "JPEG files (*.jpg;*.jpeg)|*.jpg;*.jpeg|All files (*.*)|*.*");
  EXPECT_EQ(GetOpenFilter(false, false, false),
            "Bitmap files|*.bmp|PNG files|*.png|WSQ files|*.wsq|TIFF files|*.tif|"
            "JPEG 2000 files|*.jp2;*.j2k;*.jpc|JPEG files|*.jpg;*.jpeg");
  EXPECT_EQ(GetSaveFilter(true),
            "Bitmap files (*.bmp)|*.bmp|PNG files (*.png)|*.png|WSQ files (*.wsq)|*.wsq");
}

TEST(ImageRegistryTest, SaveChoosesFormat) {
  const CGrayImage image = testing::Pattern(3, 2);
  const std::string base = testing::TempPath("saved");
  EXPECT_FALSE(image.SaveToFile(base + ".tif", -1));  // no writable format has *.tif
  EXPECT_FALSE(image.SaveToFile(base, -1));           // no extension to choose by
  EXPECT_FALSE(std::filesystem::exists(base));
  ASSERT_TRUE(image.SaveToFile(base, 0));  // the first mask's extension is appended
  EXPECT_EQ(std::filesystem::file_size(base + ".bmp"), 1078u + 4 * 2);
  ASSERT_TRUE(image.SaveToFile(base + ".PNG", -1));
  ASSERT_TRUE(image.SaveToFile(base + ".wsq", -1));
  CGrayImage wsq;
  ASSERT_NE(LoadImageFile(wsq, base + ".wsq"), nullptr);
  EXPECT_EQ(wsq.Width(), 3);                       // lossy: the size is what comes back exactly
  EXPECT_FALSE(image.SaveToFile(base + ".x", 3));  // TIFF cannot write
  ExpectError([&] { image.SaveToFile(base + ".bmp", 6); }, "Vector index out of bounds");
  EXPECT_FALSE(CGrayImage().SaveToFile(base + "_empty.bmp", -1));
  EXPECT_FALSE(std::filesystem::exists(base + "_empty.bmp"));

  std::filesystem::remove(base + ".wsq");
  for (const std::string& name : {base + ".bmp", base + ".PNG"}) {
    CGrayImage loaded;
    ASSERT_TRUE(loaded.LoadFromFile(name)) << name;
    EXPECT_EQ(loaded, image) << name;
    std::filesystem::remove(name);
  }
}

TEST(ImageRegistryTest, ExtensionPlaysNoPartWhenLoading) {
  const std::string tif = std::string(DACTYRA_TEST_DATA) + "/imaging/tif_gray8.tif";
  const std::string disguised = testing::TempPath("tiff.bmp");
  std::filesystem::copy_file(tif, disguised, std::filesystem::copy_options::overwrite_existing);
  CGrayImage image;
  const CArcImageFormat* format = LoadImageFile(image, disguised);
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->GetDescription(), "TIFF files");
  EXPECT_EQ(image.Width(), 37);
  std::filesystem::remove(disguised);

  EXPECT_FALSE(image.LoadFromFile(testing::TempPath("missing.bmp")));
  EXPECT_FALSE(image.LoadFromFile(std::filesystem::temp_directory_path().string()));
}

}  // namespace
}  // namespace dactyra
