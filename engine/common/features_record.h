// The unpacked features record and its packed byte format.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dactyra/engine.h"

namespace dactyra {

constexpr int kMinutiaCapacity = 1024;
constexpr int kSingularPointCapacity = 64;
constexpr int kOrientationCapacity = 128;
constexpr uint8_t kNoAngle = 255;

// The engine's working form of a features record. Blocked orientations: row r, column c is
// the orientation of block (c, r), 0..119 or 255 for background; only the first `width`
// bytes of the first `height` rows are meaningful.
struct FeaturesData {
  uint8_t g = 255;
  int32_t minutia_count = 0;
  Minutia minutiae[kMinutiaCapacity];
  int32_t singular_point_count = 0;
  SingularPoint singular_points[kSingularPointCapacity];
  int32_t orientation_width = 0;
  int32_t orientation_height = 0;
  uint8_t orientations[kOrientationCapacity][kOrientationCapacity];
};

// Serializes data into out (at least DACTYRA_MAX_FEATURES_SIZE bytes). Returns the record's
// size, -4 for a null buffer, -5 when a count or size is out of range.
int32_t EncodeFeatures(const FeaturesData& data, uint8_t* out);

// Unpacks a record. Returns the bytes consumed, -4 for null pointers, -3000 for an invalid
// record. `length` bounds every read; pass kUnboundedLength only for records the engine
// itself has just written.
constexpr size_t kUnboundedLength = static_cast<size_t>(-1);
int32_t DecodeFeatures(const uint8_t* record, FeaturesData* out, size_t length = kUnboundedLength);

// Walks a record without unpacking it: its size, or -3000 when it is invalid or would be
// read past `length`.
int32_t ValidateFeatures(const uint8_t* record, size_t length);

}  // namespace dactyra
