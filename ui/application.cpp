#include "ui/application.h"

#include <sys/utsname.h>

#include <QApplication>

#include "base/exception.h"
#include "base/program_paths.h"
#include "ui/error_reporting.h"
#include "ui/form.h"

namespace dactyra {

namespace {

CApplication* g_application = nullptr;

std::string BaseNameWithoutExtension(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

std::string ReadOsName() {
  utsname names{};
  if (uname(&names) != 0) return "[Unknown]";
  return std::string(names.sysname) + " " + names.release;
}

// Qt's own last line: an error that escaped every handler of the framework is shown like the
// others instead of ending the program.
class GuardedQApplication : public QApplication {
 public:
  GuardedQApplication(int& argc, char** argv) : QApplication(argc, argv) {}

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
      ReportError(error.what());
    } catch (...) {
      ReportError("Unknown error");
    }
    return false;
  }
};

}  // namespace

CApplication::CApplication() {
  if (g_application != nullptr) throw CException("Another instance of application already exists");
  module_file_name_ = ProgramFilePath();
  name_ = BaseNameWithoutExtension(module_file_name_);
  os_name_ = ReadOsName();
  g_application = this;
  SetDefaultBoxCaption(name_);
}

CApplication::~CApplication() {
  if (g_application != this) return;
  g_application = nullptr;
  SetDefaultBoxCaption(std::string());
}

CApplication* GetApplication() {
  return g_application;
}

void CApplication::CheckNotRunning() const {
  if (running_) throw CException("Application is running");
}

void CApplication::SetName(const std::string& name) {
  CheckNotRunning();
  name_ = name;
  SetDefaultBoxCaption(name_);
}

void CApplication::SetVersion(uint32_t high, uint32_t low) {
  CheckNotRunning();
  version_high_ = high;
  version_low_ = low;
}

void CApplication::SetLegalNotice(const std::string& notice) {
  CheckNotRunning();
  legal_notice_ = notice;
}

void CApplication::SetCompanyName(const std::string& name) {
  CheckNotRunning();
  company_name_ = name;
}

void CApplication::StartRun() {
  if (running_) throw CException("Application is already running");
  running_ = true;
}

void CApplication::EndRun() {
  if (!running_) throw CException("Application is not running");
  running_ = false;
}

CGUIApplication::CGUIApplication(int& argc, char** argv)
    : qt_application_(std::make_unique<GuardedQApplication>(argc, argv)) {
  QApplication::setQuitOnLastWindowClosed(false);
}

CGUIApplication::~CGUIApplication() = default;

int32_t CGUIApplication::Run(CForm* main_form) {
  if (main_form == nullptr) {
    if (IsRunning()) throw CException("Application is running");
    return 0;
  }
  // The form is Run's from here on, also when the run cannot start.
  std::unique_ptr<CForm> form(main_form);
  StartRun();
  main_form_ = main_form;
  int32_t result = 0;
  try {
    result = main_form->ShowModal();
  } catch (...) {
    main_form_ = nullptr;
    form.reset();
    EndRun();
    throw;
  }
  main_form_ = nullptr;
  form.reset();
  EndRun();
  return result;
}

void ShowErrorBox(CForm* owner, const std::string& message) {
  ShowErrorBoxOver(owner != nullptr ? owner->Widget() : nullptr, message);
}

}  // namespace dactyra
