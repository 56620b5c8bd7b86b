#include "imaging/jpeg_format.h"

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace dactyra {

namespace {

// libjpeg reports errors by longjmp. What lives across the jump is reached through this heap
// object; the function that calls setjmp holds no C++ objects of its own.
struct JpegReadJob {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  char message[JMSG_LENGTH_MAX] = {};
  const uint8_t* data = nullptr;
  size_t size = 0;
  ImageSizeLimit limit;
  ImageReadReport* report = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  int components = 0;
  std::vector<uint8_t> pixels;
};

JpegReadJob* JobOf(j_common_ptr common) {
  return static_cast<JpegReadJob*>(common->client_data);
}

[[noreturn]] void OnError(j_common_ptr common) {
  JpegReadJob* job = JobOf(common);
  common->err->format_message(common, job->message);
  std::longjmp(job->jump, 1);
}

// A progressive file may hold any number of scans, each a pass over the whole image; real
// encoders write about ten.
constexpr int kMaxScans = 1000;

void OnProgress(j_common_ptr common) {
  auto* info = reinterpret_cast<j_decompress_ptr>(common);
  if (info->input_scan_number > kMaxScans) {
    JpegReadJob* job = JobOf(common);
    std::snprintf(job->message, sizeof job->message, "it holds more than %d scans", kMaxScans);
    std::longjmp(job->jump, 1);
  }
}

// Warnings (level -1) are damage here: libjpeg goes on with made-up data after them.
void OnMessage(j_common_ptr common, int level) {
  if (level < 0) OnError(common);
}

bool ReadJpeg(JpegReadJob* job) {
  job->info.err = jpeg_std_error(&job->errors);
  job->info.client_data = job;
  job->errors.error_exit = OnError;
  job->errors.emit_message = OnMessage;
  if (setjmp(job->jump)) {
    jpeg_destroy_decompress(&job->info);
    return false;
  }
  jpeg_create_decompress(&job->info);
  job->info.client_data = job;
  job->progress.progress_monitor = OnProgress;
  job->info.progress = &job->progress;
  jpeg_mem_src(&job->info, job->data, static_cast<unsigned long>(job->size));
  jpeg_read_header(&job->info, TRUE);
  job->width = job->info.image_width;
  job->height = job->info.image_height;
  if (!job->limit.Allows(job->width, job->height)) {
    if (job->report != nullptr) job->report->refused = {job->width, job->height};
    jpeg_destroy_decompress(&job->info);
    return false;
  }
  const J_COLOR_SPACE space = job->info.jpeg_color_space;
  if (space == JCS_GRAYSCALE) {
    job->info.out_color_space = JCS_GRAYSCALE;
  } else if (space == JCS_YCbCr || space == JCS_RGB) {
    job->info.out_color_space = JCS_RGB;
  } else {
    std::snprintf(job->message, sizeof job->message, "%s colour is not supported",
                  space == JCS_CMYK || space == JCS_YCCK ? "CMYK" : "its kind of");
    jpeg_destroy_decompress(&job->info);
    return false;
  }
  jpeg_start_decompress(&job->info);
  job->components = job->info.output_components;
  const size_t row_bytes = static_cast<size_t>(job->width) * static_cast<size_t>(job->components);
  job->pixels.resize(row_bytes * job->height);
  while (job->info.output_scanline < job->info.output_height) {
    JSAMPROW row = job->pixels.data() + row_bytes * job->info.output_scanline;
    jpeg_read_scanlines(&job->info, &row, 1);
  }
  jpeg_finish_decompress(&job->info);
  jpeg_destroy_decompress(&job->info);
  return true;
}

}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, CGrayImage& image, const ImageSizeLimit& limit,
                ImageReadReport* report) {
  auto job = std::make_unique<JpegReadJob>();
  job->data = data;
  job->size = size;
  job->limit = limit;
  job->report = report;
  bool read = false;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8) {
    try {
      read = ReadJpeg(job.get());
    } catch (const std::bad_alloc&) {
      std::snprintf(job->message, sizeof job->message, "there is not enough memory for it");
    }
  }
  if (!read || job->width == 0 || job->height == 0 ||
      (job->components != 1 && job->components != 3)) {
    if (report != nullptr && job->message[0] != '\0') report->problem = job->message;
    image.Clear();
    return false;
  }
  CGrayImage result;
  result.SetSize(static_cast<int32_t>(job->width), static_cast<int32_t>(job->height));
  uint8_t* out = result.Pixels();
  const size_t count = static_cast<size_t>(job->width) * job->height;
  if (job->components == 1) {
    std::copy(job->pixels.begin(), job->pixels.end(), out);
  } else {
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = job->pixels.data() + 3 * i;
      out[i] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
    }
  }
  image = std::move(result);
  return true;
}

}  // namespace dactyra
