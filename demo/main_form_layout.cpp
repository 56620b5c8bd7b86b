// The main form's controls and where they go: the two views over the three panels, the
// splitters between them and the status bar along the bottom.
#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <algorithm>

#include "demo/main_form.h"
#include "ui/bars.h"
#include "ui/buttons.h"
#include "ui/edits.h"
#include "ui/fingerprint_view.h"
#include "ui/list_view.h"
#include "ui/panels.h"
#include "ui/static_controls.h"

namespace dactyra {
namespace {

constexpr int32_t kGap = 8;
constexpr int32_t kBarHeight = 16;
constexpr int32_t kButtonWidth = 80;
constexpr int32_t kButtonHeight = 26;
constexpr int32_t kStatusBarHeight = 22;
constexpr int32_t kRecordsPartWidth = 250;

int32_t LineHeight() {
  return QFontMetrics(QApplication::font()).height() + 2;
}

// The main log panel's strip: activity, progress bar and progress label, 8 pixels apart.
int32_t TaskStripHeight() {
  return 4 * kGap + 2 * LineHeight() + kBarHeight;
}

// The identification panel's strip: progress bar and label.
int32_t IdentificationStripHeight() {
  return 3 * kGap + LineHeight() + kBarHeight;
}

// The least a log shows: a few lines above its horizontal scroll bar.
constexpr int32_t kLogLines = 3;
// The least each view keeps, across and down.
constexpr int32_t kViewsLeast = 120;

// The width of the longest text a panel's strip shows, so that it keeps a word or two.
int32_t StripTextLeast() {
  return QFontMetrics(QApplication::font())
      .horizontalAdvance(QStringLiteral("Waiting for image(s)"));
}

CRichEdit* NewLogEdit() {
  auto* edit = new CRichEdit;
  edit->SetReadOnly(true);
  edit->SetScrollBars(true, true);
  edit->SetTabStop(true);
  return edit;
}

CLabel* NewLabel() {
  auto* label = new CLabel;
  label->SetNoPrefix(true);
  label->SetEllipsis(CLabel::Ellipsis::kEnd);
  return label;
}

}  // namespace

void CMainForm::CreateControls() {
  CreateViews();
  main_splitter_ = new CHSplitter;
  main_splitter_->SetRatio(0.6f);
  AddControl(main_splitter_);
  panels_ = new CPanel;
  AddControl(panels_);
  CreateMainLogPanel();
  CreateScannerLogPanel();
  CreateResultsPanel();
  status_bar_ = new CStatusBar;
  status_bar_->InsertPart(0, kRecordsPartWidth, "");
  status_bar_->InsertPart(1, -1, "");
  AddControl(status_bar_);
  main_splitter_->SetFollowing(status_bar_);
  SetLeastSize();
  LayOut();
}

void CMainForm::CreateViews() {
  views_ = new CPanel;
  AddControl(views_);
  left_view_ = new CArcView;
  left_view_->SetShowFeatures(false);
  left_view_->SetEmptyText(
      "The current image shows here.\n\nOpen images with File > Open.. (Ctrl+O), run a file "
      "list with File > Open file list... (Ctrl+Shift+O), or place a finger on a scanner.");
  views_->AddControl(left_view_);
  views_splitter_ = new CVSplitter;
  views_->AddControl(views_splitter_);
  right_view_ = new CArcView;
  // The processed image runs from green to white, the current image from black to white.
  right_view_->SetColors(qRgb(0, 230, 0), qRgb(255, 255, 255));
  right_view_->SetEmptyText(
      "The processed image and the features found in it show here.\n\nThe Mode menu chooses "
      "what happens to each image: enrollment, verification or identification.");
  views_->AddControl(right_view_);
}

void CMainForm::CreateMainLogPanel() {
  main_log_panel_ = new CCaptionPanel;
  main_log_panel_->SetText("Main log");
  panels_->AddControl(main_log_panel_);
  task_panel_ = new CPanel;
  main_log_panel_->AddControl(task_panel_);
  activity_label_ = NewLabel();
  task_panel_->AddControl(activity_label_);
  task_bar_ = new CProgressBar;
  task_bar_->Show(false);
  task_panel_->AddControl(task_bar_);
  task_label_ = NewLabel();
  task_label_->Show(false);
  task_panel_->AddControl(task_label_);
  stop_button_ = new CButton;
  stop_button_->SetText("Stop");
  stop_button_->SetTabStop(true);
  stop_button_->Enable(false);
  task_panel_->AddControl(stop_button_);
  main_log_edit_ = NewLogEdit();
  main_log_panel_->AddControl(main_log_edit_);
  first_panel_splitter_ = new CVSplitter;
  first_panel_splitter_->SetRatio(0.4f);
  panels_->AddControl(first_panel_splitter_);
}

void CMainForm::CreateScannerLogPanel() {
  scanner_log_panel_ = new CCaptionPanel;
  scanner_log_panel_->SetText("Scanner log");
  panels_->AddControl(scanner_log_panel_);
  scanner_log_edit_ = NewLogEdit();
  scanner_log_panel_->AddControl(scanner_log_edit_);
  second_panel_splitter_ = new CVSplitter;
  second_panel_splitter_->SetRatio(0.333f);
  second_panel_splitter_->SetPrevious(first_panel_splitter_);
  panels_->AddControl(second_panel_splitter_);
}

void CMainForm::CreateResultsPanel() {
  results_panel_ = new CCaptionPanel;
  results_panel_->SetText("Identification results");
  panels_->AddControl(results_panel_);
  identification_panel_ = new CPanel;
  results_panel_->AddControl(identification_panel_);
  identification_bar_ = new CProgressBar;
  identification_bar_->Show(false);
  identification_panel_->AddControl(identification_bar_);
  identification_label_ = NewLabel();
  identification_label_->Show(false);
  identification_panel_->AddControl(identification_label_);
  identification_stop_button_ = new CButton;
  identification_stop_button_->SetText("Stop");
  identification_stop_button_->SetTabStop(true);
  identification_stop_button_->Enable(false);
  identification_panel_->AddControl(identification_stop_button_);
  results_ = new CListView;
  results_->SetTabStop(true);
  results_->AddColumn("G", 30);
  results_->AddColumn("Result", 50);
  results_->AddColumn("Similarity", 60);
  results_->AddColumn("Record ID", 70);
  results_->AddColumn("Finger ID", 250);
  results_panel_->AddControl(results_);
}

void CMainForm::SetLeastSize() {
  // Each panel keeps its strip (text and Stop button) and its log or list a few lines high,
  // the views some room for the image, the status bar both its parts: the splitters move
  // their ratio's share as far as that needs, and the window is no smaller.
  const int32_t strip_panel_width = 3 * kGap + kButtonWidth + StripTextLeast();
  const int32_t log_panel_width = StripTextLeast();
  const int32_t scroll_bar = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int32_t log = kLogLines * LineHeight() + scroll_bar + 2 * kGap;
  const int32_t panel_height = CCaptionPanel::CaptionHeight() + TaskStripHeight() + log;
  const int32_t bar = CSplitter::kThickness;
  main_splitter_->SetLeastLengths(kViewsLeast, panel_height);
  views_splitter_->SetLeastLengths(kViewsLeast, kViewsLeast);
  first_panel_splitter_->SetLeastLengths(strip_panel_width,
                                         log_panel_width + bar + strip_panel_width);
  second_panel_splitter_->SetLeastLengths(log_panel_width, strip_panel_width);
  const int32_t width = std::max({2 * strip_panel_width + log_panel_width + 2 * bar,
                                  2 * kViewsLeast + bar, kRecordsPartWidth + StripTextLeast()});
  SetMinimumClientSize(width, kViewsLeast + bar + panel_height + kStatusBarHeight);
}

void CMainForm::LayOut() {
  const int32_t width = Width();
  const int32_t height = Height();
  status_bar_->SetBounds(0, std::max(height - kStatusBarHeight, 0), width, kStatusBarHeight);
  main_splitter_->Layout(0, width, views_, panels_);

  views_splitter_->Layout(0, views_->Height(), left_view_, right_view_);
  first_panel_splitter_->Layout(0, panels_->Height(), main_log_panel_, scanner_log_panel_);
  second_panel_splitter_->Layout(0, panels_->Height(), scanner_log_panel_, results_panel_);

  const int32_t caption = CCaptionPanel::CaptionHeight();
  scanner_log_edit_->SetBounds(0, 0, scanner_log_panel_->Width(),
                               std::max(scanner_log_panel_->Height() - caption, 0));
  LayOutMainLogPanel();
  LayOutResultsPanel();
}

void CMainForm::LayOutMainLogPanel() {
  const int32_t width = main_log_panel_->Width();
  const int32_t client_height =
      std::max(main_log_panel_->Height() - CCaptionPanel::CaptionHeight(), 0);
  const int32_t strip = std::min(TaskStripHeight(), client_height);
  task_panel_->SetBounds(0, 0, width, strip);
  const int32_t line = LineHeight();
  const int32_t text_width = std::max(width - 3 * kGap - kButtonWidth, 0);
  int32_t y = kGap;
  activity_label_->SetBounds(kGap, y, text_width, line);
  y += line + kGap;
  task_bar_->SetBounds(kGap, y, text_width, kBarHeight);
  y += kBarHeight + kGap;
  task_label_->SetBounds(kGap, y, text_width, line);
  stop_button_->SetBounds(std::max(width - kGap - kButtonWidth, 0), (strip - kButtonHeight) / 2,
                          kButtonWidth, kButtonHeight);
  main_log_edit_->SetBounds(0, strip, width, std::max(client_height - strip, 0));
}

void CMainForm::LayOutResultsPanel() {
  const int32_t width = results_panel_->Width();
  const int32_t client_height =
      std::max(results_panel_->Height() - CCaptionPanel::CaptionHeight(), 0);
  const int32_t strip = std::min(IdentificationStripHeight(), client_height);
  identification_panel_->SetBounds(0, 0, width, strip);
  const int32_t text_width = std::max(width - 3 * kGap - kButtonWidth, 0);
  identification_bar_->SetBounds(kGap, kGap, text_width, kBarHeight);
  identification_label_->SetBounds(kGap, 2 * kGap + kBarHeight, text_width, LineHeight());
  identification_stop_button_->SetBounds(std::max(width - kGap - kButtonWidth, 0),
                                         (strip - kButtonHeight) / 2, kButtonWidth, kButtonHeight);
  results_->SetBounds(0, strip, width, std::max(client_height - strip, 0));
}

void CMainForm::OnResize(int32_t, int32_t) {
  LayOut();
}

}  // namespace dactyra
