// On a real set the ROC calculation and `dactyra evaluate` see the same scores: the
// evaluation takes the raw similarity returned by each match, the ROC calculation the
// similarity of the match details at threshold 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/image_format.h"
#include "roc/roc_calculation.h"
#include "roc/roc_curve.h"
#include "roc/score_statistics.h"
#include "tests/roc/roc_test_store.h"

namespace dactyra {
namespace {

class Silent : public IRocProgress {
 public:
  void Stage(const std::string&) override {}
  void Total(int64_t) override {}
  bool Progress(int64_t) override { return true; }
};

TEST(RocFvcTest, AgreesWithTheEvaluationOfTheSameImages) {
  const std::string folder = std::string(DACTYRA_SHARED_DATA) + "/fvc2002/DB1_B";
  std::vector<std::string> files;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().extension() == ".tif") files.push_back(it->path().string());
  }
  if (files.empty()) GTEST_SKIP() << "FVC2002 DB1_B not available";
  std::sort(files.begin(), files.end());

  test::EngineScope engine;
  CFingerprintStore store;
  std::vector<std::vector<uint8_t>> records;
  for (const std::string& file : files) {
    CGrayImage image;
    ASSERT_NE(LoadImageFile(image, file), nullptr) << file;
    std::vector<uint8_t> record(DACTYRA_MAX_FEATURES_SIZE);
    int32_t size = 0;
    const int32_t result = EngineExtract(image.Width(), image.Height(), image.Pixels(), 500,
                                         record.data(), &size, nullptr);
    if (result < 0 && result != DACTYRA_E_LOW_QUALITY) continue;
    record.resize(size);
    const std::string name = std::filesystem::path(file).stem().string();
    const std::string finger = name.substr(0, name.rfind('_'));
    store.AddRecord(static_cast<int32_t>(records.size() + 1), record.data(),
                    static_cast<uint32_t>(record.size()), finger.data(),
                    static_cast<uint32_t>(finger.size()));
    records.push_back(std::move(record));
  }

  CRocCalculation roc(store, kRocFull, 2);
  roc.KeepPairs();
  Silent silent;
  roc.Run(silent);
  ASSERT_FALSE(roc.Failed());

  // The evaluation's way: raw similarities returned at threshold 0.
  EngineSetParameter(DACTYRA_PARAM_RAW_SIMILARITY, 1, nullptr);
  EngineSetParameter(DACTYRA_PARAM_MATCHING_THRESHOLD, 0, nullptr);
  std::vector<int32_t> genuine, impostor;
  size_t k = 0;
  for (size_t i = 0; i + 1 < records.size(); ++i) {
    ASSERT_GE(EngineIdentifyStart(records[i].data(), nullptr), 0);
    for (size_t j = i + 1; j < records.size(); ++j, ++k) {
      const int32_t similarity = EngineIdentifyNext(records[j].data(), nullptr, nullptr);
      ASSERT_LT(k, roc.Pairs().size());
      EXPECT_EQ(roc.Pairs()[k].similarity, similarity) << i << "-" << j;
      (store.GetFingerId(i) == store.GetFingerId(j) ? genuine : impostor).push_back(similarity);
    }
    EngineIdentifyEnd(nullptr);
  }
  EngineSetParameter(DACTYRA_PARAM_RAW_SIMILARITY, 0, nullptr);
  EXPECT_EQ(k, roc.Pairs().size());

  const ScoreStatistics evaluation(genuine, impostor);
  const RocErrorRates rates = ComputeRocErrorRates(roc.Scores());
  EXPECT_DOUBLE_EQ(rates.equal_error_rate, evaluation.EqualErrorRate());
  EXPECT_DOUBLE_EQ(rates.frr_at_far_1_percent, evaluation.FalseNonMatchRateAt(0.01));
  EXPECT_DOUBLE_EQ(rates.frr_at_far_01_percent, evaluation.FalseNonMatchRateAt(0.001));
}

}  // namespace
}  // namespace dactyra
