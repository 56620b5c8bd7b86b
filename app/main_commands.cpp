#include "app/main_commands.h"

namespace dactyra {

const std::vector<MainCommand>& AllMainCommands() {
  static const std::vector<MainCommand> commands = {
      kCmdOpen,
      kCmdOpenFileList,
      kCmdSave,
      kCmdSaveRight,
      kCmdClear,
      kCmdStop,
      kCmdExit,
      kCmdEnrollment,
      kCmdEnrollmentWithGen,
      kCmdVerification,
      kCmdIdentification,
      kCmdZoomIn,
      kCmdZoomOut,
      kCmdZoomOne,
      kCmdShowFeatures,
      kCmdShowSingularPoints,
      kCmdShowBlockedOrientations,
      kCmdFileListEditor,
      kCmdCalculateRoc,
      kCmdClearDatabase,
      kCmdClearMainLog,
      kCmdClearScannerLog,
      kCmdOptions,
      kCmdEngineOptions,
      kCmdDatabaseSettings,
      kCmdAbout,
  };
  return commands;
}

ArcDemoMode ModeOfCommand(uint16_t command) {
  switch (command) {
    case kCmdEnrollment:
      return kModeEnrollment;
    case kCmdEnrollmentWithGen:
      return kModeEnrollmentWithGen;
    case kCmdVerification:
      return kModeVerification;
    case kCmdIdentification:
      return kModeIdentification;
    default:
      return kModeNone;
  }
}

uint16_t CommandOfMode(ArcDemoMode mode) {
  switch (mode) {
    case kModeEnrollment:
      return kCmdEnrollment;
    case kModeEnrollmentWithGen:
      return kCmdEnrollmentWithGen;
    case kModeVerification:
      return kCmdVerification;
    case kModeIdentification:
      return kCmdIdentification;
    default:
      return 0;
  }
}

MainCommandState MainCommandStateOf(uint16_t command, const CommandState& work,
                                    const ViewSwitches& view) {
  MainCommandState state;
  switch (command) {
    case kCmdClear:
    case kCmdClearDatabase:
    case kCmdClearMainLog:
    case kCmdClearScannerLog:
    case kCmdCalculateRoc:
    case kCmdOptions:
    case kCmdEngineOptions:
    case kCmdDatabaseSettings:
      state.enabled = work.idle_commands_enabled;
      break;
    case kCmdEnrollment:
    case kCmdEnrollmentWithGen:
    case kCmdVerification:
    case kCmdIdentification:
      state.enabled = work.idle_commands_enabled;
      state.checked = work.checked_mode == ModeOfCommand(command);
      break;
    case kCmdOpen:
      state.enabled = work.open_images_enabled;
      break;
    case kCmdOpenFileList:
      state.enabled = work.open_file_list_enabled;
      break;
    case kCmdSave:
      state.enabled = work.save_enabled;
      break;
    case kCmdSaveRight:
      state.enabled = work.save_right_enabled;
      break;
    case kCmdStop:
      state.enabled = work.stop_enabled;
      break;
    case kCmdZoomIn:
      state.enabled = view.zoom != kViewMaxZoom;
      break;
    case kCmdZoomOut:
      state.enabled = view.zoom != kViewMinZoom;
      break;
    case kCmdShowFeatures:
      state.enabled = true;
      state.checked = view.show_features;
      break;
    case kCmdShowSingularPoints:
      state.enabled = true;
      state.checked = view.show_singular_points;
      break;
    case kCmdShowBlockedOrientations:
      state.enabled = true;
      state.checked = view.show_blocked_orientations;
      break;
    case kCmdZoomOne:
    case kCmdExit:
    case kCmdFileListEditor:
    case kCmdAbout:
      state.enabled = true;
      break;
    default:
      break;
  }
  return state;
}

}  // namespace dactyra
