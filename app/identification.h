// The identification of the image in work as the main window runs it on its thread: the
// progress display, the records compared, whether the probe's finger ID was among them, the
// rows of the results list and the end report. The identification's thread does the
// matching (CIdentificationThread); its messages come here through the main window, which
// keeps the thread's slot and its Stop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/file_list_run.h"
#include "app/identification_thread.h"
#include "app/settings.h"
#include "app/window_interface.h"

namespace dactyra {

class CLog;

// "1,234 fingerprints per second" for count records in seconds; "unknown" for no time.
std::string MatchingSpeedText(double count, double seconds);

// The identification panel's progress.
struct IdentificationProgress {
  int32_t total = 0;
  int32_t position = 0;
  // Seconds of the high-resolution clock.
  double start = 0;
  std::string label;
};

class CIdentification {
 public:
  // A new identification of a probe with this finger ID (empty: none given); its thread is
  // made next, with StoredFingerId.
  void Prepare(const std::string& finger_id);
  // The probe's finger ID as the store keeps finger IDs (cut to the column's length).
  const std::string& StoredFingerId() const { return stored_finger_id_; }
  // The thread is about to run: the clocks start.
  void StartTiming();

  void ResetProgress();
  // running: whether an identification runs (its label shows only then).
  ProgressDisplay Progress(bool running) const;

  // A results message of the thread: the record total starts the progress over; a batch
  // moves it on and is counted.
  void TakeProgress(const IdentificationMessage& message);
  // A batch's rows for the results list (every compared record with show_all, else the
  // matches); the probe's finger ID is looked for among them.
  std::vector<ResultRow> TakeBatch(const IdentificationBatch& batch,
                                   const CIdentificationThread& thread, bool show_all);

  // The end: "Identification complete: ..." and the match, or "Identification error: ..."
  // (then Error tells it), in the log. stopped: the window's Stop ended it.
  IdentificationCount Finish(const CIdentificationThread& thread, CLog& log,
                             const DemoOptions& options, int32_t record_count, bool stopped);
  // The text of a failed identification's end; empty after one that searched.
  const std::string& Error() const { return error_; }

 private:
  // The outcome's lines after the search ran to its end, matched or not.
  void ReportSearch(const CIdentificationThread& thread, CLog& log, const DemoOptions& options,
                    int32_t record_count, bool stopped, double elapsed, IdentificationCount& count);

  IdentificationProgress progress_;
  int32_t compared_ = 0;
  bool id_found_ = false;
  std::string finger_id_;
  std::string stored_finger_id_;
  // Seconds of the high-resolution clock.
  double start_ = 0;
  std::string error_;
};

}  // namespace dactyra
