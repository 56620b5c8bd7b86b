#include "forms/roc_form.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <QTest>
#include <cstdio>

#include "base/exception.h"
#include "pictures/roc_picture_file.h"
#include "tests/forms/modal_script.h"

namespace dactyra {
namespace {

using test::ModalScript;

// Genuine pairs with low and impostor pairs with high similarities make a curve with
// points spread over the plot.
RocScores SomePairs() {
  RocScores scores;
  for (int32_t i = 0; i < 40; ++i) {
    scores.Add(true, 20 + i * 3);
    scores.Add(false, i);
  }
  return scores;
}

TEST(RocForm, ClickNearAPointSelectsItAndTheStatusShowsIt) {
  CRocForm form(SomePairs());
  ModalScript script;
  script.OnForm<CRocForm>([](CRocForm& form) {
    EXPECT_EQ(test::ShownStatusText(form.StatusBar()), "Select a point on the curve");
    CRocView& view = form.View();
    const size_t index = 10;
    const RocPoint& point = form.Curve().at(index);
    const QPoint at(view.Layout().FarToX(point.far), view.Layout().FrrToY(point.frr));
    const QPoint click = at + QPoint(2, -2);
    QTest::mouseClick(view.Widget(), Qt::LeftButton, {}, click);
    ASSERT_FALSE(view.Selection().IsEmpty());
    // The first point within reach is picked (several may share the spot).
    const RocPoint& picked = view.SelectedPoint();
    EXPECT_LE(std::abs(view.Layout().FarToX(picked.far) - click.x()), 2);
    EXPECT_LE(std::abs(view.Layout().FrrToY(picked.frr) - click.y()), 2);
    const RocStatusTexts texts = RocPointStatus(picked);
    EXPECT_EQ(test::ShownStatusText(form.StatusBar()),
              texts.far + "|" + texts.frr + "|" + texts.threshold);
    EXPECT_EQ(texts.threshold, "Threshold: " + std::to_string(picked.threshold));

    // Far from the curve: nothing selected any more.
    QTest::mouseClick(
        view.Widget(), Qt::LeftButton, {},
        QPoint(view.Layout().left + 5, view.Layout().bottom - view.Layout().height + 5));
    EXPECT_TRUE(view.Selection().IsEmpty());
    EXPECT_EQ(test::ShownStatusText(form.StatusBar()), "Select a point on the curve");
    form.Close();
  });
  script.Start();
  form.ShowModal();
  EXPECT_TRUE(script.Finished());
}

TEST(RocForm, PictureFileMatchesTheWindow) {
  // The command-line tool's picture and the window's view, at the same size, differ only in
  // their background.
  CRocForm form(SomePairs());
  ModalScript script;
  script.OnForm<CRocForm>([](CRocForm& form) {
    QWidget* view = form.View().Widget();
    const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const std::string path = "/tmp/roc_form_test_" + std::to_string(::getpid()) + ".png";
    WriteRocPicture(path, form.Curve(), view->size());
    const QImage written(QString::fromStdString(path));
    std::remove(path.c_str());
    ASSERT_EQ(written.size(), shown.size());
    // Grid, curve and selection are drawn in full colours without blending; text edges
    // blend into the background and are left out.
    auto is_drawn = [](QRgb colour) {
      return colour == qRgb(0, 0, 0) || colour == qRgb(0, 0, 255);
    };
    int drawn = 0;
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) {
        const QRgb a = shown.pixel(x, y);
        const QRgb b = written.pixel(x, y);
        if (!is_drawn(a) && !is_drawn(b)) continue;
        ++drawn;
        if (a != b) ++differing;
      }
    }
    EXPECT_GT(drawn, 1000);
    EXPECT_EQ(differing, 0) << "of " << drawn;
    form.Close();
  });
  script.Start();
  form.ShowModal();
}

TEST(RocForm, SelectionOutsideTheCurveIsRefused) {
  CRocForm form(SomePairs());
  EXPECT_THROW(form.View().SetSelection(RocSelection{1, 0}), CException);
  EXPECT_THROW(form.View().SetSelection(RocSelection{0, 100000}), CException);
  EXPECT_TRUE(form.View().Selection().IsEmpty());
}

}  // namespace
}  // namespace dactyra
