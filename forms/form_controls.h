// Laying out a form's controls in code: a control made, given to its parent, captioned and
// placed in one call.
#pragma once

#include <cstdint>
#include <string>

#include "ui/control.h"

namespace dactyra {

template <typename Control>
Control* AddChild(CControl* parent, const std::string& text, int32_t x, int32_t y, int32_t width,
                  int32_t height) {
  auto* control = new Control;
  parent->AddControl(control);
  if (!text.empty()) control->SetText(text);
  control->SetBounds(x, y, width, height);
  return control;
}

}  // namespace dactyra
