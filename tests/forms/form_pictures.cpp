// Shows each of the demo's forms with sample content and writes a picture of each window
// to the given folder: form_pictures OUTPUT_DIR. Run it under a display (Xvfb), at the
// scales to check (QT_SCALE_FACTOR=2), and look at the pictures.
#include <QApplication>
#include <QPixmap>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "forms/about_form.h"
#include "forms/engine_options_form.h"
#include "forms/file_list_entry_form.h"
#include "forms/file_list_form.h"
#include "forms/options_form.h"
#include "forms/roc_form.h"
#include "ui/application.h"

namespace {

using namespace dactyra;

bool Save(CForm& form, const std::string& folder, const std::string& name) {
  form.Show(true);
  // Widgets added to a shown window appear, and layouts settle, in later passes.
  for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();
  const std::string path = folder + "/" + name + ".png";
  const bool saved = form.Widget()->window()->grab().save(QString::fromStdString(path));
  std::printf("%s %s\n", saved ? "wrote" : "FAILED", path.c_str());
  form.Show(false);
  return saved;
}

RocScores SamplePairs() {
  RocScores scores;
  for (int32_t i = 0; i < 400; ++i) {
    scores.Add(true, 30 + (i * 37) % 200);
    scores.Add(false, (i * 13) % 60);
  }
  return scores;
}

CFileList SampleList() {
  CFileList list;
  for (int i = 1; i <= 40; ++i) {
    list.Add(CFileListEntry("/home/demo/fvc2002/DB1_B/1" + std::to_string(i / 8 + 1) + "_" +
                                std::to_string(i % 8 + 1) + ".tif",
                            i % 5 == 0 ? 569 : 500, "1" + std::to_string(i / 8 + 1)));
  }
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: form_pictures OUTPUT_DIR\n");
    return 2;
  }
  const std::string folder = argv[1];
  CGUIApplication application(argc, argv);
  application.SetName("DactyraDemo");
  application.SetVersion(0x00010002, 0x00000000);
  application.SetLegalNotice("DactyraDemo, a fingerprint recognition demo. Free to use and share.");
  bool ok = true;

  COptionsForm options{DemoOptions()};
  ok &= Save(options, folder, "options");
  CArcOptionsForm engine_options{EngineOptions(), EngineOptions()};
  ok &= Save(engine_options, folder, "engine_options");

  AboutFacts facts = ReadAboutFacts(
      ComponentIdentity{"Scanner manager", 0x00010000, 0, "Scanner modules: none loaded"});
  if (facts.engine.name.empty()) {
    facts.engine = ComponentIdentity{"Dactyra engine", 0x00010002, 0x00010000,
                                     "Minutiae extraction and matching for the demo."};
  }
  CAboutForm about(facts);
  ok &= Save(about, folder, "about");

  CFileListEntryForm entry(kEntryModeNew, "/home/demo/fvc2002/DB1_B/101_1.tif", 500,
                           "$(NameNoExt)");
  ok &= Save(entry, folder, "entry_new");
  CFileListEntryForm several(kEntryModeEdit | kEntrySeveral | kEntryKeepResolution,
                             "/home/demo/fvc2002/DB1_B/101_1.tif", 500, "$(Nam");
  ok &= Save(several, folder, "entry_several");
  CFileListEntryForm scanner(kEntryModeIdentify | kEntryScannerSource, "Scanner\\0001", -1,
                             "$(Name) $(Date) $(Time)");
  ok &= Save(scanner, folder, "entry_scanner");

  CFileListForm editor;
  editor.SetList(SampleList());
  editor.Show(true);
  editor.SetSelection({2, 3, 4});
  editor.SetModified(true);
  ok &= Save(editor, folder, "file_list_editor");

  CRocForm roc(SamplePairs());
  roc.Show(true);
  roc.View().SetSelection(RocSelection{0, 40});
  ok &= Save(roc, folder, "roc");
  return ok ? 0 : 1;
}
