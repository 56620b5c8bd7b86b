#include "app/roc_thread.h"

#include <memory>

#include "app/main_window.h"
#include "roc/roc_report.h"

namespace dactyra {

// Stages and progress go to the main window as messages; pair counts travel whole (64 bits).
class CRocThread::ProgressMessages : public IRocProgress {
 public:
  explicit ProgressMessages(CRocThread& thread) : thread_(thread) {}
  void Stage(const std::string& text) override { thread_.SendStage(text); }
  void Total(int64_t pairs) override { thread_.SendProgressTotal(pairs); }
  bool Progress(int64_t matched) override { return thread_.SendProgress(matched); }

 private:
  CRocThread& thread_;
};

CRocThread::CRocThread(IThreadDispatcher* owner, const CFingerprintStore& store,
                       RocCalculationMode mode, int32_t thread_count)
    : CTaskThread(owner, "ROC calculation", "Calculating ROC"),
      calculation_(store, mode, thread_count) {}

CRocThread::~CRocThread() {
  WaitForEnd();
}

int32_t CRocThread::Run() {
  ProgressMessages progress(*this);
  calculation_.Run(progress);
  SetFailed(calculation_.Failed());
  return calculation_.Result();
}

void CRocThread::Report(CMainWindow& window, uint32_t elapsed_ms) {
  if (WriteRocReport(window.MainLog(), calculation_, elapsed_ms)) {
    window.Window().ShowRocWindow(calculation_.Scores());
  }
}

void CalculateRoc(CMainWindow& window, RocCalculationMode mode) {
  if (window.Busy()) return;
  if (!window.Database().LoadsRecords()) {
    // The pairs are matched in the station: a gallery left on the server has none here.
    const std::string text =
        "ROC calculation needs the records in the station; they stay on the server while "
        "identification runs there";
    window.MainLog().WriteLine(text);
    window.Window().ShowMessage(text, window.Window().Title(), MessageButtons::kOk,
                                MessageIcon::kError);
    return;
  }
  window.SetPendingMode(window.Mode());
  window.SwitchMode(kModeNone);
  window.MainLog().WriteFormat("ROC: %s", RocCalculationModeName(mode).c_str());
  window.StartTask(
      std::make_unique<CRocThread>(&window.Window().Dispatcher(), window.Database(), mode));
}

}  // namespace dactyra
