// The application object: one per process, its identity fixed while it runs, and Run giving
// the main form's modal result.
#include <gtest/gtest.h>

#include "tests/support/expect_error.h"
#include "tests/ui/ui_test_support.h"
#include "ui/application.h"

namespace dactyra::test {
namespace {

TEST(ApplicationTest, OnlyOneApplicationExists) {
  ASSERT_NE(GetApplication(), nullptr);
  EXPECT_EQ(GetApplication()->Name(), "Framework Test");
  EXPECT_FALSE(GetApplication()->OsName().empty());
  ExpectError([] { CApplication second; }, "Another instance of application already exists");
}

TEST(ApplicationTest, RunShowsTheMainFormAndItsIdentityStaysFixed) {
  auto* application = dynamic_cast<CGUIApplication*>(GetApplication());
  ASSERT_NE(application, nullptr);
  EXPECT_EQ(application->Run(nullptr), 0);
  auto* main_form = new ScriptedForm;
  main_form->on_first_show = [&] {
    EXPECT_TRUE(application->IsRunning());
    EXPECT_EQ(application->MainForm(), main_form);
    ExpectError([&] { application->SetName("Other"); }, "Application is running");
    ExpectError([&] { application->Run(new ScriptedForm); }, "Application is already running");
    ExpectError([&] { application->Run(nullptr); }, "Application is running");
    main_form->EndModal(7);
  };
  EXPECT_EQ(application->Run(main_form), 7);  // the form is deleted by Run
  EXPECT_FALSE(application->IsRunning());
  EXPECT_EQ(application->MainForm(), nullptr);
}

}  // namespace
}  // namespace dactyra::test
