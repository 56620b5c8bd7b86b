#include "app/database_threads.h"

#include <utility>

#include "app/main_window.h"
#include "base/log.h"
#include "base/mates.h"
#include "base/text.h"

namespace dactyra {

CDBThread::CDBThread(IThreadDispatcher* owner, CFingerprintDatabase& database, std::string name,
                     std::string text)
    : CTaskThread(owner, std::move(name), std::move(text)), database_(database) {}

CDBThread::~CDBThread() {
  WaitForEnd();
}

int32_t CDBThread::Run() {
  try {
    DatabaseOperation();
    return 0;
  } catch (const std::exception& error) {
    error_ = error.what();
    SetFailed(true);
    return -1;
  }
}

CDBOpenThread::CDBOpenThread(IThreadDispatcher* owner, CFingerprintDatabase& database,
                             std::string provider, std::string data_source, std::string user_id,
                             std::string password)
    : CDBThread(owner, database, "Database open", "Opening database"),
      provider_(std::move(provider)),
      data_source_(std::move(data_source)),
      user_id_(std::move(user_id)),
      password_(std::move(password)) {}

CDBOpenThread::~CDBOpenThread() {
  WaitForEnd();
}

void CDBOpenThread::DatabaseOperation() {
  database_.Open(provider_, data_source_, user_id_, password_, this);
}

void CDBOpenThread::SetStage(const std::string& stage) {
  SendStage(stage);
}

bool CDBOpenThread::Progress(bool step, int32_t value) {
  if (!step) {
    SendProgressTotal(value);
    return true;
  }
  return SendProgress(value);
}

void CDBOpenThread::Report(CMainWindow& window, uint32_t elapsed_ms) {
  CGUILog& log = window.MainLog();
  if (Failed()) {
    log.WriteLine(". Database not opened");
    window.Window().ShowMessage(Error(), window.Window().Title(), MessageButtons::kOk,
                                MessageIcon::kError);
    return;
  }
  const int32_t count = database_.GetDatabaseRecordCount();
  if (!database_.LoadsRecords()) {
    // The rows stay on the server, which identifies: nothing was loaded.
    log.WriteFormat(": %s on the server", CountText(count, "record", "records", "no").c_str());
    return;
  }
  log.WriteFormat(": %s loaded", CountText(count, "record", "records", "no").c_str());
  if (count != 0) {
    log.EndLine();
    std::string speed;
    if (elapsed_ms != 0) {
      speed = FormatText(" (%u records per second)",
                         static_cast<uint32_t>(static_cast<uint64_t>(count) * 1000 / elapsed_ms));
    }
    log.WriteLine("Time: %s%s", FormatMilliseconds(elapsed_ms, 2).c_str(), speed.c_str());
  }
}

CDBCloseThread::CDBCloseThread(IThreadDispatcher* owner, CFingerprintDatabase& database)
    : CDBThread(owner, database, "Database close", "Closing database") {}

CDBCloseThread::~CDBCloseThread() {
  WaitForEnd();
}

void CDBCloseThread::DatabaseOperation() {
  database_.Close();
}

CDBClearThread::CDBClearThread(IThreadDispatcher* owner, CFingerprintDatabase& database)
    : CDBThread(owner, database, "Database clear", "Clearing database") {}

CDBClearThread::~CDBClearThread() {
  WaitForEnd();
}

void CDBClearThread::DatabaseOperation() {
  database_.Clear();
}

}  // namespace dactyra
