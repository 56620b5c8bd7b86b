// CGrayImage: an 8-bit grayscale image (0 black, 255 white), row-major, top row first, rows
// packed without padding. It is also the program's plain two-dimensional byte grid. The
// resolution in dpi is not part of it; it travels beside the image.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace dactyra {

// Readers refuse images with more pixels than this (16384 x 16384): a few header bytes must
// not be able to claim gigabytes of memory.
constexpr int64_t kMaxImagePixels = int64_t{1} << 28;

// The largest image a reader decodes, checked against the width and height a file's header
// states before any pixel is decoded. By default only kMaxImagePixels bounds it; a caller
// that knows the largest image it can use (extraction's at the image's resolution) narrows
// the sides, so that a header claiming 16384 x 16384 costs no memory at all.
struct ImageSizeLimit {
  ImageSizeLimit() = default;
  // Only the pixel count is bounded; implicit, so that a count passes where a limit is asked.
  ImageSizeLimit(int64_t max_pixels) : max_pixels(max_pixels) {}
  ImageSizeLimit(int64_t max_width, int64_t max_height)
      : max_width(max_width), max_height(max_height) {}

  bool Allows(uint64_t width, uint64_t height) const {
    return width <= static_cast<uint64_t>(max_width) &&
           height <= static_cast<uint64_t>(max_height) && width <= uint64_t{1} << 31 &&
           height <= uint64_t{1} << 31 && width * height <= static_cast<uint64_t>(max_pixels);
  }

  int64_t max_pixels = kMaxImagePixels;
  int64_t max_width = kMaxImagePixels;
  int64_t max_height = kMaxImagePixels;
};

// An image's width and height as its file states them.
struct ImageDimensions {
  uint64_t width = 0;
  uint64_t height = 0;
};

class CGrayImage {
 public:
  CGrayImage() = default;
  CGrayImage(const CGrayImage& other);
  CGrayImage& operator=(const CGrayImage& other);
  CGrayImage(CGrayImage&& other) noexcept;
  CGrayImage& operator=(CGrayImage&& other) noexcept;
  ~CGrayImage() = default;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // Bytes in the store: always Width() * Height().
  int32_t Size() const { return size_; }
  bool IsEmpty() const { return pixels_ == nullptr; }
  // The store, or null when the image holds no pixels.
  uint8_t* Pixels() { return pixels_.get(); }
  const uint8_t* Pixels() const { return pixels_.get(); }
  uint8_t* Row(int32_t y) { return pixels_.get() + static_cast<size_t>(y) * width_; }
  const uint8_t* Row(int32_t y) const { return pixels_.get() + static_cast<size_t>(y) * width_; }

  // Frees the store; width, height and size become 0.
  void Clear();
  // Either dimension <= 0 gives 0 x 0. The store is reallocated (zero-filled) only when the
  // byte count changes. Raises CException "Can not allocate image" when width * height
  // does not fit 32 bits or memory runs out.
  void SetSize(int32_t width, int32_t height);
  // SetSize, then width * height bytes from source, top row first.
  void Assign(int32_t width, int32_t height, const uint8_t* source);
  void CopyFrom(const CGrayImage& other);

  // Raises "Pixel index out of bounds" outside the image.
  uint8_t GetPixel(int32_t x, int32_t y) const;
  void SetPixel(int32_t x, int32_t y, uint8_t value);

  // True when a registered format read the file; the file's extension plays no part.
  bool LoadFromFile(const std::string& file_name);
  // format_index -1 chooses the writable format by the file name's extension; a name without
  // extension gets the chosen format's. "Vector index out of bounds" outside the registry.
  bool SaveToFile(const std::string& file_name, int format_index = -1) const;

  friend bool operator==(const CGrayImage& a, const CGrayImage& b);
  friend bool operator!=(const CGrayImage& a, const CGrayImage& b) { return !(a == b); }

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t size_ = 0;
  std::unique_ptr<uint8_t[]> pixels_;
};

}  // namespace dactyra
