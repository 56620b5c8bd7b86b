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
// "&&" shows one ampersand.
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
