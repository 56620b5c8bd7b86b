#include "imaging/jpeg2000_format.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace dactyra {

namespace {

// The JP2 file signature box, and the start of a bare codestream (SOC, then SIZ).
constexpr uint8_t kJp2Signature[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                       0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
constexpr uint8_t kCodestreamStart[4] = {0xFF, 0x4F, 0xFF, 0x51};

bool IsJp2(const uint8_t* data, size_t size) {
  return size >= sizeof kJp2Signature &&
         std::memcmp(data, kJp2Signature, sizeof kJp2Signature) == 0;
}
bool IsCodestream(const uint8_t* data, size_t size) {
  return size >= sizeof kCodestreamStart &&
         std::memcmp(data, kCodestreamStart, sizeof kCodestreamStart) == 0;
}

// At most this many components are decoded: each costs four bytes a pixel.
constexpr uint32_t kMaxComponents = 4;
// The codestream's tile-part index allows no more tiles than this.
constexpr uint64_t kMaxTiles = 65535;

uint32_t Big32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Where the codestream starts: 0 for a bare one, after the header of the JP2 file's jp2c box
// (its top-level boxes walked by their lengths); size when there is none.
size_t CodestreamStart(const uint8_t* data, size_t size) {
  if (!IsJp2(data, size)) return 0;
  size_t pos = 0;
  while (size - pos >= 8) {
    uint64_t length = Big32(data + pos);
    size_t header = 8;
    if (length == 1) {
      if (size - pos < 16) return size;
      length = static_cast<uint64_t>(Big32(data + pos + 8)) << 32 | Big32(data + pos + 12);
      header = 16;
    } else if (length == 0) {
      length = size - pos;
    }
    if (std::memcmp(data + pos + 4, "jp2c", 4) == 0) return pos + header;
    if (length < header || length > size - pos) return size;
    pos += static_cast<size_t>(length);
  }
  return size;
}

// The size marker (SIZ) read before OpenJPEG sees the file: OpenJPEG allocates for every tile
// and component the header declares, so the image size, the tile count and the component
// count are bounded here first. Empty when they are acceptable; refused receives a size over
// the limit.
std::string CheckSizeMarker(const uint8_t* data, size_t size, const ImageSizeLimit& limit,
                            ImageDimensions* refused) {
  const size_t start = CodestreamStart(data, size);
  constexpr size_t kSizFields = 4 + 2 + 2 + 8 * 4 + 2;
  if (start >= size || size - start < kSizFields || !IsCodestream(data + start, size - start)) {
    return "the codestream or its size marker is missing or cut short";
  }
  const uint8_t* siz = data + start + 8;  // after SOC, the SIZ marker, its length and Rsiz
  const uint32_t x1 = Big32(siz);
  const uint32_t y1 = Big32(siz + 4);
  const uint32_t x0 = Big32(siz + 8);
  const uint32_t y0 = Big32(siz + 12);
  const uint32_t tile_w = Big32(siz + 16);
  const uint32_t tile_h = Big32(siz + 20);
  const uint32_t tile_x0 = Big32(siz + 24);
  const uint32_t tile_y0 = Big32(siz + 28);
  const uint32_t components = static_cast<uint32_t>(siz[32] << 8 | siz[33]);
  if (x1 <= x0 || y1 <= y0) return "the size marker states an empty image";
  if (!limit.Allows(x1 - x0, y1 - y0)) {
    *refused = {x1 - x0, y1 - y0};
    return std::string();
  }
  if (tile_w == 0 || tile_h == 0 || tile_x0 > x0 || tile_y0 > y0) {
    return "the size marker states tiles that do not cover the image";
  }
  const uint64_t tiles = (uint64_t{x1 - tile_x0} + tile_w - 1) / tile_w *
                         ((uint64_t{y1 - tile_y0} + tile_h - 1) / tile_h);
  if (tiles > kMaxTiles) return "the size marker states more tiles than a codestream can hold";
  if (components == 0 || components > kMaxComponents) {
    return "images of " + std::to_string(components) + " components are not supported";
  }
  return std::string();
}

struct MemoryStream {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
};

OPJ_SIZE_T ReadStream(void* buffer, OPJ_SIZE_T bytes, void* user) {
  auto* stream = static_cast<MemoryStream*>(user);
  const size_t left = stream->size - stream->pos;
  if (left == 0) return static_cast<OPJ_SIZE_T>(-1);
  const size_t n = std::min<size_t>(bytes, left);
  std::memcpy(buffer, stream->data + stream->pos, n);
  stream->pos += n;
  return n;
}

OPJ_OFF_T SkipStream(OPJ_OFF_T bytes, void* user) {
  auto* stream = static_cast<MemoryStream*>(user);
  const OPJ_OFF_T left = static_cast<OPJ_OFF_T>(stream->size - stream->pos);
  const OPJ_OFF_T behind = -static_cast<OPJ_OFF_T>(stream->pos);
  const OPJ_OFF_T n = std::clamp(bytes, behind, left);
  stream->pos = static_cast<size_t>(static_cast<OPJ_OFF_T>(stream->pos) + n);
  return n;
}

OPJ_BOOL SeekStream(OPJ_OFF_T offset, void* user) {
  auto* stream = static_cast<MemoryStream*>(user);
  if (offset < 0 || static_cast<uint64_t>(offset) > stream->size) return OPJ_FALSE;
  stream->pos = static_cast<size_t>(offset);
  return OPJ_TRUE;
}

// The first error OpenJPEG gives, without its line end.
void OnError(const char* message, void* user) {
  auto* text = static_cast<std::string*>(user);
  if (!text->empty()) return;
  *text = message;
  while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
}
void OnQuiet(const char*, void*) {}

struct CodecCloser {
  void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamCloser {
  void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct ImageCloser {
  void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};

// One component's sample at (x, y) scaled to 0..255.
uint8_t Sample(const opj_image_comp_t& comp, size_t index) {
  int64_t value = comp.data[index];
  if (comp.sgnd) value += int64_t{1} << (comp.prec - 1);
  const int64_t top = (int64_t{1} << comp.prec) - 1;
  value = std::clamp<int64_t>(value, 0, top);
  if (comp.prec > 8) return static_cast<uint8_t>(value >> (comp.prec - 8));
  return static_cast<uint8_t>(value * 255 / top);
}

// Decodes into result; false with the reason in problem.
bool ReadJpeg2000(const uint8_t* data, size_t size, CGrayImage& result, const ImageSizeLimit& limit,
                  ImageReadReport* report, std::string& problem) {
  ImageDimensions refused;
  problem = CheckSizeMarker(data, size, limit, &refused);
  if (refused.width != 0) {
    if (report != nullptr) report->refused = refused;
    return false;
  }
  if (!problem.empty()) return false;
  MemoryStream memory{data, size, 0};
  std::unique_ptr<opj_codec_t, CodecCloser> codec(
      opj_create_decompress(IsJp2(data, size) ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  std::unique_ptr<opj_stream_t, StreamCloser> stream(opj_stream_create(64 * 1024, OPJ_TRUE));
  if (!codec || !stream) return false;
  opj_set_error_handler(codec.get(), OnError, &problem);
  opj_set_warning_handler(codec.get(), OnQuiet, nullptr);
  opj_set_info_handler(codec.get(), OnQuiet, nullptr);
  opj_stream_set_user_data(stream.get(), &memory, nullptr);
  opj_stream_set_user_data_length(stream.get(), size);
  opj_stream_set_read_function(stream.get(), ReadStream);
  opj_stream_set_skip_function(stream.get(), SkipStream);
  opj_stream_set_seek_function(stream.get(), SeekStream);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(codec.get(), &parameters)) return false;
  opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE);
  opj_image_t* header = nullptr;
  if (!opj_read_header(stream.get(), codec.get(), &header)) {
    if (header != nullptr) opj_image_destroy(header);
    return false;
  }
  std::unique_ptr<opj_image_t, ImageCloser> image(header);
  if (image->numcomps == 0 || image->x1 <= image->x0 || image->y1 <= image->y0) {
    problem = "the header states no image";
    return false;
  }
  const uint32_t width = image->x1 - image->x0;
  const uint32_t height = image->y1 - image->y0;
  if (!limit.Allows(width, height)) {
    if (report != nullptr) report->refused = {width, height};
    return false;
  }
  const bool luminance = image->color_space == OPJ_CLRSPC_SYCC || image->numcomps < 3;
  const uint32_t used = luminance ? 1 : 3;
  if (!luminance && image->color_space != OPJ_CLRSPC_SRGB &&
      image->color_space != OPJ_CLRSPC_UNSPECIFIED && image->color_space != OPJ_CLRSPC_UNKNOWN) {
    problem = "its colour space is not supported";
    return false;
  }
  if (!opj_decode(codec.get(), stream.get(), image.get()) ||
      !opj_end_decompress(codec.get(), stream.get())) {
    if (problem.empty()) problem = "the codestream is damaged or truncated";
    return false;
  }
  for (uint32_t c = 0; c < used; ++c) {
    const opj_image_comp_t& comp = image->comps[c];
    if (comp.data == nullptr || comp.w != width || comp.h != height || comp.prec < 1 ||
        comp.prec > 31) {
      problem = "its components are subsampled or of an unsupported precision";
      return false;
    }
  }
  result.SetSize(static_cast<int32_t>(width), static_cast<int32_t>(height));
  uint8_t* out = result.Pixels();
  const size_t count = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < count; ++i) {
    if (used == 1) {
      out[i] = Sample(image->comps[0], i);
    } else {
      out[i] = static_cast<uint8_t>(
          (Sample(image->comps[0], i) + Sample(image->comps[1], i) + Sample(image->comps[2], i)) /
          3);
    }
  }
  return true;
}

}  // namespace

bool CArcImageFormatJPEG2000::Recognizes(const uint8_t* head, size_t size) const {
  return IsJp2(head, size) || IsCodestream(head, size);
}

bool DecodeJpeg2000(const uint8_t* data, size_t size, CGrayImage& image,
                    const ImageSizeLimit& limit, ImageReadReport* report) {
  if (!IsJp2(data, size) && !IsCodestream(data, size)) {
    image.Clear();
    return false;
  }
  std::string problem;
  CGrayImage result;
  bool read = false;
  try {
    read = ReadJpeg2000(data, size, result, limit, report, problem);
  } catch (const std::exception&) {
    problem = "there is not enough memory for it";
  }
  if (!read) {
    if (report != nullptr && !problem.empty()) report->problem = problem;
    image.Clear();
    return false;
  }
  image = std::move(result);
  return true;
}

}  // namespace dactyra
