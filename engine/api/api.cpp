// Lifecycle, contexts, extraction, matching and generalization entry points: argument and
// identification-state checks around the extractor and the matcher.
#include <memory>
#include <new>

#include "accurate/accurate_profile.h"
#include "api/api_guard.h"
#include "api/global_context.h"
#include "common/features_record.h"
#include "common/modes.h"
#include "extract/extractor.h"
#include "match/matcher.h"

namespace dactyra {
namespace {

// The global context and its reference count; the count is not atomic: initialization and
// finalization belong to a program's start-up and shutdown.
EngineContext* g_global_context = nullptr;
// g_global_context is non-null exactly while this is above zero. EngineInitialize and
// EngineFinalize change the two together, and ResolveContext reads just the pointer.
int32_t g_reference_count = 0;

// Uses the non-throwing new, so a failed allocation comes back as nullptr. EngineInitialize and
// EngineCreateContext rely on this because they do not run inside Guarded.
EngineContext* NewContext() {
  auto* context = new (std::nothrow) EngineContext;
  if (context != nullptr) InitializeContext(*context);
  return context;
}

// The context's workspace, created on first use; nullptr when memory runs out.
MatcherWorkspace* Workspace(EngineContext& context) {
  // The context keeps the workspace for later calls. If creation fails the pointer stays empty, so
  // the next call tries again.
  if (!context.workspace) context.workspace.reset(NewMatcherWorkspace());
  return context.workspace.get();
}

// The state every matching entry point requires: a context and no identification under
// way.
int32_t ResolveMatchingContext(EngineContext* ctx, EngineContext*& context) {
  context = ResolveContext(ctx);
  if (context == nullptr) return DACTYRA_E_NOT_INITIALIZED;
  // A running identification keeps its prepared probe in the context between calls. Verification
  // or generalization on the same context would reuse that state, so both are refused until
  // EngineIdentifyEnd.
  return context->identifying ? DACTYRA_E_INVALID_MODE : 0;
}

// The context's workspace, created on first use; arguments are checked before this, so a
// call with bad arguments allocates nothing.
int32_t ReadyWorkspace(EngineContext& context, MatcherWorkspace*& workspace) {
  workspace = Workspace(context);
  return workspace == nullptr ? DACTYRA_E_OUT_OF_MEMORY : 0;
}

// Returns an empty pointer when memory runs out, which each caller checks. The structure is not
// explicitly cleared here, so a caller that needs empty counts sets them itself, as
// EngineGeneralize does.
std::unique_ptr<FeaturesData> NewFeatures() {
  return std::unique_ptr<FeaturesData>(new (std::nothrow) FeaturesData);
}

}  // namespace

// A caller's own context takes precedence over the global one. The result is null only when ctx is
// null and no EngineInitialize is in effect.
EngineContext* ResolveContext(EngineContext* ctx) {
  return ctx != nullptr ? ctx : g_global_context;
}

}  // namespace dactyra

using namespace dactyra;

extern "C" {

// Returns the count from before the call: 0 for the first initialization, 1 for the second. A
// failed allocation leaves the count at 0, so a later call can try again.
DACTYRA_API int32_t EngineInitialize(void) {
  if (g_reference_count == 0) {
    g_global_context = NewContext();
    if (g_global_context == nullptr) return DACTYRA_E_OUT_OF_MEMORY;
  }
  return g_reference_count++;
}

// Returns the number of initializations still outstanding. After two calls to EngineInitialize,
// the first finalize returns 1 and keeps the context, and the second returns 0 and deletes it.
DACTYRA_API int32_t EngineFinalize(void) {
  if (g_reference_count == 0) return DACTYRA_E_NOT_INITIALIZED;
  if (--g_reference_count == 0) {
    delete g_global_context;
    // Clearing the pointer makes later calls with a null ctx report DACTYRA_E_NOT_INITIALIZED
    // instead of using the deleted context.
    g_global_context = nullptr;
  }
  return g_reference_count;
}

DACTYRA_API int32_t EngineCreateContext(const EngineContext* source, EngineContext** context) {
  if (context == nullptr) return DACTYRA_E_ARGUMENT_NULL;
  *context = nullptr;
  EngineContext* created = NewContext();
  if (created == nullptr) return DACTYRA_E_OUT_OF_MEMORY;
  // Without a source, the global context supplies the settings. If there is none either, the new
  // context keeps the values InitializeContext gave it.
  if (source == nullptr) source = g_global_context;
  if (source != nullptr) {
    // Just the settings are copied. The workspace and the identification state stay behind, so the
    // new context shares no working memory with its source.
    created->extraction = source->extraction;
    created->matching = source->matching;
    created->public_params = source->public_params;
  }
  *context = created;
  return 0;
}

DACTYRA_API int32_t EngineFreeContext(EngineContext* context) {
  if (context == nullptr) return DACTYRA_E_ARGUMENT_NULL;
  // The global context belongs to the reference count and is released by EngineFinalize. Deleting
  // it here would leave g_global_context dangling.
  if (context == g_global_context) return DACTYRA_E_INVALID_ARGUMENT;
  delete context;
  return 0;
}

// Does not look at the identifying flag and does not touch the matcher workspace, so extraction is
// allowed on a context in the middle of an identification.
DACTYRA_API int32_t EngineExtract(int32_t width, int32_t height, uint8_t* pixels,
                                  int32_t resolution, uint8_t* features, int32_t* size,
                                  EngineContext* ctx) {
  return Guarded([&]() -> int32_t {
    if (size == nullptr) return DACTYRA_E_ARGUMENT_NULL;
    EngineContext* context = ResolveContext(ctx);
    if (context == nullptr) return DACTYRA_E_NOT_INITIALIZED;
    if (pixels == nullptr || features == nullptr) return DACTYRA_E_ARGUMENT_NULL;
    auto data = NewFeatures();
    if (!data) return DACTYRA_E_OUT_OF_MEMORY;
    const int32_t result = ExtractFeatures(ProfileExtractionParams(*context), width, height, pixels,
                                           resolution, data.get());
    // Low quality is a warning here: the features are still encoded and handed out, and the code
    // is returned at the end. Any other negative result stops before the output is written.
    if (result < 0 && result != DACTYRA_E_LOW_QUALITY) return result;
    const int32_t written = EncodeFeatures(*data, features);
    *size = written;
    return written < 0 ? written : result;
  });
}

// One-off comparison: features1 is prepared as the probe and features2 is matched against it.
// Under the accurate profile both records go to AccurateVerify, and this function creates no
// matcher workspace.
DACTYRA_API int32_t EngineVerify(const uint8_t* features1, const uint8_t* features2,
                                 MatchDetails* details, EngineContext* ctx) {
  return Guarded([&]() -> int32_t {
    EngineContext* context = nullptr;
    const int32_t state = ResolveMatchingContext(ctx, context);
    if (state < 0) return state;
    if (features1 == nullptr || features2 == nullptr) return DACTYRA_E_ARGUMENT_NULL;
    if (UsesAccurateProfile(*context))
      return AccurateVerify(*context, features1, features2, details);
    MatcherWorkspace* workspace = nullptr;
    const int32_t ready = ReadyWorkspace(*context, workspace);
    if (ready < 0) return ready;
    const int32_t prepared = PrepareProbe(
        *workspace, features1, context->public_params.maximal_rotation, context->matching);
    if (prepared < 0) return prepared;
    return MatchCandidate(*workspace, features2, context->public_params.matching_threshold,
                          context->matching, details);
  });
}

DACTYRA_API int32_t EngineIdentifyStart(const uint8_t* probe, EngineContext* ctx) {
  return Guarded([&]() -> int32_t {
    EngineContext* context = nullptr;
    const int32_t state = ResolveMatchingContext(ctx, context);
    if (state < 0) return state;
    if (probe == nullptr) return DACTYRA_E_ARGUMENT_NULL;
    if (UsesAccurateProfile(*context)) {
      const int32_t result = AccurateIdentifyStart(*context, probe);
      // The flag is raised only after the probe was accepted. A failed start leaves the context
      // free for another start or a verification.
      if (result >= 0) context->identifying = 1;
      return result;
    }
    MatcherWorkspace* workspace = nullptr;
    const int32_t ready = ReadyWorkspace(*context, workspace);
    if (ready < 0) return ready;
    const int32_t result =
        PrepareProbe(*workspace, probe, context->public_params.maximal_rotation, context->matching);
    if (result >= 0) context->identifying = 1;
    return result;
  });
}

// Called once per candidate after EngineIdentifyStart. It reuses the probe prepared there, so the
// cost of preparing it is paid once for the whole series.
DACTYRA_API int32_t EngineIdentifyNext(const uint8_t* candidate, MatchDetails* details,
                                       EngineContext* ctx) {
  return Guarded([&]() -> int32_t {
    EngineContext* context = ResolveContext(ctx);
    if (context == nullptr) return DACTYRA_E_NOT_INITIALIZED;
    if (!context->identifying) return DACTYRA_E_INVALID_MODE;
    // Takes the same branch as EngineIdentifyStart did, because EngineSetParameter refuses
    // changes, the profile included, while an identification is under way.
    if (UsesAccurateProfile(*context)) return AccurateIdentifyNext(*context, candidate, details);
    if (!context->workspace) return DACTYRA_E_INVALID_MODE;
    return MatchCandidate(*context->workspace, candidate, context->public_params.matching_threshold,
                          context->matching, details);
  });
}

DACTYRA_API int32_t EngineIdentifyEnd(EngineContext* ctx) {
  EngineContext* context = ResolveContext(ctx);
  if (context == nullptr) return DACTYRA_E_NOT_INITIALIZED;
  if (!context->identifying) return DACTYRA_E_INVALID_MODE;
  // Just the flag is cleared. The workspace stays allocated for the next match, and a new
  // EngineIdentifyStart prepares its own probe.
  context->identifying = 0;
  return 0;
}

DACTYRA_API int32_t EngineGeneralize(int32_t count, const uint8_t* const* records,
                                     uint8_t* features, int32_t* size, EngineContext* ctx) {
  return Guarded([&]() -> int32_t {
    EngineContext* context = nullptr;
    const int32_t state = ResolveMatchingContext(ctx, context);
    if (state < 0) return state;
    if (count != 3) return DACTYRA_E_INVALID_ARGUMENT;
    if (records == nullptr || size == nullptr || features == nullptr) {
      return DACTYRA_E_ARGUMENT_NULL;
    }
    for (int i = 0; i < 3; ++i) {
      if (records[i] == nullptr) return DACTYRA_E_ARGUMENT_NULL;
    }
    MatcherWorkspace* workspace = nullptr;
    const int32_t ready = ReadyWorkspace(*context, workspace);
    if (ready < 0) return ready;
    // The unpacked array owns the decoded records while inputs holds plain pointers to them for
    // Generalize. An early return in the loop frees whatever has been decoded so far.
    std::unique_ptr<FeaturesData> unpacked[3];
    const FeaturesData* inputs[3];
    for (int i = 0; i < 3; ++i) {
      unpacked[i] = NewFeatures();
      if (!unpacked[i]) return DACTYRA_E_OUT_OF_MEMORY;
      const int32_t decoded = DecodeFeatures(records[i], unpacked[i].get());
      if (decoded < 0) return decoded;
      inputs[i] = unpacked[i].get();
    }
    auto output = NewFeatures();
    if (!output) return DACTYRA_E_OUT_OF_MEMORY;
    // The output starts as an empty record, so its counts and sizes are defined before Generalize
    // and EncodeFeatures see them.
    output->minutia_count = 0;
    output->singular_point_count = 0;
    output->orientation_width = 0;
    output->orientation_height = 0;
    const int32_t result =
        Generalize(*workspace, inputs, context->public_params.generalization_threshold,
                   context->public_params.generalization_rotation, context->matching, output.get());
    if (result < DACTYRA_E_FAILED) return result;
    const int32_t written = EncodeFeatures(*output, features);
    *size = written;
    return written < 0 ? written : result;
  });
}

}  // extern "C"
