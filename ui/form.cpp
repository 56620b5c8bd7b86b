#include "ui/form.h"

#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "base/exception.h"
#include "ui/error_reporting.h"
#include "ui/form_keys.h"
#include "ui/form_window.h"
#include "ui/message_box_size.h"

namespace dactyra {

CForm::CForm() {
  SetBounds(0, 0, 300, 200);
  Show(false);
}

CForm::~CForm() {
  while (!child_forms_.empty()) delete child_forms_.back();
  DestroyHandle();
  if (CForm* parent = ParentForm()) parent->RemoveForm(this);
  if (menu_) menu_->DetachFromForm();
}

CForm* CForm::ParentForm() const {
  return dynamic_cast<CForm*>(Parent());
}

void CForm::SetParent(CControl* parent) {
  if (parent != nullptr && dynamic_cast<CForm*>(parent) == nullptr) {
    throw CException("Form parent must be a form");
  }
  if (parent == Parent()) return;
  if (CForm* old = ParentForm()) old->RemoveForm(this);
  if (parent != nullptr) static_cast<CForm*>(parent)->AddForm(this);
}

void CForm::AddForm(CForm* form) {
  if (form == nullptr) throw CException("Can not add a NULL form");
  if (form->Parent() != nullptr) throw CException("Form already has a parent");
  child_forms_.push_back(form);
  form->parent_ = this;
}

void CForm::RemoveForm(CForm* form) {
  const auto found = std::find(child_forms_.begin(), child_forms_.end(), form);
  if (found == child_forms_.end()) return;
  form->DestroyHandle();
  form->parent_ = nullptr;
  child_forms_.erase(found);
}

CForm* CForm::FindFormByHandle(const QWidget* widget) {
  if (widget == nullptr) return nullptr;
  if (Widget() == widget) return this;
  for (CForm* child : child_forms_) {
    if (CForm* found = child->FindFormByHandle(widget)) return found;
  }
  return nullptr;
}

void CForm::SetMaximizeBox(bool on) {
  maximize_box_ = on;
  RecreateHandle();
}

void CForm::SetMinimizeBox(bool on) {
  minimize_box_ = on;
  RecreateHandle();
}

void CForm::SetDialogFrame(bool on) {
  dialog_frame_ = on;
  RecreateHandle();
}

void CForm::SetToolWindow(bool on) {
  tool_window_ = on;
  RecreateHandle();
}

void CForm::RecreateHandle() {
  if (!HasHandle()) return;
  const bool shown = Widget()->isVisible();
  DestroyHandle();
  CreateHandle();
  if (shown) Widget()->show();
}

QWidget* CForm::CreateWidget(QWidget* parent) {
  QWidget* owner = nullptr;
  if (CForm* parent_form = ParentForm()) owner = parent_form->Widget();
  (void)parent;
  auto* widget = new FormWidget(this, owner);
  client_ = widget->Client();
  return widget;
}

void CForm::CreateHandle() {
  if (HasHandle()) return;
  InstallFormKeyRouter();
  CControl::CreateHandle();
  WindowedForms().push_back(this);
  for (CForm* child : child_forms_) {
    if (child->IsVisible()) {
      child->CreateHandle();
      child->Widget()->show();
    }
  }
}

void CForm::OnHandleCreated() {
  auto* widget = static_cast<FormWidget*>(Widget());
  const std::vector<MenuEntry> table = GetMenuTable();
  if (!table.empty()) {
    auto menu = std::make_unique<CMainMenu>(table);
    menu->LoadAccelerators(GetAcceleratorTable());
    // With the window there, this makes the menu bar too.
    SetMainMenu(menu.release());
  } else if (menu_) {
    widget->SetMenuBar(menu_->CreateMenuBar(widget));
  }
  // A window with an owner is a dialog of it: the window system keeps it over the owner
  // and gives it no taskbar entry of its own.
  Qt::WindowFlags flags = widget->parentWidget() != nullptr ? Qt::Dialog : Qt::Window;
  flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (tool_window_) flags |= Qt::Tool;
  if (minimize_box_ && !dialog_frame_) flags |= Qt::WindowMinimizeButtonHint;
  if (maximize_box_ && !dialog_frame_) flags |= Qt::WindowMaximizeButtonHint;
  if (dialog_frame_) flags |= Qt::MSWindowsFixedSizeDialogHint;
  widget->setWindowFlags(flags);
  if (modal_) widget->setWindowModality(Qt::ApplicationModal);
  PlaceWindow();
}

void CForm::OnHandleDestroying() {
  if (menu_) menu_->MenuBarDestroyed();
  WindowedForms().erase(std::remove(WindowedForms().begin(), WindowedForms().end(), this),
                        WindowedForms().end());
}

void CForm::DestroyHandle() {
  if (!HasHandle()) return;
  for (CForm* child : child_forms_) child->DestroyHandle();
  active_ = false;
  CControl::DestroyHandle();
  client_ = nullptr;
}

void CForm::ApplyText() {
  Widget()->setWindowTitle(QString::fromStdString(GetText()));
}

void CForm::Show(bool visible) {
  if (modal_ && !visible) throw CException("Can not hide a modal form");
  CControl::Show(visible);
  if (visible) {
    CreateHandle();
    Widget()->show();
    Widget()->raise();
    Widget()->activateWindow();
    if (focused_ != nullptr && focused_->CanFocus()) focused_->Widget()->setFocus();
  } else if (HasHandle()) {
    Widget()->hide();
    // Not from inside one of the window's own events: the window goes after them.
    QPointer<QObject> bridge = Bridge();
    QTimer::singleShot(0, bridge, [this] {
      if (!IsVisible()) DestroyHandle();
    });
  }
}

void CForm::SetMainMenu(CMainMenu* menu) {
  if (menu == menu_.get()) return;
  if (menu != nullptr) menu->AttachToForm(this);
  if (menu_) {
    menu_->MenuBarDestroyed();
    menu_->DetachFromForm();
  }
  menu_.reset(menu);
  if (auto* widget = static_cast<FormWidget*>(Widget()); widget != nullptr) {
    if (auto* old_bar = widget->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly)) {
      delete old_bar;
    }
    if (menu_) widget->SetMenuBar(menu_->CreateMenuBar(widget));
  }
}

void CForm::HandleActivation(bool active) {
  if (active == active_) return;
  active_ = active;
  OnActivateChanged();
}

void CForm::HandleFirstShow() {
  OnFirstShow();
}

void CForm::RunCommand(int32_t id, int32_t code, CControl* control) {
  GuardedCall([&] { OnCommand(id, code, control); });
}

void CForm::OnControlNotified(CControl* control, int32_t code) {
  RunCommand(0, code, control);
}

MessageAnswer CForm::MessageBox(const std::string& text, const std::string& caption,
                                MessageIcon icon, MessageButtons buttons) {
  std::string title = caption;
  if (title.empty()) title = DefaultBoxCaption();
  QMessageBox box(Widget());
  box.setWindowTitle(QString::fromStdString(title));
  box.setText(QString::fromStdString(text));
  switch (icon) {
    case MessageIcon::kError:
      box.setIcon(QMessageBox::Critical);
      break;
    case MessageIcon::kWarning:
      box.setIcon(QMessageBox::Warning);
      break;
    case MessageIcon::kQuestion:
      box.setIcon(QMessageBox::Question);
      break;
    case MessageIcon::kInformation:
      box.setIcon(QMessageBox::Information);
      break;
    case MessageIcon::kNone:
      break;
  }
  switch (buttons) {
    case MessageButtons::kOk:
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case MessageButtons::kOkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case MessageButtons::kYesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    case MessageButtons::kYesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
  }
  FitMessageBox(box);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return MessageAnswer::kYes;
    case QMessageBox::No:
      return MessageAnswer::kNo;
    case QMessageBox::Cancel:
      return MessageAnswer::kCancel;
    default:
      return buttons == MessageButtons::kOk         ? MessageAnswer::kOk
             : buttons == MessageButtons::kOkCancel ? MessageAnswer::kOk
                                                    : MessageAnswer::kCancel;
  }
}

}  // namespace dactyra
