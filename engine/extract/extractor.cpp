// The extraction driver: input checks, the 250 dpi working image, the optional crop, the
// processing stages in their fixed order, and the mapping of the results back to the caller.
#include "extract/extractor.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "extract/binarized_image.h"
#include "extract/block_orientations.h"
#include "extract/crop.h"
#include "extract/directional_smoothing.h"
#include "extract/foreground_mask.h"
#include "extract/g_value.h"
#include "extract/local_mean.h"
#include "extract/majority_smoothing.h"
#include "extract/margin_fill.h"
#include "extract/minutiae.h"
#include "extract/normalized_image.h"
#include "extract/orientation_image.h"
#include "extract/oriented_smoothing.h"
#include "extract/pixel_orientations.h"
#include "extract/resampling.h"
#include "extract/segmentation.h"
#include "extract/singular_points.h"
#include "extract/skeleton_repair.h"
#include "extract/smoothed_image.h"
#include "extract/thinning.h"

namespace dactyra {

namespace {

namespace stage = extraction_stage;

constexpr int kWorkingDpi = 250;
constexpr int kFeatureDpi = 500;

void Notify(ExtractionObserver* observer, const char* stage, const Image& image) {
  if (observer != nullptr) observer->OnImage(stage, image);
}

void NotifyMinutiae(ExtractionObserver* observer, const char* stage,
                    const std::vector<Minutia>& minutiae) {
  if (observer != nullptr) {
    observer->OnMinutiae(stage, minutiae.data(), static_cast<int>(minutiae.size()));
  }
}

// The detected minutiae with their removal causes; the filter's survivors beyond the
// recorded count were cut by the record's capacity.
void NotifyRemovals(ExtractionObserver* observer, const std::vector<Minutia>& detected,
                    std::vector<MinutiaRemoval>& causes, size_t recorded) {
  if (observer == nullptr) return;
  size_t kept = 0;
  for (MinutiaRemoval& cause : causes) {
    if (cause == MinutiaRemoval::kKept && kept++ >= recorded) cause = MinutiaRemoval::kOverCapacity;
  }
  observer->OnMinutiaRemovals(detected.data(), causes.data(), static_cast<int>(detected.size()));
}

// The results of the processing stages on one (possibly cropped) working image.
struct Processed {
  Image image;                 // the binarized image or the skeleton, background white
  Grid<uint8_t> orientations;  // segmented block orientations
  int quality = 0;
};

// Stages 1 to 24 on the working image. Fills out with working-pixel coordinates. Where a
// stage's result takes over the buffer of an image nothing reads any more, the image is
// moved into its new name, so that one extraction needs no more memory than its stages.
Processed Process(Image gray, const ExtractionParams& params, FeaturesData* out,
                  ExtractionObserver* observer) {
  const int w = gray.width(), h = gray.height();
  Processed result;

  // 1-4: enhancement. `normalized` holds the local mean until the contrast is normalized.
  if (params.margin_fill) FillBrightMargins(gray, params);
  Image normalized;
  BoxMean(gray, params.mean_radius, normalized);
  NormalizeContrast(gray, params.deviation_radius, normalized);
  Notify(observer, stage::kNormalized, normalized);
  Image smoothed;
  Smooth3x3(normalized, smoothed);
  if (params.second_smoothing) {
    Image& smoothed_twice = normalized;  // nothing reads the normalized image any more
    Smooth3x3(smoothed, smoothed_twice);
    smoothed = smoothed_twice;
  }

  // 5-8: block orientation field, segmentation, singular point candidates.
  Grid<uint8_t> coherence;
  ComputeBlockOrientations(smoothed, params.energy_threshold, result.orientations, coherence);
  Notify(observer, stage::kCoherence, coherence);
  SegmentBlocks(coherence, params.coherence_level, result.orientations);
  Notify(observer, stage::kBlockOrientations, result.orientations);
  const std::vector<SingularCandidate> candidates = FindSingularCandidates(result.orientations);

  // 9-11: pixel orientations and clarity, singular points, foreground mask and quality.
  Image orientation_image = std::move(normalized);
  Image clarity;
  ComputePixelOrientations(smoothed, params.orientation_radius, params.energy_threshold,
                           orientation_image, clarity);
  smoothed = Image();
  Notify(observer, stage::kOrientationField, orientation_image);
  Notify(observer, stage::kClarity, clarity);
  out->singular_point_count = 0;
  LocateSingularPoints(candidates, orientation_image, params, out);
  std::vector<PixelPoint> singular(static_cast<size_t>(out->singular_point_count));
  for (size_t i = 0; i < singular.size(); ++i) {
    singular[i] = {out->singular_points[i].x, out->singular_points[i].y};
  }
  result.quality = ComputeForegroundMask(clarity, params, singular.data(),
                                         static_cast<int>(singular.size()), orientation_image);
  Notify(observer, stage::kForegroundMask, orientation_image);

  // 12-16: smoothing along the ridges and binarization, each in place.
  Image ridge_smoothed = std::move(gray);
  SmoothAlongOrientation(orientation_image, ridge_smoothed);
  Notify(observer, stage::kRidgeSmoothed, ridge_smoothed);
  // The adaptive binarization leaves the density map at single and double size and the
  // orientation image at double size.
  Image density_double, orientation_double, density;
  const bool adaptive = params.adaptive_binarization != 0;
  if (adaptive) {
    BinarizeAdaptive(ridge_smoothed, orientation_image, params, density_double, orientation_double,
                     density);
    Notify(observer, stage::kDensity, density);
  } else {
    BinarizePlain(ridge_smoothed, params);
  }
  Image binary = std::move(ridge_smoothed);
  if (params.directional_passes > 0) {
    for (int pass = 0; pass < params.directional_passes; ++pass) {
      SmoothBinaryAlongRidges(binary, params.directional_radius);
    }
    if (adaptive) {
      BinarizeWithDensity(binary, density, params);
    } else {
      BinarizePlain(binary, params);
    }
  }
  Image skeleton = std::move(clarity);  // takes the majority-smoothed image, then is thinned
  MajoritySmooth(binary, skeleton);
  binary = skeleton;
  Notify(observer, stage::kBinarized, binary);

  // 17-19: skeleton, repair, minutiae.
  Thin(skeleton, params.thinning_passes, params.thinning_variant != 0);
  Notify(observer, stage::kSkeleton, skeleton);
  JoinRidgeGaps(skeleton, orientation_image, params);
  Notify(observer, stage::kGapsJoined, skeleton);
  CleanSkeleton(skeleton, orientation_image, params);
  Notify(observer, stage::kRepairedSkeleton, skeleton);
  std::vector<Minutia> minutiae;
  minutiae.reserve(kMinutiaCapacity);
  DetectMinutiae(skeleton, orientation_image, params, minutiae);
  NotifyMinutiae(observer, stage::kMinutiaeDetected, minutiae);
  std::vector<Minutia> detected;
  std::vector<MinutiaRemoval> causes;
  if (observer != nullptr) detected = minutiae;
  FilterMinutiae(minutiae, orientation_image, params, observer != nullptr ? &causes : nullptr);
  NotifyMinutiae(observer, stage::kMinutiaeFiltered, minutiae);
  // Detection may keep one minutia more than a record holds.
  if (minutiae.size() > static_cast<size_t>(DACTYRA_MAX_MINUTIAE)) {
    minutiae.resize(DACTYRA_MAX_MINUTIAE);
  }
  NotifyMinutiae(observer, stage::kMinutiaeRecorded, minutiae);
  NotifyRemovals(observer, detected, causes, minutiae.size());

  // 20: minutia quality bytes from the density map.
  const bool quality_bytes = params.store_quality != 0 && adaptive;
  for (Minutia& m : minutiae) {
    m.quality = quality_bytes ? density_double.at(2 * m.x, 2 * m.y) : 255;
  }
  out->minutia_count = static_cast<int32_t>(minutiae.size());
  std::copy(minutiae.begin(), minutiae.end(), out->minutiae);

  // 21: G from the binarized image and the orientation image at double size.
  Image binary_double = std::move(density_double);
  binary_double.Allocate(2 * w, 2 * h);
  ResampleNearest(binary, binary_double);
  if (!adaptive) {  // else it is there already, and the orientation image has not changed
    orientation_double.Allocate(2 * w, 2 * h);
    ResampleNearest(orientation_image, orientation_double);
  }
  out->g = ComputeG(binary_double, orientation_double);

  // 22-24: output selection, the background white.
  if (!params.return_singular_points) out->singular_point_count = 0;
  Image returned = params.returned_image == 2 ? std::move(skeleton) : std::move(binary);
  for (int y = 0; y < h; ++y) {
    const uint8_t* orientation_row = orientation_image.row(y);
    uint8_t* returned_row = returned.row(y);
    for (int x = 0; x < w; ++x) {
      if (IsBackground(orientation_row[x])) returned_row[x] = 255;
    }
  }
  result.image = std::move(returned);
  return result;
}

// Copies the block grid, placed at cell offset (ox, oy) of a grid of cols x rows cells, into
// the record (at most the 127 cells each way that a record can carry, so that a large image
// still gives a record).
void StoreOrientations(const Grid<uint8_t>& grid, int ox, int oy, int cols, int rows,
                       FeaturesData* out) {
  out->orientation_width = std::min(cols, DACTYRA_MAX_ORIENTATION_SIZE);
  out->orientation_height = std::min(rows, DACTYRA_MAX_ORIENTATION_SIZE);
  for (int y = 0; y < out->orientation_height; ++y) {
    for (int x = 0; x < out->orientation_width; ++x) {
      const int gx = x - ox, gy = y - oy;
      out->orientations[y][x] = grid.Contains(gx, gy) ? grid.at(gx, gy) : 255;
    }
  }
}

}  // namespace

int32_t ExtractFeatures(const ExtractionParams& params, int32_t width, int32_t height,
                        uint8_t* pixels, int32_t resolution, FeaturesData* out,
                        ExtractionObserver* observer) {
  if (pixels == nullptr || out == nullptr) return DACTYRA_E_ARGUMENT_NULL;
  if (resolution < 50 || resolution > 5000) return DACTYRA_E_RESOLUTION;
  const int64_t w64 = static_cast<int64_t>(width) * kWorkingDpi / resolution;
  const int64_t h64 = static_cast<int64_t>(height) * kWorkingDpi / resolution;
  // An empty working image cannot be processed whatever the configured minimum.
  if (width <= 0 || height <= 0 || w64 < std::max(params.minimal_size, 1) ||
      h64 < std::max(params.minimal_size, 1) || w64 > params.maximal_size ||
      h64 > params.maximal_size) {
    return DACTYRA_E_IMAGE_SIZE;
  }
  const int w = static_cast<int>(w64), h = static_cast<int>(h64);

  Image working;
  working.Allocate(w, h);
  ResampleToWorking(pixels, width, height, working);

  CropRect crop{0, 0, w, h};
  if (params.crop) crop = FindCropRect(working, params.crop_threshold, params.minimal_size);
  const bool cropped = crop.x0 != 0 || crop.y0 != 0 || crop.width != w || crop.height != h;
  if (cropped) {
    Image part;
    part.Allocate(crop.width, crop.height);
    for (int y = 0; y < crop.height; ++y) {
      std::memcpy(part.row(y), working.row(crop.y0 + y) + crop.x0, crop.width);
    }
    working = std::move(part);
  }

  if (observer != nullptr) observer->OnWorkingArea(crop.x0, crop.y0, w, h);
  out->minutia_count = 0;
  out->singular_point_count = 0;
  out->orientation_width = 0;
  out->orientation_height = 0;
  Processed processed = Process(std::move(working), params, out, observer);

  Image final_image;
  if (cropped) {
    final_image.Resize(w, h, 255);
    for (int y = 0; y < crop.height; ++y) {
      std::memcpy(final_image.row(crop.y0 + y) + crop.x0, processed.image.row(y), crop.width);
    }
  } else {
    final_image = std::move(processed.image);
  }
  if (params.return_orientations) {
    StoreOrientations(processed.orientations, crop.x0 / 8, crop.y0 / 8, w / 8, h / 8, out);
  }
  for (int i = 0; i < out->minutia_count; ++i) {
    Minutia& m = out->minutiae[i];
    m.x = (m.x + crop.x0) * kFeatureDpi / kWorkingDpi;
    m.y = (m.y + crop.y0) * kFeatureDpi / kWorkingDpi;
  }
  for (int i = 0; i < out->singular_point_count; ++i) {
    SingularPoint& sp = out->singular_points[i];
    sp.x = (sp.x + crop.x0) * kFeatureDpi / kWorkingDpi;
    sp.y = (sp.y + crop.y0) * kFeatureDpi / kWorkingDpi;
  }
  if (params.returned_image != 0) ResampleNearestInto(final_image, width, height, pixels);

  if (params.return_quality) return processed.quality;
  return processed.quality < params.minimal_quality ? DACTYRA_E_LOW_QUALITY : 0;
}

}  // namespace dactyra
