#include "python/call_context.h"

#include <pybind11/pybind11.h>

#include "python/errors.h"
#include "templates/features_conversion.h"

namespace py = pybind11;

namespace dactyra::python {
namespace {

// The one place a profile name becomes the engine's value. An engine without matching
// profiles matches one way, the standard one, and has no parameter to set.
struct Profile {
  const char* name;
  int32_t value;
};
constexpr Profile kProfiles[] = {
#ifdef DACTYRA_PARAM_MATCHING_PROFILE
    {"standard", DACTYRA_PROFILE_STANDARD},
    {"accurate", DACTYRA_PROFILE_ACCURATE},
#else
    {"standard", 0},
#endif
};

struct Speed {
  const char* name;
  int32_t value;
};
constexpr Speed kSpeeds[] = {{"low", DACTYRA_SPEED_LOW}, {"high", DACTYRA_SPEED_HIGH}};

template <typename Entry, size_t N>
const Entry* Find(const Entry (&table)[N], const std::string& name) {
  for (const Entry& entry : table) {
    if (name == entry.name) return &entry;
  }
  return nullptr;
}

template <typename Entry, size_t N>
std::vector<std::string> Names(const Entry (&table)[N]) {
  std::vector<std::string> names;
  for (const Entry& entry : table) names.push_back(entry.name);
  return names;
}

std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "'" : ", '") + name + "'";
  return text;
}

}  // namespace

std::vector<std::string> ProfileNames() {
  return Names(kProfiles);
}

std::vector<std::string> SpeedNames() {
  return Names(kSpeeds);
}

void CheckOptions(const MatchingOptions& options) {
  if (Find(kProfiles, options.profile) == nullptr) {
    throw py::value_error("unknown profile '" + options.profile + "': one of " +
                          Listed(ProfileNames()));
  }
  if (Find(kSpeeds, options.speed) == nullptr) {
    throw py::value_error("unknown speed '" + options.speed + "': one of " + Listed(SpeedNames()));
  }
  // The engine would take a negative threshold as 0.
  if (options.threshold && *options.threshold < 0) {
    throw py::value_error("threshold " + std::to_string(*options.threshold) +
                          " is negative: similarities are 0 or more");
  }
}

CallContext::CallContext() {
  CheckEngine(EngineCreateContext(nullptr, &context_));
}

CallContext::CallContext(const MatchingOptions& options) : CallContext() {
  try {
    CheckOptions(options);
#ifdef DACTYRA_PARAM_MATCHING_PROFILE
    CheckEngine(EngineSetParameter(DACTYRA_PARAM_MATCHING_PROFILE,
                                   Find(kProfiles, options.profile)->value, context_));
#endif
    CheckEngine(EngineSetParameter(DACTYRA_PARAM_MATCHING_SPEED,
                                   Find(kSpeeds, options.speed)->value, context_));
    if (options.threshold) {
      CheckEngine(
          EngineSetParameter(DACTYRA_PARAM_MATCHING_THRESHOLD, *options.threshold, context_));
    }
    if (options.minutiae_only) CheckEngine(templates::UseMinutiaeOnlyMatching(context_));
  } catch (...) {
    EngineFreeContext(context_);
    throw;
  }
}

CallContext::~CallContext() {
  if (context_ != nullptr) EngineFreeContext(context_);
}

int32_t CallContext::Threshold() const {
  int32_t threshold = 0;
  CheckEngine(EngineGetParameter(DACTYRA_PARAM_MATCHING_THRESHOLD, &threshold, context_));
  return threshold;
}

}  // namespace dactyra::python
