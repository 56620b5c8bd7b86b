#include "app/extraction_thread.h"

#include <chrono>
#include <utility>

#include "dactyra/engine.h"
#include "facade/unpacked_features.h"

namespace dactyra {

CExtractionThread::CExtractionThread(IThreadDispatcher* owner, int32_t resolution,
                                     const CGrayImage& source, CGrayImage& processed)
    : CGUIThread(owner),
      resolution_(resolution),
      source_(source),
      processed_(processed),
      features_(static_cast<size_t>(kFeaturesBufferSize)) {}

CExtractionThread::CExtractionThread(IThreadDispatcher* owner, int32_t resolution,
                                     const CGrayImage& source, CGrayImage& processed,
                                     std::vector<uint8_t> ready_features)
    : CGUIThread(owner),
      resolution_(resolution),
      source_(source),
      processed_(processed),
      features_(std::move(ready_features)),
      features_size_(static_cast<int32_t>(features_.size())),
      ready_(true) {
  features_.resize(static_cast<size_t>(kFeaturesBufferSize));
}

CExtractionThread::~CExtractionThread() {
  WaitForEnd();
}

int32_t CExtractionThread::Run() {
  processed_ = source_;
  if (ready_) {
    result_ = 0;
    return result_;
  }
  const auto start = std::chrono::steady_clock::now();
  result_ = EngineExtract(processed_.Width(), processed_.Height(), processed_.Pixels(), resolution_,
                          features_.data(), &features_size_, nullptr);
  extraction_time_ = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - start)
                                               .count());
  return result_;
}

}  // namespace dactyra
