#include "match/prepared_candidate.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/tables.h"
#include "common/vector_switch.h"
#include "match/geometry.h"
#include "match/match_core.h"
#include "match/workspace.h"

namespace dactyra {

namespace {

using namespace prepared_layout;

constexpr uint8_t kSignature[2] = {'D', 'P'};
constexpr uint16_t kMinutiaBits = 0x7F;
constexpr int kSecondShift = 7;
constexpr uint16_t kListStart = 0x4000;
constexpr uint16_t kUnusedBit = 0x8000;
constexpr uint8_t kLimitedFlag = 1;
constexpr uint8_t kAccurateFlag = 2;
constexpr int32_t kListBytes = kRel1Lists / 8;

// rel1 + first direction + half a turn - second direction lies in -119..598; offset by
// kRel2Offset it indexes its value on the circle.
constexpr int kRel2Offset = kHalfTurn - 1;
constexpr int kRel2Sums = kFullTurn + kFullTurn + kHalfTurn + kRel2Offset;
struct Rel2Table {
  uint8_t values[kRel2Sums];
  constexpr Rel2Table() : values() {
    for (int k = 0; k < kRel2Sums; ++k) {
      values[k] = static_cast<uint8_t>((k - kRel2Offset + kFullTurn) % kFullTurn);
    }
  }
};
constexpr Rel2Table kRel2Table{};
constexpr const uint8_t* kRel2OnTheCircle = kRel2Table.values;

uint32_t Read32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

uint16_t Read16(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | at[1] << 8);
}

void Write32(uint8_t* at, uint32_t value) {
  for (int k = 0; k < 4; ++k) at[k] = static_cast<uint8_t>(value >> (8 * k));
}

void Write16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// The header fields, read once.
struct Header {
  uint8_t form;
  uint32_t size;
  uint32_t record_size;
  uint32_t record_hash;
  int32_t min_length;
  int32_t max_length;
  uint8_t flags;  // kLimitedFlag, kAccurateFlag
  int32_t minutia_count;
  int32_t pair_count;
  const uint8_t* list_bits;
  const uint8_t* pairs;
};

Header ReadHeader(const uint8_t* at) {
  Header h;
  h.form = at[3];
  h.size = Read32(at + 4);
  h.record_size = Read32(at + 8);
  h.record_hash = Read32(at + 12);
  h.min_length = static_cast<int32_t>(Read32(at + 16));
  h.max_length = static_cast<int32_t>(Read32(at + 20));
  h.flags = at[24];
  h.minutia_count = at[25];
  h.pair_count = Read16(at + 26);
  h.list_bits = at + kListBitsOffset;
  h.pairs = at + kHeaderSize;
  return h;
}

// The shape the stored pairs were taken with: every pair any probe's candidate table can
// hold, so the longest lengths and, in limited mode, no cap on their number.
PairTableShape PreparedShape(const MatchingParams& params) {
  PairTableShape shape;
  shape.probe = false;
  shape.limited = params.limited_pairs != 0;
  shape.min_length = params.min_pair_length;
  shape.max_length = params.max_pair_length;
  shape.limit = INT32_MAX;
  return shape;
}

void WriteHeader(uint8_t* out, uint8_t form, uint32_t size, const uint8_t* record,
                 int32_t record_size, const MatchingParams& params, bool accurate_profile,
                 int32_t minutia_count, int32_t pair_count) {
  std::memset(out, 0, kHeaderSize);
  out[0] = kSignature[0];
  out[1] = kSignature[1];
  out[2] = kVersion;
  out[3] = form;
  Write32(out + 4, size);
  Write32(out + 8, static_cast<uint32_t>(record_size));
  Write32(out + 12, RecordHash(record, static_cast<size_t>(record_size)));
  Write32(out + 16, static_cast<uint32_t>(params.min_pair_length));
  Write32(out + 20, static_cast<uint32_t>(params.max_pair_length));
  out[24] = static_cast<uint8_t>((params.limited_pairs != 0 ? kLimitedFlag : 0) |
                                 (accurate_profile ? kAccurateFlag : 0));
  out[25] = static_cast<uint8_t>(minutia_count);
  Write16(out + 26, static_cast<uint16_t>(pair_count));
}

// The size of a block of the edges' form.
uint32_t NeighbourBlockSize(int32_t minutia_count, int32_t edge_count) {
  return static_cast<uint32_t>(kHeaderSize + minutia_count + kEdgeBytes * edge_count);
}

// Whether the edges of a block of the edges' form (its size checked) fit its minutiae: the
// counts add up to the edges, none above kMostNeighbours, and every edge joins two different
// minutiae of the print, with a length and a bearing in their ranges. A block comes from
// outside; the matcher indexes its similarity rows by these minutiae.
bool NeighbourBodyFits(const Header& h) {
  const int32_t n = h.minutia_count;
  const uint8_t* counts = h.pairs;
  int32_t total = 0;
  uint32_t wrong = 0;
  for (int32_t i = 0; i < n; ++i) {
    wrong |= static_cast<uint32_t>(counts[i] > kMostNeighbours);
    total += counts[i];
  }
  if (wrong != 0 || total != h.pair_count) return false;
  const uint8_t* at = counts + n;
  for (int32_t i = 0; i < n; ++i) {
    for (int k = 0; k < counts[i]; ++k, at += kEdgeBytes) {
      wrong |= static_cast<uint32_t>((at[0] >= n) | (at[0] == i) | (at[1] == 0) |
                                     (at[1] > kLongestEdge) | (at[2] >= kFullTurn));
    }
  }
  return wrong == 0;
}

// Whether a block of prepared_length bytes is a prepared block made from the record (of
// record_size bytes), its header read into h.
bool MadeFrom(const uint8_t* prepared, size_t prepared_length, const uint8_t* record,
              int32_t record_size, Header& h) {
  if (prepared_length < static_cast<size_t>(kHeaderSize) || prepared[0] != kSignature[0] ||
      prepared[1] != kSignature[1] || prepared[2] != kVersion) {
    return false;
  }
  h = ReadHeader(prepared);
  return h.record_size == static_cast<uint32_t>(record_size) &&
         h.record_hash == RecordHash(record, static_cast<size_t>(record_size));
}

}  // namespace

int32_t WriteNeighbourEdgesBlock(const uint8_t* record, int32_t record_size,
                                 const MatchingParams& params, int32_t minutia_count,
                                 int32_t edge_count, const uint8_t* body, uint8_t* out) {
  if (body == nullptr || minutia_count > kMostMinutiae) {
    WriteHeader(out, kFormRecordOnly, kHeaderSize, record, record_size, params, true, 0, 0);
    return kHeaderSize;
  }
  const uint32_t size = NeighbourBlockSize(minutia_count, edge_count);
  WriteHeader(out, kFormNeighbourEdges, size, record, record_size, params, true, minutia_count,
              edge_count);
  std::memcpy(out + kHeaderSize, body, size - kHeaderSize);
  return static_cast<int32_t>(size);
}

PreparedUse NeighbourEdgesFromPrepared(const uint8_t* prepared, size_t prepared_length,
                                       const uint8_t* record, int32_t record_size,
                                       int32_t minutia_count, const uint8_t** body,
                                       int32_t* edge_count) {
  Header h;
  if (!MadeFrom(prepared, prepared_length, record, record_size, h)) return PreparedUse::kMismatch;
  // A block of the standard profile, or of the record-only form, does not serve here.
  if (h.form != kFormNeighbourEdges) return PreparedUse::kFromRecord;
  if ((h.flags & kAccurateFlag) == 0 || h.minutia_count != minutia_count ||
      h.size != NeighbourBlockSize(h.minutia_count, h.pair_count) || h.size > prepared_length ||
      !NeighbourBodyFits(h)) {
    return PreparedUse::kMismatch;
  }
  *body = h.pairs;
  *edge_count = h.pair_count;
  return PreparedUse::kTable;
}

uint32_t RecordHash(const uint8_t* record, size_t size) {
  // FNV-1a over 8-byte words, then folded: it only has to tell records apart that a caller
  // might pair with the wrong block, and it runs for every comparison.
  constexpr uint64_t kPrime = 0x100000001b3ull;
  uint64_t hash = 0xcbf29ce484222325ull ^ size;
  size_t k = 0;
  for (; k + 8 <= size; k += 8) {
    uint64_t word;
    std::memcpy(&word, record + k, 8);
    hash = (hash ^ word) * kPrime;
  }
  for (; k < size; ++k) hash = (hash ^ record[k]) * kPrime;
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

int32_t PrepareCandidateData(MatcherWorkspace& workspace, const uint8_t* record,
                             const MatchingParams& params, bool accurate_profile, uint8_t* out) {
  if (record == nullptr || out == nullptr) return DACTYRA_E_ARGUMENT_NULL;
  FeaturesData& data = *workspace.decoded;
  const int32_t record_size = DecodeFeatures(record, &data);
  if (record_size < 0) return record_size;
  const int32_t n = data.minutia_count;
  // The accurate profile's matcher reads no pairs; a print with more minutiae than the
  // indices name is matched from its record.
  if (accurate_profile || n > kMostMinutiae) {
    WriteHeader(out, kFormRecordOnly, kHeaderSize, record, record_size, params, accurate_profile, 0,
                0);
    return kHeaderSize;
  }
  PairTable& table = workspace.candidate_table[0];
  BuildPairTable(data, PreparedShape(params), workspace.scratch, table);
  const int32_t count = static_cast<int32_t>(table.pairs.size());
  const int32_t size = kHeaderSize + 2 * count;
  WriteHeader(out, kFormPairs, static_cast<uint32_t>(size), record, record_size, params, false, n,
              count);
  uint8_t* list_bits = out + kListBitsOffset;
  uint8_t* at = out + kHeaderSize;
  for (int r = 0; r < kRel1Lists; ++r) {
    const int32_t begin = table.list_start[r];
    const int32_t end = table.list_start[r + 1];
    if (begin == end) continue;
    list_bits[r / 8] = static_cast<uint8_t>(list_bits[r / 8] | 1u << (r % 8));
    for (int32_t k = begin; k < end; ++k, at += 2) {
      const Pair& pair = table.pairs[table.entries[k].pair];
      const uint16_t code = static_cast<uint16_t>(pair.first | pair.second << kSecondShift |
                                                  (k == begin ? kListStart : 0));
      Write16(at, code);
    }
  }
  return size;
}

int32_t ValidatePreparedCandidate(const uint8_t* prepared, size_t length) {
  if (prepared == nullptr) return DACTYRA_E_ARGUMENT_NULL;
  if (length < static_cast<size_t>(kHeaderSize) || prepared[0] != kSignature[0] ||
      prepared[1] != kSignature[1] || prepared[2] != kVersion) {
    return DACTYRA_E_INVALID_ARGUMENT;
  }
  const Header h = ReadHeader(prepared);
  if (h.form == kFormNeighbourEdges) {
    if ((h.flags & kAccurateFlag) == 0 || h.flags > (kLimitedFlag | kAccurateFlag) ||
        h.size != NeighbourBlockSize(h.minutia_count, h.pair_count) || h.size > length ||
        h.minutia_count > kMostMinutiae || !NeighbourBodyFits(h)) {
      return DACTYRA_E_INVALID_ARGUMENT;
    }
    return static_cast<int32_t>(h.size);
  }
  const bool pairs_form = h.form == kFormPairs;
  if ((!pairs_form && h.form != kFormRecordOnly) || h.flags > (kLimitedFlag | kAccurateFlag) ||
      (pairs_form && (h.flags & kAccurateFlag) != 0) ||
      h.size != static_cast<uint64_t>(kHeaderSize) + 2 * static_cast<uint64_t>(h.pair_count) ||
      h.size > length || h.minutia_count > kMostMinutiae ||
      h.pair_count > h.minutia_count * (h.minutia_count - 1) / 2 ||
      (!pairs_form && h.pair_count != 0)) {
    return DACTYRA_E_INVALID_ARGUMENT;
  }
  int lists = 0;
  for (int32_t k = 0; k < kListBytes; ++k) {
    lists += __builtin_popcount(h.list_bits[k]);
  }
  int starts = 0;
  for (int32_t k = 0; k < h.pair_count; ++k) {
    const uint16_t code = Read16(h.pairs + 2 * k);
    const int first = code & kMinutiaBits;
    const int second = (code >> kSecondShift) & kMinutiaBits;
    const bool start = (code & kListStart) != 0;
    if ((code & kUnusedBit) != 0 || first >= h.minutia_count || second >= h.minutia_count ||
        first == second || (k == 0 && !start)) {
      return DACTYRA_E_INVALID_ARGUMENT;
    }
    starts += start;
  }
  if (starts != lists) return DACTYRA_E_INVALID_ARGUMENT;
  return static_cast<int32_t>(h.size);
}

bool PreparedFor(const uint8_t* prepared, const MatchingParams& params, bool accurate_profile) {
  const Header h = ReadHeader(prepared);
  // The accurate profile's blocks depend on nothing but the profile.
  if (((h.flags & kAccurateFlag) != 0) != accurate_profile) return false;
  if (accurate_profile) return true;
  return h.min_length == params.min_pair_length && h.max_length == params.max_pair_length &&
         ((h.flags & kLimitedFlag) != 0) == (params.limited_pairs != 0);
}

namespace {

// The outcome of laying out a block's pairs.
struct DecodedPairs {
  int32_t kept;      // pairs within the length bounds
  uint32_t started;  // lists started
  bool outside;      // a minutia index past the print's, or the unused bit set
};

// Lays out the block's pairs for the spans: their minutiae and lists, lengths and rel2 values,
// and the first kept pair of each list. With kCut only the pairs within bounds are kept (the
// others are written and overwritten). One pair at a time, without vector instructions; the
// vector form below gives the same layout.
template <bool kCut>
DecodedPairs DecodePairsPortable(const Header& h, const int16_t* lists,
                                 const FeaturesData& candidate, LengthBounds bounds,
                                 CandidateSpans& spans, int32_t* list_first) {
  CandidatePair* const pairs = spans.pairs.data();
  uint16_t* const shapes = spans.shape.data();
  const Minutia* const minutiae = candidate.minutiae;
  const int n = h.minutia_count;
  uint32_t started = 0;
  uint32_t outside = 0;
  int32_t kept = 0;
  for (int32_t k = 0; k < h.pair_count; ++k) {
    const uint32_t code = Read16(h.pairs + 2 * k);
    // Half the pairs start a list, in no pattern: the lists are counted, not branched on.
    const uint32_t start = code >> 14;
    started += start;
    const int list = lists[started & 255];
    list_first[kRel1Lists + ((list - kRel1Lists) & -static_cast<int>(start & 1))] = kept;
    const int first = static_cast<int>(code & kMinutiaBits);
    const int second = static_cast<int>((code >> kSecondShift) & kMinutiaBits);
    // Indices past the print read minutiae of earlier records (or zeros): in bounds, and the
    // block fails.
    outside |= static_cast<uint32_t>((first >= n) | (second >= n)) | (code & kUnusedBit);
    const Minutia& a = minutiae[first];
    const Minutia& b = minutiae[second];
    // PairDistance: the floor of the root made odd; 255 from 65535 on, which the root of
    // 65535 gives too.
    const int64_t dx = std::min<int64_t>(std::abs(static_cast<int64_t>(b.x) - a.x), 255);
    const int64_t dy = std::min<int64_t>(std::abs(static_cast<int64_t>(b.y) - a.y), 255);
    const int64_t squared = std::min<int64_t>(dx * dx + dy * dy, 65535);
    const int length = static_cast<int>(std::sqrt(static_cast<double>(squared))) | 1;
    // rel1 is the list; the reverse direction of the pair is its direction (rel1 plus the
    // first minutia's) turned by half a turn.
    const int rel2 = kRel2OnTheCircle[list + a.direction - b.direction + kHalfTurn + kRel2Offset];
    pairs[kept] = {static_cast<int16_t>(first), static_cast<int16_t>(second),
                   static_cast<int16_t>(list)};
    shapes[kept] = CandidateSpans::Shape(length, rel2);
    kept += kCut ? (length >= bounds.shortest) & (length <= bounds.longest) : 1;
  }
  return {kept, started, outside != 0};
}

#if defined(__SSE2__)
// DecodePairsPortable<false> in two passes: the first takes each pair's list and minutiae and
// gathers their positions (16-bit offsets, as LayOutPositions lays them out) and the turn from
// one direction to the other; the second computes lengths and rel2 values eight pairs at a
// time. A length is PairDistance: the squared distance clamped to 65535, its single-precision
// root truncated and made odd (the root of an integer up to 65535 never rounds up to the next
// integer in single precision; from 65535 on both give 255).
DecodedPairs DecodePairsSse2(const Header& h, const int16_t* lists, const FeaturesData& candidate,
                             CandidateSpans& spans, int32_t* list_first, PreparedScratch& scratch) {
  const int n = h.minutia_count;
  const int32_t count = h.pair_count;
  LayOutPositions(candidate, scratch.positions);
  uint32_t positions[kMostMinutiae] = {};
  uint8_t directions[kMostMinutiae] = {};
  for (int k = 0; k < n; ++k) {
    positions[k] = static_cast<uint16_t>(scratch.positions[2 * k]) |
                   static_cast<uint32_t>(static_cast<uint16_t>(scratch.positions[2 * k + 1])) << 16;
    directions[k] = candidate.minutiae[k].direction;
  }
  // Whole blocks of eight are read and written.
  const size_t blocks = (static_cast<size_t>(count) + 7) / 8 * 8;
  if (scratch.from.size() < blocks) {
    scratch.from.resize(blocks);
    scratch.to.resize(blocks);
    scratch.turn.resize(blocks);
  }
  CandidatePair* const pairs = spans.pairs.data();
  uint32_t* const from = scratch.from.data();
  uint32_t* const to = scratch.to.data();
  int16_t* const turn = scratch.turn.data();
  // The pairs' minutia indices and unused bits checked eight at a time first (the vector
  // paths run on x86, whose byte order is the block's).
  const __m128i last_minutia = _mm_set1_epi16(static_cast<int16_t>(n - 1));
  const __m128i index_bits = _mm_set1_epi16(kMinutiaBits);
  __m128i beyond = _mm_setzero_si128();
  int32_t checked = 0;
  for (; checked + 8 <= count; checked += 8) {
    const __m128i codes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h.pairs + 2 * checked));
    const __m128i first = _mm_and_si128(codes, index_bits);
    const __m128i second = _mm_and_si128(_mm_srli_epi16(codes, kSecondShift), index_bits);
    beyond = _mm_or_si128(beyond, _mm_or_si128(_mm_cmpgt_epi16(first, last_minutia),
                                               _mm_cmpgt_epi16(second, last_minutia)));
    beyond = _mm_or_si128(beyond, _mm_srai_epi16(codes, 15));
  }
  uint32_t outside = _mm_movemask_epi8(beyond) != 0;
  for (; checked < count; ++checked) {
    const uint32_t code = Read16(h.pairs + 2 * checked);
    outside |=
        static_cast<uint32_t>((static_cast<int>(code & kMinutiaBits) >= n) |
                              (static_cast<int>((code >> kSecondShift) & kMinutiaBits) >= n)) |
        (code & kUnusedBit);
  }
  uint32_t started = 0;
  for (int32_t k = 0; k < count; ++k) {
    uint16_t code;
    std::memcpy(&code, h.pairs + 2 * k, 2);
    const uint32_t start = code >> 14;
    started += start;
    const int list = lists[started & 255];
    list_first[kRel1Lists + ((list - kRel1Lists) & -static_cast<int>(start & 1))] = k;
    // Indices past the print read zeros, and the block fails.
    const int first = code & kMinutiaBits;
    const int second = (code >> kSecondShift) & kMinutiaBits;
    from[k] = positions[first];
    to[k] = positions[second];
    turn[k] = static_cast<int16_t>(list + directions[first] - directions[second]);
    pairs[k] = {static_cast<int16_t>(first), static_cast<int16_t>(second),
                static_cast<int16_t>(list)};
  }
  for (size_t k = static_cast<size_t>(count); k < blocks; ++k) {
    from[k] = to[k] = 0;
    turn[k] = 0;
  }
  const __m128i largest = _mm_set1_epi32(65535);
  const __m128i odd = _mm_set1_epi32(1);
  const __m128i half_turn = _mm_set1_epi16(kHalfTurn);
  const __m128i full_turn = _mm_set1_epi16(kFullTurn);
  const __m128i last = _mm_set1_epi16(kFullTurn - 1);
  const __m128i zero = _mm_setzero_si128();
  auto lengths_of = [&](size_t k) {
    const __m128i offsets =
        _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(to + k)),
                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)));
    const __m128i squared = _mm_madd_epi16(offsets, offsets);
    const __m128i big = _mm_cmpgt_epi32(squared, largest);
    const __m128i clamped =
        _mm_or_si128(_mm_and_si128(big, largest), _mm_andnot_si128(big, squared));
    return _mm_or_si128(_mm_cvttps_epi32(_mm_sqrt_ps(_mm_cvtepi32_ps(clamped))), odd);
  };
  uint16_t* const shapes = spans.shape.data();
  for (size_t k = 0; k < blocks; k += 8) {
    const __m128i eight = _mm_packs_epi32(lengths_of(k), lengths_of(k + 4));
    // rel2 = list + first direction + half a turn - second direction, -119..598, brought
    // onto the circle.
    __m128i rel2 =
        _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(turn + k)), half_turn);
    rel2 = _mm_add_epi16(rel2, _mm_and_si128(_mm_cmplt_epi16(rel2, zero), full_turn));
    rel2 = _mm_sub_epi16(rel2, _mm_and_si128(_mm_cmpgt_epi16(rel2, last), full_turn));
    rel2 = _mm_sub_epi16(rel2, _mm_and_si128(_mm_cmpgt_epi16(rel2, last), full_turn));
    // Each entry's length in its low byte and rel2 in its high byte.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(shapes + k),
                     _mm_or_si128(eight, _mm_slli_epi16(rel2, 8)));
  }
  return {count, started, outside != 0};
}
#endif

}  // namespace

PreparedUse TableFromPrepared(const uint8_t* prepared, size_t prepared_length,
                              const uint8_t* record, int32_t record_size,
                              const FeaturesData& candidate, const PairTable& probe_table,
                              const MatchingParams& params, PairTable& table, CandidateSpans& spans,
                              PreparedScratch& scratch) {
  Header h;
  if (!MadeFrom(prepared, prepared_length, record, record_size, h)) return PreparedUse::kMismatch;
  if (h.form != kFormPairs || !PreparedFor(prepared, params, false)) {
    return PreparedUse::kFromRecord;
  }
  if (h.size != static_cast<uint64_t>(kHeaderSize) + 2 * static_cast<uint64_t>(h.pair_count) ||
      h.size > prepared_length || h.minutia_count != candidate.minutia_count) {
    return PreparedUse::kMismatch;
  }
  const int32_t reach = CandidateReach(params);
  // A tolerance beyond the circle lays out lists more than once; no mode comes near it.
  if (reach < 0 || reach > kRel1Lists) return PreparedUse::kFromRecord;

  // The stored pairs are every pair of the longest lengths in the order of the table's lists;
  // the table a probe meets keeps those within its own length bounds, in the same order.
  const PairTableShape shape = CandidateShape(probe_table, params);
  const LengthBounds bounds = StoredLengths(shape);
  const int32_t count = h.pair_count;
  const size_t room = 2 * static_cast<size_t>(count) + CandidateSpans::kPadding;
  if (spans.shape.size() < room) {
    spans.shape.resize(room);
    spans.pair.resize(room);
  }
  if (spans.pairs.size() < static_cast<size_t>(count)) spans.pairs.resize(count);

  // The lists that hold pairs in ascending order, by how many lists have started: slot 0, and
  // every slot past the lists, stand for no list (a block whose pairs reach them fails below).
  int16_t lists[256] = {};
  int32_t list_count = 0;
  for (int word = 0; word < 4; ++word) {
    uint64_t bits = 0;
    for (int b = 0; b < 8 && 8 * word + b < kListBytes; ++b) {
      bits |= static_cast<uint64_t>(h.list_bits[8 * word + b]) << (8 * b);
    }
    for (; bits != 0; bits &= bits - 1) {
      lists[++list_count] = static_cast<int16_t>(64 * word + __builtin_ctzll(bits));
    }
  }
  // The first kept pair of each list that holds pairs; slot kRel1Lists takes the writes of
  // the pairs that start no list.
  int32_t list_first[kRel1Lists + 1];
  std::fill(list_first, list_first + kRel1Lists + 1, INT32_MAX);
  const LengthBounds stored = StoredLengths(PreparedShape(params));
  const bool cut = bounds.shortest > stored.shortest || bounds.longest < stored.longest;
  DecodedPairs decoded{};
#if defined(__SSE2__)
  if (!cut && VectorInstructionsOn() && FitsSixteenBits(candidate)) {
    decoded = DecodePairsSse2(h, lists, candidate, spans, list_first, scratch);
  } else
#endif
  {
    decoded = cut ? DecodePairsPortable<true>(h, lists, candidate, bounds, spans, list_first)
                  : DecodePairsPortable<false>(h, lists, candidate, bounds, spans, list_first);
  }
  const int32_t kept = decoded.kept;
  // Every pair must lie in a list that holds pairs (the first starts one, each list starts once:
  // then every list's first pair above was written), and join two of the print's minutiae.
  const bool first_starts = count == 0 || (Read16(h.pairs) & kListStart) != 0;
  if (!first_starts || decoded.started != static_cast<uint32_t>(list_count) || decoded.outside) {
    return PreparedUse::kMismatch;
  }
  // A limited candidate takes at most its limit of pairs in enumeration order; only when the
  // pairs in bounds fit the limit are they those the enumeration would take.
  if (shape.limited && kept > std::max(shape.limit, 0)) return PreparedUse::kFromRecord;

  // A list that holds no pairs starts where the next one starts, or at the end: the first
  // pairs of the lists grow with the lists, so each list starts at the least of them from its
  // own on (those of empty lists were left at the end).
  int32_t* const list_start = table.list_start;
  int32_t next = kept;
  list_start[kRel1Lists] = kept;
  for (int r = kRel1Lists - 1; r >= 0; --r) {
    next = std::min(next, list_first[r]);
    list_start[r] = next;
  }
  spans.pair_count = kept;
  table.pairs.clear();
  table.entries.clear();
  table.probe_entries.clear();
  table.longest = 0;
  SummarizePrint(candidate, table);
  CompleteCandidateSpans(list_start, reach, spans);
  return PreparedUse::kTable;
}

}  // namespace dactyra
