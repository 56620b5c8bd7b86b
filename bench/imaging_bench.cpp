// Image reading and writing speed on the FVC2002 images: TIFF as stored, and the same
// images as BMP, PNG and WSQ (0.75 bits per pixel) in memory.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/input_file.h"
#include "imaging/bmp_format.h"
#include "imaging/png_format.h"
#include "imaging/tiff_format.h"
#include "imaging/wsq_format.h"

namespace {

using dactyra::CGrayImage;

const std::string kSet = std::string(DACTYRA_SHARED_DATA) + "/fvc2002/DB1_B/";

// The 80 files of DB1_B read into memory once; empty when the set is absent.
const std::vector<std::vector<uint8_t>>& TiffFiles() {
  static const std::vector<std::vector<uint8_t>> files = [] {
    std::vector<std::vector<uint8_t>> result;
    for (int finger = 101; finger <= 110; ++finger) {
      for (int impression = 1; impression <= 8; ++impression) {
        std::vector<uint8_t> bytes;
        const std::string path =
            kSet + std::to_string(finger) + "_" + std::to_string(impression) + ".tif";
        if (dactyra::ReadFileBytes(path, bytes)) result.push_back(std::move(bytes));
      }
    }
    return result;
  }();
  return files;
}

template <typename Encode>
std::vector<std::vector<uint8_t>> Reencoded(Encode encode) {
  std::vector<std::vector<uint8_t>> result;
  for (const auto& tiff : TiffFiles()) {
    CGrayImage image;
    dactyra::DecodeTiff(tiff.data(), tiff.size(), image);
    result.push_back(encode(image));
  }
  return result;
}

void Run(benchmark::State& state, const std::vector<std::vector<uint8_t>>& files,
         bool (*decode)(const std::vector<uint8_t>&, CGrayImage&)) {
  if (files.empty()) {
    state.SkipWithError("no FVC2002 DB1_B images");
    return;
  }
  size_t next = 0;
  CGrayImage image;
  for (auto _ : state) {
    const bool ok = decode(files[next], image);
    benchmark::DoNotOptimize(ok);
    next = (next + 1) % files.size();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_DecodeTiff(benchmark::State& state) {
  Run(state, TiffFiles(), [](const std::vector<uint8_t>& bytes, CGrayImage& image) {
    return dactyra::DecodeTiff(bytes.data(), bytes.size(), image);
  });
}
BENCHMARK(BM_DecodeTiff);

void BM_DecodeBmp(benchmark::State& state) {
  static const auto files =
      Reencoded([](const CGrayImage& image) { return dactyra::EncodeBmp(image); });
  Run(state, files, [](const std::vector<uint8_t>& bytes, CGrayImage& image) {
    return dactyra::DecodeBmp(bytes.data(), bytes.size(), image) == dactyra::BmpDecodeResult::kOk;
  });
}
BENCHMARK(BM_DecodeBmp);

void BM_DecodePng(benchmark::State& state) {
  static const auto files = Reencoded([](const CGrayImage& image) {
    std::vector<uint8_t> bytes;
    dactyra::EncodePng(image, bytes);
    return bytes;
  });
  Run(state, files, [](const std::vector<uint8_t>& bytes, CGrayImage& image) {
    return dactyra::DecodePng(bytes.data(), bytes.size(), image);
  });
}
BENCHMARK(BM_DecodePng);

// Encoding the first image again and again.
template <typename Encode>
void RunEncode(benchmark::State& state, Encode encode) {
  if (TiffFiles().empty()) {
    state.SkipWithError("no FVC2002 DB1_B images");
    return;
  }
  CGrayImage image;
  dactyra::DecodeTiff(TiffFiles()[0].data(), TiffFiles()[0].size(), image);
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    benchmark::DoNotOptimize(encode(image, bytes));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_EncodePng(benchmark::State& state) {
  RunEncode(state, [](const CGrayImage& image, std::vector<uint8_t>& bytes) {
    return dactyra::EncodePng(image, bytes);
  });
}
BENCHMARK(BM_EncodePng);

void BM_DecodeWsq(benchmark::State& state) {
  static const auto files = Reencoded([](const CGrayImage& image) {
    std::vector<uint8_t> bytes;
    dactyra::EncodeWsq(image, dactyra::WsqEncoding(), bytes);
    return bytes;
  });
  Run(state, files, [](const std::vector<uint8_t>& bytes, CGrayImage& image) {
    return dactyra::DecodeWsq(bytes.data(), bytes.size(), image);
  });
}
BENCHMARK(BM_DecodeWsq);

void BM_EncodeWsq(benchmark::State& state) {
  RunEncode(state, [](const CGrayImage& image, std::vector<uint8_t>& bytes) {
    return dactyra::EncodeWsq(image, dactyra::WsqEncoding(), bytes);
  });
}
BENCHMARK(BM_EncodeWsq);

}  // namespace

BENCHMARK_MAIN();
