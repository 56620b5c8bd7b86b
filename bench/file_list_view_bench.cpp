// Opening a file list of 100,000 entries in the file list editor: reading the list file,
// and the editor shown over it and painted once. The table asks for the cells it shows, so
// the editor's part should not grow with the list.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "filelists/file_list.h"
#include "forms/file_list_form.h"
#include "ui/application.h"

namespace {

constexpr int kEntryCount = 100000;

std::string WriteLargeList() {
  dactyra::CFileList list;
  for (int i = 0; i < kEntryCount; ++i) {
    list.Add(dactyra::CFileListEntry(
        "/data/fingerprints/batch" + std::to_string(i / 1000) + "/" + std::to_string(i) + "_1.tif",
        500, "finger " + std::to_string(i / 8)));
  }
  const std::string path =
      "/tmp/file_list_view_bench_" + std::to_string(::getpid()) + "." + dactyra::kFileListExtension;
  dactyra::SaveFileList(path, list);
  return path;
}

void ShowEditor(const dactyra::CFileList& list) {
  dactyra::CFileListForm form;
  form.SetList(list);
  form.Show(true);
  benchmark::DoNotOptimize(form.Widget()->grab());
  form.Show(false);
}

void BM_OpenLargeList(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    dactyra::CFileList list;
    if (!dactyra::LoadFileList(path, list)) state.SkipWithError("cannot read the list");
    ShowEditor(list);
  }
  state.SetItemsProcessed(state.iterations() * kEntryCount);
}

void BM_ShowLoadedList(benchmark::State& state, const dactyra::CFileList* list) {
  for (auto _ : state) ShowEditor(*list);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  dactyra::CGUIApplication application(argc, argv);
  const std::string path = WriteLargeList();
  dactyra::CFileList loaded;
  dactyra::LoadFileList(path, loaded);
  benchmark::RegisterBenchmark("BM_OpenLargeList", BM_OpenLargeList, path)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ShowLoadedList", BM_ShowLoadedList, &loaded)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(path.c_str());
  return 0;
}
