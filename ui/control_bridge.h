// Inside the framework: the object between a control and its widget. It watches the widget's
// events for the control (size, position) and is the context of the widget's signal
// connections, so that they end when the widget goes.
#pragma once

#include <QObject>
#include <QPoint>
#include <cstdint>

class QPainter;

namespace dactyra {

class CControl;

class ControlBridge : public QObject {
 public:
  enum MouseAction { kDown, kUp, kDoubleClick, kMove };

  explicit ControlBridge(CControl* control);

  bool eventFilter(QObject* watched, QEvent* event) override;

  static void Paint(CControl* control, QPainter& painter);
  static void Mouse(CControl* control, MouseAction action, int32_t button, QPoint at);

 private:
  CControl* control_;
};

}  // namespace dactyra
