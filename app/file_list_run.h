// A file-list run as the main window runs it on its thread: the selection it works through,
// the totals of what became of its entries, and its report when it is over. The run's thread
// (CFileListThread) paces it; the main window takes each entry along the road of one image
// and counts the entry's results here.
#pragma once

#include <cstdint>
#include <string>

#include "app/settings.h"
#include "filelists/file_list.h"

namespace dactyra {

class CLog;

// The totals of a file-list run, reset when a run starts.
struct FileListStatistics {
  int32_t processed = 0;
  uint32_t extraction_time = 0;
  int32_t rejected = 0;
  uint32_t features_size = 0;
  int32_t compared = 0;
  double matching_time = 0;
  int32_t id_in_database = 0;
  int32_t false_acceptances = 0;
  int32_t false_rejections = 0;
  // Images that went on after extraction but whose enrollment or identification failed (a
  // record the database could not store, an identification that could not start).
  int32_t failed = 0;
};

// What the end of one identification tells the run.
struct IdentificationCount {
  int32_t compared = 0;
  // Seconds.
  double matching_time = 0;
  // The probe's finger ID was among the compared records.
  bool id_in_database = false;
  bool false_acceptance = false;
  bool false_rejection = false;
};

class CFileListRun {
 public:
  // The operator's selection: one entry is processed at once, several as a run.
  void Select(const CFileList& selection) { selection_ = selection; }
  const CFileList& Selection() const { return selection_; }
  // A run over the selection starts: the totals begin at zero.
  void Start() { statistics_ = FileListStatistics(); }
  const FileListStatistics& Statistics() const { return statistics_; }

  // An entry's extraction: its time, whether the image goes on after it, and the size of the
  // record of an image that goes on.
  void CountExtraction(uint32_t milliseconds, bool goes_on, int32_t features_size);
  // An image that went on after extraction but whose enrollment or identification failed.
  void CountFailure() { ++statistics_.failed; }
  void CountIdentification(const IdentificationCount& count);

  // ": %s proceeded" and the run's statistics, after "File list complete" (or " stopped",
  // " failed"). elapsed_ms: the run's time without the message boxes shown meanwhile.
  void Report(CLog& log, ArcDemoMode mode, const DemoOptions& options, int64_t record_count,
              uint32_t elapsed_ms) const;

 private:
  CFileList selection_;
  FileListStatistics statistics_;
};

}  // namespace dactyra
