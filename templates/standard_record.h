// Finger minutiae records of ISO/IEC 19794-2:2005 and ANSI/INCITS 378-2004 in memory.
//
// Both formats start with "FMR\0" and the version " 20\0" and differ in their header: the
// ISO header has a 4-byte record length and no product identifier (24 bytes); the ANSI
// header has a 2-byte record length (or 0 followed by a 4-byte length past 65535 bytes) and
// a 4-byte CBEFF product identifier (26 or 30 bytes). After the header come the finger
// views, each a 4-byte view header, 6 bytes per minutia and an extended data block (2-byte
// length, then that many bytes). All multi-byte fields are big-endian.
//
// Positions are pixels of the image the record describes, at the resolution the header
// declares in pixels per centimetre; angles count counter-clockwise from the x axis (y up
// on the page) in units of 360/256 degrees (ISO, 0..255) or 2 degrees (ANSI, 0..179).
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace dactyra::templates {

enum class StandardFormat { kIso, kAnsi };

// "ISO/IEC 19794-2:2005" or "ANSI/INCITS 378-2004".
const char* FormatName(StandardFormat format);

// The 2-bit minutia type codes of both formats (3 is reserved).
enum StandardMinutiaType : uint8_t { kTypeOther = 0, kTypeEnding = 1, kTypeBifurcation = 2 };

struct StandardMinutia {
  uint8_t type = kTypeOther;
  uint16_t x = 0;  // pixels, 0..16383
  uint16_t y = 0;  // pixels, 0..16383, growing downwards
  uint8_t angle = 0;
  uint8_t quality = 0;  // 1..100, 0 = not reported
};

struct FingerView {
  uint8_t finger_position = 0;  // 0 unknown, 1..10 right thumb .. left little finger
  uint8_t view_number = 0;      // 0..15
  uint8_t impression_type = 0;  // 0..15 (0 live-scan plain, 1 live-scan rolled, ...)
  uint8_t finger_quality = 0;   // 0..100
  std::vector<StandardMinutia> minutiae;
  // Length of the extended data block that followed the minutiae; its content is skipped
  // on reading and none is written.
  uint16_t extended_data_length = 0;
};

struct StandardRecord {
  StandardFormat format = StandardFormat::kIso;
  uint32_t product_id = 0;           // ANSI only: CBEFF owner (high 16 bits) and type
  uint8_t equipment_compliance = 0;  // 4 bits
  uint16_t equipment_id = 0;         // 12 bits
  uint16_t width = 0;                // image size in pixels, both non-zero
  uint16_t height = 0;
  uint16_t x_resolution = 0;  // pixels per centimetre, both non-zero
  uint16_t y_resolution = 0;
  std::vector<FingerView> views;
};

// A record refused by the reader or a value the writer or a conversion can not represent.
// field() names the offending field ("record length", "finger view 2 minutia 7 angle").
class StandardRecordError : public std::runtime_error {
 public:
  StandardRecordError(const std::string& field, const std::string& detail)
      : std::runtime_error(field + ": " + detail), field_(field) {}
  const std::string& field() const { return field_; }

 private:
  std::string field_;
};

// The largest record either format can describe: the longer ANSI header and 255 finger
// views, each of 255 minutiae and 65,535 bytes of extended data. Every command reads records
// up to this size and names it when a file is larger.
constexpr size_t kLargestStandardRecord = 30 + 255 * (4 + 255 * 6 + 2 + 65535);

// True when the bytes begin with the "FMR\0" identifier both formats share.
bool HasStandardMagic(const uint8_t* bytes, size_t size);

// Tells the two formats apart by which record length field matches the bytes present. When
// neither matches (a damaged record) the 2-byte ANSI length is taken when it is not zero,
// else ISO, so that reading then names the length that does not fit.
StandardFormat DetectStandardFormat(const uint8_t* bytes, size_t size);

// Reads a whole record of the given format, checking every length, count and field against
// the bytes present; throws StandardRecordError naming the first field that does not fit.
StandardRecord ReadStandardRecord(const uint8_t* bytes, size_t size, StandardFormat format);
// Same, with the format detected.
StandardRecord ReadStandardRecord(const uint8_t* bytes, size_t size);

// Writes a record in record.format with empty extended data blocks; throws
// StandardRecordError for a value its field can not hold (more than 255 minutiae in a
// view, a coordinate past 16383, an ANSI angle past 179, a zero image size or resolution).
std::vector<uint8_t> WriteStandardRecord(const StandardRecord& record);

}  // namespace dactyra::templates
