// The About form: names and versions of the program, the fingerprint engine and the scanner
// manager, and the operating system the program runs on. Everything is read when the form
// is made; nothing on it can be changed.
#pragma once

#include <QImage>
#include <cstdint>
#include <string>

#include "base/operating_system.h"
#include "ui/form.h"

namespace dactyra {

// A component's name, its version as two words (the high and low 16 bits of the first give
// the first two numbers, of the second the last two) and its notice.
struct ComponentIdentity {
  std::string name;
  uint32_t version_high = 0;
  uint32_t version_low = 0;
  std::string notice;
};

// "DactyraDemo    Version 1.2.0.2".
std::string ComponentVersionText(const ComponentIdentity& component);

struct AboutFacts {
  ComponentIdentity application;
  ComponentIdentity engine;
  ComponentIdentity scanner_manager;
  OperatingSystemFacts operating_system;
};

// The running program's facts: the application object's identity, the engine's (its error
// text as notice when the engine cannot tell), the given scanner manager's and the
// operating system's.
AboutFacts ReadAboutFacts(const ComponentIdentity& scanner_manager);

// The program's picture: a fingerprint's ridges around a core, drawn in code at the screen's
// pixel ratio (2 draws twice as many pixels for the same size on screen).
QImage DrawAboutPicture(qreal pixel_ratio = 1);

class CAboutForm : public CForm {
 public:
  explicit CAboutForm(const AboutFacts& facts);

 private:
  void CreateControls(const AboutFacts& facts);
};

// Shows the form modally over owner.
void ShowAboutForm(CForm* owner, const ComponentIdentity& scanner_manager);

}  // namespace dactyra
