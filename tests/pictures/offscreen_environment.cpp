// One application object on the offscreen platform for the whole test program: Qt's font
// database lives as long as it does.
#include <gtest/gtest.h>

#include <memory>

#include "pictures/roc_picture_file.h"

namespace {

class OffscreenEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { painting_ = std::make_unique<dactyra::OffscreenPainting>(); }
  void TearDown() override { painting_.reset(); }

 private:
  std::unique_ptr<dactyra::OffscreenPainting> painting_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new OffscreenEnvironment);

}  // namespace
