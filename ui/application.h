// The application objects. CApplication exists once per process and holds the program's
// identity (name, version, notice) and the operating system's description; its name captions
// the message boxes (ui/error_reporting.h). CGUIApplication adds the Qt application and runs
// the main form as the outermost modal loop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class QApplication;

namespace dactyra {

class CForm;

class CApplication {
 public:
  // Raises "Another instance of application already exists".
  CApplication();
  CApplication(const CApplication&) = delete;
  CApplication& operator=(const CApplication&) = delete;
  virtual ~CApplication();

  // Full path of the program file.
  const std::string& ModuleFileName() const { return module_file_name_; }
  // The program file's name without folder and extension until set; message box caption.
  const std::string& Name() const { return name_; }
  // Major and minor in the high and low half of the first word, release and build in the
  // second; 1.0.0.0 until set.
  uint32_t VersionHigh() const { return version_high_; }
  uint32_t VersionLow() const { return version_low_; }
  const std::string& LegalNotice() const { return legal_notice_; }
  const std::string& CompanyName() const { return company_name_; }
  // "Linux 6.1.0-18-amd64": the kernel's name and release.
  const std::string& OsName() const { return os_name_; }
  bool IsRunning() const { return running_; }

  // Each raises "Application is running" during a run.
  void SetName(const std::string& name);
  void SetVersion(uint32_t high, uint32_t low);
  void SetLegalNotice(const std::string& notice);
  void SetCompanyName(const std::string& name);

 protected:
  // Raise "Application is already running" and "Application is not running".
  void StartRun();
  void EndRun();

 private:
  void CheckNotRunning() const;

  std::string module_file_name_;
  std::string name_;
  uint32_t version_high_ = 0x00010000;
  uint32_t version_low_ = 0;
  std::string legal_notice_;
  std::string company_name_;
  std::string os_name_;
  bool running_ = false;
};

// The one application object; null before it is constructed.
CApplication* GetApplication();

// The application of a program with windows: makes the Qt application (argc and argv must
// outlive it) and runs the main form.
class CGUIApplication : public CApplication {
 public:
  CGUIApplication(int& argc, char** argv);
  ~CGUIApplication() override;

  // Shows the main form modally, deletes it when its loop ends and yields its modal result.
  // The form is deleted also when the run cannot start ("Application is already running").
  // A null form yields 0 (or raises "Application is running" during a run).
  int32_t Run(CForm* main_form);
  CForm* MainForm() const { return main_form_; }

 private:
  std::unique_ptr<QApplication> qt_application_;
  CForm* main_form_ = nullptr;
};

// Shows the error's text in an error box captioned with the application name (empty without
// an application), owned by the form's window (none for null).
void ShowErrorBox(CForm* owner, const std::string& message);

}  // namespace dactyra
