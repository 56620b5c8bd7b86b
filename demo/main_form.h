// CMainForm: the demo's main window. It shows the current image and the processed image
// with its features side by side; below them the main log with the task's progress and Stop,
// the scanner log, and the identification results with their own progress and Stop; a status
// bar tells the record count and the database file. The work itself (modes, tasks, the road
// of an image) is CMainWindow's; this form shows what it decides and runs the commands.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/main_commands.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "app/window_interface.h"
#include "base/log.h"
#include "ui/dialogs.h"
#include "ui/form.h"

namespace dactyra {

class CArcView;
class CButton;
class CCaptionPanel;
class CEditLogOutput;
class CHSplitter;
class CLabel;
class CListView;
class CPanel;
class CProgressBar;
class CQtThreadDispatcher;
class CRichEdit;
class CScannerDispatcher;
class CStatusBar;
class CVSplitter;

class CMainForm : public CForm, public IMainWindow {
 public:
  // The program's base name: the window class, the settings' root element, the database's
  // default name.
  static constexpr const char* kBaseName = "DactyraDemo";
  // The engine's name in the menu and in the engine options' caption.
  static constexpr const char* kEngineName = "Dactyra";

  // settings_file: where the settings are read at creation and written at the end; empty for
  // the program's own (beside it, or in the user's configuration folder).
  explicit CMainForm(const std::string& settings_file = "");
  ~CMainForm() override;

  // --- IMainWindow
  CGUILog& MainLog() override { return main_log_; }
  CGUILog& ScannerLog() override { return scanner_log_; }
  IThreadDispatcher& Dispatcher() override;
  std::string Title() const override;
  void SetProgress(ProgressPanel panel, const ProgressDisplay& display) override;
  void ClearResults() override;
  void AddResultRows(const std::vector<ResultRow>& rows) override;
  void SetStatusBar(const std::string& records_part, const std::string& source_part) override;
  void ShowLeftImage(const CGrayImage* image, int32_t resolution) override;
  void ShowRightImage(const CGrayImage* image, const UnpackedFeatures* features,
                      int32_t resolution) override;
  void UpdateCommands(const CommandState& state) override;
  MessageAnswer ShowMessage(const std::string& text, const std::string& caption,
                            MessageButtons buttons, MessageIcon icon) override;
  bool EditEntry(EntryFormRequest& request) override;
  void RunWithWaitWindow(CGUIThread& thread, const std::string& text) override;
  void ShowRocWindow(const RocScores& scores) override;
  bool AskImageFiles(const std::string& directory, std::vector<std::string>& files) override;
  bool AskFileList(const std::string& directory, std::string& file) override;

  // --- What the program and its tests reach
  CMainWindow& Work() { return *work_; }
  const Settings& GetSettings() const { return settings_; }
  const std::string& SettingsFile() const { return settings_file_; }
  // Runs a command as the menu does: refused while it is not enabled.
  void RunCommand(uint16_t command);
  MainCommandState CommandStateOf(uint16_t command) const;
  ViewSwitches RightViewSwitches() const;
  const CommandState& Commands() const { return commands_; }

  CArcView& LeftView() const { return *left_view_; }
  CArcView& RightView() const { return *right_view_; }
  CListView& ResultsList() const { return *results_; }
  CStatusBar& StatusBar() const { return *status_bar_; }
  CRichEdit& MainLogEdit() const { return *main_log_edit_; }
  CRichEdit& ScannerLogEdit() const { return *scanner_log_edit_; }
  CButton& StopButton() const { return *stop_button_; }
  CButton& IdentificationStopButton() const { return *identification_stop_button_; }
  CLabel& ActivityLabel() const { return *activity_label_; }
  CProgressBar& TaskProgressBar() const { return *task_bar_; }
  CLabel& TaskProgressLabel() const { return *task_label_; }
  // The scanners capturing since start-up.
  const std::vector<std::string>& Scanners() const { return scanners_; }

 protected:
  std::vector<MenuEntry> GetMenuTable() const override;
  std::vector<AcceleratorEntry> GetAcceleratorTable() const override;
  void OnCommand(int32_t id, int32_t code, CControl* control) override;
  bool CanClose() override;
  void OnClose() override;
  void OnHandleCreated() override;
  void OnHandleDestroying() override;
  void OnFirstShow() override;
  void OnResize(int32_t width, int32_t height) override;

 private:
  // Construction.
  void CreateControls();
  void CreateViews();
  void CreateMainLogPanel();
  void CreateScannerLogPanel();
  void CreateResultsPanel();
  void WriteStartupLines();
  void SetLeastSize();
  void LayOut();
  void LayOutMainLogPanel();
  void LayOutResultsPanel();

  // Start-up and shutdown.
  void LoadSettings();
  void StartScanners();
  void StopScanners();
  void SaveSettings();
  // Once, when the window goes (or the form without it): the scanners released, the
  // settings written.
  void ShutDown();
  void ShowSettingsError(const std::string& text, const std::string& caption);
  intptr_t HandleThreadMessage(const ThreadMessage& message);
  static void OnScannerImage(const char* id, int32_t width, int32_t height, const uint8_t* pixels,
                             int32_t resolution, void* context);
  static void OnScannerEvent(const char* id, int32_t code, void* context);
  static void OnMonitorEvent(const char* id, int32_t code, void* context);

  // Commands.
  void ExecuteCommand(uint16_t command);
  void ViewCommand(uint16_t command);
  void SaveImage(const CGrayImage& image);
  void EditDemoOptions();
  void EditEngineOptions();
  // Tools > Data&base settings...: on a change, the database is closed and opened anew.
  void EditDatabase();
  void ShowAbout();
  void ApplyCommandState();

  std::string settings_file_;
  Settings settings_;
  std::unique_ptr<CQtThreadDispatcher> dispatcher_;
  std::unique_ptr<CScannerDispatcher> scanner_dispatcher_;
  CGUILog main_log_;
  CGUILog scanner_log_;
  std::unique_ptr<CEditLogOutput> main_log_output_;
  std::unique_ptr<CEditLogOutput> scanner_log_output_;
  std::unique_ptr<CMainWindow> work_;
  CommandState commands_;
  std::vector<std::string> scanners_;
  bool settings_loaded_ = false;
  bool scanners_started_ = false;
  bool shut_down_ = false;

  COpenFileDialog image_dialog_;
  COpenFileDialog file_list_dialog_;
  CSaveFileDialog save_dialog_;

  // Controls (owned by the control tree).
  CPanel* views_ = nullptr;
  CArcView* left_view_ = nullptr;
  CVSplitter* views_splitter_ = nullptr;
  CArcView* right_view_ = nullptr;
  CHSplitter* main_splitter_ = nullptr;
  CPanel* panels_ = nullptr;
  CCaptionPanel* main_log_panel_ = nullptr;
  CPanel* task_panel_ = nullptr;
  CLabel* activity_label_ = nullptr;
  CProgressBar* task_bar_ = nullptr;
  CLabel* task_label_ = nullptr;
  CButton* stop_button_ = nullptr;
  CRichEdit* main_log_edit_ = nullptr;
  CVSplitter* first_panel_splitter_ = nullptr;
  CCaptionPanel* scanner_log_panel_ = nullptr;
  CRichEdit* scanner_log_edit_ = nullptr;
  CVSplitter* second_panel_splitter_ = nullptr;
  CCaptionPanel* results_panel_ = nullptr;
  CPanel* identification_panel_ = nullptr;
  CProgressBar* identification_bar_ = nullptr;
  CLabel* identification_label_ = nullptr;
  CButton* identification_stop_button_ = nullptr;
  CListView* results_ = nullptr;
  CStatusBar* status_bar_ = nullptr;
};

}  // namespace dactyra
