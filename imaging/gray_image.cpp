#include "imaging/gray_image.h"

#include <cstring>
#include <new>
#include <utility>

#include "base/exception.h"

namespace dactyra {

CGrayImage::CGrayImage(const CGrayImage& other) {
  CopyFrom(other);
}

CGrayImage& CGrayImage::operator=(const CGrayImage& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

CGrayImage::CGrayImage(CGrayImage&& other) noexcept
    : width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      size_(std::exchange(other.size_, 0)),
      pixels_(std::move(other.pixels_)) {}

CGrayImage& CGrayImage::operator=(CGrayImage&& other) noexcept {
  if (this != &other) {
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    size_ = std::exchange(other.size_, 0);
    pixels_ = std::move(other.pixels_);
  }
  return *this;
}

void CGrayImage::Clear() {
  if (!pixels_) return;
  pixels_.reset();
  width_ = height_ = size_ = 0;
}

void CGrayImage::SetSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) width = height = 0;
  const int64_t size = int64_t{width} * height;
  if (size > INT32_MAX) throw CException("Can not allocate image");
  if (size != size_ || (size > 0 && !pixels_)) {
    if (size == 0) {
      pixels_.reset();
    } else {
      uint8_t* store = new (std::nothrow) uint8_t[static_cast<size_t>(size)]();
      if (store == nullptr) throw CException("Can not allocate image");
      pixels_.reset(store);
    }
  }
  width_ = width;
  height_ = height;
  size_ = static_cast<int32_t>(size);
}

void CGrayImage::Assign(int32_t width, int32_t height, const uint8_t* source) {
  SetSize(width, height);
  if (size_ > 0) std::memcpy(pixels_.get(), source, static_cast<size_t>(size_));
}

void CGrayImage::CopyFrom(const CGrayImage& other) {
  if (this == &other) return;
  if (!other.pixels_) {
    // An image that never held pixels copies as an image without a store.
    pixels_.reset();
    width_ = height_ = size_ = 0;
    return;
  }
  Assign(other.width_, other.height_, other.pixels_.get());
}

uint8_t CGrayImage::GetPixel(int32_t x, int32_t y) const {
  if (x < 0 || x >= width_ || y < 0 || y >= height_) {
    throw CException("Pixel index out of bounds");
  }
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

void CGrayImage::SetPixel(int32_t x, int32_t y, uint8_t value) {
  if (x < 0 || x >= width_ || y < 0 || y >= height_) {
    throw CException("Pixel index out of bounds");
  }
  pixels_[static_cast<size_t>(y) * width_ + x] = value;
}

bool operator==(const CGrayImage& a, const CGrayImage& b) {
  if (a.width_ != b.width_ || a.height_ != b.height_) return false;
  if (a.size_ == 0) return true;
  return std::memcmp(a.pixels_.get(), b.pixels_.get(), static_cast<size_t>(a.size_)) == 0;
}

}  // namespace dactyra
