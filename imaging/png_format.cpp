#include "imaging/png_format.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>

namespace dactyra {

namespace {

// libpng reports errors by longjmp. Everything that lives across the jump is reached through
// a heap object, and the functions that call setjmp hold no C++ objects of their own.
struct PngReadJob {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  ImageSizeLimit limit;
  ImageDimensions* refused = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  size_t channels = 0;
  size_t row_bytes = 0;
  std::vector<uint8_t> pixels;
  std::vector<png_bytep> rows;
};

struct PngWriteJob {
  const CGrayImage* image = nullptr;
  std::vector<uint8_t>* out = nullptr;
};

[[noreturn]] void OnError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* job = static_cast<PngReadJob*>(png_get_io_ptr(png));
  if (length > job->size - job->pos) png_error(png, "truncated");
  std::memcpy(out, job->data + job->pos, length);
  job->pos += length;
}

void WriteToMemory(png_structp png, png_bytep data, png_size_t length) {
  auto* job = static_cast<PngWriteJob*>(png_get_io_ptr(png));
  job->out->insert(job->out->end(), data, data + length);
}

void FlushNothing(png_structp) {}

// Allocates the decoded store; false when it is too big.
bool AllocateRows(PngReadJob* job) {
  try {
    job->pixels.resize(job->row_bytes * job->height);
    job->rows.resize(job->height);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (uint32_t y = 0; y < job->height; ++y) job->rows[y] = job->pixels.data() + y * job->row_bytes;
  return true;
}

bool ReadPng(PngReadJob* job) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, job, ReadFromMemory);
  png_read_info(png, info);
  job->width = png_get_image_width(png, info);
  job->height = png_get_image_height(png, info);
  const int color_type = png_get_color_type(png, info);
  const int bit_depth = png_get_bit_depth(png, info);
  const bool allowed = job->limit.Allows(job->width, job->height);
  if (!allowed && job->refused != nullptr) *job->refused = {job->width, job->height};
  if (job->width == 0 || job->height == 0 || !allowed ||
      static_cast<int64_t>(job->width) * job->height > INT32_MAX) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if ((color_type & PNG_COLOR_MASK_COLOR) == 0 && bit_depth < 8) {
    png_set_expand_gray_1_2_4_to_8(png);
  }
  if (bit_depth == 16) png_set_strip_16(png);  // keeps the high byte
  if (color_type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  job->channels = png_get_channels(png, info);
  job->row_bytes = png_get_rowbytes(png, info);
  if ((job->channels != 1 && job->channels != 3) || job->row_bytes < job->width * job->channels ||
      !AllocateRows(job)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_read_image(png, job->rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool WritePng(PngWriteJob* job) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, job, WriteToMemory, FlushNothing);
  const CGrayImage& image = *job->image;
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.Width()),
               static_cast<png_uint_32>(image.Height()), 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < image.Height(); ++y) {
    png_write_row(png, const_cast<png_bytep>(image.Row(y)));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, CGrayImage& image, const ImageSizeLimit& limit,
               ImageDimensions* refused) {
  auto job = std::make_unique<PngReadJob>();
  job->data = data;
  job->size = size;
  job->limit = limit;
  job->refused = refused;
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0 || !ReadPng(job.get())) {
    image.Clear();
    return false;
  }
  CGrayImage result;
  try {
    result.SetSize(static_cast<int32_t>(job->width), static_cast<int32_t>(job->height));
  } catch (const std::exception&) {
    image.Clear();
    return false;
  }
  for (uint32_t y = 0; y < job->height; ++y) {
    const uint8_t* src = job->rows[y];
    uint8_t* out = result.Row(static_cast<int32_t>(y));
    if (job->channels == 1) {
      std::memcpy(out, src, job->width);
    } else {
      for (uint32_t x = 0; x < job->width; ++x) {
        const uint8_t* p = src + 3 * x;
        out[x] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
      }
    }
  }
  image = std::move(result);
  return true;
}

bool EncodePng(const CGrayImage& image, std::vector<uint8_t>& out) {
  out.clear();
  if (image.IsEmpty()) return false;
  auto job = std::make_unique<PngWriteJob>();
  job->image = &image;
  job->out = &out;
  try {
    return WritePng(job.get());
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool CArcImageFormatPNG::Recognizes(const uint8_t* head, size_t size) const {
  return size >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0;
}

bool CArcImageFormatPNG::Write(const CGrayImage& image, const std::string& file_name) {
  std::vector<uint8_t> bytes;
  return EncodePng(image, bytes) && WriteFileBytes(file_name, bytes);
}

}  // namespace dactyra
