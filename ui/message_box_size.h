// The size of a message box. Qt sizes a box by its text alone and wraps lines longer than
// half the screen, so a short text leaves no room for the caption ("Dac...emo") and a text
// of aligned lines breaks them in mid-sentence. A fitted box is as wide as its longest line
// and as its caption need, as far as the screen allows, and its text scrolls when it is
// taller than the screen.
#pragma once

class QMessageBox;

namespace dactyra {

// Call with the box's caption, text, icon and buttons set, before it is shown.
void FitMessageBox(QMessageBox& box);

}  // namespace dactyra
