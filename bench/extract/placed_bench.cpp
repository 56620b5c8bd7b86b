// Extraction time of the FVC2002 B images as they are and placed on a larger background, on
// one thread, through the engine's public API alone, so that the same file builds against any
// engine tree's library:
//
//   placed_bench [--width W] [--height H] [--rounds N] [--set NAME] DATA_FOLDER
//
// DATA_FOLDER holds fvc2002/DB1_B .. DB4_B. Each image that fits is also placed in the middle of a
// W x H image (640 x 480 unless given) whose other pixels take the median of the image's
// outermost rows and columns, as a larger scanner window shows more of the same background;
// the placed images are made here, at run time. Per set and kind: the median thread CPU time
// of one extraction over N rounds (3 unless given) and a checksum of the features records and
// returned images, which shows that two builds gave the same results. --set measures one set
// only (DB1_B, say).
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dactyra/engine.h"
#include "tests/extract/fvc_images.h"

namespace {

using dactyra::testing::GrayPicture;

double ThreadMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

// The median of the picture's outermost rows and columns.
uint8_t BorderLevel(const GrayPicture& picture) {
  std::vector<uint8_t> border;
  const int w = picture.width, h = picture.height;
  for (int x = 0; x < w; ++x) {
    border.push_back(picture.pixels[x]);
    border.push_back(picture.pixels[static_cast<size_t>(h - 1) * w + x]);
  }
  for (int y = 0; y < h; ++y) {
    border.push_back(picture.pixels[static_cast<size_t>(y) * w]);
    border.push_back(picture.pixels[static_cast<size_t>(y) * w + w - 1]);
  }
  std::nth_element(border.begin(), border.begin() + border.size() / 2, border.end());
  return border[border.size() / 2];
}

GrayPicture Placed(const GrayPicture& picture, int width, int height) {
  GrayPicture placed;
  placed.width = width;
  placed.height = height;
  placed.pixels.assign(static_cast<size_t>(width) * height, BorderLevel(picture));
  const int x0 = (width - picture.width) / 2, y0 = (height - picture.height) / 2;
  for (int y = 0; y < picture.height; ++y) {
    std::memcpy(&placed.pixels[static_cast<size_t>(y0 + y) * width + x0],
                &picture.pixels[static_cast<size_t>(y) * picture.width], picture.width);
  }
  return placed;
}

uint64_t Fnv(uint64_t hash, const uint8_t* data, size_t size) {
  for (size_t k = 0; k < size; ++k) hash = (hash ^ data[k]) * 1099511628211ull;
  return hash;
}

struct Timing {
  double median_ms = 0;
  uint64_t checksum = 1469598103934665603ull;
  bool failed = false;
};

Timing Measure(const std::vector<GrayPicture>& pictures, int dpi, int rounds) {
  Timing timing;
  std::vector<double> ms;
  std::vector<uint8_t> pixels, features(DACTYRA_MAX_FEATURES_SIZE);
  for (int round = 0; round < rounds; ++round) {
    for (const GrayPicture& picture : pictures) {
      pixels = picture.pixels;
      int32_t size = 0;
      const double start = ThreadMs();
      const int32_t result = EngineExtract(picture.width, picture.height, pixels.data(), dpi,
                                           features.data(), &size, nullptr);
      ms.push_back(ThreadMs() - start);
      if (result < 0) {
        std::fprintf(stderr, "placed_bench: extraction failed with %d\n", static_cast<int>(result));
        timing.failed = true;
        return timing;
      }
      if (round == 0) {
        timing.checksum = Fnv(timing.checksum, features.data(), static_cast<size_t>(size));
        timing.checksum = Fnv(timing.checksum, pixels.data(), pixels.size());
      }
    }
  }
  std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
  timing.median_ms = ms[ms.size() / 2];
  return timing;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 640, height = 480, rounds = 3;
  const char* folder = nullptr;
  const char* only_set = nullptr;
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--width") == 0 && k + 1 < argc) {
      width = std::atoi(argv[++k]);
    } else if (std::strcmp(argv[k], "--height") == 0 && k + 1 < argc) {
      height = std::atoi(argv[++k]);
    } else if (std::strcmp(argv[k], "--rounds") == 0 && k + 1 < argc) {
      rounds = std::atoi(argv[++k]);
    } else if (std::strcmp(argv[k], "--set") == 0 && k + 1 < argc) {
      only_set = argv[++k];
    } else {
      folder = argv[k];
    }
  }
  if (folder == nullptr || width < 1 || height < 1 || width > 4096 || height > 4096 || rounds < 1) {
    std::fprintf(stderr,
                 "usage: placed_bench [--width W] [--height H] [--rounds N] [--set NAME] "
                 "DATA_FOLDER\n");
    return 2;
  }
  if (const int32_t result = EngineInitialize(); result < 0) {
    std::fprintf(stderr, "placed_bench: EngineInitialize failed with %d\n",
                 static_cast<int>(result));
    return 1;
  }
  int status = 0;
  for (const dactyra::testing::FvcSet& set : dactyra::testing::kFvcSets) {
    if (only_set != nullptr && std::strcmp(only_set, set.name) != 0) continue;
    std::vector<GrayPicture> pictures, placed;
    for (int finger = 101; finger <= 110; ++finger) {
      for (int take = 1; take <= 8; ++take) {
        GrayPicture picture;
        if (!dactyra::testing::ReadPlainTiff(dactyra::testing::FvcPath(folder, set, finger, take),
                                             &picture)) {
          continue;
        }
        if (picture.width <= width && picture.height <= height) {
          placed.push_back(Placed(picture, width, height));
        }
        pictures.push_back(std::move(picture));
      }
    }
    if (pictures.empty()) {
      std::fprintf(stderr, "placed_bench: no images of %s in %s\n", set.name, folder);
      status = 1;
      continue;
    }
    const Timing own = Measure(pictures, set.dpi, rounds);
    std::printf("%s %d x %d: %zu images, median %.3f ms, checksum %016llx\n", set.name,
                pictures[0].width, pictures[0].height, pictures.size(), own.median_ms,
                static_cast<unsigned long long>(own.checksum));
    if (placed.empty()) {
      std::printf("%s on %d x %d: does not fit\n", set.name, width, height);
    } else {
      const Timing on = Measure(placed, set.dpi, rounds);
      std::printf("%s on %d x %d: %zu images, median %.3f ms, checksum %016llx\n", set.name, width,
                  height, placed.size(), on.median_ms,
                  static_cast<unsigned long long>(on.checksum));
      status |= on.failed ? 1 : 0;
    }
    status |= own.failed ? 1 : 0;
  }
  EngineFinalize();
  return status;
}
