// Entry points of prepared candidates: a stored record's pairs prepared once, then matched
// with the record against any number of probes.
#include <cstddef>

#include "accurate/accurate_profile.h"
#include "api/api_guard.h"
#include "api/global_context.h"
#include "common/features_record.h"
#include "match/matcher.h"
#include "match/prepared_candidate.h"
#include "match/workspace.h"

namespace dactyra {
namespace {

static_assert(prepared_layout::kLargestSize == DACTYRA_MAX_PREPARED_SIZE,
              "the public bound of a prepared block is the layout's");

}  // namespace
}  // namespace dactyra

using namespace dactyra;

extern "C" {

DACTYRA_API int32_t EnginePrepareCandidate(const uint8_t* features, uint8_t* prepared,
                                           int32_t* size, EngineContext* ctx) {
  return Guarded([&]() -> int32_t {
    EngineContext* context = ResolveContext(ctx);
    if (context == nullptr) return DACTYRA_E_NOT_INITIALIZED;
    if (features == nullptr || prepared == nullptr || size == nullptr) {
      return DACTYRA_E_ARGUMENT_NULL;
    }
    // The workspace's candidate scratch only; a probe under identification stays prepared.
    if (UsesAccurateProfile(*context)) {
      const int32_t written = AccuratePrepareCandidate(*context, features, prepared);
      if (written < 0) return written;
      *size = written;
      return 0;
    }
    if (!context->workspace) context->workspace.reset(NewMatcherWorkspace());
    if (!context->workspace) return DACTYRA_E_OUT_OF_MEMORY;
    const int32_t written = PrepareCandidate(*context->workspace, features, context->matching,
                                             UsesAccurateProfile(*context), prepared);
    if (written < 0) return written;
    *size = written;
    return 0;
  });
}

DACTYRA_API int32_t EngineIdentifyNextPrepared(const uint8_t* candidate, const uint8_t* prepared,
                                               int32_t prepared_size, MatchDetails* details,
                                               EngineContext* ctx) {
  return Guarded([&]() -> int32_t {
    EngineContext* context = ResolveContext(ctx);
    if (context == nullptr) return DACTYRA_E_NOT_INITIALIZED;
    if (!context->identifying) return DACTYRA_E_INVALID_MODE;
    if (prepared_size < 0) return DACTYRA_E_INVALID_ARGUMENT;
    if (UsesAccurateProfile(*context)) {
      return AccurateIdentifyNextPrepared(*context, candidate, prepared,
                                          static_cast<size_t>(prepared_size), details);
    }
    if (!context->workspace) return DACTYRA_E_INVALID_MODE;
    return MatchPreparedCandidate(
        *context->workspace, candidate, prepared, static_cast<size_t>(prepared_size),
        context->public_params.matching_threshold, context->matching, details);
  });
}

DACTYRA_API int32_t EnginePreparedIsCurrent(const uint8_t* prepared, int32_t prepared_size,
                                            EngineContext* ctx) {
  return Guarded([&]() -> int32_t {
    EngineContext* context = ResolveContext(ctx);
    if (context == nullptr) return DACTYRA_E_NOT_INITIALIZED;
    if (prepared == nullptr) return DACTYRA_E_ARGUMENT_NULL;
    if (prepared_size < 0) return DACTYRA_E_INVALID_ARGUMENT;
    const int32_t valid = ValidatePreparedCandidate(prepared, static_cast<size_t>(prepared_size));
    if (valid < 0) return valid;
    return PreparedFor(prepared, context->matching, UsesAccurateProfile(*context)) ? 1 : 0;
  });
}

}  // extern "C"
