// Feature extraction of the current image on a thread of its own: the thread works on a copy
// (the processed image) and its own features buffer, which the main window reads after the
// end message.
#pragma once

#include <cstdint>
#include <vector>

#include "base/thread.h"
#include "imaging/gray_image.h"

namespace dactyra {

class CExtractionThread : public CGUIThread {
 public:
  // source is copied into processed when the run starts; both must outlive the thread.
  CExtractionThread(IThreadDispatcher* owner, int32_t resolution, const CGrayImage& source,
                    CGrayImage& processed);
  // A ready-made features record (read from a record file): the run extracts nothing and
  // ends at once with result 0 and an extraction time of 0.
  CExtractionThread(IThreadDispatcher* owner, int32_t resolution, const CGrayImage& source,
                    CGrayImage& processed, std::vector<uint8_t> ready_features);
  ~CExtractionThread() override;

  int32_t Resolution() const { return resolution_; }
  const uint8_t* Features() const { return features_.data(); }
  int32_t FeaturesSize() const { return features_size_; }
  uint32_t ExtractionTime() const { return extraction_time_; }
  // -1 before the run, then EngineExtract's result.
  int32_t Result() const { return result_; }
  // True for a ready-made record, which nothing was extracted from.
  bool Ready() const { return ready_; }

 protected:
  int32_t Run() override;

 private:
  int32_t resolution_;
  const CGrayImage& source_;
  CGrayImage& processed_;
  std::vector<uint8_t> features_;
  int32_t features_size_ = 0;
  uint32_t extraction_time_ = 0;
  int32_t result_ = -1;
  bool ready_ = false;
};

}  // namespace dactyra
