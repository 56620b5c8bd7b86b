// The ROC command as the main window runs it: mode None for the task, the log lines of its
// start, end and report, the ROC window, and the mode in effect again afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/roc_thread.h"
#include "app/window_interface.h"
#include "base/event_loop.h"
#include "base/log.h"
#include "tests/roc/roc_test_store.h"

namespace dactyra {
namespace {

// Keeps the main log's lines and the pairs the ROC window was given.
class LineOutput : public ILogOutput {
 public:
  void Clear() override {}
  void PutLine(const std::string& text) override {
    pending_ += text;
    lines.push_back(pending_);
    pending_.clear();
  }
  void PutText(const std::string& text) override { pending_ += text; }
  std::vector<std::string> lines;

 private:
  std::string pending_;
};

class RocWindow : public IMainWindow {
 public:
  RocWindow() : loop_([this](const ThreadMessage& m) { return work->HandleMessage(m); }) {
    main_log_.SetControl(&output);
  }
  ~RocWindow() override { main_log_.SetControl(nullptr); }

  void RunUntilIdle() {
    while (work->Busy()) loop_.ProcessOne(std::chrono::milliseconds(100));
  }

  CGUILog& MainLog() override { return main_log_; }
  CGUILog& ScannerLog() override { return scanner_log_; }
  IThreadDispatcher& Dispatcher() override { return loop_; }
  std::string Title() const override { return "Dactyra Demo"; }
  void SetProgress(ProgressPanel, const ProgressDisplay&) override {}
  void ClearResults() override {}
  void AddResultRows(const std::vector<ResultRow>&) override {}
  void SetStatusBar(const std::string&, const std::string&) override {}
  void ShowLeftImage(const CGrayImage*, int32_t) override {}
  void ShowRightImage(const CGrayImage*, const UnpackedFeatures*, int32_t) override {}
  void UpdateCommands(const CommandState&) override {}
  MessageAnswer ShowMessage(const std::string& text, const std::string&, MessageButtons,
                            MessageIcon) override {
    boxes.push_back(text);
    return MessageAnswer::kOk;
  }
  bool EditEntry(EntryFormRequest&) override { return true; }
  void RunWithWaitWindow(CGUIThread& thread, const std::string&) override {
    RunThreadModally(thread);
  }
  void ShowRocWindow(const RocScores& scores) override {
    ++roc_windows;
    window_pairs = static_cast<size_t>(scores.Count());
  }
  bool AskImageFiles(const std::string&, std::vector<std::string>&) override { return false; }
  bool AskFileList(const std::string&, std::string&) override { return false; }

  CMainWindow* work = nullptr;
  LineOutput output;
  std::vector<std::string> boxes;
  int32_t roc_windows = 0;
  size_t window_pairs = 0;

 private:
  CGUILog main_log_;
  CGUILog scanner_log_;
  CEventLoop loop_;
};

class RocWorkflowTest : public ::testing::Test {
 protected:
  RocWorkflowTest() : work_(window_, settings_) { window_.work = &work_; }

  void Enroll(const std::vector<std::string>& fingers, int32_t damaged = -1) {
    for (size_t r = 0; r < fingers.size(); ++r) {
      const std::vector<uint8_t> record = static_cast<int32_t>(r) == damaged
                                              ? test::DamagedRecord()
                                              : test::FingerRecord(fingers[r]);
      work_.Database().AddRecord(record.data(), static_cast<uint32_t>(record.size()), fingers[r]);
    }
  }

  // The log lines from `first` on, with the times cut off after "Time: " and "time: ".
  std::vector<std::string> Lines(size_t first) const {
    std::vector<std::string> lines;
    for (size_t i = first; i < window_.output.lines.size(); ++i) {
      std::string line = window_.output.lines[i];
      for (const char* cut : {"Time: ", "time: ", "speed: "}) {
        const size_t at = line.find(cut);
        if (at != std::string::npos) line = line.substr(0, at + std::string(cut).size());
      }
      if (!line.empty()) lines.push_back(line);
    }
    return lines;
  }

  test::EngineScope engine_;
  Settings settings_;
  RocWindow window_;
  CMainWindow work_;
};

TEST_F(RocWorkflowTest, EachModeLogsItsPairsAndOpensTheWindow) {
  Enroll({"A", "B", "A", "A", "B"});
  struct Case {
    RocCalculationMode mode;
    const char* name;
    int impostor;
  };
  for (const Case& c :
       {Case{kRocMinimal, "Minimal", 1}, Case{kRocHalf, "Half", 4}, Case{kRocFull, "Full", 6}}) {
    SCOPED_TRACE(c.name);
    work_.SwitchMode(kModeVerification);
    const size_t first = window_.output.lines.size();
    const int32_t windows = window_.roc_windows;
    CalculateRoc(work_, c.mode);
    EXPECT_EQ(work_.Mode(), kModeNone);
    window_.RunUntilIdle();
    const std::string pairs = std::to_string(4 + c.impostor);
    EXPECT_EQ(Lines(first), (std::vector<std::string>{
                                "Switching to mode: None",
                                std::string("ROC: ") + c.name + ". ROC calculation started...",
                                "ROC calculation complete. Time: ",
                                "Fingerprints: 5",
                                "Different fingers: 2",
                                "Pair count: " + pairs,
                                "Same pairs: 4",
                                "Diff pairs: " + std::to_string(c.impostor),
                                "Matched pairs: " + pairs + " (100%)",
                                "Matching time: ",
                                "Matching speed: ",
                                "EER: 0.00 %",
                                "FRR at FAR 1 %: 0.00 %",
                                "FRR at FAR 0.1 %: 0.00 %",
                                "FRR at FAR 0.01 %: 0.00 %",
                                "Switching to mode: Verification",
                            }));
    EXPECT_EQ(window_.roc_windows, windows + 1);
    EXPECT_EQ(window_.window_pairs, static_cast<size_t>(4 + c.impostor));
    EXPECT_EQ(work_.Mode(), kModeVerification);
  }
}

TEST_F(RocWorkflowTest, FailedRunLogsTheErrorAndOpensNoWindow) {
  Enroll({"A", "B", "A", "A", "B"}, 3);
  work_.SwitchMode(kModeIdentification);
  int32_t threshold_before = 0;
  EngineGetParameter(DACTYRA_PARAM_MATCHING_THRESHOLD, &threshold_before, nullptr);
  const size_t first = window_.output.lines.size();
  CalculateRoc(work_, kRocFull);
  window_.RunUntilIdle();
  EXPECT_EQ(Lines(first), (std::vector<std::string>{
                              "Switching to mode: None",
                              "ROC: Full. ROC calculation started...",
                              "ROC calculation failed. Error: Invalid features format",
                              "Switching to mode: Identification",
                          }));
  EXPECT_EQ(window_.roc_windows, 0);
  int32_t threshold = 0;
  EngineGetParameter(DACTYRA_PARAM_MATCHING_THRESHOLD, &threshold, nullptr);
  EXPECT_EQ(threshold, threshold_before);
}

TEST_F(RocWorkflowTest, EmptyStoreReportsNoPairs) {
  const size_t first = window_.output.lines.size();
  CalculateRoc(work_, kRocHalf);
  window_.RunUntilIdle();
  const std::vector<std::string> lines = Lines(first);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[lines.size() - 3], "Fingerprints: 0");
  EXPECT_EQ(lines[lines.size() - 2], "Different fingers: 0");
  EXPECT_EQ(lines[lines.size() - 1], "Pair count: 0");
  EXPECT_EQ(window_.roc_windows, 0);
}

}  // namespace
}  // namespace dactyra
