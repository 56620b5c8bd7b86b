// What the database tells whoever waits for it to open: the stage that has begun and how
// many records have been loaded; the answer to a progress report can stop the loading.
#pragma once

#include <cstdint>
#include <string>

namespace dactyra {

class IArcDBOpenCallback {
 public:
  virtual ~IArcDBOpenCallback() = default;
  virtual void SetStage(const std::string& stage) = 0;
  // step false: `value` steps (the record count) will follow; step true: `value` records
  // have been loaded so far. false stops the loading; the records loaded stay.
  virtual bool Progress(bool step, int32_t value) = 0;
};

}  // namespace dactyra
