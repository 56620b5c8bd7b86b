// The U.are.U library (libdpFpFns.so) as the module uses it: its records, byte for byte,
// and the forms of its functions. The module and the library's stand-in both include it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dactyra::scanners::dpfp {

// A device list entry (FT_getDeviceList fills an array of them): the device key in bytes
// 8-15; the rest is the library's.
constexpr size_t kListEntrySize = 176;
constexpr size_t kListKeyOffset = 8;

// The device information record (FT_getDeviceInfo): its size in bytes 0-3 and the device
// key in bytes 16-23, written by the caller; from byte 284 the device's unique id as a
// zero-terminated UTF-16 text (char16_t), normally in braces.
constexpr size_t kInfoSize = 440;
constexpr size_t kInfoKeyOffset = 16;
constexpr size_t kInfoIdOffset = 284;

// The connected-device information (FT_getConnectedDeviceInfo), 176 bytes: a word the link
// record carries at byte 156, the two image dimensions at 160 and 164, the orientation at
// 168 (0: width at 160, height at 164; otherwise the other way round).
constexpr size_t kConnectedSize = 176;
constexpr size_t kConnectedLinkWordOffset = 156;
constexpr size_t kConnectedFirstSideOffset = 160;
constexpr size_t kConnectedSecondSideOffset = 164;
constexpr size_t kConnectedOrientationOffset = 168;

// A plug-and-play notification, 16 bytes: the kind (0 arrival, other removal), a word of
// the library's, the device key.
constexpr size_t kNotificationSize = 16;
constexpr size_t kNotificationKeyOffset = 8;

// The version record (FT_getVersionInfo), 16 bytes; FT_getVersion fills 12.
constexpr size_t kVersionInfoSize = 16;
constexpr size_t kVersionSize = 12;

struct UiLink;
using StatusCallback = int32_t (*)(const int32_t* status, void* object);
using BufferLockCallback = uint8_t* (*)(const UiLink* link, void* object);
using BufferUnlockCallback = int32_t (*)(const UiLink* link, void* object);

// The user-interface link. Its 32-bit form is nine words: the three callbacks, then the
// image width and height, 0, the connected-device info's word at byte 156, 200 and 0. Here
// callbacks are 64-bit pointers, so the record is the three pointers followed by the six
// words in the same order (48 bytes). All zero removes the link.
struct UiLink {
  StatusCallback status;
  BufferLockCallback lock;
  BufferUnlockCallback unlock;
  int32_t width;
  int32_t height;
  int32_t reserved1;
  int32_t info_word;
  int32_t resolution;  // 200
  int32_t reserved2;
};
static_assert(sizeof(UiLink) == 48, "three pointers and six words");

// Finger statuses the status callback sees (others are the library's own).
constexpr int32_t kStatusPlaced = 2;
constexpr int32_t kStatusRemoved = 3;

// Plug-and-play callback (version 2 of the library): the notification and the caller's
// state.
using PlugAndPlayCallback = void (*)(const uint8_t* notification, void* state);

extern "C" {
using GetVersionFn = int32_t(uint8_t* record);
using InitFn = int32_t();
using TerminateFn = int32_t();
using CreateContextFn = int32_t(void** context);
using CloseContextFn = int32_t(void* context);
using SetupPlugAndPlayMonitorFn = int32_t(PlugAndPlayCallback callback, void* state);
using SetupUiLinkFn = int32_t(void* context, const UiLink* link, void* object);
using GetNumDevicesFn = int32_t(int32_t* count);
using GetDeviceListFn = int32_t(int32_t count, uint8_t* entries);
using GetConnectedDeviceInfoFn = int32_t(void* context, uint8_t* info);
using GetDeviceInfoFn = int32_t(uint32_t key_low, uint32_t key_high, uint8_t* info);
using ConnectDeviceFn = int32_t(void* context, uint32_t key_low, uint32_t key_high, int32_t mode);
using DisconnectDeviceFn = int32_t(void* context);
using FlushFpImagesFn = int32_t(void* context);
// Waits for an image: statuses reach the link's status callback, the pixels the buffer the
// link's lock callback returns; work (size bytes) receives the library's image record.
using AcquireImageFn = int32_t(void* context, int32_t reserved, int32_t size, uint8_t* work,
                               int32_t* first, int32_t* second);
// The pixels of the image whose record is in work, count samples into target.
using GetImagePixelsFn = int32_t(const uint8_t* work, int32_t count, uint8_t* target);
using OtherFn = int32_t();
}

constexpr int32_t kInvalidArgument = -2;
constexpr int32_t kNoDevice = -3;
constexpr int32_t kStopped = -4;
constexpr int32_t kFrameSize = -5;

}  // namespace dactyra::scanners::dpfp
