// A small program that shows the window framework at work: a form with every control
// wrapper, a menu with shortcut keys, the open, save and folder dialogs, the input form, an
// error box, and a fingerprint view showing an image with the minutiae the engine extracted.
//
//   framework_sample [image] [--grab folder]
//
// With --grab the program saves pictures of the form and of the view into the folder and
// ends by itself.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/log.h"
#include "dactyra/engine.h"
#include "facade/engine_facade.h"
#include "facade/unpacked_features.h"
#include "imaging/gray_image.h"
#include "imaging/image_format.h"
#include "ui/application.h"
#include "ui/bars.h"
#include "ui/buttons.h"
#include "ui/combo_box.h"
#include "ui/dialogs.h"
#include "ui/edits.h"
#include "ui/fingerprint_view.h"
#include "ui/form.h"
#include "ui/gui_log_output.h"
#include "ui/input_form.h"
#include "ui/list_view.h"
#include "ui/panels.h"
#include "ui/static_controls.h"

namespace dactyra {
namespace {

enum Command : uint16_t {
  kOpen = 100,
  kSaveAs,
  kChooseFolder,
  kAskFingerId,
  kFail,
  kExit,
  kZoomIn,
  kZoomOut,
  kZoomOne,
  kShowFeatures,
  kShowSingularPoints,
  kShowOrientations,
};

const std::vector<MenuEntry> kMenu = {
    {MenuEntry::kPopup, "&File", 0},
    {MenuEntry::kItem, "&Open image...", kOpen},
    {MenuEntry::kItem, "Save image &as...", kSaveAs},
    {MenuEntry::kItem, "Choose &folder...", kChooseFolder},
    {MenuEntry::kSeparator, nullptr, 0},
    {MenuEntry::kItem, "Ask a finger &ID...", kAskFingerId},
    {MenuEntry::kItem, "Raise an &error", kFail},
    {MenuEntry::kSeparator, nullptr, 0},
    {MenuEntry::kItem, "E&xit", kExit},
    {MenuEntry::kEnd, nullptr, 0},
    {MenuEntry::kPopup, "&View", 0},
    {MenuEntry::kItem, "Zoom &in", kZoomIn},
    {MenuEntry::kItem, "Zoom &out", kZoomOut},
    {MenuEntry::kItem, "Zoom &1:1", kZoomOne},
    {MenuEntry::kSeparator, nullptr, 0},
    {MenuEntry::kItem, "Show &features", kShowFeatures},
    {MenuEntry::kItem, "    Show &singular points", kShowSingularPoints},
    {MenuEntry::kItem, "    Show &blocked orientations", kShowOrientations},
    {MenuEntry::kEnd, nullptr, 0},
};

const std::vector<AcceleratorEntry> kAccelerators = {
    {Qt::CTRL | Qt::Key_O, kOpen},
    {Qt::CTRL | Qt::Key_S, kSaveAs},
    {Qt::CTRL | Qt::SHIFT | Qt::Key_F, kChooseFolder},
    {Qt::CTRL | Qt::Key_I, kAskFingerId},
    {Qt::CTRL | Qt::Key_E, kFail},
    {Qt::CTRL | Qt::Key_Q, kExit},
    {Qt::CTRL | Qt::Key_Up, kZoomIn},
    {Qt::CTRL | Qt::Key_Down, kZoomOut},
    {Qt::CTRL | Qt::Key_1, kZoomOne},
    {QKeyCombination(Qt::Key_F5), kShowFeatures},
};

constexpr int32_t kZooms[] = {25, 50, 100, 200, 400, 800};

class SampleForm : public CForm {
 public:
  SampleForm(const std::string& image_file, const std::string& grab_folder)
      : grab_folder_(grab_folder) {
    SetText("Framework sample");
    SetClientSize(960, 640);
    SetPositionMode(FormPosition::kCenterParent);
    BuildControls();
    log_output_ = std::make_unique<CEditLogOutput>(log_edit_);
    log_.SetControl(log_output_.get());
    log_.WriteLine(std::string("Framework sample started."));
    if (!image_file.empty()) LoadImage(image_file);
  }
  ~SampleForm() override { log_.SetControl(nullptr); }

 protected:
  std::vector<MenuEntry> GetMenuTable() const override { return kMenu; }
  std::vector<AcceleratorEntry> GetAcceleratorTable() const override { return kAccelerators; }

  void OnFirstShow() override {
    SyncChecks();
    LayOut();
    if (!grab_folder_.empty()) QTimer::singleShot(500, Bridge(), [this] { Grab(); });
  }

  void OnResize(int32_t, int32_t) override { LayOut(); }

  void OnCommand(int32_t id, int32_t code, CControl* control) override {
    if (control == nullptr) return RunMenuCommand(id);
    if (control == extract_button_ && code == kCommandClicked) Extract();
    if (control == clear_button_ && code == kCommandClicked) log_.ClearLog();
    if (control == features_box_ && code == kCommandClicked) {
      view_->SetShowFeatures(features_box_->IsChecked());
      SyncChecks();
    }
    if (control == zoom_bar_ && code == kCommandScrolled) {
      view_->SetZoom(kZooms[zoom_bar_->GetPosition()]);
      SyncChecks();
    }
    if (control == splitter_ && code == kCommandSplitterMoved) LayOut();
    if (control == kind_box_ && code == kCommandSelectionChanged) {
      log_.WriteLine("Colour ramp: %s", kind_box_->GetText().c_str());
      const bool green = kind_box_->GetSelected() == 1;
      view_->SetColors(green ? qRgb(0, 255, 0) : qRgb(0, 0, 0), qRgb(255, 255, 255));
      view_->UpdateImage();
    }
  }

 private:
  void BuildControls() {
    auto* group = Add(new CGroupBox, 8, 8, 300, 232);
    group->SetText("Image");
    auto* label = new CLabel;
    label->SetText("&Finger ID:");
    label->SetBounds(12, 28, 70, 20);
    group->AddControl(label);
    finger_id_ = new CEdit;
    finger_id_->SetBounds(88, 24, 200, 24);
    finger_id_->SetText("101_1");
    group->AddControl(finger_id_);
    kind_box_ = new CComboBox;
    kind_box_->SetKind(CComboBox::Kind::kDropDownList);
    kind_box_->AddItem("Black to white");
    kind_box_->AddItem("Green to white");
    kind_box_->SetSelected(0);
    kind_box_->SetBounds(88, 56, 200, 26);
    group->AddControl(kind_box_);
    auto* ramp_label = new CLabel;
    ramp_label->SetText("Ramp:");
    ramp_label->SetBounds(12, 60, 70, 20);
    group->AddControl(ramp_label);
    features_box_ = new CCheckBox;
    features_box_->SetText("Show features");
    features_box_->SetBounds(12, 92, 140, 22);
    features_box_->SetChecked(true);
    group->AddControl(features_box_);
    zoom_bar_ = new CTrackBar;
    zoom_bar_->SetRange(0, 5);
    zoom_bar_->SetPosition(2);
    zoom_bar_->SetBounds(12, 122, 276, 30);
    group->AddControl(zoom_bar_);
    minutiae_bar_ = new CProgressBar;
    minutiae_bar_->SetBounds(12, 162, 276, 16);
    group->AddControl(minutiae_bar_);
    extract_button_ = new CButton;
    extract_button_->SetText("&Extract");
    extract_button_->SetDefault(true);
    extract_button_->SetBounds(12, 192, 90, 28);
    group->AddControl(extract_button_);
    clear_button_ = new CButton;
    clear_button_->SetText("&Clear log");
    clear_button_->SetBounds(110, 192, 90, 28);
    group->AddControl(clear_button_);
    picture_ = Add(new CPicture, 8, 248, 64, 64);
    minutiae_list_ = Add(new CListView, 80, 248, 228, 340);
    minutiae_list_->AddColumn("X", 60);
    minutiae_list_->AddColumn("Y", 60);
    minutiae_list_->AddColumn("Direction", 80);
    minutiae_list_->SetTextProvider([this](int32_t item, int32_t column) {
      const Minutia& m = features_.minutiae[static_cast<size_t>(item)];
      return std::to_string(column == 0 ? m.x : column == 1 ? m.y : m.direction);
    });
    view_panel_ = Add(new CCaptionPanel, 316, 8, 636, 400);
    view_panel_->SetText("Fingerprint");
    view_ = new CArcView;
    view_panel_->AddControl(view_);
    splitter_ = Add(new CHSplitter, 316, 408, 636, 4);
    splitter_->SetRatio(0.72f);
    log_panel_ = Add(new CCaptionPanel, 316, 412, 636, 180);
    log_panel_->SetText("Log");
    log_edit_ = new CRichEdit;
    log_edit_->SetReadOnly(true);
    log_edit_->SetScrollBars(true, false);
    log_panel_->AddControl(log_edit_);
    status_ = Add(new CStatusBar, 0, 616, 960, 24);
    status_->InsertPart(0, 200, "No image");
    status_->InsertPart(1, 200, "");
    status_->InsertPart(2, -1, "Ctrl+O opens an image");
    SetFocusedControl(finger_id_);
  }

  template <typename Control>
  Control* Add(Control* control, int32_t x, int32_t y, int32_t width, int32_t height) {
    control->SetBounds(x, y, width, height);
    AddControl(control);
    return control;
  }

  void LayOut() {
    const int32_t status_height = 24;
    status_->SetBounds(0, Height() - status_height, Width(), status_height);
    splitter_->SetFollowing(status_);
    const int32_t right = 316;
    splitter_->Layout(right, Width() - right - 8, view_panel_, log_panel_);
    view_panel_->SetBounds(right, view_panel_->Y() + 8, view_panel_->Width(),
                           view_panel_->Height() - 8);
    const int32_t caption = CCaptionPanel::CaptionHeight();
    view_->SetBounds(0, 0, view_panel_->Width(), view_panel_->Height() - caption);
    log_edit_->SetBounds(0, 0, log_panel_->Width(), log_panel_->Height() - caption);
    minutiae_list_->SetBounds(80, 248, 228, Height() - status_height - 256);
  }

  void RunMenuCommand(int32_t id) {
    switch (id) {
      case kOpen:
        return OpenImage();
      case kSaveAs:
        return SaveImage();
      case kChooseFolder: {
        std::string folder = QDir::homePath().toStdString();
        if (ChooseFolder(this, "Choose a folder", folder, true, true)) {
          log_.WriteLine("Folder: %s", folder.c_str());
        }
        return;
      }
      case kAskFingerId: {
        std::string finger_id = finger_id_->GetText();
        if (InputText(this, "Finger ID", "Finger ID of the image:", finger_id)) {
          finger_id_->SetText(finger_id);
          log_.WriteLine("Finger ID: %s", finger_id.c_str());
        }
        return;
      }
      case kFail:
        throw CException("Can not do what was asked: this command always fails");
      case kExit:
        return EndModal(kModalResultOk);
      case kZoomIn:
        view_->ZoomIn();
        break;
      case kZoomOut:
        view_->ZoomOut();
        break;
      case kZoomOne:
        view_->SetZoom(100);
        break;
      case kShowFeatures:
        view_->SetShowFeatures(!view_->ShowFeatures());
        break;
      case kShowSingularPoints:
        view_->SetShowSingularPoints(!view_->ShowSingularPoints());
        break;
      case kShowOrientations:
        view_->SetShowOrientations(!view_->ShowOrientations());
        break;
    }
    SyncChecks();
  }

  void SyncChecks() {
    MainMenu()->FindByCommand(kShowFeatures)->SetChecked(view_->ShowFeatures());
    MainMenu()->FindByCommand(kShowSingularPoints)->SetChecked(view_->ShowSingularPoints());
    MainMenu()->FindByCommand(kShowOrientations)->SetChecked(view_->ShowOrientations());
    MainMenu()->FindByCommand(kShowSingularPoints)->SetEnabled(view_->ShowFeatures());
    MainMenu()->FindByCommand(kShowOrientations)->SetEnabled(view_->ShowFeatures());
    features_box_->SetChecked(view_->ShowFeatures());
    for (int32_t i = 0; i < 6; ++i) {
      if (kZooms[i] == view_->Zoom()) zoom_bar_->SetPosition(i);
    }
    status_->SetPartText(1, "Zoom " + std::to_string(view_->Zoom()) + " %");
  }

  void OpenImage() {
    open_dialog_.filter = GetOpenFilter(true, true, true);
    if (open_dialog_.Execute(this) != kDialogOk) return;
    LoadImage(open_dialog_.file_name);
  }

  void SaveImage() {
    if (image_.IsEmpty()) throw CException("There is no image to save");
    save_dialog_.filter = GetSaveFilter(true);
    save_dialog_.default_extension = "bmp";
    if (save_dialog_.Execute(this) != kDialogOk) return;
    if (!image_.SaveToFile(save_dialog_.file_name, save_dialog_.filter_index)) {
      throw CException("Can not save image to file \"" + save_dialog_.file_name + "\"");
    }
    log_.WriteLine("Saved %s", save_dialog_.file_name.c_str());
  }

  void LoadImage(const std::string& file) {
    if (!image_.LoadFromFile(file)) {
      throw CException("Can not load image from file \"" + file + "\"");
    }
    view_->SetImage(&image_, kResolution);
    view_->UpdateImage();
    QImage thumbnail(image_.Width(), image_.Height(), QImage::Format_Grayscale8);
    for (int32_t y = 0; y < image_.Height(); ++y) {
      std::copy(image_.Row(y), image_.Row(y) + image_.Width(), thumbnail.scanLine(y));
    }
    picture_->SetBitmap(thumbnail.scaled(64, 64, Qt::KeepAspectRatio));
    status_->SetPartText(0, std::to_string(image_.Width()) + " x " +
                                std::to_string(image_.Height()) + " at 500 dpi");
    log_.WriteLine("Loaded %s", file.c_str());
    Extract();
  }

  void Extract() {
    if (image_.IsEmpty()) throw CException("There is no image to extract from");
    std::vector<uint8_t> record(static_cast<size_t>(kFeaturesBufferSize));
    int32_t size = 0;
    log_.WriteText("Extracting... ");
    EngineCheck(EngineExtract(image_.Width(), image_.Height(), image_.Pixels(), kResolution,
                              record.data(), &size, nullptr));
    features_ = UnpackFeatures(record.data());
    view_->SetFeatures(&features_);
    minutiae_list_->SetItemCount(static_cast<int32_t>(features_.minutiae.size()));
    minutiae_bar_->SetRange(0, 100);
    minutiae_bar_->SetPosition(static_cast<int32_t>(features_.minutiae.size()));
    log_.WriteLine("%zu minutiae, %zu singular points, G = %d, %d bytes", features_.minutiae.size(),
                   features_.singular_points.size(), features_.g, size);
  }

  void Grab() {
    QDir().mkpath(QString::fromStdString(grab_folder_));
    const QDir folder(QString::fromStdString(grab_folder_));
    Widget()->grab().save(folder.filePath("sample_form.png"));
    view_->Widget()->grab().save(folder.filePath("fingerprint_view.png"));
    // The view at zoom 200 with the blocked orientations, painted offscreen.
    view_->SetShowOrientations(true);
    view_->SetZoom(200);
    QImage zoomed(480, 480, QImage::Format_RGB32);
    QPainter painter(&zoomed);
    view_->PaintTo(painter, zoomed.width(), zoomed.height());
    painter.end();
    zoomed.save(folder.filePath("fingerprint_view_zoom200.png"));
    EndModal(kModalResultOk);
  }

  static constexpr int32_t kResolution = 500;

  std::string grab_folder_;
  CGrayImage image_;
  UnpackedFeatures features_;
  CGUILog log_;
  std::unique_ptr<CEditLogOutput> log_output_;
  COpenFileDialog open_dialog_;
  CSaveFileDialog save_dialog_;
  CEdit* finger_id_ = nullptr;
  CComboBox* kind_box_ = nullptr;
  CCheckBox* features_box_ = nullptr;
  CTrackBar* zoom_bar_ = nullptr;
  CProgressBar* minutiae_bar_ = nullptr;
  CButton* extract_button_ = nullptr;
  CButton* clear_button_ = nullptr;
  CPicture* picture_ = nullptr;
  CListView* minutiae_list_ = nullptr;
  CCaptionPanel* view_panel_ = nullptr;
  CArcView* view_ = nullptr;
  CHSplitter* splitter_ = nullptr;
  CCaptionPanel* log_panel_ = nullptr;
  CRichEdit* log_edit_ = nullptr;
  CStatusBar* status_ = nullptr;
};

}  // namespace
}  // namespace dactyra

int main(int argc, char** argv) {
  dactyra::CGUIApplication application(argc, argv);
  application.SetName("Framework sample");
  std::string image = DACTYRA_SAMPLE_IMAGE;
  std::string grab;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--grab" && i + 1 < argc) {
      grab = argv[++i];
    } else {
      image = argument;
    }
  }
  if (EngineInitialize() < 0) return 1;
  // The full extraction level keeps the blocked orientations in the record, for the view.
  dactyra::SetEngineInt(DACTYRA_PARAM_EXTRACTION_LEVEL, 0);
  int32_t result = 0;
  try {
    result = application.Run(new dactyra::SampleForm(image, grab));
  } catch (const std::exception& error) {
    dactyra::ShowErrorBox(nullptr, error.what());
    result = -1;
  }
  EngineFinalize();
  return result == dactyra::kModalResultOk ? 0 : 1;
}
