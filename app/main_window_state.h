// The main window's work state: the mode and the mode waiting for the current task to end,
// the three thread slots, the stop flags, the task's clock and its progress. Touched only on
// the main window's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/extraction_thread.h"
#include "app/identification_thread.h"
#include "app/settings.h"
#include "app/task_thread.h"

namespace dactyra {

struct TaskProgress {
  // 64-bit: a ROC calculation over a large store counts more pairs than 32 bits hold.
  int64_t total = 0;
  int64_t position = 0;
  // Milliseconds of the steady clock.
  uint32_t stage_start = 0;
  std::string label;
};

class CMainWindowState {
 public:
  ArcDemoMode mode = kModeNone;
  // Entered when the current task ends (the start-up database open, a ROC calculation).
  ArcDemoMode pending_mode = kModeEnrollment;
  bool pending_mode_set = true;

  std::unique_ptr<CTaskThread> task;
  std::unique_ptr<CExtractionThread> extraction;
  std::unique_ptr<CIdentificationThread> identification;

  bool stop_task = false;
  bool stop_identification = false;

  uint32_t task_start_tick = 0;
  // Milliseconds spent in message boxes during the task; left out of its times.
  uint32_t pause_total = 0;

  TaskProgress task_progress;

  bool Busy() const { return task || extraction || identification; }
  bool Stoppable() const { return task || identification; }
  bool Stopping() const {
    if (task) return stop_task;
    if (identification) return stop_identification;
    return false;
  }
};

// The steady millisecond tick and the high-resolution clock in seconds.
uint32_t TickCount();
double HighResolutionSeconds();

}  // namespace dactyra
