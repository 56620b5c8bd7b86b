// Errors raised while the framework handles an event, and the forms whose modal loops run.
// An error never crosses Qt's event dispatch: it is reported to the innermost modal loop,
// which shows it in an error box once the event being handled is over. The stack of loops
// lives here, beside the reporting that needs it, so that the application, the forms and
// the controls report errors without knowing one another.
#pragma once

#include <exception>
#include <string>

class QWidget;

namespace dactyra {

class CForm;

// The caption of a message box that has none of its own: the application's name, which the
// application object keeps here (empty without one).
const std::string& DefaultBoxCaption();
void SetDefaultBoxCaption(const std::string& caption);

// A modal loop that runs: its form, and the window its error boxes are shown over.
class IModalLoop {
 public:
  virtual CForm* Form() const = 0;
  // Null for none.
  virtual QWidget* ErrorBoxOwner() const = 0;

 protected:
  ~IModalLoop() = default;
};

// A loop enters when it starts and leaves when it ends; loops nest, innermost last.
void EnterModalLoop(const IModalLoop& loop);
void LeaveModalLoop(const IModalLoop& loop);
// The form whose modal loop is the innermost one running; null when none runs.
CForm* InnermostModalForm();

// Shows the text in an error box captioned with DefaultBoxCaption, owned by the window
// (none for null).
void ShowErrorBoxOver(QWidget* owner, const std::string& message);

// Hands a caught error to the innermost modal loop, which shows it in an error box once the
// event being handled is over; without a modal loop it is shown at once.
void ReportError(const std::string& message);

// Runs program code from an event handler: errors never cross Qt's event dispatch, they are
// reported to the modal loop instead.
template <typename Function>
void GuardedCall(Function&& function) noexcept {
  try {
    function();
  } catch (const std::exception& error) {
    ReportError(error.what());
  } catch (...) {
    ReportError("Unknown error");
  }
}

}  // namespace dactyra
