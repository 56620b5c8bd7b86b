// The entry points' work under the accurate profile, on a context whose identification state
// the caller has checked: the workspace is created on first use, as the standard matcher's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/context.h"

namespace dactyra {

inline bool UsesAccurateProfile(const EngineContext& context) {
  return context.public_params.matching_profile == DACTYRA_PROFILE_ACCURATE;
}

// The extraction parameters the context's profile extracts with.
ExtractionParams ProfileExtractionParams(const EngineContext& context);

// As EngineVerify: prepares features1 as the probe and matches features2.
int32_t AccurateVerify(EngineContext& context, const uint8_t* features1, const uint8_t* features2,
                       MatchDetails* details);
// As EngineIdentifyStart without the flag: prepares the probe.
int32_t AccurateIdentifyStart(EngineContext& context, const uint8_t* probe);
// As EngineIdentifyNext once the probe is prepared.
int32_t AccurateIdentifyNext(EngineContext& context, const uint8_t* candidate,
                             MatchDetails* details);
// As EngineIdentifyNextPrepared once the probe is prepared.
int32_t AccurateIdentifyNextPrepared(EngineContext& context, const uint8_t* candidate,
                                     const uint8_t* prepared, size_t prepared_length,
                                     MatchDetails* details);
// As EnginePrepareCandidate.
int32_t AccuratePrepareCandidate(EngineContext& context, const uint8_t* features, uint8_t* out);

}  // namespace dactyra
