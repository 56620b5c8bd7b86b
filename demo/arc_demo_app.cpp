#include "demo/arc_demo_app.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "dactyra/engine.h"
#include "dactyra/sensiq.h"
#include "demo/main_form.h"
#include "facade/engine_facade.h"
#include "scanners/wrapper/sensiq_wrapper.h"
#include "ui/message_box_size.h"

namespace dactyra {

CArcDemoApp::CArcDemoApp(int& argc, char** argv) : CGUIApplication(argc, argv) {
  SetName(kTitle);
  SetVersion(kVersionHigh, kVersionLow);
  SetLegalNotice(kLegalNotice);
  SetWindowIcon();
  EngineCheck(EngineInitialize());
  engine_started_ = true;
  try {
    SensiqCheck(SensiqInitialize());
  } catch (...) {
    EngineFinalize();
    throw;
  }
  scanners_started_ = true;
}

CArcDemoApp::~CArcDemoApp() {
  if (scanners_started_) SensiqFinalize();
  if (engine_started_) EngineFinalize();
}

void CArcDemoApp::SetWindowIcon() {
  // The icon theme's, where the program is installed; else the one built into the program.
  QIcon icon = QIcon::fromTheme("dactyrademo");
  if (icon.isNull()) {
    for (const int size : {16, 32, 48, 64, 128, 256}) {
      icon.addFile(QString(":/icons/dactyrademo-%1.png").arg(size), QSize(size, size));
    }
  }
  QApplication::setWindowIcon(icon);
}

namespace {

// A box without a main form: the failure of the start itself. It needs a display; without
// one the text goes to the error stream only.
void ShowStartError(const std::string& text, const std::string& caption) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  if (qApp != nullptr) {
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok);
    FitMessageBox(box);
    box.exec();
  }
}

}  // namespace

int RunDemo(int& argc, char** argv) {
  try {
    CArcDemoApp application(argc, argv);
    try {
      application.Run(new CMainForm());
    } catch (const std::exception& error) {
      ShowStartError(error.what(), CArcDemoApp::kTitle);
    }
  } catch (const std::exception& error) {
    ShowStartError(error.what(), "Error");
  }
  return 0;
}

}  // namespace dactyra
