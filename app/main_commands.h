// The main window's commands: their ids, and which of them are enabled and checked for a
// given work state and right-view state. The menu, the accelerators and the buttons follow
// these rules; a command that is not enabled is not run, whatever asked for it.
#pragma once

#include <cstdint>
#include <vector>

#include "app/settings.h"
#include "app/window_interface.h"

namespace dactyra {

enum MainCommand : uint16_t {
  kCmdAbout = 1000,
  kCmdClear = 109,
  kCmdOpen = 1102,
  kCmdOpenFileList = 103,
  kCmdSave = 1103,
  kCmdSaveRight = 105,
  kCmdStop = 112,
  kCmdExit = 1100,
  kCmdEnrollment = 106,
  kCmdEnrollmentWithGen = 107,
  kCmdVerification = 114,
  kCmdIdentification = 108,
  kCmdZoomIn = 115,
  kCmdZoomOut = 116,
  kCmdZoomOne = 122,
  kCmdShowFeatures = 117,
  kCmdShowSingularPoints = 118,
  kCmdShowBlockedOrientations = 120,
  kCmdFileListEditor = 131,
  kCmdClearDatabase = 132,
  kCmdClearMainLog = 123,
  kCmdClearScannerLog = 124,
  kCmdCalculateRoc = 40028,
  kCmdOptions = 133,
  kCmdEngineOptions = 40025,
  kCmdDatabaseSettings = 134,
};

// Every command above, in menu order.
const std::vector<MainCommand>& AllMainCommands();

// The four mode commands and their modes; kModeNone / 0 for anything else.
ArcDemoMode ModeOfCommand(uint16_t command);
uint16_t CommandOfMode(ArcDemoMode mode);

// What the view commands depend on: the right view's zoom and switches.
struct ViewSwitches {
  int32_t zoom = 100;
  bool show_features = true;
  bool show_singular_points = true;
  bool show_blocked_orientations = false;
};

constexpr int32_t kViewMinZoom = 25;
constexpr int32_t kViewMaxZoom = 800;

struct MainCommandState {
  bool enabled = false;
  bool checked = false;
};

// One command's state: the idle rule of the work commands, the mode conditions of
// "&Open.." and "Open file &list...", the images "&Save..." and "Save &right..." need, the
// zoom limits, the mode and view check marks; "Stop" follows the work state's Stop rule.
MainCommandState MainCommandStateOf(uint16_t command, const CommandState& work,
                                    const ViewSwitches& view);

}  // namespace dactyra
