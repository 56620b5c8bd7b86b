// Features records read from files for the benchmark programs that take them as arguments and
// use the engine's public API alone (so that they build against any engine tree's library).
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "dactyra/engine.h"

namespace dactyra::bench {

// The file's bytes when they are exactly one valid features record.
inline bool ReadFeaturesRecord(const char* file, std::vector<uint8_t>& record) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  record.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !record.empty() && FeaturesValidate(record.data(), static_cast<int32_t>(record.size())) ==
                                static_cast<int32_t>(record.size());
}

}  // namespace dactyra::bench
