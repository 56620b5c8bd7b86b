// Loading through the registry: why a file could not be read, the size limit checked on the
// header before any pixel is decoded, and writes that fail leaving no file behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/input_file.h"
#include "imaging/bmp_format.h"
#include "imaging/image_format.h"
#include "imaging/png_format.h"
#include "imaging/wsq_format.h"
#include "tests/imaging/test_images.h"

namespace dactyra {
namespace {

using testing::Pattern;
using testing::TempPath;

std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = TempPath(name);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::vector<uint8_t> Png(const CGrayImage& image) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(EncodePng(image, bytes));
  return bytes;
}

void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A little-endian 8-bit gray TIFF of the given size whose one strip is not in the file.
std::vector<uint8_t> TiffWithoutPixels(uint32_t width, uint32_t height) {
  std::vector<uint8_t> out = {'I', 'I', 42, 0};
  Put(out, 8, 4);
  const uint32_t entries[][3] = {
      {256, 4, width},  {257, 4, height},        {258, 3, 8}, {262, 3, 1}, {273, 4, 4096},
      {278, 4, height}, {279, 4, width * height}};
  Put(out, sizeof entries / sizeof entries[0], 2);
  for (const auto& entry : entries) {
    Put(out, entry[0], 2);
    Put(out, entry[1], 2);
    Put(out, 1, 4);
    Put(out, entry[2], 4);
  }
  Put(out, 0, 4);
  return out;
}

std::vector<uint8_t> Wsq(const CGrayImage& image) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(EncodeWsq(image, WsqEncoding(), bytes));
  return bytes;
}

std::vector<uint8_t> Fixture(const std::string& name) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(ReadFileBytes(std::string(DACTYRA_TEST_DATA) + "/imaging/" + name, bytes)) << name;
  return bytes;
}

// The file with a big-endian field of the given width at offset from the first occurrence of
// the marker replaced by value.
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, std::vector<uint8_t> marker, size_t offset,
                             int width, uint32_t value) {
  const auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
  EXPECT_NE(at, bytes.end());
  const size_t pos = static_cast<size_t>(at - bytes.begin()) + offset;
  for (int i = 0; i < width; ++i) {
    bytes[pos + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
  }
  return bytes;
}

std::vector<uint8_t> Truncated(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

std::string LoadFailure(const std::string& path, const ImageSizeLimit& limit = ImageSizeLimit()) {
  CGrayImage image;
  std::string why;
  EXPECT_EQ(LoadImageFile(image, path, limit, &why), nullptr) << path;
  EXPECT_TRUE(image.IsEmpty());
  return why;
}

TEST(ImageLoadTest, FailuresSayWhy) {
  const std::string pipe = TempPath("pipe");
  std::filesystem::remove(pipe);
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string why;
  } cases[] = {
      {TempPath("missing.png"), "No such file or directory"},
      {std::filesystem::temp_directory_path().string(), "it is a folder"},
      {"/dev/zero", "it is not a regular file"},
      {pipe, "it is not a regular file"},  // and no read waits for a writer
      {WriteFile("text.png", {'h', 'e', 'l', 'l', 'o', '\n'}),
       "it is not a BMP, PNG, WSQ, TIFF, JPEG 2000 or JPEG image"},
      {WriteFile("empty.bmp", {}), "it is not a BMP, PNG, WSQ, TIFF, JPEG 2000 or JPEG image"},
      {WriteFile("cut.png", Truncated(Png(Pattern(40, 30)), 60)),
       "the PNG image is damaged or truncated"},
      {WriteFile("cut.bmp", Truncated(EncodeBmp(Pattern(40, 30)), 1100)),
       "the BMP image is damaged or truncated"},
      {WriteFile("cut.tif", TiffWithoutPixels(40, 30)), "the TIFF image is damaged or truncated"},
      // The readers that can name the damage do.
      {WriteFile("cut.wsq", Truncated(Wsq(Pattern(40, 30)), Wsq(Pattern(40, 30)).size() - 2)),
       "the WSQ image is damaged: the file ends without an end-of-image marker (EOI)"},
      {WriteFile("cut.jpg", Truncated(Fixture("jpeg_gray.jpg"), 300)),
       "the JPEG image is damaged: Premature end of JPEG file"},
      {WriteFile("cut.jp2", Truncated(Fixture("jp2_gray8.jp2"), 300)),
       "the JPEG 2000 image is damaged: Tile part length size inconsistent with stream length"},
  };
  for (const auto& c : cases) EXPECT_EQ(LoadFailure(c.path), c.why);
  std::filesystem::remove(pipe);
}

// Each file states a size over the limit and holds no pixels at all: a reader that decoded
// before checking would call it truncated (and first allocate what the header claims).
TEST(ImageLoadTest, EveryReaderRefusesAnOversizedHeaderBeforeDecoding) {
  const ImageSizeLimit limit(1024, 2048);
  const struct {
    std::vector<uint8_t> bytes;
    const char* why;
  } cases[] = {
      // The signature, the header chunk and the start of the first data chunk.
      {Truncated(Png(Pattern(16384, 1)), 41), "the image is 16384 x 1 pixels"},
      {Truncated(EncodeBmp(Pattern(1000, 3000)), 1078), "the image is 1000 x 3000 pixels"},
      {TiffWithoutPixels(16384, 16384), "the image is 16384 x 16384 pixels"},
      // The frame header's height and width fields; the blocks after it code a 40 x 30 image.
      {Patched(Patched(Wsq(Pattern(40, 30)), {0xFF, 0xA2}, 6, 2, 3000), {0xFF, 0xA2}, 8, 2, 1000),
       "the image is 1000 x 3000 pixels"},
      // SOF0's height and width; the SIZ marker's Xsiz and Ysiz (tiles of 37 x 23 would be
      // more than 300,000: the size is refused before they are counted).
      {Patched(Patched(Fixture("jpeg_gray.jpg"), {0xFF, 0xC0}, 5, 2, 60000), {0xFF, 0xC0}, 7, 2,
               30),
       "the image is 30 x 60000 pixels"},
      {Patched(Patched(Fixture("jp2_rgb8.j2k"), {0xFF, 0x51}, 6, 4, 16384), {0xFF, 0x51}, 10, 4,
               16384),
       "the image is 16384 x 16384 pixels"},
  };
  for (const auto& c : cases) {
    const std::string why = LoadFailure(WriteFile("large", c.bytes), limit);
    EXPECT_EQ(why, std::string(c.why) + ", more than the 1024 x 2048 allowed");
  }
  EXPECT_EQ(LoadFailure(WriteFile("large.tif", TiffWithoutPixels(20000, 20000))),
            "the image is 20000 x 20000 pixels, more than the 268435456 pixels allowed");
}

// The message names the bound that refused the image, whichever of the two it is.
TEST(ImageLoadTest, RefusalNamesTheBoundTheImageBroke) {
  const ImageSizeLimit sides(20499, 20499);  // as extraction at 5000 dpi allows
  const struct {
    int32_t width, height;
    const char* why;
  } cases[] = {
      {20499, 20499, "the image is 20499 x 20499 pixels, more than the 268435456 pixels allowed"},
      {20500, 10, "the image is 20500 x 10 pixels, more than the 20499 x 20499 allowed"},
      {10, 20500, "the image is 10 x 20500 pixels, more than the 20499 x 20499 allowed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoadFailure(WriteFile("large.tif", TiffWithoutPixels(c.width, c.height)), sides),
              c.why);
  }
}

TEST(ImageLoadTest, ImagesAtTheLimitLoad) {
  CGrayImage image;
  const std::string path = WriteFile("edge.png", Png(Pattern(1024, 2048)));
  EXPECT_NE(LoadImageFile(image, path, ImageSizeLimit(1024, 2048)), nullptr);
  EXPECT_EQ(LoadImageFile(image, path, ImageSizeLimit(1023, 2048)), nullptr);
}

// Writes into a file size limit: the write fails part way, as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
};

TEST(ImageLoadTest, AFailedWriteLeavesNoFile) {
  // Noise, so that no format compresses it below the limit.
  CGrayImage image;
  image.SetSize(200, 200);
  uint32_t state = 1;
  for (int32_t i = 0; i < image.Size(); ++i) {
    state = state * 1103515245u + 12345u;
    image.Pixels()[i] = static_cast<uint8_t>(state >> 24);
  }
  for (const char* name : {"partial.bmp", "partial.png"}) {
    const std::string path = TempPath(name);
    {
      FileSizeLimit limit(1000);
      EXPECT_FALSE(image.SaveToFile(path)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << name;
    EXPECT_TRUE(image.SaveToFile(path)) << name;
    std::filesystem::remove(path);
  }
}

}  // namespace
}  // namespace dactyra
