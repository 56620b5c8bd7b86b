#include "forms/about_form.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <memory>

#include "base/exception.h"
#include "base/text.h"
#include "dactyra/engine.h"
#include "facade/engine_facade.h"
#include "ui/application.h"
#include "ui/buttons.h"
#include "ui/static_controls.h"

namespace dactyra {
namespace {

// Pixels, as the form has always been laid out.
constexpr int32_t kGap = 8;
constexpr int32_t kBlockWidth = 420;
constexpr int32_t kGroupIndent = 8;
constexpr int32_t kGroupLineWidth = 404;
constexpr int32_t kLineGap = 8;
constexpr int32_t kBlockGap = 12;
constexpr int32_t kGroupTitleHeight = 20;
constexpr int32_t kButtonWidth = 80;
constexpr int32_t kButtonHeight = 26;

constexpr int kPictureWidth = 80;
constexpr int kPictureHeight = 104;

// The height a text needs at the width, wrapped at words.
int32_t TextHeight(const std::string& text, int32_t width) {
  const QFontMetrics metrics(QApplication::font());
  if (text.empty()) return metrics.height();
  return metrics
      .boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, QString::fromStdString(text))
      .height();
}

CLabel* AddLine(CControl* parent, const std::string& text, int32_t x, int32_t y, int32_t width) {
  auto* label = new CLabel;
  parent->AddControl(label);
  label->SetNoPrefix(true);
  label->SetWordWrap(true);
  label->SetText(text);
  label->SetBounds(x, y, width, TextHeight(text, width));
  return label;
}

// Two lines inside a titled frame; returns the frame's height.
int32_t AddGroup(CControl* parent, const std::string& title, const std::string& first,
                 const std::string& second, int32_t x, int32_t y) {
  auto* group = new CGroupBox;
  parent->AddControl(group);
  group->SetText(title);
  CLabel* first_line = AddLine(group, first, kGroupIndent, kGroupTitleHeight, kGroupLineWidth);
  CLabel* second_line = AddLine(group, second, kGroupIndent,
                                first_line->Y() + first_line->Height() + kLineGap, kGroupLineWidth);
  const int32_t height = second_line->Y() + second_line->Height() + kGap;
  group->SetBounds(x, y, kBlockWidth, height);
  return height;
}

ComponentIdentity ReadEngineIdentity() {
  ComponentIdentity engine;
  try {
    engine.name = EngineNameText();
    engine.version_high = GetEngineUnsigned(DACTYRA_PARAM_VERSION);
    engine.version_low = GetEngineUnsigned(DACTYRA_PARAM_VERSION_BUILD);
    engine.notice = EngineNoticeText();
  } catch (const CException& error) {
    engine.notice = error.Message();
  }
  return engine;
}

}  // namespace

std::string ComponentVersionText(const ComponentIdentity& component) {
  return FormatText("%s    Version %u.%u.%u.%u", component.name.c_str(),
                    component.version_high >> 16, component.version_high & 0xFFFFu,
                    component.version_low >> 16, component.version_low & 0xFFFFu);
}

AboutFacts ReadAboutFacts(const ComponentIdentity& scanner_manager) {
  AboutFacts facts;
  if (const CApplication* application = GetApplication(); application != nullptr) {
    facts.application.name = application->Name();
    facts.application.version_high = application->VersionHigh();
    facts.application.version_low = application->VersionLow();
    facts.application.notice = application->LegalNotice();
  }
  facts.engine = ReadEngineIdentity();
  facts.scanner_manager = scanner_manager;
  facts.operating_system = ReadOperatingSystemFacts();
  return facts;
}

QImage DrawAboutPicture(qreal pixel_ratio) {
  QImage image(qRound(kPictureWidth * pixel_ratio), qRound(kPictureHeight * pixel_ratio),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(pixel_ratio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // A pad of light paper with a soft edge.
  painter.setPen(QPen(QColor(70, 96, 140), 1.5));
  painter.setBrush(QColor(236, 242, 250));
  painter.drawRoundedRect(QRectF(1, 1, kPictureWidth - 2, kPictureHeight - 2), 10, 10);
  // Ridges: arcs around a core below the centre, open at the bottom like a loop pattern,
  // each a little flatter than a circle.
  const QPointF core(kPictureWidth / 2.0, kPictureHeight * 0.52);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(30, 50, 90), 2.2, Qt::SolidLine, Qt::RoundCap));
  for (int ridge = 0; ridge < 7; ++ridge) {
    const double rx = 5 + ridge * 4.6;
    const double ry = 7 + ridge * 5.6;
    const QRectF box(core.x() - rx, core.y() - ry, 2 * rx, 2 * ry);
    // Qt's arcs run counter-clockwise from 3 o'clock in 1/16 degree.
    const int start = (ridge % 2 == 0 ? -30 : -20) * 16;
    const int span = (ridge % 2 == 0 ? 240 : 220) * 16;
    painter.drawArc(box, start, span);
  }
  // The lower ridges run across, bending down at the sides.
  for (int ridge = 0; ridge < 3; ++ridge) {
    QPainterPath path;
    const double y = kPictureHeight * 0.80 + ridge * 5.5;
    path.moveTo(10, y - 6);
    path.cubicTo(28, y + 3, 52, y + 3, kPictureWidth - 10, y - 6);
    painter.drawPath(path);
  }
  return image;
}

CAboutForm::CAboutForm(const AboutFacts& facts) {
  SetText("About");
  SetMaximizeBox(false);
  SetMinimizeBox(false);
  SetDialogFrame(true);
  SetPositionMode(FormPosition::kCenterParent);
  CreateControls(facts);
}

void CAboutForm::CreateControls(const AboutFacts& facts) {
  auto* picture = new CPicture;
  AddControl(picture);
  picture->SetBitmap(DrawAboutPicture(qApp->devicePixelRatio()));
  picture->SetBounds(kGap, kGap, kPictureWidth, kPictureHeight);

  const int32_t x = kGap + kPictureWidth + kGap;
  int32_t y = kGap;
  CLabel* version = AddLine(this, ComponentVersionText(facts.application), x, y, kBlockWidth);
  CLabel* notice = AddLine(this, facts.application.notice, x,
                           version->Y() + version->Height() + kLineGap, kBlockWidth);
  y = notice->Y() + notice->Height() + kBlockGap;
  y += AddGroup(this, "Operating system", OperatingSystemVersionText(facts.operating_system),
                ServicePackText(facts.operating_system), x, y) +
       kBlockGap;
  y += AddGroup(this, "Fingerprint engine", ComponentVersionText(facts.engine), facts.engine.notice,
                x, y) +
       kBlockGap;
  y += AddGroup(this, "Scanner manager", ComponentVersionText(facts.scanner_manager),
                facts.scanner_manager.notice, x, y);

  auto* ok = new CButton;
  AddControl(ok);
  ok->SetText("OK");
  ok->SetDefault(true);
  ok->SetCancel(true);
  ok->SetModalResult(kModalResultOk);
  const int32_t right = x + kBlockWidth;
  ok->SetBounds(right - kButtonWidth, y + kGap, kButtonWidth, kButtonHeight);
  SetClientSize(right + kGap, std::max(ok->Y() + kButtonHeight, kGap + kPictureHeight) + kGap);
  SetFocusedControl(ok);
}

void ShowAboutForm(CForm* owner, const ComponentIdentity& scanner_manager) {
  auto form = std::make_unique<CAboutForm>(ReadAboutFacts(scanner_manager));
  if (owner != nullptr) form->SetParent(owner);
  form->ShowModal();
}

}  // namespace dactyra
