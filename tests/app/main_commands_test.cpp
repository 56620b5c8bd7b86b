// Which main window commands are enabled and checked in each state of the work and of the
// right view: the rules the menu, the accelerators and the buttons follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/main_commands.h"

namespace dactyra::test {
namespace {

// Available whatever the work does.
const std::vector<MainCommand> kAlways = {kCmdExit,
                                          kCmdFileListEditor,
                                          kCmdAbout,
                                          kCmdZoomIn,
                                          kCmdZoomOut,
                                          kCmdZoomOne,
                                          kCmdShowFeatures,
                                          kCmdShowSingularPoints,
                                          kCmdShowBlockedOrientations};
// Refused while the window is busy.
const std::vector<MainCommand> kIdle = {
    kCmdClear,          kCmdEnrollment,    kCmdEnrollmentWithGen, kCmdVerification,
    kCmdIdentification, kCmdClearDatabase, kCmdClearMainLog,      kCmdClearScannerLog,
    kCmdCalculateRoc,   kCmdOptions,       kCmdEngineOptions,     kCmdDatabaseSettings};

std::vector<MainCommand> Join(std::vector<MainCommand> first,
                              const std::vector<MainCommand>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

CommandState Idle(ArcDemoMode mode, bool image, bool processed) {
  CommandState state;
  state.idle_commands_enabled = true;
  state.open_images_enabled = mode != kModeNone;
  state.open_file_list_enabled = mode == kModeEnrollment || mode == kModeIdentification;
  state.save_enabled = image;
  state.save_right_enabled = processed;
  state.checked_mode = mode;
  return state;
}

CommandState FileListRunning(bool stopping) {
  CommandState state;
  state.stop_enabled = !stopping;
  state.checked_mode = kModeIdentification;
  return state;
}

TEST(MainCommandsTest, EnabledCommandsFollowTheWorkState) {
  struct Case {
    const char* name;
    CommandState work;
    std::vector<MainCommand> enabled;
  };
  const Case cases[] = {
      {"start-up, mode None", Idle(kModeNone, false, false), Join(kAlways, kIdle)},
      {"idle in Enrollment", Idle(kModeEnrollment, false, false),
       Join(Join(kAlways, kIdle), {kCmdOpen, kCmdOpenFileList})},
      {"idle in Verification with both images", Idle(kModeVerification, true, true),
       Join(Join(kAlways, kIdle), {kCmdOpen, kCmdSave, kCmdSaveRight})},
      {"idle in Identification, image not processed", Idle(kModeIdentification, true, false),
       Join(Join(kAlways, kIdle), {kCmdOpen, kCmdOpenFileList, kCmdSave})},
      {"file list running", FileListRunning(false), Join(kAlways, {kCmdStop})},
      {"file list stopping", FileListRunning(true), kAlways},
  };
  for (const Case& c : cases) {
    for (const MainCommand command : AllMainCommands()) {
      const bool expected =
          std::find(c.enabled.begin(), c.enabled.end(), command) != c.enabled.end();
      EXPECT_EQ(MainCommandStateOf(command, c.work, ViewSwitches()).enabled, expected)
          << c.name << ", command " << command;
    }
  }
}

TEST(MainCommandsTest, ChecksFollowTheModeAndTheRightView) {
  ViewSwitches view;
  view.show_features = false;
  view.show_blocked_orientations = true;
  const CommandState work = Idle(kModeVerification, false, false);
  for (const MainCommand command : AllMainCommands()) {
    const bool expected = command == kCmdVerification || command == kCmdShowSingularPoints ||
                          command == kCmdShowBlockedOrientations;
    EXPECT_EQ(MainCommandStateOf(command, work, view).checked, expected) << command;
  }
}

TEST(MainCommandsTest, ZoomStopsAtItsLimits) {
  const CommandState work = Idle(kModeEnrollment, false, false);
  struct Case {
    int32_t zoom;
    bool zoom_in;
    bool zoom_out;
  };
  for (const Case& c : {Case{25, true, false}, Case{100, true, true}, Case{800, false, true}}) {
    ViewSwitches view;
    view.zoom = c.zoom;
    EXPECT_EQ(MainCommandStateOf(kCmdZoomIn, work, view).enabled, c.zoom_in) << c.zoom;
    EXPECT_EQ(MainCommandStateOf(kCmdZoomOut, work, view).enabled, c.zoom_out) << c.zoom;
  }
}

}  // namespace
}  // namespace dactyra::test
