// The image stages of extraction, from the resampled grayscale image to the skeleton, and the
// resampling helpers the driver uses between them. Each stage lives in the source file named
// after what it produces; ExtractFeatures (extractor.cpp) runs them in their fixed order.
#pragma once

#include <cstdint>

#include "../src/context.h"
#include "grid.h"

namespace dactyra {

// ---- resampling.cpp ----

// Brings a width x height image to W x H: copy, 2 x 2 average for exactly half size, else
// bilinear interpolation in hundredths of a pixel.
void ResampleToWorking(const uint8_t* pixels, int width, int height, Image& out);
// Nearest-neighbour resampling to out's size: out (i, j) takes in (i * H1 / H2, j * W1 / W2).
void ResampleNearest(const Image& in, Image& out);
// Nearest-neighbour resampling of a working image into a caller's packed pixel buffer.
void ResampleNearestInto(const Image& in, int width, int height, uint8_t* pixels);

// ---- crop.cpp ----

struct CropRect {
  int x0 = 0, y0 = 0, width = 0, height = 0;
};
// The print's bounding box, from the column and row darkness profiles of `image`, aligned to
// 8-pixel blocks. threshold: percent darkness a column or row must reach; minimal: id 10098.
CropRect FindCropRect(const Image& image, int threshold, int minimal);

// ---- margin_fill.cpp ----

// Stage 1: replaces bright margins left and right of the print by values continuing the
// print's edge, so that the margins do not read as strong edges.
void FillBrightMargins(Image& p, const ExtractionParams& params);

// ---- local_mean.cpp ----

// out = mean of in over the (2r + 1)^2 window clipped to the image (sum / pixels inside).
// in and out may not be the same image.
void BoxMean(const Image& in, int radius, Image& out);

// ---- normalized_image.cpp ----

// Stage 3: s holds the local mean of p on entry and the contrast-normalized image on return.
void NormalizeContrast(const Image& p, int radius, Image& s);

// ---- smoothed_image.cpp ----

// Stage 4: weighted 3 x 3 smoothing of in into out (not the same image).
void Smooth3x3(const Image& in, Image& out);

// ---- block_orientations.cpp ----

// Stage 5: ridge orientation (0..119) and coherence (0..255) of every 8 x 8 block of r; the
// grids are (W / 8) x (H / 8).
void ComputeBlockOrientations(const Image& r, int energy_threshold, Grid<uint8_t>& orientations,
                              Grid<uint8_t>& coherence);

// ---- segmentation.cpp ----

// Stage 6: blocks with at most 4 coherent blocks (coherence above level) in their 3 x 3
// neighbourhood become background (orientation 255).
void SegmentBlocks(const Grid<uint8_t>& coherence, int level, Grid<uint8_t>& orientations);

// ---- pixel_orientations.cpp ----

// Stage 9: per-pixel ridge orientation of r into s and ridge clarity into clarity (neither
// may be r).
void ComputePixelOrientations(const Image& r, int radius, int energy_threshold, Image& s,
                              Image& clarity);

// ---- foreground_mask.cpp ----

struct PixelPoint {
  int x, y;
};
// Stage 11: sets bit 7 of s on background pixels (too few clear pixels around them and not
// near a singular point) and returns the quality: the mean clarity of the foreground.
int ComputeForegroundMask(const Image& clarity, const ExtractionParams& params,
                          const PixelPoint* singular_points, int singular_count, Image& s);

// ---- oriented_smoothing.cpp ----

// Stage 12 (and the smoothing step of stage 14): five-sample averaging of p along the ridge
// orientation of each pixel (bit 7 of s ignored); orientations of 120 and more take the
// 3 x 3 mean instead.
void SmoothAlongOrientation(const Image& s, Image& p);

// ---- binarized_image.cpp ----

// Black (0) where a pixel is below the mean of its clipped (2r + 1)^2 window, else 255.
void BinarizeLocalMean(const Image& p, int radius, Image& out);

// Stage 13, quality-adaptive variant: builds the ridge-edge density map (kept in u at double
// size, and at single size in density), then binarizes p in place with a window chosen per
// pixel from the density. v receives s at double size.
void BinarizeAdaptive(Image& p, const Image& s, const ExtractionParams& params, Image& u, Image& v,
                      Image& density);
// Binarizes p in place with the per-pixel windows of an existing density map.
void BinarizeWithDensity(Image& p, const Image& density, const ExtractionParams& params);
// Stage 13, plain variant: local-mean binarization of p in place with radius 10702.
void BinarizePlain(Image& p, const ExtractionParams& params);
// The density factor of a ridge orientation (percent), 78..100.
int DensityFactor(int orientation);

// ---- directional_smoothing.cpp ----

// Stage 14, one pass: smooths the binary image p along its own ridge orientation estimated
// over a (2r + 1)^2 window.
void SmoothBinaryAlongRidges(Image& p, int radius);

// ---- majority_smoothing.cpp ----

// Stage 15: weighted 3 x 3 majority of p into r, then removal of isolated corner pixels.
void MajoritySmooth(const Image& p, Image& r);

// ---- thinning.cpp ----

// Stage 17: thins the black ridges of r to one pixel. first_only: only the first
// sub-iteration in each pass.
void Thin(Image& r, int max_passes, bool first_only);

}  // namespace dactyra
