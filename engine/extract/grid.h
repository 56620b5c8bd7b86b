// The extractor's working images and block grids: row-major cells that own their memory.
#pragma once

#include <cstdint>
#include <vector>

namespace dactyra {

template <typename T>
class Grid {
 public:
  Grid() = default;
  Grid(int width, int height, T fill = T())
      : width_(width), height_(height), cells_(static_cast<size_t>(width) * height, fill) {}

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return cells_.empty(); }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  T& at(int x, int y) { return cells_[static_cast<size_t>(y) * width_ + x]; }
  const T& at(int x, int y) const { return cells_[static_cast<size_t>(y) * width_ + x]; }
  T* row(int y) { return cells_.data() + static_cast<size_t>(y) * width_; }
  const T* row(int y) const { return cells_.data() + static_cast<size_t>(y) * width_; }
  T* data() { return cells_.data(); }
  const T* data() const { return cells_.data(); }

  void Fill(T value) { cells_.assign(cells_.size(), value); }
  // Changes the size; the contents are unspecified afterwards unless fill is applied.
  void Resize(int width, int height, T fill = T()) {
    width_ = width;
    height_ = height;
    cells_.assign(static_cast<size_t>(width) * height, fill);
  }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<T> cells_;
};

// An 8-bit grayscale working image, 0 black.
using Image = Grid<uint8_t>;

}  // namespace dactyra
