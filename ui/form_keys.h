// Inside the framework: the application's key presses and focus changes, routed to the
// forms. A key goes to the menus' shortcuts first, then to Enter and Escape (a form's default
// and cancel buttons), then to the widgets; a focus change tells the form which of its
// controls has the focus.
#pragma once

namespace dactyra {

// Installs the router on the application once (nothing without one).
void InstallFormKeyRouter();

}  // namespace dactyra
