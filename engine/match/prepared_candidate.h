// A stored record's side of a comparison, prepared once instead of for every probe: which of
// its minutia pairs the candidate's pair table holds, in the order of the table's rel1 lists.
// Lengths and relative angles are cheap to recompute from the two minutiae once the list of a
// pair is known; the enumeration, the directions and the sorting are what a candidate table
// costs, so only the pairs' minutiae are kept (two bytes a pair).
//
// Under the accurate profile the block keeps instead what that matcher derives from the record
// alone: each minutia's edges to its nearest neighbours (form kFormNeighbourEdges).
//
// Layout (little-endian), kHeaderSize bytes then two bytes per pair:
//   0  2  signature 'D' 'P'
//   2  1  format version
//   3  1  form: kFormPairs, kFormRecordOnly (the record is matched as it stands) or
//         kFormNeighbourEdges
//   4  4  size of the whole block
//   8  4  size of the features record it was prepared from
//  12  4  hash of that record's bytes
//  16  4  minimal pair length (20102) it was prepared for
//  20  4  maximal pair length (20101)
//  24  1  flags: 1 limited pairs (20200), 2 prepared under the accurate profile (whose
//         matcher reads no pairs: such a block has the record-only or the edges' form)
//  25  1  minutia count
//  26  2  pair count (the edges' form: edge count)
//  28 30  one bit per rel1 list (bit r % 8 of byte r / 8): the list holds pairs
//  58     the pairs: bits 0-6 first minutia, bits 7-13 second, bit 14 set on the first pair of
//         each list that holds pairs, bit 15 clear
// The edges' form holds no pairs and no list bits; from byte 58 one byte per minutia (its
// edges, at most kMostNeighbours), then three bytes an edge, minutia by minutia: the other
// minutia, the length (1..kLongestEdge) and the bearing (0..239).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/context.h"
#include "common/features_record.h"
#include "match/candidate_spans.h"
#include "match/pair_table.h"

namespace dactyra {

class MatcherWorkspace;

namespace prepared_layout {
constexpr uint8_t kVersion = 1;
constexpr uint8_t kFormPairs = 0;
constexpr uint8_t kFormRecordOnly = 1;
constexpr uint8_t kFormNeighbourEdges = 2;
constexpr int32_t kEdgeBytes = 3;
constexpr int32_t kMostNeighbours = 6;
constexpr int32_t kLongestEdge = 200;
constexpr int32_t kHeaderSize = 58;
constexpr int32_t kListBitsOffset = 28;
// Minutia indices take seven bits; a print with more minutiae is matched from its record.
constexpr int32_t kMostMinutiae = 128;
constexpr int32_t kMostPairs = kMostMinutiae * (kMostMinutiae - 1) / 2;
constexpr int32_t kLargestSize = kHeaderSize + 2 * kMostPairs;
}  // namespace prepared_layout

// Scratch lists of laying out prepared candidates, kept in the workspace.
struct PreparedScratch {
  std::vector<int16_t> positions;  // the minutiae's 16-bit offsets
  std::vector<uint32_t> from;      // per pair: the positions of its minutiae
  std::vector<uint32_t> to;
  std::vector<int16_t> turn;  // per pair: rel1 plus the first direction minus the second
};

// Writes the prepared form of a features record for the pair-table parameters of params
// (or for the accurate profile) into out (prepared_layout::kLargestSize bytes). Returns its
// size, or the record's decoding error (-4, -3000). Throws std::bad_alloc.
int32_t PrepareCandidateData(MatcherWorkspace& workspace, const uint8_t* record,
                             const MatchingParams& params, bool accurate_profile, uint8_t* out);

// What a prepared block gives for one candidate.
enum class PreparedUse {
  kTable,       // the block serves: the candidate table laid out from it, or its edges given
  kFromRecord,  // the block does not serve here: build the table from the record
  kMismatch,    // the block belongs to another record, or its pairs do not fit the record
};

// Writes the accurate profile's block of a record of record_size bytes into out: the edges'
// form with the body given (the edges of minutia_count minutiae), or the
// record-only form when body is nullptr or the print has more minutiae than the layout names.
// Returns its size.
int32_t WriteNeighbourEdgesBlock(const uint8_t* record, int32_t record_size,
                                 const MatchingParams& params, int32_t minutia_count,
                                 int32_t edge_count, const uint8_t* body, uint8_t* out);

// The body of an accurate block of the edges' form made from this record (record_size bytes,
// minutia_count minutiae), checked to fit the record: kTable with body and edge_count set;
// kFromRecord for a block of the record-only form or of the standard profile; kMismatch for a
// block of another record, or whose edges do not fit.
PreparedUse NeighbourEdgesFromPrepared(const uint8_t* prepared, size_t prepared_length,
                                       const uint8_t* record, int32_t record_size,
                                       int32_t minutia_count, const uint8_t** body,
                                       int32_t* edge_count);

// Checks a prepared block of `length` bytes without the record: its size or -5.
int32_t ValidatePreparedCandidate(const uint8_t* prepared, size_t length);

// Whether a valid prepared block was made for the pair-table parameters of params, under the
// profile given.
bool PreparedFor(const uint8_t* prepared, const MatchingParams& params, bool accurate_profile);

// Lays out the candidate table a probe with table probe_table meets, and its spans for the
// core, from a prepared block and the decoded candidate, when the block was made for these
// parameters from this record. record and record_size are the candidate's bytes as decoded.
// The table holds its pairs and summary only (no rel1 lists: the spans stand for them).
// Throws std::bad_alloc.
PreparedUse TableFromPrepared(const uint8_t* prepared, size_t prepared_length,
                              const uint8_t* record, int32_t record_size,
                              const FeaturesData& candidate, const PairTable& probe_table,
                              const MatchingParams& params, PairTable& table, CandidateSpans& spans,
                              PreparedScratch& scratch);

// The hash of a record's bytes that ties a prepared block to its record.
uint32_t RecordHash(const uint8_t* record, size_t size);

}  // namespace dactyra
