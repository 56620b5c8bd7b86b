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

// What enhancement leaves: the smoothed image the orientation stages read, and a buffer of the
// same size whose contents nothing reads any more (the orientation image takes its memory).
struct Enhanced {
  Image smoothed;
  Image spare;
};

// Stages 1-4: bright margins filled (in gray, in place), the contrast normalized against the
// local mean, then 3 x 3 smoothing, once or twice.
Enhanced Enhance(Image& gray, const ExtractionParams& params, ExtractionObserver* observer) {
  if (params.margin_fill) FillBrightMargins(gray, params);
  Image normalized;
  BoxMean(gray, params.mean_radius, normalized);  // the local mean, normalized in place next
  NormalizeContrast(gray, params.deviation_radius, normalized);
  Notify(observer, stage::kNormalized, normalized);
  Enhanced enhanced;
  Smooth3x3(normalized, enhanced.smoothed);
  if (params.second_smoothing) {
    // The second pass writes over the normalized image, which nothing reads any more.
    Smooth3x3(enhanced.smoothed, normalized);
    std::swap(enhanced.smoothed, normalized);
  }
  enhanced.spare = std::move(normalized);
  return enhanced;
}

// Stages 5-6: the orientation of every 8 x 8 block, with the blocks below the coherence level
// segmented out as background.
Grid<uint8_t> SegmentedBlockOrientations(const Image& smoothed, const ExtractionParams& params,
                                         ExtractionObserver* observer) {
  Grid<uint8_t> orientations, coherence;
  ComputeBlockOrientations(smoothed, params.energy_threshold, orientations, coherence);
  Notify(observer, stage::kCoherence, coherence);
  SegmentBlocks(coherence, params.coherence_level, orientations);
  Notify(observer, stage::kBlockOrientations, orientations);
  return orientations;
}

// The orientation and the clarity of every pixel.
struct PixelField {
  Image orientation_image;  // gains the foreground mask in stage 11
  Image clarity;
};

// Stage 9: the pixel orientations and clarity from the smoothed image, which is freed once
// read; the orientation image takes the enhancement's spare buffer.
PixelField ComputePixelField(Enhanced enhanced, const ExtractionParams& params,
                             ExtractionObserver* observer) {
  PixelField field;
  field.orientation_image = std::move(enhanced.spare);
  ComputePixelOrientations(enhanced.smoothed, params.orientation_radius, params.energy_threshold,
                           field.orientation_image, field.clarity);
  enhanced.smoothed = Image();
  Notify(observer, stage::kOrientationField, field.orientation_image);
  Notify(observer, stage::kClarity, field.clarity);
  return field;
}

// Stage 10: the singular points located from the block candidates, written to out; returns
// their places for the foreground mask.
std::vector<PixelPoint> LocateSingular(const std::vector<SingularCandidate>& candidates,
                                       const Image& orientation_image,
                                       const ExtractionParams& params, FeaturesData* out) {
  out->singular_point_count = 0;
  LocateSingularPoints(candidates, orientation_image, params, out);
  std::vector<PixelPoint> places(static_cast<size_t>(out->singular_point_count));
  for (size_t i = 0; i < places.size(); ++i) {
    places[i] = {out->singular_points[i].x, out->singular_points[i].y};
  }
  return places;
}

// Stage 11: the foreground mask, set in the orientation image; returns the image quality.
int MaskForeground(const std::vector<PixelPoint>& singular, const ExtractionParams& params,
                   PixelField& field, ExtractionObserver* observer) {
  const int quality =
      ComputeForegroundMask(field.clarity, params, singular.data(),
                            static_cast<int>(singular.size()), field.orientation_image);
  Notify(observer, stage::kForegroundMask, field.orientation_image);
  return quality;
}

// What binarization leaves. The adaptive binarization also leaves the density map at single
// and double size and the orientation image at double size; the plain one leaves them empty.
struct Thresholded {
  Image image;  // black ridges on white, before majority smoothing
  Image density;
  Image density_double;
  Image orientation_double;
};

// Stages 12-14: the gray image smoothed along the ridges and binarized, each in place, then
// the binary image smoothed along its own ridges as often as configured and binarized again.
Thresholded Binarize(Image gray, const Image& orientation_image, const ExtractionParams& params,
                     ExtractionObserver* observer) {
  Thresholded result;
  result.image = std::move(gray);
  Image& image = result.image;
  SmoothAlongOrientation(orientation_image, image);
  Notify(observer, stage::kRidgeSmoothed, image);
  const bool adaptive = params.adaptive_binarization != 0;
  if (adaptive) {
    BinarizeAdaptive(image, orientation_image, params, result.density_double,
                     result.orientation_double, result.density);
    Notify(observer, stage::kDensity, result.density);
  } else {
    BinarizePlain(image, params);
  }
  if (params.directional_passes > 0) {
    for (int pass = 0; pass < params.directional_passes; ++pass) {
      SmoothBinaryAlongRidges(image, params.directional_radius);
    }
    if (adaptive) {
      BinarizeWithDensity(image, result.density, params);
    } else {
      BinarizePlain(image, params);
    }
  }
  return result;
}

// Stages 15-16: majority smoothing of the thresholded image gives the binarized image. storage
// is a buffer of the image's size whose contents nothing reads.
Image MajoritySmoothed(const Image& thresholded, Image storage, ExtractionObserver* observer) {
  Image binarized = std::move(storage);
  MajoritySmooth(thresholded, binarized);
  Notify(observer, stage::kBinarized, binarized);
  return binarized;
}

// Stages 17-18: the binarized image thinned, its ridge gaps joined and the skeleton
// cleaned. storage is a buffer of the image's size whose contents nothing reads.
Image RepairedSkeleton(const Image& binarized, Image storage, const Image& orientation_image,
                       const ExtractionParams& params, ExtractionObserver* observer) {
  Image skeleton = std::move(storage);
  skeleton = binarized;
  Thin(skeleton, params.thinning_passes, params.thinning_variant != 0);
  Notify(observer, stage::kSkeleton, skeleton);
  JoinRidgeGaps(skeleton, orientation_image, params);
  Notify(observer, stage::kGapsJoined, skeleton);
  CleanSkeleton(skeleton, orientation_image, params);
  Notify(observer, stage::kRepairedSkeleton, skeleton);
  return skeleton;
}

// Stages 19-20: the minutiae detected on the skeleton, filtered, cut to what a record holds
// and given their quality bytes (from the double-size density map when quality bytes are
// stored and the binarization was adaptive, else 255), written to out.
void RecordMinutiae(const Image& skeleton, const Image& orientation_image,
                    const Image& density_double, const ExtractionParams& params, FeaturesData* out,
                    ExtractionObserver* observer) {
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

  const bool quality_bytes = params.store_quality != 0 && params.adaptive_binarization != 0;
  for (Minutia& m : minutiae) {
    m.quality = quality_bytes ? density_double.at(2 * m.x, 2 * m.y) : 255;
  }
  out->minutia_count = static_cast<int32_t>(minutiae.size());
  std::copy(minutiae.begin(), minutiae.end(), out->minutiae);
}

// Stage 21: G from the binarized image and the orientation image, both at double size. The
// adaptive binarization has left the orientation image doubled (it has not changed since);
// the doubled binarized image takes the double-size density map's memory, which nothing reads
// after the quality bytes.
uint8_t ComputeGValue(const Image& binarized, const Image& orientation_image,
                      const ExtractionParams& params, Thresholded thresholded) {
  const int w = binarized.width(), h = binarized.height();
  Image binarized_double = std::move(thresholded.density_double);
  binarized_double.Allocate(2 * w, 2 * h);
  ResampleNearest(binarized, binarized_double);
  Image& orientation_double = thresholded.orientation_double;
  if (params.adaptive_binarization == 0) {
    orientation_double.Allocate(2 * w, 2 * h);
    ResampleNearest(orientation_image, orientation_double);
  }
  return ComputeG(binarized_double, orientation_double);
}

// Stages 23-24: the image the caller asked for, with the background white.
Image ReturnedImage(Image binarized, Image skeleton, const Image& orientation_image,
                    const ExtractionParams& params) {
  Image returned = params.returned_image == 2 ? std::move(skeleton) : std::move(binarized);
  for (int y = 0; y < returned.height(); ++y) {
    const uint8_t* orientation_row = orientation_image.row(y);
    uint8_t* returned_row = returned.row(y);
    for (int x = 0; x < returned.width(); ++x) {
      if (IsBackground(orientation_row[x])) returned_row[x] = 255;
    }
  }
  return returned;
}

// Stages 1 to 24 on the working image. Fills out with working-pixel coordinates. An image that
// nothing reads any more hands its memory to a later stage's result, so that one extraction
// needs no more memory than its stages.
Processed Process(Image gray, const ExtractionParams& params, FeaturesData* out,
                  ExtractionObserver* observer) {
  Processed result;
  Enhanced enhanced = Enhance(gray, params, observer);
  result.orientations = SegmentedBlockOrientations(enhanced.smoothed, params, observer);
  const std::vector<SingularCandidate> candidates = FindSingularCandidates(result.orientations);
  PixelField field = ComputePixelField(std::move(enhanced), params, observer);
  const std::vector<PixelPoint> singular =
      LocateSingular(candidates, field.orientation_image, params, out);
  result.quality = MaskForeground(singular, params, field, observer);
  const Image& orientation_image = field.orientation_image;

  Thresholded thresholded = Binarize(std::move(gray), orientation_image, params, observer);
  // Each takes the memory of an image nothing reads any more: the clarity after the mask, the
  // thresholded image after majority smoothing.
  Image binarized = MajoritySmoothed(thresholded.image, std::move(field.clarity), observer);
  Image skeleton = RepairedSkeleton(binarized, std::move(thresholded.image), orientation_image,
                                    params, observer);
  RecordMinutiae(skeleton, orientation_image, thresholded.density_double, params, out, observer);
  out->g = ComputeGValue(binarized, orientation_image, params, std::move(thresholded));
  // Stage 22: the singular points are found for the mask in any case.
  if (!params.return_singular_points) out->singular_point_count = 0;
  result.image =
      ReturnedImage(std::move(binarized), std::move(skeleton), orientation_image, params);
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
