// Large images of high-resolution U.are.U readers are taken at 700 dpi, upside down and
// with a white margin after the print. They become 500 dpi images, top row first.
#pragma once

#include <cstdint>
#include <vector>

namespace dactyra::scanners {

// Drops trailing white rows and then trailing white columns of the width × height image,
// turns the rest by 180° and resamples it to 500/700 of its size (integer division). The
// result has rows of out_width bytes; 0 × 0 when nothing but white remains.
void ConvertLargeImage(const uint8_t* pixels, int32_t width, int32_t height,
                       std::vector<uint8_t>& output, int32_t& out_width, int32_t& out_height);

}  // namespace dactyra::scanners
