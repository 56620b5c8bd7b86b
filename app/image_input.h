// An image file read for extraction. The resolution a file states (a WSQ file's PPI) takes
// the place of the one given beside it, as a file list's resolution does for its entries:
// the file says at what resolution it was scanned, the caller only what to assume.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/image_format.h"

namespace dactyra {

// Loads the image. resolution: in, the resolution given beside the file (file list entry,
// settings, --dpi); out, the one extraction is to use. An image larger than extraction takes
// at that resolution is refused before its pixels are decoded: a few header bytes must not
// cost hundreds of megabytes. Null (why says why, in LoadImageFile's words) on failure.
const CArcImageFormat* LoadImageForExtraction(const std::string& file_name, int32_t& resolution,
                                              CGrayImage& image, std::string& why);

}  // namespace dactyra
