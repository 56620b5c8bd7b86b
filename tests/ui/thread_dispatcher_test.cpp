// Workers' messages on the GUI thread: sent messages are answered there while the worker
// waits, the end message arrives there as a queued event, also inside a modal form's loop;
// logs written by workers reach their view in order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <string>
#include <vector>

#include "base/log.h"
#include "tests/ui/ui_test_support.h"
#include "ui/edits.h"
#include "ui/gui_log_output.h"
#include "ui/thread_dispatcher.h"

namespace dactyra::test {
namespace {

// Reports a stage and three steps, keeping the owner's answers, and ends with 42.
class ReportingThread : public CGUIThread {
 public:
  explicit ReportingThread(IThreadDispatcher* owner) : CGUIThread(owner) {}
  ~ReportingThread() override { WaitForEnd(); }

  std::vector<bool> answers;  // read after the end message only

 protected:
  int32_t Run() override {
    SendStage("Matching");
    SendProgressTotal(3);
    for (int32_t step = 1; step <= 3; ++step) answers.push_back(SendProgress(step));
    return 42;
  }
};

struct Received {
  uint32_t id;
  intptr_t first;
  bool on_gui_thread;
  std::string stage;
};

// The owner's side: records each message and answers progress with "go on" except step 2.
struct Owner {
  std::vector<Received> received;
  int32_t result = -1;
  std::function<void()> on_finished;
  CQtThreadDispatcher dispatcher{[this](const ThreadMessage& message) -> intptr_t {
    Received r{message.id, message.first, QThread::currentThread() == qApp->thread(), ""};
    if (message.id == kMsgTaskStage)
      r.stage = *reinterpret_cast<const std::string*>(message.second);
    received.push_back(r);
    if (message.id == kMsgThreadFinished) {
      result = static_cast<int32_t>(message.first);
      if (on_finished) on_finished();
      return 0;
    }
    return message.id == kMsgTaskProgress && message.first == 1 && message.second == 2 ? 0 : 1;
  }};
};

void ExpectReport(const Owner& owner, const ReportingThread& thread) {
  const std::vector<uint32_t> ids = {kMsgTaskStage,    kMsgTaskProgress, kMsgTaskProgress,
                                     kMsgTaskProgress, kMsgTaskProgress, kMsgThreadFinished};
  ASSERT_EQ(owner.received.size(), ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(owner.received[i].id, ids[i]) << i;
    EXPECT_TRUE(owner.received[i].on_gui_thread) << i;
  }
  EXPECT_EQ(owner.received[0].stage, "Matching");
  EXPECT_EQ(owner.result, 42);
  EXPECT_EQ(thread.answers, (std::vector<bool>{true, false, true}));
}

TEST(ThreadDispatcherTest, SentMessagesAreAnsweredAndTheEndArrivesOnTheGuiThread) {
  Owner owner;
  QEventLoop loop;
  owner.on_finished = [&] { loop.exit(0); };
  ReportingThread thread(&owner.dispatcher);
  thread.Resume();
  loop.exec();
  ExpectReport(owner, thread);
}

TEST(ThreadDispatcherTest, MessagesArriveWhileAModalFormRuns) {
  Owner owner;
  ScriptedForm form;
  owner.on_finished = [&] { form.EndModal(kModalResultOk); };
  ReportingThread thread(&owner.dispatcher);
  form.on_first_show = [&] { thread.Resume(); };
  EXPECT_EQ(form.ShowModal(), kModalResultOk);
  ExpectReport(owner, thread);
}

TEST(ThreadDispatcherTest, RunInEventLoopReturnsAfterTheEndAndAnswersNothing) {
  ReportingThread thread(nullptr);
  RunThreadInEventLoop(thread);
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(thread.answers, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(thread.Owner(), nullptr);
}

// Writes numbered lines, each in two pieces, into a log.
class LogWriter : public CGUIThread {
 public:
  LogWriter(IThreadDispatcher* owner, CLog& log) : CGUIThread(owner), log_(log) {}
  ~LogWriter() override { WaitForEnd(); }

 protected:
  int32_t Run() override {
    for (int i = 0; i < 200; ++i) {
      log_.WriteText("line ");
      log_.WriteLine("%d", i);
    }
    return 0;
  }

 private:
  CLog& log_;
};

TEST(ThreadDispatcherTest, WorkerLogLinesReachTheViewInOrder) {
  ScriptedForm form;
  auto* view = new CRichEdit;
  view->SetReadOnly(true);
  view->SetBounds(0, 0, 300, 200);
  form.AddControl(view);
  CEditLogOutput output(view);
  CGUILog log;
  log.SetControl(&output);
  log.WriteLine(std::string("started"));
  form.on_first_show = [&] {
    LogWriter writer(nullptr, log);
    RunThreadInEventLoop(writer);
    output.Flush();
    EXPECT_EQ(view->LineCount(), 202);
    EXPECT_EQ(view->GetLine(0), "started");
    for (int i = 0; i < 200; ++i) EXPECT_EQ(view->GetLine(i + 1), "line " + std::to_string(i));
    EXPECT_EQ(view->GetLine(201), "");
    EXPECT_TRUE(view->IsScrolledToEnd());
    log.ClearLog();
    EXPECT_EQ(view->GetText(), "");
    form.EndModal(kModalResultOk);
  };
  form.ShowModal();
  log.SetControl(nullptr);
}

}  // namespace
}  // namespace dactyra::test
