#include "tests/roc/roc_test_store.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/match/match_test_prints.h"

namespace dactyra::test {

std::vector<uint8_t> FingerRecord(const std::string& finger, uint8_t g) {
  return Record(DrawMinutiae(static_cast<uint32_t>(std::hash<std::string>()(finger))), g);
}

void AddFingers(CFingerprintStore& store, const std::vector<std::string>& fingers,
                const std::vector<uint8_t>& g_values) {
  for (size_t i = 0; i < fingers.size(); ++i) {
    const std::vector<uint8_t> record =
        FingerRecord(fingers[i], i < g_values.size() ? g_values[i] : 100);
    store.AddRecord(static_cast<int32_t>(i + 1), record.data(),
                    static_cast<uint32_t>(record.size()), fingers[i].data(),
                    static_cast<uint32_t>(fingers[i].size()));
  }
}

std::vector<uint8_t> DamagedRecord(uint8_t g) {
  std::vector<uint8_t> record = Record(DrawMinutiae(7), g);
  // Claims blocked orientations the record does not carry.
  record[0] |= 4;
  return record;
}

}  // namespace dactyra::test
