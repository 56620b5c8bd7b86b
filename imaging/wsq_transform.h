// The wavelet side of WSQ images: the 64 subbands a picture is split into by a tree of
// two-channel filter-bank splits five levels deep, and the forward and inverse transforms
// over that tree with whole-sample symmetric extension at every edge.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace dactyra::wsq {

constexpr int kSubbands = 64;
// Subbands 60-63 hold the highest frequencies in both directions; they are never coded.
constexpr int kCodedSubbands = 60;

// A rectangle of the transformed picture, which has the picture's size.
struct Region {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Where each subband lies in the transformed picture of a width x height image. A split
// gives the low half of an odd length the extra sample; subbands of small images may be
// empty.
std::array<Region, kSubbands> SubbandLayout(int32_t width, int32_t height);

// Symmetric analysis filters, each given from its centre tap outwards: a filter of odd
// length L has (L + 1) / 2 entries. The low-pass output sits on the even samples, the
// high-pass output on the odd ones.
struct FilterBank {
  std::vector<double> low;
  std::vector<double> high;
};

// The 9/7 biorthogonal pair WSQ encoders use.
FilterBank StandardFilters();

// In place over width x height samples, row-major.
void ForwardTransform(float* samples, int32_t width, int32_t height, const FilterBank& filters);
void InverseTransform(float* samples, int32_t width, int32_t height, const FilterBank& filters);

}  // namespace dactyra::wsq
