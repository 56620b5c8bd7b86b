// Record stores of drawn prints for the ROC and parallel matching tests: the records of one
// finger are the same print, so they match each other with a high similarity, and the
// prints of different fingers are drawn apart, so they hardly match.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dactyra/engine.h"
#include "database/fingerprint_store.h"

namespace dactyra::test {

// The engine's global context for one test.
class EngineScope {
 public:
  EngineScope() { EngineInitialize(); }
  ~EngineScope() { EngineFinalize(); }
  EngineScope(const EngineScope&) = delete;
  EngineScope& operator=(const EngineScope&) = delete;
};

// The record of finger `finger` (a print drawn from the finger's text) with G value g.
std::vector<uint8_t> FingerRecord(const std::string& finger, uint8_t g = 100);

// Adds one record per finger ID, in order, each with the G value given or 100.
void AddFingers(CFingerprintStore& store, const std::vector<std::string>& fingers,
                const std::vector<uint8_t>& g_values = {});

// A record whose header reads but whose body the matcher refuses.
std::vector<uint8_t> DamagedRecord(uint8_t g = 100);

}  // namespace dactyra::test
