// The matcher of the accurate profile. It reads the same features records as the standard
// matcher and answers on the same similarity scale, calibrated so that a threshold t is
// passed by about 10^(2 - t/12) % of the pairs of different fingers.
//
// A match seeds alignments from minutiae whose neighbourhoods look alike, pairs the minutiae
// that coincide under each alignment, and scores the best one by the share of the minutiae
// in the common area that found a partner, by how well the two ridge flows agree there and by
// how likely its turn is between two impressions. Where that local score leaves a doubt, the
// standard matcher's pair score (at speed "Low") is added as a second opinion.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/context.h"

namespace dactyra {

namespace accurate {
class AccurateObserver;

// The standard matcher's opinion is asked only when the local similarity leaves a doubt,
// from this on (about one pair of different fingers in twenty reaches it): below it the
// pair is taken for two different fingers as it is.
constexpr int32_t kSecondOpinion = 11;
}  // namespace accurate

class AccurateWorkspace;

// A new workspace, or nullptr when memory runs out.
AccurateWorkspace* NewAccurateWorkspace();

// The context's parameters as the accurate profile uses them at extraction: the blocked
// orientations are always returned, since the matcher compares the ridge flows.
ExtractionParams AccurateExtractionParams(const ExtractionParams& params);

// Decodes and prepares the probe. max_rotation (direction units, 0..120) bounds the turn
// between the prints; the matching block and mode give the standard matcher's part.
int32_t PrepareAccurateProbe(AccurateWorkspace& workspace, const uint8_t* probe,
                             int32_t max_rotation, const EngineContext& context);

// The similarity scale: a local score (of 1000000) as a similarity, and the similarity of a
// local similarity with the standard matcher's (-1 when it was not asked).
int32_t AccurateLocalSimilarity(int32_t local);
int32_t AccurateFusedSimilarity(int32_t local_similarity, int32_t standard);

// Matches a candidate against the prepared probe: 0 / -1 at the threshold (or the similarity
// when raw is on), or an error code. details, when given, receive the similarity, the motion
// and (from 4120 bytes) the matched minutiae.
int32_t MatchAccurateCandidate(AccurateWorkspace& workspace, const uint8_t* candidate,
                               int32_t threshold, bool raw, MatchDetails* details,
                               accurate::AccurateObserver* observer = nullptr);

// As MatchAccurateCandidate, with the candidate's prepared block (EnginePrepareCandidate under
// the accurate profile): its edges stand in for finding them in the record. A block of another
// record, or whose edges do not fit the record, gives DACTYRA_E_INVALID_ARGUMENT; one of the
// record-only form or of the standard profile serves nothing, and the record is matched alone.
int32_t MatchAccuratePrepared(AccurateWorkspace& workspace, const uint8_t* candidate,
                              const uint8_t* prepared, size_t prepared_length, int32_t threshold,
                              bool raw, MatchDetails* details);

// Writes a record's prepared block under the accurate profile into out
// (DACTYRA_MAX_PREPARED_SIZE bytes): each minutia's edges to its nearest neighbours, which
// depend on the record alone. Returns its size or the record's decoding error. Uses the
// workspace's candidate side only: a prepared probe stays prepared.
int32_t PrepareAccurateCandidate(AccurateWorkspace& workspace, const uint8_t* record,
                                 const MatchingParams& params, uint8_t* out);

}  // namespace dactyra
