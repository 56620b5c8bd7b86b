// The ROC calculation as the main window's task: it runs the calculation over the record
// store on its own thread (the matching spreads over the cores from there), reports stages
// and progress as the other tasks do, and writes its report and opens the ROC window when
// it has finished.
#pragma once

#include <cstdint>

#include "app/task_thread.h"
#include "roc/roc_calculation.h"

namespace dactyra {

class CRocThread : public CTaskThread {
 public:
  // The store must not change while the thread lives (the main window is busy meanwhile).
  CRocThread(IThreadDispatcher* owner, const CFingerprintStore& store, RocCalculationMode mode,
             int32_t thread_count = 0);
  ~CRocThread() override;

  // ". Time: ..." and the statistics, or ". Error: ..."; then the ROC window over the pairs.
  void Report(CMainWindow& window, uint32_t elapsed_ms) override;

  const CRocCalculation& Calculation() const { return calculation_; }

 protected:
  int32_t Run() override;

 private:
  class ProgressMessages;

  CRocCalculation calculation_;
};

// Menu "Calculate &ROC": refused while the window is busy. The mode in effect comes back
// when the task has ended; meanwhile the window is in mode None.
void CalculateRoc(CMainWindow& window, RocCalculationMode mode);

}  // namespace dactyra
