// Writing of standard finger minutiae records. Extended data blocks are written empty.
#include <string>

#include "templates/standard_record.h"

namespace dactyra::templates {
namespace {

void PutU8(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
}
void PutU16(std::vector<uint8_t>& out, uint32_t value) {
  PutU8(out, value >> 8);
  PutU8(out, value);
}
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  PutU16(out, value >> 16);
  PutU16(out, value);
}

void Check(bool ok, const std::string& field, const std::string& detail) {
  if (!ok) throw StandardRecordError(field, detail);
}

void CheckRecord(const StandardRecord& record) {
  Check(record.width != 0, "image width", "is zero");
  Check(record.height != 0, "image height", "is zero");
  Check(record.x_resolution != 0, "x resolution", "is zero");
  Check(record.y_resolution != 0, "y resolution", "is zero");
  Check(record.equipment_compliance < 16, "capture equipment", "compliance needs 4 bits");
  Check(record.equipment_id < 4096, "capture equipment", "device id needs 12 bits");
  Check(!record.views.empty() && record.views.size() <= 255, "finger view count",
        std::to_string(record.views.size()) + " is not 1..255");
  for (size_t v = 0; v < record.views.size(); ++v) {
    const FingerView& view = record.views[v];
    const std::string name = "finger view " + std::to_string(v + 1);
    Check(view.finger_position <= 10, name + " finger position", "is not 0..10");
    Check(view.view_number < 16, name + " view number", "needs 4 bits");
    Check(view.impression_type < 16, name + " impression type", "needs 4 bits");
    Check(view.finger_quality <= 100, name + " finger quality", "is not 0..100");
    Check(view.minutiae.size() <= 255, name + " minutia count",
          std::to_string(view.minutiae.size()) + " minutiae do not fit (at most 255)");
    for (size_t k = 0; k < view.minutiae.size(); ++k) {
      const StandardMinutia& m = view.minutiae[k];
      const std::string minutia = name + " minutia " + std::to_string(k + 1);
      Check(m.type <= 2, minutia + " type", "is not 0..2");
      Check(m.x < record.width && m.x < 16384, minutia + " x", "lies outside the image");
      Check(m.y < record.height && m.y < 16384, minutia + " y", "lies outside the image");
      Check(record.format == StandardFormat::kIso || m.angle <= 179, minutia + " angle",
            "is not 0..179");
      Check(m.quality <= 100, minutia + " quality", "is not 0..100");
    }
  }
}

}  // namespace

std::vector<uint8_t> WriteStandardRecord(const StandardRecord& record) {
  CheckRecord(record);
  const bool iso = record.format == StandardFormat::kIso;
  size_t body = 0;  // everything after the record length field and product identifier
  for (const FingerView& view : record.views) body += 4 + 6 * view.minutiae.size() + 2;
  body += 12;  // equipment, image size, resolutions, view count, reserved byte
  size_t total = 8 + (iso ? 4 : 2 + 4) + body;
  const bool long_length = !iso && total > 0xFFFF;
  if (long_length) total += 4;

  std::vector<uint8_t> out;
  out.reserve(total);
  for (char c : {'F', 'M', 'R', '\0', ' ', '2', '0', '\0'}) PutU8(out, static_cast<uint8_t>(c));
  if (iso) {
    PutU32(out, static_cast<uint32_t>(total));
  } else {
    if (long_length) {
      PutU16(out, 0);
      PutU32(out, static_cast<uint32_t>(total));
    } else {
      PutU16(out, static_cast<uint32_t>(total));
    }
    PutU32(out, record.product_id);
  }
  PutU16(out, static_cast<uint32_t>(record.equipment_compliance) << 12 | record.equipment_id);
  PutU16(out, record.width);
  PutU16(out, record.height);
  PutU16(out, record.x_resolution);
  PutU16(out, record.y_resolution);
  PutU8(out, static_cast<uint32_t>(record.views.size()));
  PutU8(out, 0);
  for (const FingerView& view : record.views) {
    PutU8(out, view.finger_position);
    PutU8(out, static_cast<uint32_t>(view.view_number) << 4 | view.impression_type);
    PutU8(out, view.finger_quality);
    PutU8(out, static_cast<uint32_t>(view.minutiae.size()));
    for (const StandardMinutia& m : view.minutiae) {
      PutU16(out, static_cast<uint32_t>(m.type) << 14 | m.x);
      PutU16(out, m.y);
      PutU8(out, m.angle);
      PutU8(out, m.quality);
    }
    PutU16(out, 0);  // no extended data
  }
  return out;
}

}  // namespace dactyra::templates
