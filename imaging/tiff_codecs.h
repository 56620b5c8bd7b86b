// Decompressors of TIFF strips and tiles: PackBits and the TIFF variant of LZW. Each fills
// exactly the decoded size; output the data does not provide stays zero.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dactyra {

// Decodes row by row: a run is cut at the end of its row and the next control byte starts
// the next row.
void DecodePackBits(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_size,
                    size_t row_size);

// Codes most significant bit first, 9 to 12 bits wide with the early width change. Data
// that does not begin with a Clear code is decoded as if the table had just been reset.
void DecodeLzw(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_size);

}  // namespace dactyra
