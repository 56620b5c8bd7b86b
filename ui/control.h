// CControl: the base of everything the program shows. The object keeps its bounds, text,
// flags, parent and children; its Qt widget (the "handle") exists only while its form is
// shown, is created from the stored state and gives its state back when it goes. Operations
// that need the widget raise "Control handle is not allocated" without one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QEvent;
class QObject;
class QPainter;
class QWidget;

namespace dactyra {

class CForm;
class ControlBridge;

// Notification codes handed to CForm::OnCommand with the control that raised them.
enum CommandCode : int32_t {
  kCommandMenu = 0,              // a menu item was chosen (no control)
  kCommandAccelerator = 1,       // a shortcut key of a menu item (no control)
  kCommandSplitterMoved = 2,     // a splitter's ratio changed
  kCommandClicked = 3,           // a button or check box was clicked
  kCommandTextChanged = 4,       // the user changed an edit's or combo box's text
  kCommandSelectionChanged = 5,  // a combo box's or list view's selection changed
  kCommandItemActivated = 6,     // a list view item was double-clicked or Enter was pressed on it
  kCommandScrolled = 7,          // the user moved a track bar
};

class CControl {
 public:
  CControl();
  CControl(const CControl&) = delete;
  CControl& operator=(const CControl&) = delete;
  // Deletes every child, destroys the widget and leaves the parent.
  virtual ~CControl();

  // --- The tree ---
  // Appends a child (owned from now on). Raises "Can not add a NULL control" and
  // "Control already has a parent".
  void AddControl(CControl* child);
  // Detaches a child (ownership goes back to the caller); a stranger is ignored.
  void RemoveControl(CControl* child);
  // Leaves the old parent, joins the new one (null: none).
  virtual void SetParent(CControl* parent);
  CControl* Parent() const { return parent_; }
  const std::vector<CControl*>& Children() const { return children_; }
  // Any depth; a control contains itself.
  bool Contains(const CControl* control) const;
  // The nearest form up the parent chain, this control included; null for none.
  CForm* GetForm();
  // The control whose widget is this one (depth first, this control included).
  CControl* FindDescendantByHandle(const QWidget* widget);

  // --- The widget ---
  bool HasHandle() const { return widget_ != nullptr; }
  // Raises "Control handle is not allocated" without a widget.
  QWidget* Handle() const;
  // Null without a widget.
  QWidget* Widget() const { return widget_; }
  // Where children's widgets live (a form's client area).
  virtual QWidget* ClientWidget() const { return widget_; }
  // Creates the widget from the stored state, then the children's; nothing if it exists.
  virtual void CreateHandle();
  // Stores the widget's state back, destroys the children's widgets and this one.
  virtual void DestroyHandle();

  // --- Stored properties (applied to the widget while there is one) ---
  void SetBounds(int32_t x, int32_t y, int32_t width, int32_t height);
  int32_t X() const { return x_; }
  int32_t Y() const { return y_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  virtual void SetText(const std::string& text);
  virtual std::string GetText() const;
  void Enable(bool enabled);
  bool IsEnabled() const { return enabled_; }
  // Shows or hides the control (the widget with it, if there is one).
  virtual void Show(bool visible);
  bool IsVisible() const { return visible_; }
  // Takes part in Tab order.
  virtual void SetTabStop(bool tab_stop);
  bool IsTabStop() const { return tab_stop_; }
  void SetGroup(bool group) { group_ = group; }
  bool IsGroup() const { return group_; }
  // A sunken frame around the control.
  void SetClientEdge(bool edge);
  bool HasClientEdge() const { return client_edge_; }

  // --- Focus and painting ---
  // Has a widget, and every control from it up to its form is visible and enabled.
  bool CanFocus() const;
  bool HasFocus() const;
  // Gives the control the keyboard focus (through its form's focus rules).
  void Focus();
  // Schedules a repaint (the whole control); needs the widget.
  void Invalidate();

 protected:
  friend class ControlBridge;
  friend class CForm;
  friend class FormWidget;

  // Makes the widget for this control, a child of parent (null for a top-level window).
  // The default is a plain widget that calls the paint, mouse, key and resize handlers.
  virtual QWidget* CreateWidget(QWidget* parent);
  // Writes properties the base does not know (content, styles) to a new widget.
  virtual void OnHandleCreated() {}
  // Reads back what the user may have changed (edit text, check state) before the widget
  // goes.
  virtual void OnHandleDestroying() {}
  // The text was stored while there is a widget: show it there.
  virtual void ApplyText() {}
  virtual void OnTextChanged() {}
  virtual void OnEnabledChanged() {}
  virtual void OnVisibleChanged() {}
  // Passed to every child by default.
  virtual void OnActivateChanged();
  virtual void OnFocusChanged();
  virtual void OnChildChanged(CControl* control);
  // Enter and Escape offered to the children in order; true when one took the key.
  virtual bool OnDefaultKey();
  virtual bool OnCancelKey();
  // Handlers of the plain widget; errors they raise are reported by the modal loop.
  virtual void OnResize(int32_t /*width*/, int32_t /*height*/) {}
  virtual void OnPaint(QPainter& /*painter*/) {}
  virtual void OnMouseDown(int32_t /*button*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void OnMouseMove(int32_t /*x*/, int32_t /*y*/) {}
  virtual void OnMouseUp(int32_t /*button*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void OnDoubleClick(int32_t /*button*/, int32_t /*x*/, int32_t /*y*/) {}
  // Events of any widget of this control (standard ones included); true eats the event.
  virtual bool OnWidgetEvent(QEvent* /*event*/) { return false; }

  // --- What a form does for the controls inside it. CForm overrides these; a control calls
  // them on its window, the nearest form up the parent chain (OnChildChanged too).
  // This control as a form; null for every control that is not one.
  virtual CForm* AsForm() { return nullptr; }
  virtual const CForm* AsForm() const { return nullptr; }
  // The stored bounds changed: a control moves its widget, a form places its window.
  virtual void ApplyBounds();
  // A control of the window was shown, hidden, enabled or disabled.
  virtual void OnControlStateChanged() {}
  // A control of the window reported a change (kCommand...).
  virtual void OnControlNotified(CControl* /*control*/, int32_t /*code*/) {}
  // A control of the window asks for the keyboard focus.
  virtual void OnControlFocusRequested(CControl* /*control*/) {}

  // Tells the control's form that the widget reported a change (kCommand...).
  void NotifyForm(int32_t code);
  // Sets the stored text without touching the widget (the widget reported it).
  void StoreText(const std::string& text);
  // Object for signal connections: lives exactly as long as the widget.
  QObject* Bridge() const;
  // True while the widget is being created: its own change signals are not the user's.
  bool CreatingHandle() const { return creating_handle_; }

 private:
  // The nearest control up the parent chain, this one included, that is a form.
  CControl* WindowControl();
  void ApplyGeometry();
  void NotifyFormOfChild(CControl* child);
  void HandleWidgetGone();

  std::vector<CControl*> children_;
  CControl* parent_ = nullptr;
  QWidget* widget_ = nullptr;
  ControlBridge* bridge_ = nullptr;
  std::string text_;
  int32_t x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  bool enabled_ = true;
  bool visible_ = true;
  bool tab_stop_ = false;
  bool group_ = false;
  bool client_edge_ = false;
  bool creating_handle_ = false;
};

}  // namespace dactyra
