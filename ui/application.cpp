#include "ui/application.h"

#include <sys/utsname.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <cstdio>

#include "base/exception.h"
#include "base/program_paths.h"
#include "ui/form.h"
#include "ui/message_box_size.h"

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

void ShowErrorBoxOn(QWidget* owner, const std::string& message) {
  const std::string caption = g_application != nullptr ? g_application->Name() : std::string();
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(caption),
                  QString::fromStdString(message), QMessageBox::Ok, owner);
  FitMessageBox(box);
  box.exec();
}

}  // namespace

CApplication::CApplication() {
  if (g_application != nullptr) throw CException("Another instance of application already exists");
  module_file_name_ = ProgramFilePath();
  name_ = BaseNameWithoutExtension(module_file_name_);
  os_name_ = ReadOsName();
  g_application = this;
}

CApplication::~CApplication() {
  if (g_application == this) g_application = nullptr;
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
  ShowErrorBoxOn(owner != nullptr ? owner->Widget() : nullptr, message);
}

void ReportError(const std::string& message) {
  if (qApp == nullptr) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return;
  }
  CForm* form = InnermostModalForm();
  if (form == nullptr) {
    ShowErrorBoxOn(nullptr, message);
    return;
  }
  // The box waits until the event being handled is over, then shows over the innermost form.
  QPointer<QWidget> owner = form->Widget();
  QTimer::singleShot(0, qApp, [owner, message] { ShowErrorBoxOn(owner.data(), message); });
}

}  // namespace dactyra
