// Opening a file list of 100,000 entries in the editor's table: reading the list file, and
// the table view over it shown and painted once. The model computes rows on demand, so the
// view's part should not grow with the list.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <cstdio>
#include <string>

#include "filelists/file_list.h"
#include "forms/file_list_model.h"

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

void ShowList(dactyra::CFileList& list) {
  dactyra::CFileListModel model(list);
  QTableView view;
  view.setModel(&model);
  view.resize(500, 400);
  view.show();
  view.repaint();
  benchmark::DoNotOptimize(view.grab());
}

void BM_OpenLargeList(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    dactyra::CFileList list;
    if (!dactyra::LoadFileList(path, list)) state.SkipWithError("cannot read the list");
    ShowList(list);
  }
  state.SetItemsProcessed(state.iterations() * kEntryCount);
}

void BM_ShowLoadedList(benchmark::State& state, dactyra::CFileList* list) {
  for (auto _ : state) ShowList(*list);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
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
