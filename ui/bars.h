// Bars: CProgressBar shows how far a task is, CTrackBar lets the user pick a value on a
// scale, CStatusBar shows texts in parts along the bottom of a form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/control.h"

namespace dactyra {

class CProgressBar : public CControl {
 public:
  CProgressBar();
  void SetRange(int32_t minimum, int32_t maximum);
  void SetPosition(int32_t position);
  int32_t Position() const { return position_; }
  // Moves on by the step (10 unless set), wrapping to the minimum past the maximum.
  void Step();
  void SetStep(int32_t step) { step_ = step; }

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  void OnHandleCreated() override;

 private:
  int32_t minimum_ = 0;
  int32_t maximum_ = 100;
  int32_t position_ = 0;
  int32_t step_ = 10;
};

// A moved thumb tells the form (kCommandScrolled).
class CTrackBar : public CControl {
 public:
  CTrackBar();
  void SetRange(int32_t minimum, int32_t maximum);
  void SetPosition(int32_t position);
  int32_t GetPosition() const;

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  void OnHandleCreated() override;
  void OnHandleDestroying() override;

 private:
  int32_t minimum_ = 0;
  int32_t maximum_ = 100;
  int32_t position_ = 0;
};

// Parts of given widths (a negative width reaches to the right edge), or in simple mode one
// text across the whole bar.
class CStatusBar : public CControl {
 public:
  enum class PartStyle { kSunken, kNoBorder, kRaised };
  static constexpr int32_t kMaxParts = 256;

  CStatusBar();
  // Index 0 ... PartCount(): "Status bar part index out of bounds"; past kMaxParts parts
  // "Max status bar part count achieved".
  void InsertPart(int32_t index, int32_t width, const std::string& text,
                  PartStyle style = PartStyle::kSunken);
  void SetPartText(int32_t index, const std::string& text);
  std::string GetPartText(int32_t index) const;
  int32_t PartCount() const { return static_cast<int32_t>(parts_.size()); }
  void SetSimple(bool simple);
  void SetSimpleText(const std::string& text);

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  void OnHandleCreated() override;

 private:
  void CheckIndex(int32_t index, int32_t limit) const;
  void Rebuild();

  struct Part {
    int32_t width;
    std::string text;
    PartStyle style;
  };
  std::vector<Part> parts_;
  bool simple_ = false;
  std::string simple_text_;
};

}  // namespace dactyra
