#include "matcher.h"

#include <new>

namespace dactyra {

class MatcherWorkspace {};

MatcherWorkspace* NewMatcherWorkspace() { return new (std::nothrow) MatcherWorkspace(); }

void DeleteMatcherWorkspace(MatcherWorkspace* workspace) { delete workspace; }

int32_t PrepareProbe(MatcherWorkspace&, const uint8_t*, int32_t, const MatchingParams&) {
  return DACTYRA_E_NOT_IMPLEMENTED;
}

int32_t MatchCandidate(MatcherWorkspace&, const uint8_t*, int32_t, const MatchingParams&,
                       MatchDetails*) {
  return DACTYRA_E_NOT_IMPLEMENTED;
}

int32_t Generalize(MatcherWorkspace&, const FeaturesData* const[3], int32_t, int32_t,
                   const MatchingParams&, FeaturesData*) {
  return DACTYRA_E_NOT_IMPLEMENTED;
}

}  // namespace dactyra
