// The database tasks: open (with its stages and load progress), close and clear. An
// exception of the program ending the operation is kept for the main window's report.
#pragma once

#include <string>

#include "app/task_thread.h"
#include "database/fingerprint_database.h"
#include "database/open_callback.h"

namespace dactyra {

class CDBThread : public CTaskThread {
 public:
  ~CDBThread() override;

  // The text of the exception that ended the run (empty when none).
  const std::string& Error() const { return error_; }

 protected:
  CDBThread(IThreadDispatcher* owner, CFingerprintDatabase& database, std::string name,
            std::string text);

  virtual void DatabaseOperation() = 0;
  int32_t Run() override;

  CFingerprintDatabase& database_;

 private:
  std::string error_;
};

class CDBOpenThread : public CDBThread, public IArcDBOpenCallback {
 public:
  CDBOpenThread(IThreadDispatcher* owner, CFingerprintDatabase& database, std::string provider,
                std::string data_source, std::string user_id = "", std::string password = "");
  ~CDBOpenThread() override;

  // ": %s loaded" and the time line; or ". Database not opened" and the error box.
  void Report(CMainWindow& window, uint32_t elapsed_ms) override;

  void SetStage(const std::string& stage) override;
  bool Progress(bool step, int32_t value) override;

 protected:
  void DatabaseOperation() override;

 private:
  std::string provider_;
  std::string data_source_;
  std::string user_id_;
  std::string password_;
};

class CDBCloseThread : public CDBThread {
 public:
  CDBCloseThread(IThreadDispatcher* owner, CFingerprintDatabase& database);
  ~CDBCloseThread() override;

 protected:
  void DatabaseOperation() override;
};

class CDBClearThread : public CDBThread {
 public:
  CDBClearThread(IThreadDispatcher* owner, CFingerprintDatabase& database);
  ~CDBClearThread() override;

 protected:
  void DatabaseOperation() override;
};

}  // namespace dactyra
