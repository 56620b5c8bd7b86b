// A message box's buttons, icon and answer: one set for the workflow, which asks its window
// for a box (IMainWindow::ShowMessage), and for the window framework, which shows it
// (CForm::MessageBox).
#pragma once

namespace dactyra {

enum class MessageButtons { kOk, kOkCancel, kYesNo, kYesNoCancel };
enum class MessageIcon { kNone, kError, kWarning, kQuestion, kInformation };
enum class MessageAnswer { kOk, kCancel, kYes, kNo };

}  // namespace dactyra
