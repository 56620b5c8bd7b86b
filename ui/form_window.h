// Inside the framework: the top-level window of a form (FormWidget) and the forms that have
// one. The window's close box, activation, first show and moves go to its form; the menu bar
// sits above the client area that holds the controls, and the client area scrolls when the
// window is smaller than the least the form's layout needs (a screen too small).
#pragma once

#include <QWidget>
#include <vector>

class QMenuBar;
class QScrollArea;
class QVBoxLayout;

namespace dactyra {

class CForm;

class FormWidget : public QWidget {
 public:
  FormWidget(CForm* form, QWidget* parent);

  QWidget* Client() const { return client_; }
  void SetMenuBar(QMenuBar* bar);
  // Scrolls a control that got the focus into view, all of it (Qt's own way shows an edit's
  // text cursor only); once more when the events waiting now are done, since a window just
  // shown may not have laid out its scroll area yet.
  void ShowFocused(QWidget* widget);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void ScrollTo(QWidget* widget);

  CForm* form_;
  QVBoxLayout* layout_;
  QScrollArea* scroll_;
  QWidget* client_;
};

// The forms whose window exists, in the order their windows were made.
std::vector<CForm*>& WindowedForms();

}  // namespace dactyra
