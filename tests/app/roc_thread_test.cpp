#include "app/roc_thread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/event_loop.h"
#include "tests/roc/roc_test_store.h"

namespace dactyra {
namespace {

// What a ROC task told its owner.
struct TaskRun {
  std::vector<std::string> stages;
  std::vector<intptr_t> totals;
  int32_t progress_reports = 0;
  int32_t finished_result = 0;
  bool finished = false;
};

TEST(RocThreadTest, ReportsStagesAndTotalAndEndsWithTheResult) {
  test::EngineScope engine;
  CFingerprintStore store;
  test::AddFingers(store, {"A", "B", "A", "A", "B"});
  TaskRun run;
  CRocThread* thread = nullptr;
  CEventLoop loop([&](const ThreadMessage& message) -> intptr_t {
    switch (message.id) {
      case kMsgTaskStage:
        run.stages.push_back(*reinterpret_cast<const std::string*>(message.second));
        return 0;
      case kMsgTaskProgress:
        if (message.first == 0) run.totals.push_back(message.second);
        if (message.first == 1) ++run.progress_reports;
        return 1;
      case kMsgThreadFinished:
        run.finished = true;
        run.finished_result = static_cast<int32_t>(message.first);
        EXPECT_EQ(message.second, reinterpret_cast<intptr_t>(static_cast<CGUIThread*>(thread)));
        loop.Quit();
        return 0;
    }
    return 0;
  });
  CRocThread task(&loop, store, kRocHalf, 2);
  thread = &task;
  EXPECT_EQ(task.Name(), "ROC calculation");
  EXPECT_EQ(task.Text(), "Calculating ROC");
  task.Resume();
  loop.Run();
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.finished_result, 0);
  EXPECT_FALSE(task.Failed());
  EXPECT_EQ(run.stages,
            (std::vector<std::string>{"Analyzing database", "Matching database", "Done"}));
  EXPECT_EQ(run.totals, (std::vector<intptr_t>{8}));
  EXPECT_EQ(task.Calculation().MatchedCount(), 8);
}

}  // namespace
}  // namespace dactyra
