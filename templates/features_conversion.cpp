// Conversion between features records and standard minutiae records (conventions in the
// header).
#include "templates/features_conversion.h"

#include <algorithm>
#include <string>

namespace dactyra::templates {
namespace {

// round(numerator / denominator) for non-negative values, halves up.
int64_t RoundedQuotient(int64_t numerator, int64_t denominator) {
  return (2 * numerator + denominator) / (2 * denominator);
}

uint8_t StandardType(int32_t type) {
  if (type == DACTYRA_MINUTIA_ENDING) return kTypeEnding;
  if (type == DACTYRA_MINUTIA_BIFURCATION) return kTypeBifurcation;
  return kTypeOther;
}

int32_t EngineType(uint8_t type) {
  if (type == kTypeEnding) return DACTYRA_MINUTIA_ENDING;
  if (type == kTypeBifurcation) return DACTYRA_MINUTIA_BIFURCATION;
  return DACTYRA_MINUTIA_UNKNOWN;
}

std::vector<Minutia> MinutiaeOf(const uint8_t* features, size_t length) {
  const int32_t capped = static_cast<int32_t>(std::min<size_t>(length, INT32_MAX));
  if (features == nullptr || FeaturesValidate(features, capped) != capped) {
    throw StandardRecordError("features record", "is not a valid features record");
  }
  const int32_t count = FeaturesGetMinutiaCount(features);
  std::vector<Minutia> minutiae(static_cast<size_t>(std::max(count, 0)) + 1);
  if (count < 0 || FeaturesGetMinutiae(features, minutiae.data()) < 0) {
    throw StandardRecordError("features record", "its minutiae can not be read");
  }
  minutiae.resize(static_cast<size_t>(count));
  return minutiae;
}

uint16_t ImageExtent(uint16_t given, int64_t farthest, const char* field) {
  if (given != 0) return given;
  if (farthest + 1 > 0xFFFF) throw StandardRecordError(field, "a minutia lies past 65534 pixels");
  return static_cast<uint16_t>(std::max<int64_t>(farthest + 1, 1));
}

}  // namespace

uint16_t PixelsPerCentimetre(int32_t dpi) {
  return static_cast<uint16_t>(
      std::clamp<int64_t>(RoundedQuotient(dpi * int64_t{100}, 254), 1, 0xFFFF));
}

int32_t DotsPerInch(uint16_t pixels_per_centimetre) {
  return static_cast<int32_t>(RoundedQuotient(pixels_per_centimetre * int64_t{254}, 100));
}

int64_t PixelsFromFrame(int32_t units, uint16_t ppcm) {
  // units * ppcm * 2.54 / 500, rounded; negative positions stay negative (and are refused).
  const int64_t scaled = int64_t{units} * ppcm * 254;
  return scaled >= 0 ? RoundedQuotient(scaled, 50000) : -RoundedQuotient(-scaled, 50000);
}

int32_t FrameFromPixels(uint16_t pixels, uint16_t ppcm) {
  return static_cast<int32_t>(RoundedQuotient(int64_t{pixels} * 50000, int64_t{ppcm} * 254));
}

uint8_t StandardAngle(uint8_t direction, StandardFormat format) {
  const int64_t counter_clockwise = (240 - direction % 240) % 240;  // 1.5-degree units
  if (format == StandardFormat::kIso) {
    return static_cast<uint8_t>(RoundedQuotient(counter_clockwise * 16, 15) % 256);
  }
  return static_cast<uint8_t>(RoundedQuotient(counter_clockwise * 3, 4) % 180);
}

uint8_t EngineDirection(uint8_t angle, StandardFormat format) {
  const int64_t counter_clockwise = format == StandardFormat::kIso
                                        ? RoundedQuotient(int64_t{angle} * 15, 16) % 240
                                        : RoundedQuotient(int64_t{angle} * 4, 3) % 240;
  return static_cast<uint8_t>((240 - counter_clockwise) % 240);
}

uint8_t StandardQuality(uint8_t engine_quality) {
  if (engine_quality == 255) return 0;
  return static_cast<uint8_t>(1 + RoundedQuotient(int64_t{engine_quality} * 99, 254));
}

uint8_t EngineQuality(uint8_t standard_quality) {
  if (standard_quality == 0 || standard_quality > 100) return 255;
  return static_cast<uint8_t>(RoundedQuotient(int64_t{standard_quality - 1} * 254, 99));
}

StandardRecord StandardFromFeatures(const uint8_t* features, size_t length,
                                    const ExportSettings& settings) {
  if (settings.resolution < 1) throw StandardRecordError("resolution", "is not positive");
  const std::vector<Minutia> minutiae = MinutiaeOf(features, length);
  if (minutiae.size() > 255) {
    throw StandardRecordError("minutia count", std::to_string(minutiae.size()) +
                                                   " minutiae do not fit a finger view (at most "
                                                   "255)");
  }
  StandardRecord record;
  record.format = settings.format;
  record.x_resolution = record.y_resolution = PixelsPerCentimetre(settings.resolution);
  const uint16_t ppcm = record.x_resolution;

  FingerView view;
  view.finger_position = settings.finger_position;
  view.impression_type = settings.impression_type;
  int64_t far_x = 0, far_y = 0, quality_sum = 0, quality_count = 0;
  std::vector<int64_t> xs, ys;
  for (const Minutia& m : minutiae) {
    xs.push_back(PixelsFromFrame(m.x, ppcm));
    ys.push_back(PixelsFromFrame(m.y, ppcm));
    far_x = std::max(far_x, xs.back());
    far_y = std::max(far_y, ys.back());
  }
  record.width = ImageExtent(settings.width, far_x, "image width");
  record.height = ImageExtent(settings.height, far_y, "image height");
  for (size_t k = 0; k < minutiae.size(); ++k) {
    const Minutia& m = minutiae[k];
    const std::string name = "minutia " + std::to_string(k + 1);
    if (xs[k] < 0 || xs[k] >= record.width || xs[k] > 0x3FFF) {
      throw StandardRecordError(name + " x",
                                "pixel " + std::to_string(xs[k]) + " lies outside the image");
    }
    if (ys[k] < 0 || ys[k] >= record.height || ys[k] > 0x3FFF) {
      throw StandardRecordError(name + " y",
                                "pixel " + std::to_string(ys[k]) + " lies outside the image");
    }
    if (m.direction >= 240) {
      throw StandardRecordError(name + " direction",
                                std::to_string(m.direction) + " is not 0..239");
    }
    StandardMinutia out;
    out.type = StandardType(m.type);
    out.x = static_cast<uint16_t>(xs[k]);
    out.y = static_cast<uint16_t>(ys[k]);
    out.angle = StandardAngle(m.direction, settings.format);
    out.quality = StandardQuality(m.quality);
    if (out.quality != 0) {
      quality_sum += out.quality;
      ++quality_count;
    }
    view.minutiae.push_back(out);
  }
  // The finger's quality: the mean of the minutiae's, 0 when none reports one.
  view.finger_quality =
      static_cast<uint8_t>(quality_count == 0 ? 0 : RoundedQuotient(quality_sum, quality_count));
  record.views.push_back(std::move(view));
  return record;
}

std::vector<uint8_t> FeaturesFromStandard(const StandardRecord& record, size_t view_index) {
  if (view_index >= record.views.size()) {
    throw StandardRecordError(
        "finger view", "the record has " + std::to_string(record.views.size()) + " views, view " +
                           std::to_string(view_index + 1) + " was asked for");
  }
  if (record.x_resolution == 0 || record.y_resolution == 0) {
    throw StandardRecordError(record.x_resolution == 0 ? "x resolution" : "y resolution",
                              "is zero");
  }
  const FingerView& view = record.views[view_index];
  std::vector<Minutia> minutiae(view.minutiae.size() + 1);
  for (size_t k = 0; k < view.minutiae.size(); ++k) {
    const StandardMinutia& in = view.minutiae[k];
    Minutia& m = minutiae[k];
    m.x = FrameFromPixels(in.x, record.x_resolution);
    m.y = FrameFromPixels(in.y, record.y_resolution);
    m.type = EngineType(in.type);
    m.direction = EngineDirection(in.angle, record.format);
    m.curvature = 255;
    m.quality = EngineQuality(in.quality);
  }
  const int32_t count = static_cast<int32_t>(view.minutiae.size());
  std::vector<uint8_t> features(DACTYRA_MAX_FEATURES_SIZE);
  const int32_t size =
      FeaturesCompose(255, count, minutiae.data(), 0, nullptr, 0, 0, nullptr, features.data());
  if (size < 0) {
    throw StandardRecordError(
        "finger view " + std::to_string(view_index + 1),
        "the engine refuses its minutiae (error " + std::to_string(size) + ")");
  }
  // The record's frame spans 2048 units from its nearest point; the encoder drops the rest.
  if (FeaturesGetMinutiaCount(features.data()) != count) {
    throw StandardRecordError("finger view " + std::to_string(view_index + 1) + " minutiae",
                              "they span more than the engine's frame of 2048 units (4 inches)");
  }
  features.resize(static_cast<size_t>(size));
  return features;
}

int32_t UseMinutiaeOnlyMatching(EngineContext* context) {
  int32_t result = EngineSetParameter(DACTYRA_PARAM_MATCHING_LEVEL, 2, context);
  if (result < 0) return result;
  result = EngineSetParameter(29005, 0, context);
  return result < 0 ? result : 0;
}

}  // namespace dactyra::templates
