// The features record functions of the public API. They need no context.
#include <cstring>
#include <memory>
#include <new>

#include "common/features_record.h"

using dactyra::DecodeFeatures;
using dactyra::EncodeFeatures;
using dactyra::FeaturesData;

namespace {

// The one code these functions return themselves for a malformed header. It is negative, so
// callers can tell it from a count.
constexpr int32_t kInvalid = DACTYRA_E_FEATURES_FORMAT;

// Byte 0 of the record. Bit 1 adds a fifth byte to each minutia, bit 2 announces singular points
// and bit 4 an orientation block. The header getters reject values of 32 and above before using
// the bits.
int32_t Flags(const uint8_t* features) {
  return features[0];
}

// Minutia count from the header; -3000 when it cannot be valid.
int32_t HeaderMinutiaCount(const uint8_t* features) {
  // With this bit set, the two-byte count would come out as 32768 or more.
  if ((features[6] & 0x80) != 0) return kInvalid;
  // The low byte comes first: bytes 44 and 1 give 44 + 256 = 300, which is then held against the
  // capacity.
  const int32_t count = features[5] | (features[6] << 8);
  return count < dactyra::kMinutiaCapacity ? count : kInvalid;
}

// Offset of the byte after the minutiae: the singular point count, or the orientation
// header when there are no singular points.
int32_t AfterMinutiae(const uint8_t* features, int32_t count) {
  // The fixed header takes 7 bytes and each minutia 4, or 5 when bit 1 is set. With 30 minutiae
  // the offset is 127, or 157 with the extra byte.
  return 7 + count * (4 + (Flags(features) & 1));
}

// A FeaturesData is about 34 KB: keep it off small thread stacks.
std::unique_ptr<FeaturesData> Decode(const uint8_t* features, int32_t& result) {
  std::unique_ptr<FeaturesData> data(new (std::nothrow) FeaturesData);
  if (!data) {
    result = DACTYRA_E_OUT_OF_MEMORY;
    return nullptr;
  }
  result = DecodeFeatures(features, data.get());
  // Dropping the data on failure lets callers test the pointer alone: when it is null, result
  // holds the negative code to return.
  if (result < 0) data.reset();
  return data;
}

}  // namespace

extern "C" {

// Builds a record from separate arrays by filling a FeaturesData and encoding it. No buffer size
// is passed, so the caller must provide room in features for the whole encoded record.
DACTYRA_API int32_t FeaturesCompose(uint8_t g, int32_t minutia_count, const Minutia* minutiae,
                                    int32_t singular_point_count,
                                    const SingularPoint* singular_points, int32_t orientation_width,
                                    int32_t orientation_height, const uint8_t* orientations,
                                    uint8_t* features) {
  if (features == nullptr) return DACTYRA_E_ARGUMENT_NULL;
  // Checked before any pointer, since the copies below take their sizes from these values.
  if (minutia_count < 0 || minutia_count > DACTYRA_MAX_MINUTIAE || singular_point_count < 0 ||
      singular_point_count > DACTYRA_MAX_SINGULAR_POINTS || orientation_width < 0 ||
      orientation_width > DACTYRA_MAX_ORIENTATION_SIZE || orientation_height < 0 ||
      orientation_height > DACTYRA_MAX_ORIENTATION_SIZE) {
    return DACTYRA_E_INVALID_ARGUMENT;
  }
  // An array may be null when its count is zero, and orientations may be null when either
  // dimension is zero.
  if ((minutia_count > 0 && minutiae == nullptr) ||
      (singular_point_count > 0 && singular_points == nullptr) ||
      (orientation_width > 0 && orientation_height > 0 && orientations == nullptr)) {
    return DACTYRA_E_ARGUMENT_NULL;
  }
  std::unique_ptr<FeaturesData> data(new (std::nothrow) FeaturesData);
  if (!data) return DACTYRA_E_OUT_OF_MEMORY;
  data->g = g;
  data->minutia_count = minutia_count;
  // The test keeps a null pointer away from memcpy, which must not receive one even for zero
  // bytes.
  if (minutia_count > 0) {
    std::memcpy(data->minutiae, minutiae, sizeof(Minutia) * static_cast<size_t>(minutia_count));
  }
  data->singular_point_count = singular_point_count;
  if (singular_point_count > 0) {
    std::memcpy(data->singular_points, singular_points,
                sizeof(SingularPoint) * static_cast<size_t>(singular_point_count));
  }
  // Orientations count as present only when both dimensions are positive. A size of 20 by 0 is
  // stored as 0 by 0.
  const bool with_orientations = orientation_width > 0 && orientation_height > 0;
  data->orientation_width = with_orientations ? orientation_width : 0;
  data->orientation_height = with_orientations ? orientation_height : 0;
  for (int32_t row = 0; with_orientations && row < orientation_height; ++row) {
    // The caller's rows are packed without gaps, while each row of the structure has its own fixed
    // place. At width 20, row 3 is read from byte 60.
    std::memcpy(data->orientations[row], orientations + row * orientation_width,
                static_cast<size_t>(orientation_width));
  }
  return EncodeFeatures(*data, features);
}

DACTYRA_API int32_t FeaturesGetG(const uint8_t* features) {
  if (features == nullptr) return DACTYRA_E_ARGUMENT_NULL;
  if (Flags(features) >= 32) return kInvalid;
  return features[1];
}

DACTYRA_API int32_t FeaturesGetMinutiaCount(const uint8_t* features) {
  if (features == nullptr) return DACTYRA_E_ARGUMENT_NULL;
  if (Flags(features) >= 32) return kInvalid;
  return HeaderMinutiaCount(features);
}

DACTYRA_API int32_t FeaturesGetSingularPointCount(const uint8_t* features) {
  if (features == nullptr) return DACTYRA_E_ARGUMENT_NULL;
  if (Flags(features) >= 32) return kInvalid;
  // Without the flag there is no count byte to read, so the answer is 0 and the minutia count is
  // not examined.
  if ((Flags(features) & 2) == 0) return 0;
  const int32_t count = HeaderMinutiaCount(features);
  if (count < 0) return count;
  // The count byte directly follows the minutiae, so its position depends on a valid minutia
  // count.
  const int32_t singular_count = features[AfterMinutiae(features, count)];
  return singular_count <= DACTYRA_MAX_SINGULAR_POINTS ? singular_count : kInvalid;
}

DACTYRA_API int32_t FeaturesGetBlockedOrientationsSize(const uint8_t* features, int32_t* width,
                                                       int32_t* height) {
  if (features == nullptr || width == nullptr || height == nullptr) {
    return DACTYRA_E_ARGUMENT_NULL;
  }
  if (Flags(features) >= 32) return kInvalid;
  // A record without orientations is a success with size 0 by 0, not an error.
  if ((Flags(features) & 4) == 0) {
    *width = 0;
    *height = 0;
    return 0;
  }
  const int32_t count = HeaderMinutiaCount(features);
  if (count < 0) return count;
  int32_t offset = AfterMinutiae(features, count);
  if (Flags(features) & 2) {
    const int32_t singular_count = features[offset];
    if (singular_count > DACTYRA_MAX_SINGULAR_POINTS) return kInvalid;
    // Skips the count byte and 4 bytes per singular point: two points move the offset by 9.
    offset += 1 + 4 * singular_count;
  }
  // Each dimension is stored less one, so a byte of 0 means 1. The outputs are written only after
  // both have passed the limit.
  const int32_t w = features[offset] + 1;
  const int32_t h = features[offset + 1] + 1;
  if (w > DACTYRA_MAX_ORIENTATION_SIZE || h > DACTYRA_MAX_ORIENTATION_SIZE) return kInvalid;
  *width = w;
  *height = h;
  return 0;
}

// Decodes the whole record before copying. The caller's array must hold as many entries as
// FeaturesGetMinutiaCount reports.
DACTYRA_API int32_t FeaturesGetMinutiae(const uint8_t* features, Minutia* minutiae) {
  if (features == nullptr || minutiae == nullptr) return DACTYRA_E_ARGUMENT_NULL;
  int32_t result;
  const auto data = Decode(features, result);
  if (!data) return result;
  std::memcpy(minutiae, data->minutiae, sizeof(Minutia) * static_cast<size_t>(data->minutia_count));
  return 0;
}

// The array must have room for the number given by FeaturesGetSingularPointCount. With none in the
// record, nothing is copied and the call succeeds.
DACTYRA_API int32_t FeaturesGetSingularPoints(const uint8_t* features,
                                              SingularPoint* singular_points) {
  if (features == nullptr || singular_points == nullptr) return DACTYRA_E_ARGUMENT_NULL;
  int32_t result;
  const auto data = Decode(features, result);
  if (!data) return result;
  std::memcpy(singular_points, data->singular_points,
              sizeof(SingularPoint) * static_cast<size_t>(data->singular_point_count));
  return 0;
}

// Writes the rows packed, in the layout FeaturesCompose accepts. The buffer needs width times
// height bytes, as reported by FeaturesGetBlockedOrientationsSize.
DACTYRA_API int32_t FeaturesGetBlockedOrientations(const uint8_t* features, uint8_t* orientations) {
  if (features == nullptr || orientations == nullptr) return DACTYRA_E_ARGUMENT_NULL;
  int32_t result;
  const auto data = Decode(features, result);
  if (!data) return result;
  for (int32_t row = 0; row < data->orientation_height; ++row) {
    std::memcpy(orientations + row * data->orientation_width, data->orientations[row],
                static_cast<size_t>(data->orientation_width));
  }
  return 0;
}

// Takes the record's length, unlike the getters, which go by the counts in the header. A record of
// known length can be checked here before they are used.
DACTYRA_API int32_t FeaturesValidate(const uint8_t* features, int32_t length) {
  if (features == nullptr) return DACTYRA_E_ARGUMENT_NULL;
  // Must come before the cast, which would turn a negative length into a huge size.
  if (length <= 0) return kInvalid;
  return dactyra::ValidateFeatures(features, static_cast<size_t>(length));
}

}  // extern "C"
