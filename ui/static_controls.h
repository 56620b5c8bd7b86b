// Static controls: CLabel shows a line or a paragraph of text, CPicture an image. Neither
// takes the focus.
#pragma once

#include <QImage>
#include <string>

#include "ui/control.h"

namespace dactyra {

// The base of the controls that only show something.
class CStatic : public CControl {
 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  void ApplyText() override;
};

// A text label; 32 x 14 by default. Unless told otherwise, "&" marks a mnemonic letter and
// "&&" shows one ampersand. The mnemonic letter is underlined, and Alt with it gives the
// focus to the control the label names: the one set, else the next control after the label
// in creation order that takes part in Tab order. Where that control can not take the
// focus (disabled, hidden), the next one in creation order that can gets it; a group of
// radio buttons is entered at its checked button.
class CLabel : public CStatic {
 public:
  enum class Alignment { kLeft, kCenter, kRight };
  // How a text too long for the label is cut: not at all, at its end, after a word, or in
  // the middle of a path.
  enum class Ellipsis { kNone, kEnd, kWord, kPath };

  CLabel();
  void SetAlignment(Alignment alignment);
  void SetWordWrap(bool wrap);
  void SetNoPrefix(bool no_prefix);
  void SetEllipsis(Ellipsis ellipsis);
  // The control the mnemonic focuses; null for the next one.
  void SetFocusControl(CControl* control) { focus_control_ = control; }
  // The mnemonic letter in upper case; 0 for none.
  char Mnemonic() const;
  // The control the label names (null when there is none after it).
  CControl* NamedControl();
  // What Alt with the mnemonic does: the focus to the named control, or to the first one
  // after it that can take it, as Tab gives it (an edit's text selected).
  void TakeMnemonic();

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  void OnHandleCreated() override;
  void ApplyText() override;

 private:
  std::string DisplayText() const;

  Alignment alignment_ = Alignment::kLeft;
  bool word_wrap_ = false;
  bool no_prefix_ = false;
  Ellipsis ellipsis_ = Ellipsis::kNone;
  CControl* focus_control_ = nullptr;
};

// A picture; 100 x 100 by default. Setting a picture sizes the control to it.
class CPicture : public CStatic {
 public:
  CPicture();
  void SetBitmap(const QImage& image);
  const QImage& Bitmap() const { return image_; }

 protected:
  void OnHandleCreated() override;

 private:
  QImage image_;
};

}  // namespace dactyra
