// Small standard minutiae records written by hand from the formats' record layouts, as
// another vendor's extractor would write them. All multi-byte fields are big-endian.
#pragma once

#include <cstdint>
#include <vector>

namespace dactyra::templates::fixtures {

// clang-format off

// ISO/IEC 19794-2:2005, one finger view with three minutiae. 48 bytes.
inline const std::vector<uint8_t> kIsoOneView = {
    'F', 'M', 'R', 0,     // format identifier "FMR\0"
    ' ', '2', '0', 0,     // version " 20\0"
    0x00, 0x00, 0x00, 48, // record length: 24 header + 4 view header + 3 * 6 + 2 = 48
    0x10, 0x2A,           // equipment certification 1 (top 4 bits), device type 0x02A
    0x01, 0x84,           // image width 388
    0x01, 0x76,           // image height 374
    0x00, 197,            // x resolution 197 pixels/cm (500 dpi)
    0x00, 197,            // y resolution 197 pixels/cm
    1,                    // finger views: 1
    0,                    // reserved
    // finger view 1
    2,                    // finger position 2 (right index)
    0x00,                 // view number 0 (high nibble), impression type 0 (live-scan plain)
    70,                   // finger quality 70
    3,                    // minutiae: 3
    0x40, 100,            // minutia 1: type 01 (ending) in the top 2 bits, x = 100
    0x00, 120,            //   y = 120
    64,                   //   angle 64 * 1.40625 = 90 degrees (pointing up the page)
    80,                   //   quality 80
    0x80 | 0x01, 0x2C,    // minutia 2: type 10 (bifurcation), x = 0x012C = 300
    0x01, 0x00,           //   y = 256
    0,                    //   angle 0 (pointing right)
    55,                   //   quality 55
    0x00, 10,             // minutia 3: type 00 (other), x = 10
    0x01, 0x75,           //   y = 373 (the last row)
    192,                  //   angle 192 * 1.40625 = 270 degrees (pointing down)
    0,                    //   quality 0: not reported
    0x00, 0x00,           // extended data block length 0: none
};

// ANSI/INCITS 378-2004, two finger views (right thumb with two minutiae, left index with
// one) at 250 pixels/cm (635 dpi). 56 bytes.
inline const std::vector<uint8_t> kAnsiTwoViews = {
    'F', 'M', 'R', 0,     // format identifier "FMR\0"
    ' ', '2', '0', 0,     // version " 20\0"
    0x00, 56,             // record length (2-byte form): 26 header + 18 + 12 = 56
    0x00, 0x33, 0x00, 0x07, // CBEFF product identifier: owner 0x0033, type 0x0007
    0x00, 0x00,           // equipment compliance 0, equipment id 0
    0x01, 0xF4,           // image width 500
    0x02, 0x58,           // image height 600
    0x00, 250,            // x resolution 250 pixels/cm
    0x00, 250,            // y resolution 250 pixels/cm
    2,                    // finger views: 2
    0,                    // reserved
    // finger view 1: 4 + 2 * 6 + 2 = 18 bytes
    1,                    // finger position 1 (right thumb)
    0x01,                 // view number 0, impression type 1 (live-scan rolled)
    90,                   // finger quality 90
    2,                    // minutiae: 2
    0x41, 0xF3,           // minutia 1: ending, x = 0x1F3 = 499 (the last column)
    0x00, 0x00,           //   y = 0
    45,                   //   angle 45 * 2 = 90 degrees
    100,                  //   quality 100
    0x80, 0x00,           // minutia 2: bifurcation, x = 0
    0x02, 0x57,           //   y = 599 (the last row)
    179,                  //   angle 179 * 2 = 358 degrees (the largest ANSI angle)
    1,                    //   quality 1
    0x00, 0x00,           // extended data block length 0
    // finger view 2: 4 + 6 + 2 = 12 bytes
    7,                    // finger position 7 (left index)
    0x10,                 // view number 1, impression type 0
    40,                   // finger quality 40
    1,                    // minutiae: 1
    0x40, 0xFA,           // minutia 1: ending, x = 250
    0x01, 0x2C,           //   y = 300
    90,                   //   angle 90 * 2 = 180 degrees (pointing left)
    60,                   //   quality 60
    0x00, 0x00,           // extended data block length 0
};

// ISO/IEC 19794-2:2005, one finger view with two minutiae and a 10-byte extended data
// block holding one vendor area, which a reader skips. 52 bytes.
inline const std::vector<uint8_t> kIsoExtendedData = {
    'F', 'M', 'R', 0,     // format identifier
    ' ', '2', '0', 0,     // version
    0x00, 0x00, 0x00, 52, // record length: 24 + 4 + 2 * 6 + 2 + 10 = 52
    0x00, 0x00,           // equipment certification 0, device type 0
    0x01, 0x2C,           // image width 300
    0x01, 0x2C,           // image height 300
    0x00, 197,            // x resolution 197 pixels/cm
    0x00, 197,            // y resolution 197 pixels/cm
    1,                    // finger views: 1
    0,                    // reserved
    0,                    // finger position 0 (unknown)
    0x00,                 // view number 0, impression type 0
    50,                   // finger quality 50
    2,                    // minutiae: 2
    0x40, 50,             // minutia 1: ending, x = 50
    0x00, 60,             //   y = 60
    32,                   //   angle 32 * 1.40625 = 45 degrees
    70,                   //   quality 70
    0x80, 150,            // minutia 2: bifurcation, x = 150
    0x00, 160,            //   y = 160
    160,                  //   angle 160 * 1.40625 = 225 degrees
    30,                   //   quality 30
    0x00, 10,             // extended data block length 10
    0x01, 0x00,           //   area type 0x0100 (vendor defined)
    0x00, 10,             //   area length 10, its 4-byte head included
    0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, // vendor data
};

// clang-format on

}  // namespace dactyra::templates::fixtures
