// Layout helpers of the main form: CPanel (a plain container), CCaptionPanel (a container
// with a small caption bar that lights up while the focus is inside it) and the splitters
// CHSplitter and CVSplitter (bars the user drags to share space between two controls).
#pragma once

#include <cstdint>
#include <string>

#include "ui/control.h"

namespace dactyra {

// A container for other controls; Tab passes over it.
class CPanel : public CControl {
 protected:
  QWidget* CreateWidget(QWidget* parent) override;
};

// A panel with a caption bar above its client area. Clicking anywhere on it moves the focus
// into it: to the control inside that last had it, else the first one that can take it.
class CCaptionPanel : public CPanel {
 public:
  // Active: its form is active and the focus is on a control inside it.
  bool IsActive() const { return active_; }
  // Height of the caption bar, the strip below it included.
  static int32_t CaptionHeight();

  QWidget* ClientWidget() const override { return client_; }

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  void OnHandleDestroying() override;
  void ApplyText() override;
  void OnActivateChanged() override;
  void OnFocusChanged() override;

 private:
  friend class CaptionPanelWidget;
  void UpdateActive();
  void TakeFocus();

  QWidget* client_ = nullptr;
  CControl* last_focused_ = nullptr;
  bool active_ = false;
};

// A bar between two controls; the ratio (0 ... 1, 0.5 at first) gives the first one its share
// of the space. The area runs from the end of the splitter before it (or the parent's edge)
// to the control after it (or the parent's other edge). Dragging changes the ratio and tells
// the form (kCommandSplitterMoved), which lays the controls out again.
class CSplitter : public CControl {
 public:
  static constexpr int32_t kThickness = 4;

  void SetRatio(float ratio);
  float Ratio() const { return ratio_; }
  // The least lengths of the first and the second control: where the space allows both, the
  // ratio's share is moved as far as they need (0 and 0 at first: the ratio alone).
  void SetLeastLengths(int32_t first, int32_t second);
  void SetPrevious(CSplitter* previous) { previous_ = previous; }
  void SetFollowing(CControl* following) { following_ = following; }

 protected:
  CSplitter();
  // Along the splitter's axis: where the area starts and ends in the parent.
  virtual int32_t AreaStart() const = 0;
  virtual int32_t AreaEnd() const = 0;
  // The splitter's own position along the axis, and a mouse position in the parent.
  virtual int32_t Along(int32_t x, int32_t y) const = 0;

  void OnMouseDown(int32_t button, int32_t x, int32_t y) override;
  void OnMouseMove(int32_t x, int32_t y) override;
  void OnMouseUp(int32_t button, int32_t x, int32_t y) override;

  // The first control's and the second control's lengths.
  int32_t FirstLength() const;
  int32_t SecondLength() const;
  // Whether the ratio's first length leaves a control short of its least that the space
  // could give it.
  bool KeepsLeast(int32_t space, int32_t by_ratio) const;

  CSplitter* previous_ = nullptr;
  CControl* following_ = nullptr;

 private:
  float ratio_ = 0.5f;
  int32_t least_first_ = 0;
  int32_t least_second_ = 0;
  bool dragging_ = false;
  int32_t grab_ = 0;
};

// A horizontal bar between a control above and a control below.
class CHSplitter : public CSplitter {
 public:
  CHSplitter();
  // Lays out the upper control, the bar and the lower control across x ... x + width.
  void Layout(int32_t x, int32_t width, CControl* upper, CControl* lower);

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  int32_t AreaStart() const override;
  int32_t AreaEnd() const override;
  int32_t Along(int32_t, int32_t y) const override { return Y() + y; }
};

// A vertical bar between a control on the left and a control on the right.
class CVSplitter : public CSplitter {
 public:
  CVSplitter();
  // Lays out the left control, the bar and the right control across y ... y + height.
  void Layout(int32_t y, int32_t height, CControl* left, CControl* right);

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  int32_t AreaStart() const override;
  int32_t AreaEnd() const override;
  int32_t Along(int32_t x, int32_t) const override { return X() + x; }
};

}  // namespace dactyra
