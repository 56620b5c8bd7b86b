/*
 * Carries out the matching calls on a workspace that the context owns and keeps from call to call.
 * AccurateVerify is one start followed by one next, so single and repeated comparisons take the
 * same path. The start stores the probe in the workspace, and the next calls read it there with
 * the threshold and raw similarity setting of the context. A start must therefore succeed before a
 * next call.
 */
#include "accurate/accurate_profile.h"

#include "accurate/accurate_matcher.h"

namespace dactyra {

namespace {

// The context's accurate workspace, created on first use; nullptr when memory runs out.
AccurateWorkspace* Workspace(EngineContext& context) {
  if (!context.accurate_workspace) context.accurate_workspace.reset(NewAccurateWorkspace());
  return context.accurate_workspace.get();
}

}  // namespace

ExtractionParams ProfileExtractionParams(const EngineContext& context) {
  return UsesAccurateProfile(context) ? AccurateExtractionParams(context.extraction)
                                      : context.extraction;
}

int32_t AccurateVerify(EngineContext& context, const uint8_t* features1, const uint8_t* features2,
                       MatchDetails* details) {
  const int32_t prepared = AccurateIdentifyStart(context, features1);
  // A negative value is an error code and goes back unchanged; the second record is then not
  // looked at and details is not written here.
  if (prepared < 0) return prepared;
  return AccurateIdentifyNext(context, features2, details);
}

int32_t AccurateIdentifyStart(EngineContext& context, const uint8_t* probe) {
  AccurateWorkspace* workspace = Workspace(context);
  if (workspace == nullptr) return DACTYRA_E_OUT_OF_MEMORY;
  return PrepareAccurateProbe(*workspace, probe, context.public_params.maximal_rotation, context);
}

int32_t AccurateIdentifyNext(EngineContext& context, const uint8_t* candidate,
                             MatchDetails* details) {
  // No workspace is created here, since a new one would hold no probe. The test shows only that a
  // workspace exists: AccuratePrepareCandidate creates one too, without a probe.
  if (!context.accurate_workspace) return DACTYRA_E_INVALID_MODE;
  return MatchAccurateCandidate(*context.accurate_workspace, candidate,
                                context.public_params.matching_threshold,
                                context.matching.raw_similarity != 0, details);
}

int32_t AccurateIdentifyNextPrepared(EngineContext& context, const uint8_t* candidate,
                                     const uint8_t* prepared, size_t prepared_length,
                                     MatchDetails* details) {
  if (!context.accurate_workspace) return DACTYRA_E_INVALID_MODE;
  return MatchAccuratePrepared(*context.accurate_workspace, candidate, prepared, prepared_length,
                               context.public_params.matching_threshold,
                               context.matching.raw_similarity != 0, details);
}

int32_t AccuratePrepareCandidate(EngineContext& context, const uint8_t* features, uint8_t* out) {
  AccurateWorkspace* workspace = Workspace(context);
  if (workspace == nullptr) return DACTYRA_E_OUT_OF_MEMORY;
  return PrepareAccurateCandidate(*workspace, features, context.matching, out);
}

}  // namespace dactyra
