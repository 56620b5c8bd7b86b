#include "common/features_record.h"

#include <algorithm>
#include <iterator>

namespace dactyra {

namespace {

constexpr uint8_t kFlagCurvature = 1;
constexpr uint8_t kFlagSingularPoints = 2;
constexpr uint8_t kFlagOrientations = 4;
constexpr uint8_t kFlagQuality = 8;
constexpr uint8_t kFlagsLimit = 32;

constexpr uint8_t kBackground = 255;
constexpr uint8_t kCodeBackground = 126;
constexpr uint8_t kCodeInvalid = 127;
constexpr uint8_t kCodeRun = 0x80;
constexpr uint8_t kCodeDeltas = 0xA0;
constexpr uint8_t kCodeRowEnd = 0xC0;
constexpr uint8_t kCodeGridEnd = 0xE0;
constexpr int kMaxRun = 32;

constexpr int kOffsetRange = 2048;

// Directions are 0..239 (1.5-degree units); a singular point may have none (kNoAngle).
constexpr uint32_t kDirections = 240;

int WrapOrientation(int value) {
  return ((value % 120) + 120) % 120;
}

// Differences between neighbouring orientations, folded into -60..59.
int FoldDifference(int difference) {
  return ((difference + 60) % 120 + 120) % 120 - 60;
}

uint32_t PackPoint(int x, int y, int type, int direction, int min_x, int min_y) {
  return static_cast<uint32_t>(direction & 0xFF) | (static_cast<uint32_t>(type & 3) << 8) |
         (static_cast<uint32_t>(y - min_y) << 10) | (static_cast<uint32_t>(x - min_x) << 21);
}

// Writes the bytes of one record; the caller guarantees the buffer's size.
class Writer {
 public:
  explicit Writer(uint8_t* out) : out_(out) {}
  void Byte(int value) { out_[size_++] = static_cast<uint8_t>(value); }
  void Word16(uint32_t value) {
    Byte(value & 0xFF);
    Byte((value >> 8) & 0xFF);
  }
  void Word24(uint32_t value) {
    Word16(value & 0xFFFF);
    Byte((value >> 16) & 0xFF);
  }
  void Word32(uint32_t value) {
    Word16(value & 0xFFFF);
    Word16(value >> 16);
  }
  int32_t size() const { return size_; }

 private:
  uint8_t* out_;
  int32_t size_ = 0;
};

// Encodes a stretch of valid orientations (all below 120) starting from the previous
// value p: literals, runs of p, and groups of nibble-packed differences.
void EncodeSegment(const uint8_t* v, int n, int& p, Writer& writer) {
  int i = 0;
  while (i < n) {
    if (p >= 120) {
      writer.Byte(v[i]);
      p = v[i++];
      continue;
    }
    int run = 0;
    while (i + run < n && v[i + run] == p) ++run;
    if (run >= 2) {
      run = std::min(run, kMaxRun);
      writer.Byte(kCodeRun | (run - 1));
      i += run;
      continue;
    }
    int differences = 0;
    int previous = p;
    while (i + differences < n) {
      const int d = FoldDifference(v[i + differences] - previous);
      if (d < -8 || d > 7) break;
      previous = v[i + differences];
      ++differences;
    }
    const int pairs = std::min(differences / 2, kMaxRun);
    if (pairs >= 2) {
      writer.Byte(kCodeDeltas | (pairs - 1));
      previous = p;
      for (int k = 0; k < pairs; ++k) {
        const int d1 = FoldDifference(v[i] - previous);
        const int d2 = FoldDifference(v[i + 1] - v[i]);
        writer.Byte(((d1 + 8) << 4) | (d2 + 8));
        previous = v[i + 1];
        i += 2;
      }
      p = previous;
      continue;
    }
    writer.Byte(v[i]);
    p = v[i++];
  }
}

bool RowIsBackgroundFrom(const FeaturesData& data, int row, int column) {
  const uint8_t* cells = data.orientations[row];
  for (int c = column; c < data.orientation_width; ++c) {
    if (cells[c] != kBackground) return false;
  }
  return true;
}

void EncodeOrientations(const FeaturesData& data, Writer& writer) {
  const int width = data.orientation_width;
  const int height = data.orientation_height;
  int row = 0;
  while (row < height) {
    const uint8_t* cells = data.orientations[row];
    int column = 0;
    int fill = kCodeBackground;
    bool grid_ended = false;
    while (column < width) {
      if (RowIsBackgroundFrom(data, row, column)) {
        int next = row + 1;
        while (next < height && RowIsBackgroundFrom(data, next, 0)) ++next;
        if (next >= height) {
          writer.Byte(kCodeGridEnd);
          grid_ended = true;
        } else if (next == row + 1) {
          writer.Byte(kCodeRowEnd);
        } else {
          const int skipped = std::min(next - row - 1, 31);
          writer.Byte(kCodeGridEnd | skipped);
          row += skipped;
        }
        break;
      }
      int background_run = 0;
      while (column + background_run < width && cells[column + background_run] == kBackground) {
        ++background_run;
      }
      if (background_run >= 2) {
        background_run = std::min(background_run, kMaxRun);
        writer.Byte(kCodeRowEnd | (background_run - 1));
        column += background_run;
        fill = kCodeBackground;
        continue;
      }
      if (cells[column] >= 120) {
        fill = cells[column] == kBackground ? kCodeBackground : kCodeInvalid;
        writer.Byte(fill);
        ++column;
        continue;
      }
      int length = 0;
      while (column + length < width && cells[column + length] < 120) ++length;
      EncodeSegment(cells + column, length, fill, writer);
      column += length;
    }
    if (grid_ended) return;
    ++row;
  }
}

// Whether data can be written as a record: counts and sizes within what a record carries, and
// every type one the format can hold (another would give a record the decoder rejects).
bool Encodable(const FeaturesData& data) {
  if (data.minutia_count < 0 || data.minutia_count > DACTYRA_MAX_MINUTIAE ||
      data.singular_point_count < 0 || data.singular_point_count > DACTYRA_MAX_SINGULAR_POINTS ||
      data.orientation_width < 0 || data.orientation_width > DACTYRA_MAX_ORIENTATION_SIZE ||
      data.orientation_height < 0 || data.orientation_height > DACTYRA_MAX_ORIENTATION_SIZE) {
    return false;
  }
  for (int i = 0; i < data.minutia_count; ++i) {
    if (data.minutiae[i].type < 0 || data.minutiae[i].type > 2) return false;
  }
  for (int i = 0; i < data.singular_point_count; ++i) {
    const int type = data.singular_points[i].type;
    if (type < 0 || type > 3) return false;
  }
  return true;
}

// The point the packed coordinates are offsets from: the smallest x and the smallest y among
// the minutiae and singular points, kept within the range the header's 12 bits each carry.
struct Origin {
  int x = 0;
  int y = 0;
  // Whether (x, y) is stored: its offsets must fit the packed point's 11 bits.
  bool Holds(int point_x, int point_y) const {
    const int64_t dx = static_cast<int64_t>(point_x) - x;
    const int64_t dy = static_cast<int64_t>(point_y) - y;
    return dx >= 0 && dx < kOffsetRange && dy >= 0 && dy < kOffsetRange;
  }
};

Origin FindOrigin(const FeaturesData& data) {
  Origin origin;
  bool any = false;
  auto widen = [&](int x, int y) {
    origin.x = any ? std::min(origin.x, x) : x;
    origin.y = any ? std::min(origin.y, y) : y;
    any = true;
  };
  for (int i = 0; i < data.minutia_count; ++i) widen(data.minutiae[i].x, data.minutiae[i].y);
  for (int i = 0; i < data.singular_point_count; ++i) {
    widen(data.singular_points[i].x, data.singular_points[i].y);
  }
  origin.x = std::clamp(origin.x, -kOffsetRange, kOffsetRange - 1);
  origin.y = std::clamp(origin.y, -kOffsetRange, kOffsetRange - 1);
  return origin;
}

// What a record holds: the indices of the minutiae and singular points the origin holds (the
// others are left out), and which optional sections are written.
struct RecordContents {
  int minutiae[kMinutiaCapacity];
  int minutia_count = 0;
  int singular_points[kSingularPointCapacity];
  int singular_count = 0;
  bool curvature = false;  // some stored minutia has a curvature byte
  bool quality = false;    // some stored minutia has a quality byte
  bool orientations = false;

  uint8_t Flags() const {
    uint8_t flags = 0;
    if (curvature) flags |= kFlagCurvature;
    if (singular_count > 0) flags |= kFlagSingularPoints;
    if (orientations) flags |= kFlagOrientations;
    if (quality) flags |= kFlagQuality;
    return flags;
  }
};

void SelectContents(const FeaturesData& data, const Origin& origin, RecordContents& contents) {
  for (int i = 0; i < data.minutia_count; ++i) {
    const Minutia& m = data.minutiae[i];
    if (!origin.Holds(m.x, m.y)) continue;
    contents.minutiae[contents.minutia_count++] = i;
    contents.curvature = contents.curvature || m.curvature != kNoAngle;
    contents.quality = contents.quality || m.quality != kNoAngle;
  }
  for (int i = 0; i < data.singular_point_count; ++i) {
    if (origin.Holds(data.singular_points[i].x, data.singular_points[i].y)) {
      contents.singular_points[contents.singular_count++] = i;
    }
  }
  contents.orientations = data.orientation_width > 0 && data.orientation_height > 0;
}

// The header: flags, G, the origin and the stored minutia count.
void WriteHeader(const FeaturesData& data, const Origin& origin, const RecordContents& contents,
                 Writer& writer) {
  writer.Byte(contents.Flags());
  writer.Byte(data.g);
  writer.Word24(((static_cast<uint32_t>(origin.x - kOffsetRange) & 0xFFF) << 12) |
                (static_cast<uint32_t>(origin.y - kOffsetRange) & 0xFFF));
  writer.Word16(static_cast<uint32_t>(contents.minutia_count));
}

void WriteMinutiae(const FeaturesData& data, const Origin& origin, const RecordContents& contents,
                   Writer& writer) {
  for (int k = 0; k < contents.minutia_count; ++k) {
    const Minutia& m = data.minutiae[contents.minutiae[k]];
    writer.Word32(PackPoint(m.x, m.y, m.type, m.direction, origin.x, origin.y));
    if (contents.curvature) writer.Byte(m.curvature);
  }
}

void WriteSingularPoints(const FeaturesData& data, const Origin& origin,
                         const RecordContents& contents, Writer& writer) {
  writer.Byte(contents.singular_count);
  for (int k = 0; k < contents.singular_count; ++k) {
    const SingularPoint& s = data.singular_points[contents.singular_points[k]];
    writer.Word32(PackPoint(s.x, s.y, s.type, s.direction, origin.x, origin.y));
  }
}

void WriteOrientationSection(const FeaturesData& data, Writer& writer) {
  writer.Byte(data.orientation_width - 1);
  writer.Byte(data.orientation_height - 1);
  EncodeOrientations(data, writer);
}

// The quality bytes, in the order of the stored minutiae.
void WriteQuality(const FeaturesData& data, const RecordContents& contents, Writer& writer) {
  for (int k = 0; k < contents.minutia_count; ++k) {
    writer.Byte(data.minutiae[contents.minutiae[k]].quality);
  }
}

// Reads a record with every access checked against its length.
class Reader {
 public:
  Reader(const uint8_t* data, size_t length) : data_(data), length_(length) {}
  bool Byte(uint32_t& value) {
    if (position_ >= length_) return false;
    value = data_[position_++];
    return true;
  }
  bool Word(int bytes, uint32_t& value) {
    value = 0;
    for (int i = 0; i < bytes; ++i) {
      uint32_t byte;
      if (!Byte(byte)) return false;
      value |= byte << (8 * i);
    }
    return true;
  }
  size_t position() const { return position_; }

 private:
  const uint8_t* data_;
  size_t length_;
  size_t position_ = 0;
};

constexpr int32_t kInvalid = DACTYRA_E_FEATURES_FORMAT;

// Decodes the row codes of a width x height grid into out's cells, or only checks them when
// out is null.
int32_t DecodeOrientations(Reader& reader, int width, int height, FeaturesData* out) {
  int row = 0;
  int column = 0;
  int fill = kCodeBackground;
  auto put = [&](int value) -> bool {
    if (column >= width) return false;
    if (out != nullptr) out->orientations[row][column] = static_cast<uint8_t>(value);
    ++column;
    return true;
  };
  auto next_row = [&](int skipped) {
    row += 1 + skipped;
    column = 0;
    fill = kCodeBackground;
  };
  while (row < height) {
    uint32_t code;
    if (!reader.Byte(code)) return kInvalid;
    if (code < 120) {
      put(static_cast<int>(code));
      fill = static_cast<int>(code);
    } else if (code == kCodeBackground) {
      put(kBackground);
      fill = kCodeBackground;
    } else if (code == kCodeInvalid) {
      put(kCodeInvalid);
      fill = kCodeInvalid;
    } else if (code < kCodeRun) {
      return kInvalid;  // 120..125 are never written
    } else if (code < kCodeDeltas) {
      const int n = static_cast<int>(code & 0x1F) + 1;
      if (column + n > width) return kInvalid;
      // A run right after background repeats background.
      const int value = fill == kCodeBackground ? kBackground : fill;
      for (int k = 0; k < n; ++k) put(value);
    } else if (code < kCodeRowEnd) {
      const int n = static_cast<int>(code & 0x1F) + 1;
      if (column + 2 * n > width) return kInvalid;
      for (int k = 0; k < n; ++k) {
        uint32_t pair;
        if (!reader.Byte(pair)) return kInvalid;
        fill = WrapOrientation(fill + static_cast<int>(pair >> 4) - 8);
        put(fill);
        fill = WrapOrientation(fill + static_cast<int>(pair & 0xF) - 8);
        put(fill);
      }
    } else if (code == kCodeRowEnd) {
      next_row(0);
      continue;
    } else if (code < kCodeGridEnd) {
      const int n = static_cast<int>(code & 0x1F) + 1;
      if (column + n > width) return kInvalid;
      for (int k = 0; k < n; ++k) put(kBackground);
      fill = kCodeBackground;
    } else if (code == kCodeGridEnd) {
      return 0;
    } else {
      next_row(static_cast<int>(code & 0x1F));
      continue;
    }
    if (column == width) next_row(0);
  }
  return 0;
}

}  // namespace

int32_t EncodeFeatures(const FeaturesData& data, uint8_t* out) {
  if (out == nullptr) return DACTYRA_E_ARGUMENT_NULL;
  if (!Encodable(data)) return DACTYRA_E_INVALID_ARGUMENT;
  const Origin origin = FindOrigin(data);
  RecordContents contents;
  SelectContents(data, origin, contents);

  Writer writer(out);
  WriteHeader(data, origin, contents, writer);
  WriteMinutiae(data, origin, contents, writer);
  if (contents.singular_count > 0) WriteSingularPoints(data, origin, contents, writer);
  if (contents.orientations) WriteOrientationSection(data, writer);
  if (contents.quality) WriteQuality(data, contents, writer);
  return writer.size();
}

namespace {

// Unpacks a record into out, or only walks and checks it when out is null (validation needs
// no 34 KB of scratch).
int32_t DecodeRecord(const uint8_t* record, FeaturesData* out, size_t length) {
  Reader reader(record, length);
  uint32_t flags, g, origin, count;
  if (!reader.Byte(flags) || flags >= kFlagsLimit) return kInvalid;
  if (!reader.Byte(g) || !reader.Word(3, origin) || !reader.Word(2, count)) return kInvalid;
  if (count >= static_cast<uint32_t>(kMinutiaCapacity)) return kInvalid;
  const int min_x = static_cast<int>((origin >> 12) & 0xFFF) - kOffsetRange;
  const int min_y = static_cast<int>(origin & 0xFFF) - kOffsetRange;

  auto unpack = [&](uint32_t word, int32_t& x, int32_t& y, int32_t& type, uint8_t& direction) {
    x = static_cast<int16_t>(static_cast<int>(word >> 21) + min_x);
    y = static_cast<int16_t>(static_cast<int>((word >> 10) & 0x7FF) + min_y);
    type = static_cast<int32_t>((word >> 8) & 3);
    direction = static_cast<uint8_t>(word & 0xFF);
  };

  if (out != nullptr) {
    out->g = static_cast<uint8_t>(g);
    out->minutia_count = static_cast<int32_t>(count);
  }
  for (uint32_t i = 0; i < count; ++i) {
    Minutia scratch;
    Minutia& m = out != nullptr ? out->minutiae[i] : scratch;
    uint32_t word;
    if (!reader.Word(4, word)) return kInvalid;
    unpack(word, m.x, m.y, m.type, m.direction);
    // The matcher indexes its 240-entry tables by directions and their differences.
    if (m.type == 3 || m.direction >= kDirections) return kInvalid;
    uint32_t curvature = kNoAngle;
    if ((flags & kFlagCurvature) && !reader.Byte(curvature)) return kInvalid;
    m.curvature = static_cast<uint8_t>(curvature);
    m.quality = kNoAngle;
  }

  uint32_t singular_count = 0;
  if (flags & kFlagSingularPoints) {
    if (!reader.Byte(singular_count) || singular_count > DACTYRA_MAX_SINGULAR_POINTS) {
      return kInvalid;
    }
    for (uint32_t i = 0; i < singular_count; ++i) {
      SingularPoint scratch;
      SingularPoint& point = out != nullptr ? out->singular_points[i] : scratch;
      uint32_t word;
      if (!reader.Word(4, word)) return kInvalid;
      unpack(word, point.x, point.y, point.type, point.direction);
      if (point.direction >= kDirections && point.direction != kNoAngle) return kInvalid;
    }
  }
  if (out != nullptr) out->singular_point_count = static_cast<int32_t>(singular_count);

  uint32_t width = 0, height = 0;
  if (flags & kFlagOrientations) {
    if (!reader.Byte(width) || !reader.Byte(height)) return kInvalid;
    ++width;
    ++height;
    // The encoder writes at most 127 x 127 cells; the 128th row and column of the arrays
    // are never part of a record.
    if (width > static_cast<uint32_t>(DACTYRA_MAX_ORIENTATION_SIZE) ||
        height > static_cast<uint32_t>(DACTYRA_MAX_ORIENTATION_SIZE)) {
      return kInvalid;
    }
    if (out != nullptr) {
      for (auto& row : out->orientations) std::fill(std::begin(row), std::end(row), kBackground);
    }
    const int32_t result =
        DecodeOrientations(reader, static_cast<int>(width), static_cast<int>(height), out);
    if (result < 0) return result;
  }
  if (out != nullptr) {
    out->orientation_width = static_cast<int32_t>(width);
    out->orientation_height = static_cast<int32_t>(height);
  }

  if (flags & kFlagQuality) {
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t quality;
      if (!reader.Byte(quality)) return kInvalid;
      if (out != nullptr) out->minutiae[i].quality = static_cast<uint8_t>(quality);
    }
  }
  return static_cast<int32_t>(reader.position());
}

}  // namespace

int32_t DecodeFeatures(const uint8_t* record, FeaturesData* out, size_t length) {
  if (record == nullptr || out == nullptr) return DACTYRA_E_ARGUMENT_NULL;
  return DecodeRecord(record, out, length);
}

int32_t ValidateFeatures(const uint8_t* record, size_t length) {
  if (record == nullptr) return DACTYRA_E_ARGUMENT_NULL;
  return DecodeRecord(record, nullptr, length);
}

}  // namespace dactyra
