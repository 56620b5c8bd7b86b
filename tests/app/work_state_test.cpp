// Tasks, their progress and the commands around them, with a task the test controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/main_window.h"
#include "dactyra/engine.h"
#include "tests/app/recording_window.h"

namespace dactyra::test {
namespace {

class CTestTask : public CTaskThread {
 public:
  explicit CTestTask(IThreadDispatcher* owner, int64_t total = 10, int64_t position = 5)
      : CTaskThread(owner, "Testing", "Testing things"), total_(total), position_(position) {}
  ~CTestTask() override { WaitForEnd(); }

 protected:
  int32_t Run() override {
    SendStage("Stage one");
    SendToOwner(kMsgTaskProgress, 0, static_cast<intptr_t>(total_));
    SendProgress(0);
    for (int i = 0; i < 600000; ++i) {
      if (SendToOwner(kMsgTaskProgress, 1, static_cast<intptr_t>(position_)) == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
  }

 private:
  int64_t total_;
  int64_t position_;
};

TEST(WorkStateTest, ProgressBeyond32BitsIsShownScaled) {
  Settings settings;
  CRecordingWindow window;
  CMainWindow work(window, settings);
  window.Attach(&work);
  const int64_t pairs = 6'000'000'000;  // a ROC over about 110,000 records
  work.StartTask(std::make_unique<CTestTask>(&window.Dispatcher(), pairs, pairs / 2));
  ASSERT_TRUE(window.RunUntil([&] { return window.task_progress.position != 0; }));
  EXPECT_GT(window.task_progress.range, 0);
  EXPECT_EQ(window.task_progress.position, window.task_progress.range / 2);
  work.Stop();
  ASSERT_TRUE(window.RunUntil([&] { return !work.Busy(); }));
}

TEST(WorkStateTest, TaskProgressStopAndClosing) {
  Settings settings;
  CRecordingWindow window;
  CMainWindow work(window, settings);
  window.Attach(&work);
  EXPECT_EQ(window.commands.caption, "Dactyra Demo");
  EXPECT_EQ(window.commands.stop_text, "Stop");
  EXPECT_FALSE(window.commands.stop_enabled);
  EXPECT_TRUE(window.commands.idle_commands_enabled);
  EXPECT_FALSE(window.commands.open_images_enabled) << "mode None";

  work.StartTask(std::make_unique<CTestTask>(&window.Dispatcher()));
  EXPECT_EQ(window.commands.caption, "Dactyra Demo - Testing things");
  EXPECT_EQ(window.commands.stop_text, "S&top Testing");
  EXPECT_TRUE(window.commands.stop_enabled);
  EXPECT_FALSE(window.commands.idle_commands_enabled);
  ASSERT_TRUE(window.RunUntil(
      [&] { return window.task_progress.label.find("; remaining: ") != std::string::npos; }));
  EXPECT_TRUE(window.task_progress.bar_visible);
  EXPECT_EQ(window.task_progress.range, 10);
  EXPECT_EQ(window.task_progress.position, 5);
  // The stage, then position 0 with the elapsed time alone.
  ASSERT_GE(window.task_labels.size(), 3u);
  EXPECT_NE(std::find(window.task_labels.begin(), window.task_labels.end(), "Stage one"),
            window.task_labels.end());
  bool elapsed_alone = false;
  for (const auto& label : window.task_labels) {
    elapsed_alone |=
        label.rfind("Time elapsed: ", 0) == 0 && label.find("remaining") == std::string::npos;
  }
  EXPECT_TRUE(elapsed_alone);

  // Closing while the task runs asks, stops on Yes, and keeps the window.
  window.answers = {MessageAnswer::kYes};
  EXPECT_FALSE(work.CanClose());
  ASSERT_EQ(window.boxes.size(), 1u);
  EXPECT_EQ(window.boxes[0].text, "Testing things is in progress.\nDo you want to stop it?");
  EXPECT_EQ(window.boxes[0].buttons, MessageButtons::kYesNo);
  EXPECT_EQ(window.commands.stop_text, "Stopping Testing");
  EXPECT_EQ(window.commands.activity, "Testing things [stopping]");
  EXPECT_FALSE(window.commands.stop_enabled);
  // Asked again while stopping: no question.
  EXPECT_FALSE(work.CanClose());
  EXPECT_EQ(window.boxes.size(), 1u);

  ASSERT_TRUE(window.RunUntilIdle());
  EXPECT_TRUE(work.CanClose());
  const auto lines = window.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Testing started...");
  EXPECT_EQ(lines[1], "Testing stopped");
  // The start-up mode waited for the task.
  EXPECT_EQ(lines[2], "Switching to mode: Enrollment");
  EXPECT_EQ(window.commands.caption, "Dactyra Demo - Enrollment");
  EXPECT_EQ(window.commands.activity, "Waiting for image(s)");
  EXPECT_FALSE(window.task_progress.label_visible);
}

TEST(WorkStateTest, ModeSwitchingAndCommands) {
  Settings settings;
  CRecordingWindow window;
  CMainWindow work(window, settings);
  window.Attach(&work);
  struct Case {
    ArcDemoMode mode;
    bool open_list;
    const char* activity;
  };
  const Case cases[] = {
      {kModeEnrollment, true, "Waiting for image(s)"},
      {kModeEnrollmentWithGen, false, "Waiting for 3 images"},
      {kModeVerification, false, "Waiting for 2 images"},
      {kModeIdentification, true, "Waiting for image(s)"},
  };
  for (const auto& c : cases) {
    work.SwitchMode(c.mode);
    EXPECT_EQ(window.commands.checked_mode, c.mode);
    EXPECT_EQ(window.commands.open_file_list_enabled, c.open_list);
    EXPECT_TRUE(window.commands.open_images_enabled);
    EXPECT_EQ(window.commands.activity, c.activity);
  }
  const size_t before = window.Lines().size();
  work.SwitchMode(kModeIdentification);
  EXPECT_EQ(window.Lines().size(), before) << "switching to the current mode does nothing";
  EXPECT_EQ(window.Lines().back(), "Switching to mode: Identification");
}

TEST(WorkStateTest, ProcessingErrorBoxesOutsideAFileList) {
  Settings settings;
  CRecordingWindow window;
  CMainWindow work(window, settings);
  window.Attach(&work);
  work.SwitchMode(kModeEnrollment);
  window.answers = {MessageAnswer::kOk, MessageAnswer::kNo, MessageAnswer::kYes};
  EXPECT_TRUE(work.ReportProcessingError("Broken", false));
  EXPECT_FALSE(work.ReportProcessingError("Go on?", true));
  EXPECT_TRUE(work.ReportProcessingError("Go on?", true));
  ASSERT_EQ(window.boxes.size(), 3u);
  EXPECT_EQ(window.boxes[0].buttons, MessageButtons::kOk);
  EXPECT_EQ(window.boxes[0].icon, MessageIcon::kError);
  EXPECT_EQ(window.boxes[1].buttons, MessageButtons::kYesNo);
  EXPECT_EQ(window.boxes[1].icon, MessageIcon::kWarning);
  EXPECT_EQ(window.boxes[1].text, "Go on?");
}

}  // namespace
}  // namespace dactyra::test
