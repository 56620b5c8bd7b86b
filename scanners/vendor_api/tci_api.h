// The ST library (libtci.so) as the module uses it. The module and the library's stand-in
// both include this header. The reader-listing, reader-selection and OEM-field functions
// carry their plain names here (no calling-convention decoration exists on this platform).
#pragma once

#include <cstdint>

namespace dactyra::scanners::tci {

// The device record STOpen fills: the sensor's width in bytes 2-3 and its height in bytes
// 4-5 (16-bit, little-endian); the rest is the library's.
constexpr int32_t kDeviceRecordSize = 32;

// STGrab and STGrabBestSett: no finger on the sensor.
constexpr int32_t kNoFinger = -25;
constexpr int32_t kFingerLifted = -27;
constexpr int32_t kInvalidArgument = -3;
constexpr int32_t kNoReader = -5;
constexpr int32_t kFrameSize = -6;

extern "C" {
using InitializeFn = int32_t(int32_t, int32_t);
using OpenFn = int32_t(uint8_t* device_record);
using CloseFn = int32_t();
using TerminateFn = int32_t();
using SetWindowFn = int32_t(int32_t x, int32_t y, int32_t width, int32_t height, int32_t step_x,
                            int32_t step_y);
// Grab an image of the window into buffer (rows top first).
using GrabFn = int32_t(uint8_t* buffer, int32_t capacity);
using GetBestSettFn = int32_t(int32_t* setting);
using ListReadersFn = int32_t(int32_t* count);
using SelectReaderFn = int32_t(int32_t index);
using OtherFn = int32_t();
}

#define TCI_FUNCTIONS(X) \
  X(STInitialize)        \
  X(STOpen)              \
  X(STClose)             \
  X(STTerminate)         \
  X(STSetWindow)         \
  X(STGrab)              \
  X(STGrabBestSett)      \
  X(STGrabSelSett)       \
  X(STGrabMosaic)        \
  X(STImageQuality)      \
  X(STCheckLatent)       \
  X(STInitSensorPar)     \
  X(STGetBestSett)       \
  X(STGetTCIRevision)    \
  X(STResetDevice)       \
  X(STQueryDevice)       \
  X(STGetCurrentSetting) \
  X(STGetTotalSettings)  \
  X(STGetChipState)      \
  X(STSetChipState)      \
  X(STGetEntropy)        \
  X(STSensorTest)        \
  X(STReadOEMField)      \
  X(STWriteOEMField)     \
  X(STListReaders)       \
  X(STSelectReader)

}  // namespace dactyra::scanners::tci
