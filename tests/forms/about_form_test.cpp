#include "forms/about_form.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "tests/forms/modal_script.h"

namespace dactyra {
namespace {

using test::ModalScript;

TEST(AboutForm, VersionWordsSplitIntoFourNumbers) {
  EXPECT_EQ(ComponentVersionText({"DactyraDemo", 0x00010002, 0x00000002, ""}),
            "DactyraDemo    Version 1.2.0.2");
  EXPECT_EQ(ComponentVersionText({"x", 0xFFFF0000, 0x0001FFFF, ""}),
            "x    Version 65535.0.1.65535");
}

TEST(AboutForm, ShowsEveryComponentAndTheSystem) {
  AboutFacts facts;
  facts.application = {"DactyraDemo", 0x00010002, 0x00000002, "Demo notice"};
  facts.engine = {"Dactyra engine", 0x00010002, 0x00010000, "Engine notice"};
  facts.scanner_manager = {"Scanner manager", 0x00010000, 0, "Scanners notice"};
  facts.operating_system = OperatingSystemFactsFrom("Linux", "6.1.0-18-amd64");
  CAboutForm form(facts);
  ModalScript script;
  std::vector<std::string> texts;
  script.OnForm<CAboutForm>([&texts](CAboutForm& about) {
    for (QLabel* label : about.Widget()->findChildren<QLabel*>()) {
      if (!label->text().isEmpty()) texts.push_back(label->text().toStdString());
    }
    about.Close();
  });
  script.Start();
  form.ShowModal();
  const std::vector<std::string> expected = {
      "DactyraDemo    Version 1.2.0.2",     "Demo notice",
      "Linux. Version 6.1 (Build 0)",       "Service Pack Version 0.0",
      "Dactyra engine    Version 1.2.1.0",  "Engine notice",
      "Scanner manager    Version 1.0.0.0", "Scanners notice"};
  EXPECT_EQ(texts, expected);
}

TEST(AboutForm, PictureIsDrawn) {
  const QImage picture = DrawAboutPicture();
  EXPECT_FALSE(picture.isNull());
  // Ridges cross the middle column.
  int dark = 0;
  for (int y = 0; y < picture.height(); ++y) {
    if (qGray(picture.pixel(picture.width() / 2, y)) < 100 &&
        qAlpha(picture.pixel(picture.width() / 2, y)) > 200)
      ++dark;
  }
  EXPECT_GE(dark, 5);
}

}  // namespace
}  // namespace dactyra
