// Reading of standard finger minutiae records: every field is read through a cursor that
// knows the bytes present, so a record that is short anywhere is refused with the field
// that would have been read past its end.
#include <cstring>
#include <string>

#include "templates/standard_record.h"

namespace dactyra::templates {
namespace {

constexpr uint8_t kMagic[4] = {'F', 'M', 'R', 0};
constexpr uint8_t kVersion[4] = {' ', '2', '0', 0};
constexpr size_t kIsoHeaderSize = 24;
constexpr size_t kAnsiHeaderSize = 26;  // with the 2-byte record length
constexpr size_t kMinutiaSize = 6;

class Cursor {
 public:
  Cursor(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

  size_t Offset() const { return offset_; }
  size_t Remaining() const { return size_ - offset_; }

  uint8_t U8(const std::string& field) {
    Need(1, field);
    return bytes_[offset_++];
  }
  uint16_t U16(const std::string& field) {
    Need(2, field);
    const uint16_t value = static_cast<uint16_t>(bytes_[offset_] << 8 | bytes_[offset_ + 1]);
    offset_ += 2;
    return value;
  }
  uint32_t U32(const std::string& field) {
    Need(4, field);
    const uint32_t value = static_cast<uint32_t>(bytes_[offset_]) << 24 |
                           static_cast<uint32_t>(bytes_[offset_ + 1]) << 16 |
                           static_cast<uint32_t>(bytes_[offset_ + 2]) << 8 | bytes_[offset_ + 3];
    offset_ += 4;
    return value;
  }
  void Skip(size_t count, const std::string& field) {
    Need(count, field);
    offset_ += count;
  }
  // Throws unless count more bytes are present.
  void Need(size_t count, const std::string& field) const {
    if (count > Remaining()) {
      throw StandardRecordError(field, "needs " + std::to_string(count) + " bytes at offset " +
                                           std::to_string(offset_) + ", the record has " +
                                           std::to_string(Remaining()) + " left");
    }
  }

 private:
  const uint8_t* bytes_;
  size_t size_;
  size_t offset_ = 0;
};

uint32_t BigEndian(const uint8_t* p, int count) {
  uint32_t value = 0;
  for (int k = 0; k < count; ++k) value = value << 8 | p[k];
  return value;
}

std::string VersionText(const uint8_t* p) {
  std::string text = "\"";
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0) {
      text += "\\0";
    } else if (p[k] >= 0x20 && p[k] < 0x7F && p[k] != '"' && p[k] != '\\') {
      text += static_cast<char>(p[k]);
    } else {
      static const char kHex[] = "0123456789abcdef";
      text += "\\x";
      text += kHex[p[k] >> 4];
      text += kHex[p[k] & 15];
    }
  }
  return text + "\"";
}

void CheckNonZero(uint16_t value, const char* field) {
  if (value == 0) throw StandardRecordError(field, "is zero");
}

void ReadHeader(Cursor& in, const uint8_t* bytes, size_t size, StandardRecord& record) {
  in.Need(4, "format identifier");
  if (std::memcmp(bytes, kMagic, 4) != 0) {
    throw StandardRecordError("format identifier", "is not \"FMR\\0\"");
  }
  in.Skip(4, "format identifier");
  in.Need(4, "version");
  if (std::memcmp(bytes + 4, kVersion, 4) != 0) {
    throw StandardRecordError("version",
                              VersionText(bytes + 4) + " is not a known version (\" 20\\0\")");
  }
  in.Skip(4, "version");

  uint32_t length = 0;
  size_t header_size = kIsoHeaderSize;
  if (record.format == StandardFormat::kIso) {
    length = in.U32("record length");
  } else {
    length = in.U16("record length");
    if (length == 0) {
      length = in.U32("record length");
      header_size = kAnsiHeaderSize + 4;
    } else {
      header_size = kAnsiHeaderSize;
    }
  }
  if (length != size) {
    throw StandardRecordError("record length", "the header declares " + std::to_string(length) +
                                                   " bytes, " + std::to_string(size) +
                                                   " are present");
  }
  if (length < header_size) {
    throw StandardRecordError("record length", std::to_string(length) + " bytes can not hold the " +
                                                   std::to_string(header_size) + "-byte header");
  }
  if (record.format == StandardFormat::kAnsi) record.product_id = in.U32("product identifier");
  const uint16_t equipment = in.U16("capture equipment");
  record.equipment_compliance = static_cast<uint8_t>(equipment >> 12);
  record.equipment_id = static_cast<uint16_t>(equipment & 0x0FFF);
  record.width = in.U16("image width");
  CheckNonZero(record.width, "image width");
  record.height = in.U16("image height");
  CheckNonZero(record.height, "image height");
  record.x_resolution = in.U16("x resolution");
  CheckNonZero(record.x_resolution, "x resolution");
  record.y_resolution = in.U16("y resolution");
  CheckNonZero(record.y_resolution, "y resolution");
  const uint8_t view_count = in.U8("finger view count");
  if (view_count == 0) throw StandardRecordError("finger view count", "is zero");
  record.views.resize(view_count);
  in.U8("reserved byte");
}

void ReadMinutia(Cursor& in, const StandardRecord& record, const std::string& name,
                 StandardMinutia& minutia) {
  const uint16_t type_x = in.U16(name + " x");
  minutia.type = static_cast<uint8_t>(type_x >> 14);
  if (minutia.type == 3) throw StandardRecordError(name + " type", "3 is reserved");
  minutia.x = static_cast<uint16_t>(type_x & 0x3FFF);
  if (minutia.x >= record.width) {
    throw StandardRecordError(name + " x", std::to_string(minutia.x) +
                                               " lies outside the image width " +
                                               std::to_string(record.width));
  }
  // The top two bits of the y field are reserved and ignored.
  minutia.y = static_cast<uint16_t>(in.U16(name + " y") & 0x3FFF);
  if (minutia.y >= record.height) {
    throw StandardRecordError(name + " y", std::to_string(minutia.y) +
                                               " lies outside the image height " +
                                               std::to_string(record.height));
  }
  minutia.angle = in.U8(name + " angle");
  if (record.format == StandardFormat::kAnsi && minutia.angle > 179) {
    throw StandardRecordError(name + " angle",
                              std::to_string(minutia.angle) + " is not 0..179 (2-degree units)");
  }
  minutia.quality = in.U8(name + " quality");
  if (minutia.quality > 100) {
    throw StandardRecordError(name + " quality",
                              std::to_string(minutia.quality) + " is not 0..100");
  }
}

void ReadView(Cursor& in, const StandardRecord& record, int number, FingerView& view) {
  const std::string name = "finger view " + std::to_string(number);
  view.finger_position = in.U8(name + " finger position");
  if (view.finger_position > 10) {
    throw StandardRecordError(name + " finger position",
                              std::to_string(view.finger_position) + " is not 0..10");
  }
  const uint8_t view_impression = in.U8(name + " view number");
  view.view_number = static_cast<uint8_t>(view_impression >> 4);
  view.impression_type = static_cast<uint8_t>(view_impression & 15);
  view.finger_quality = in.U8(name + " finger quality");
  if (view.finger_quality > 100) {
    throw StandardRecordError(name + " finger quality",
                              std::to_string(view.finger_quality) + " is not 0..100");
  }
  const uint8_t count = in.U8(name + " minutia count");
  if (count * kMinutiaSize > in.Remaining()) {
    throw StandardRecordError(name + " minutia count",
                              std::to_string(count) + " minutiae need " +
                                  std::to_string(count * kMinutiaSize) + " bytes, the record has " +
                                  std::to_string(in.Remaining()) + " left");
  }
  view.minutiae.resize(count);
  for (int k = 0; k < count; ++k) {
    ReadMinutia(in, record, name + " minutia " + std::to_string(k + 1), view.minutiae[k]);
  }
  view.extended_data_length = in.U16(name + " extended data length");
  in.Skip(view.extended_data_length, name + " extended data length");
}

}  // namespace

const char* FormatName(StandardFormat format) {
  return format == StandardFormat::kIso ? "ISO/IEC 19794-2:2005" : "ANSI/INCITS 378-2004";
}

bool HasStandardMagic(const uint8_t* bytes, size_t size) {
  return size >= 4 && std::memcmp(bytes, kMagic, 4) == 0;
}

StandardFormat DetectStandardFormat(const uint8_t* bytes, size_t size) {
  if (size >= 12 && BigEndian(bytes + 8, 4) == size) return StandardFormat::kIso;
  if (size >= 10) {
    const uint32_t short_length = BigEndian(bytes + 8, 2);
    if (short_length == size) return StandardFormat::kAnsi;
    if (short_length == 0 && size >= 14 && BigEndian(bytes + 10, 4) == size) {
      return StandardFormat::kAnsi;
    }
    if (short_length != 0) return StandardFormat::kAnsi;
  }
  return StandardFormat::kIso;
}

StandardRecord ReadStandardRecord(const uint8_t* bytes, size_t size, StandardFormat format) {
  if (bytes == nullptr) size = 0;
  StandardRecord record;
  record.format = format;
  Cursor in(bytes, size);
  ReadHeader(in, bytes, size, record);
  for (size_t k = 0; k < record.views.size(); ++k) {
    ReadView(in, record, static_cast<int>(k + 1), record.views[k]);
  }
  if (in.Remaining() != 0) {
    throw StandardRecordError("record length", "the finger views end at offset " +
                                                   std::to_string(in.Offset()) + " of " +
                                                   std::to_string(size));
  }
  return record;
}

StandardRecord ReadStandardRecord(const uint8_t* bytes, size_t size) {
  return ReadStandardRecord(bytes, size, DetectStandardFormat(bytes, bytes == nullptr ? 0 : size));
}

}  // namespace dactyra::templates
