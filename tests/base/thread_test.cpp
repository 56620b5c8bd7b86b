#include "base/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/event_loop.h"
#include "base/exception.h"

namespace dactyra {
namespace {

using std::chrono::milliseconds;

// A task of the kind the demo runs: names its stage, announces its steps and reports each
// one, stopping when the owner answers false.
class CountingTask : public CGUIThread {
 public:
  CountingTask(IThreadDispatcher* owner, int32_t steps) : CGUIThread(owner), steps_(steps) {}
  ~CountingTask() override { WaitForEnd(); }
  std::atomic<int> body_runs{0};
  static std::atomic<int> all_body_runs;
  bool throw_in_run = false;

 protected:
  int32_t Run() override {
    ++body_runs;
    ++all_body_runs;
    if (throw_in_run) throw std::runtime_error("task failed");
    SendStage("Counting");
    SendProgressTotal(steps_);
    for (int32_t i = 0; i < steps_; ++i) {
      if (!SendProgress(i)) return 1;
    }
    return 0;
  }

 private:
  int32_t steps_;
};

std::atomic<int> CountingTask::all_body_runs{0};

// What the owner saw, in order.
struct Seen {
  std::vector<std::string> events;
  int32_t result = -100;
  CGUIThread* finished = nullptr;
};

class ThreadTest : public ::testing::Test {
 protected:
  // The owner's handler: records each message; on_progress decides the answer.
  CEventLoop loop_{[this](const ThreadMessage& m) -> intptr_t {
    switch (m.id) {
      case kMsgTaskStage:
        seen_.events.push_back("stage " + *reinterpret_cast<const std::string*>(m.second));
        return 0;
      case kMsgTaskProgress:
        if (m.first == 0) {
          seen_.events.push_back("total " + std::to_string(m.second));
          return 0;
        }
        seen_.events.push_back("step " + std::to_string(m.second));
        return on_progress_ ? on_progress_(static_cast<int32_t>(m.second)) : 1;
      case kMsgThreadFinished:
        seen_.result = static_cast<int32_t>(m.first);
        seen_.finished = reinterpret_cast<CGUIThread*>(m.second);
        loop_.Quit();
        return 0;
    }
    ADD_FAILURE() << "unexpected message " << m.id;
    return 0;
  }};
  std::function<intptr_t(int32_t)> on_progress_;
  Seen seen_;
};

TEST_F(ThreadTest, ProgressSuspendResumeAndEndMessage) {
  CountingTask task(&loop_, 4);
  EXPECT_FALSE(task.IsRunning());
  bool suspended_at_step = false;
  on_progress_ = [&](int32_t step) -> intptr_t {
    if (step == 1) {
      EXPECT_EQ(task.Suspend(), 0);
      suspended_at_step = true;
    }
    return 1;
  };
  EXPECT_EQ(task.Resume(), 1);
  // Handle messages until the suspension, then check the worker holds at its gate.
  while (!suspended_at_step) ASSERT_TRUE(loop_.ProcessOne(milliseconds(10000)));
  EXPECT_FALSE(loop_.ProcessOne(milliseconds(200)));
  EXPECT_TRUE(task.IsRunning());
  EXPECT_EQ(seen_.events.back(), "step 1");
  EXPECT_EQ(task.Resume(), 1);
  EXPECT_EQ(task.Resume(), 0);
  loop_.Run();
  EXPECT_EQ(seen_.events, (std::vector<std::string>{"stage Counting", "total 4", "step 0", "step 1",
                                                    "step 2", "step 3"}));
  EXPECT_EQ(seen_.result, 0);
  EXPECT_EQ(seen_.finished, &task);
  EXPECT_EQ(task.body_runs, 1);
}

TEST_F(ThreadTest, FalseAnswerStopsTheTask) {
  CountingTask task(&loop_, 10);
  on_progress_ = [](int32_t step) -> intptr_t { return step < 2; };
  task.Resume();
  loop_.Run();
  EXPECT_EQ(seen_.events.back(), "step 2");
  EXPECT_EQ(seen_.result, 1);
}

TEST_F(ThreadTest, SuspendCountsNest) {
  CountingTask task(&loop_, 1);
  EXPECT_EQ(task.Suspend(), 1);
  EXPECT_EQ(task.Resume(), 2);
  EXPECT_FALSE(loop_.ProcessOne(milliseconds(50)));
  EXPECT_EQ(task.Resume(), 1);
  loop_.Run();
  EXPECT_EQ(seen_.result, 0);
}

TEST_F(ThreadTest, SuspendCountHasALimit) {
  CountingTask task(&loop_, 1);
  for (int32_t count = 1; count < CThread::kMaxSuspendCount; ++count) task.Suspend();
  try {
    task.Suspend();
    ADD_FAILURE() << "no error";
  } catch (const CException& e) {
    EXPECT_STREQ(e.what(), "Can not suspend thread");
  }
}

TEST_F(ThreadTest, AnExceptionInRunStillEndsWithTheEndMessage) {
  CountingTask task(&loop_, 3);
  task.throw_in_run = true;
  task.Resume();
  loop_.Run();
  EXPECT_EQ(seen_.result, -1);
}

TEST(ThreadWithoutOwner, RunsWithoutPostingAndStopsAtFirstProgress) {
  auto task = std::make_unique<CountingTask>(nullptr, 5);
  task->Resume();
  task.reset();  // waits for the end
  SUCCEED();
}

TEST(ThreadWithoutOwner, NeverResumedThreadIsDeletedWithoutRunningItsBody) {
  const int runs_before = CountingTask::all_body_runs;
  auto task = std::make_unique<CountingTask>(nullptr, 5);
  task.reset();
  EXPECT_EQ(CountingTask::all_body_runs, runs_before);
}

TEST_F(ThreadTest, SendFromTheOwnersThreadIsHandledDirectly) {
  on_progress_ = [](int32_t step) -> intptr_t { return step * 2; };
  EXPECT_EQ(loop_.Send(ThreadMessage{kMsgTaskProgress, 1, 21}), 42);
}

}  // namespace
}  // namespace dactyra
