// Result codes of the scanner layer and the scanner objects: 32-bit, negative = failure,
// in the style of the vendor kits they sit between (a failure bit, a facility, a code).
#pragma once

#include <cstdint>

namespace dactyra::scanners {

using HResult = int32_t;

constexpr HResult MakeCode(uint32_t value) {
  return static_cast<HResult>(value);
}

constexpr HResult kOk = 0;
constexpr HResult kWaitTimedOut = 0x00041001;
constexpr HResult kNoScanner = MakeCode(0x80041004);
constexpr HResult kInCallback = MakeCode(0x80041006);
constexpr HResult kAlreadyCapturing = MakeCode(0x80041007);
constexpr HResult kVendorLibraryUnusable = MakeCode(0x80041009);
constexpr HResult kScannerBusy = MakeCode(0x8004100A);
constexpr HResult kUnknownScannerId = MakeCode(0x8004100C);
constexpr HResult kVendorFunctionMissing = MakeCode(0x8004100D);

constexpr HResult kUnexpected = MakeCode(0x8000FFFF);
constexpr HResult kNotImplemented = MakeCode(0x80004001);
constexpr HResult kFail = MakeCode(0x80004005);
constexpr HResult kOutOfMemory = MakeCode(0x8007000E);
constexpr HResult kInvalidArgument = MakeCode(0x80070057);
constexpr HResult kInvalidHandle = MakeCode(0x80070006);

constexpr bool Failed(HResult code) {
  return code < 0;
}

// Vendor error n of a module whose block starts at base: base + n, wrapping at 32 bits.
constexpr HResult VendorCode(uint32_t base, int32_t n) {
  return static_cast<HResult>(base + static_cast<uint32_t>(n));
}

}  // namespace dactyra::scanners
