// The extractor's working images and block grids: row-major cells that own their memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace dactyra {

template <typename T>
class Grid {
 public:
  Grid() = default;
  Grid(int width, int height, T fill = T()) { Resize(width, height, fill); }
  Grid(const Grid& other) { *this = other; }
  Grid(Grid&& other) noexcept { *this = std::move(other); }
  Grid& operator=(const Grid& other) {
    if (this != &other) {
      Allocate(other.width_, other.height_);
      std::copy(other.data(), other.data() + other.size(), data());
    }
    return *this;
  }
  Grid& operator=(Grid&& other) noexcept {
    if (this != &other) {
      width_ = other.width_;
      height_ = other.height_;
      capacity_ = other.capacity_;
      cells_ = std::move(other.cells_);
      other.width_ = other.height_ = 0;
      other.capacity_ = 0;
    }
    return *this;
  }

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return size() == 0; }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  T& at(int x, int y) { return cells_[static_cast<size_t>(y) * width_ + x]; }
  const T& at(int x, int y) const { return cells_[static_cast<size_t>(y) * width_ + x]; }
  T* row(int y) { return cells_.get() + static_cast<size_t>(y) * width_; }
  const T* row(int y) const { return cells_.get() + static_cast<size_t>(y) * width_; }
  T* data() { return cells_.get(); }
  const T* data() const { return cells_.get(); }

  void Fill(T value) { std::fill(data(), data() + size(), value); }
  // Changes the size and fills every cell.
  void Resize(int width, int height, T fill = T()) {
    Allocate(width, height);
    Fill(fill);
  }
  // Changes the size; the contents are unspecified afterwards. Keeps the memory when it is
  // large enough, so that a stage can reuse its buffers.
  void Allocate(int width, int height) {
    const size_t needed = static_cast<size_t>(width > 0 ? width : 0) * (height > 0 ? height : 0);
    if (needed > capacity_) {
      cells_.reset(new T[needed]);
      capacity_ = needed;
    }
    width_ = width;
    height_ = height;
  }

 private:
  size_t size() const { return static_cast<size_t>(width_) * height_; }

  int width_ = 0;
  int height_ = 0;
  size_t capacity_ = 0;
  std::unique_ptr<T[]> cells_;
};

// An 8-bit grayscale working image, 0 black.
using Image = Grid<uint8_t>;

}  // namespace dactyra
