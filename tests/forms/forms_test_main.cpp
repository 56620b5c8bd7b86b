// The forms' tests run inside one application object, as the program does.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ui/application.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Offscreen unless told otherwise, also when CTest lists the tests.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  dactyra::CGUIApplication application(argc, argv);
  application.SetName("DactyraDemo");
  return RUN_ALL_TESTS();
}
