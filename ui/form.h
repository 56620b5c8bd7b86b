// CForm: a top-level window (the main form and every dialog-like form). A form is shown
// modally with ShowModal, which runs a nested event loop until EndModal or a close ends it
// and yields the modal result; its child forms are windows of their own over it. The form
// tracks its focused control, runs its menu's shortcuts ahead of every widget's own keys,
// turns Enter and Escape into its default and cancel buttons, and asks CanClose before a
// close is let through.
//
// Its parts live in files of their own: the window widget (form_window), the key router
// (form_keys), focus (form_focus), placement (form_placement) and the modal loop
// (form_modal); form.cpp holds the tree of forms, the window's making and the menu.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/message_box.h"
#include "ui/control.h"
#include "ui/error_reporting.h"
#include "ui/menu.h"

class QEventLoop;
class QKeyEvent;
class QMargins;
class QPoint;

namespace dactyra {

// How a form is placed when its window is created.
enum class FormPosition {
  kSystem = 0,          // position and size chosen by the window system
  kSystemPosition = 1,  // position by the system, stored size
  kSystemSize = 2,      // stored position, size by the system
  kStored = 3,          // stored position and size (the default)
  kCenterParent = 4,    // centred over the parent form
};

// Modal results with a meaning of their own.
constexpr int32_t kModalResultOk = 1;
constexpr int32_t kModalResultCancel = 2;
// A modal form closed by its window's close box or Close() without a result set.
constexpr int32_t kModalResultClosed = 8;

class CForm : public CControl {
 public:
  // 300 x 200 at (0, 0), hidden.
  CForm();
  // Deletes its child forms and its menu bar.
  ~CForm() override;

  // A form's parent must be a form ("Form parent must be a form"); it then counts among the
  // parent's child forms.
  void SetParent(CControl* parent) override;
  void Show(bool visible) override;
  // Raises "Can not add a NULL form" and "Form already has a parent".
  void AddForm(CForm* form);
  void RemoveForm(CForm* form);
  const std::vector<CForm*>& ChildForms() const { return child_forms_; }
  CForm* ParentForm() const;
  // This form or one of its child forms (any depth) whose window is the widget's window.
  CForm* FindFormByHandle(const QWidget* widget);

  // Window decoration; a change recreates an existing window.
  void SetMaximizeBox(bool on);
  void SetMinimizeBox(bool on);
  // A fixed-size dialog frame instead of a resizable one.
  void SetDialogFrame(bool on);
  void SetToolWindow(bool on);
  void SetPositionMode(FormPosition mode) { position_mode_ = mode; }
  // The client area's size; the window adds its frame and menu bar. A window opens inside
  // the screen's available area: a resizable one shrinks to fit, a fixed layout (dialog
  // frame) keeps its size and scrolls inside a smaller window.
  void SetClientSize(int32_t width, int32_t height);
  // The smallest client area the user can size a resizable window to (bounded by the
  // screen); 0 x 0 until set.
  void SetMinimumClientSize(int32_t width, int32_t height);
  QWidget* ClientWidget() const override { return client_; }

  // Focus: raises "Form does not contain the control" and, with a window, "Can not focus a
  // control"; null focuses the form itself. Without a window the control is recorded and
  // gets the focus when the window is shown.
  void SetFocusedControl(CControl* control);
  CControl* FocusedControl() const { return focused_; }

  // Replaces the menu bar (owned; null removes it). Raises "MainMenu already belongs to a
  // Form".
  void SetMainMenu(CMainMenu* menu);
  CMainMenu* MainMenu() const { return menu_.get(); }

  // Shows the form modally: the other forms are disabled and a nested event loop runs until
  // the modal result is set and no close is pending. Raises "Form is already showing modal"
  // and "Can not show modal - form visible". Errors raised by handlers while the loop runs
  // are shown as error boxes over the form and the loop goes on.
  int32_t ShowModal();
  // Only while modal: sets the result and asks for a close (CanClose may still refuse).
  void EndModal(int32_t result);
  // Asks for a close, as the window's close box does.
  void Close();
  bool IsModal() const { return modal_; }
  int32_t ModalResult() const { return modal_result_; }
  bool IsActive() const { return active_; }

  // A message box owned by the form's window (if any); the caption is the application name
  // when empty.
  MessageAnswer MessageBox(const std::string& text, const std::string& caption = "",
                           MessageIcon icon = MessageIcon::kNone,
                           MessageButtons buttons = MessageButtons::kOk);

  // The modal loop's key handling for a key press inside this form's windows: the menu's
  // shortcuts first, then Enter and Escape. True when the key was taken.
  bool HandleKey(QKeyEvent& event);

 protected:
  // The menu bar and accelerators loaded when the window is created; empty for none.
  virtual std::vector<MenuEntry> GetMenuTable() const { return {}; }
  virtual std::vector<AcceleratorEntry> GetAcceleratorTable() const { return {}; }
  // Called when a close is let through (after CanClose said yes).
  virtual void OnClose() {}
  virtual bool CanClose() { return true; }
  // Menu commands (id, kCommandMenu or kCommandAccelerator, null) and control notifications
  // (0, code, control).
  virtual void OnCommand(int32_t /*id*/, int32_t /*code*/, CControl* /*control*/) {}
  // Once, after the window was first shown.
  virtual void OnFirstShow() {}

  QWidget* CreateWidget(QWidget* parent) override;
  CForm* AsForm() override { return this; }
  const CForm* AsForm() const override { return this; }
  void ApplyBounds() override;
  void OnControlStateChanged() override;
  void OnControlNotified(CControl* control, int32_t code) override;
  void OnControlFocusRequested(CControl* control) override;
  void OnHandleCreated() override;
  void OnHandleDestroying() override;
  void ApplyText() override;
  void OnChildChanged(CControl* control) override;

 private:
  friend class CMenu;
  friend class CMainMenu;
  friend class FormWidget;
  friend class FormKeyRouter;

  void CreateHandle() override;
  void DestroyHandle() override;
  void RecreateHandle();
  // Sizes and places the window from the stored bounds and position mode, inside the
  // available area of its screen.
  void PlaceWindow();
  // Sizes the window to the stored client size, as far as the available area leaves room
  // with the frame around it; with move, puts the frame's corner at `at`, moved inside the
  // area.
  void FitWindow(const QMargins& frame, bool move, QPoint at);
  // The close message: the closing rules of modal and non-modal forms.
  void HandleClose();
  void HandleActivation(bool active);
  void HandleFirstShow();
  void ControlFocused(CControl* control);
  // Enter or Escape going to the target widget; true when taken.
  bool HandleDialogKey(QKeyEvent& event, const QWidget* target);
  void ForgetUnfocusable();
  void FinishModalIfDone();
  void RunCommand(int32_t id, int32_t code, CControl* control);

  QWidget* client_ = nullptr;
  int32_t minimum_client_width_ = 0;
  int32_t minimum_client_height_ = 0;
  std::vector<CForm*> child_forms_;
  std::unique_ptr<CMainMenu> menu_;
  CControl* focused_ = nullptr;
  QEventLoop* loop_ = nullptr;
  FormPosition position_mode_ = FormPosition::kStored;
  int32_t modal_result_ = 0;
  bool modal_ = false;
  bool close_pending_ = false;
  bool active_ = false;
  bool maximize_box_ = true;
  bool minimize_box_ = true;
  bool dialog_frame_ = false;
  bool tool_window_ = false;
  bool first_show_done_ = false;
};

}  // namespace dactyra
