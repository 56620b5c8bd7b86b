// CArcDemoApp: the demo's application object. It names the program ("Dactyra Demo", the
// application's version, 1.2.0.2, its legal notice) and brings up the fingerprint engine and
// the scanner manager, which it takes down again, in reverse order, when it goes.
#pragma once

#include "base/application_version.h"
#include "ui/application.h"

namespace dactyra {

class CArcDemoApp : public CGUIApplication {
 public:
  static constexpr const char* kTitle = "Dactyra Demo";
  // 1.2 and 0.2: major and minor, release and build.
  static constexpr uint32_t kVersionHigh = kApplicationVersionHigh;
  static constexpr uint32_t kVersionLow = kApplicationVersionLow;
  // The program's legal notice, shown by the About form: the one place it is written (as
  // the LICENSE file's copyright line has it).
  static constexpr const char* kLegalNotice =
      "Copyright (c) 2025 DactyraDemo developers. Released under the MIT License.";

  // Raises the engine's error when it cannot start, and the scanner manager's.
  CArcDemoApp(int& argc, char** argv);
  ~CArcDemoApp() override;

 private:
  void SetWindowIcon();

  bool engine_started_ = false;
  bool scanners_started_ = false;
};

// The program: the application object, the main form shown until it is closed, and the
// error boxes of a failed start. The exit code is 0.
int RunDemo(int& argc, char** argv);

}  // namespace dactyra
