// WSQ round trips over the FVC2002 B sets: every print written as WSQ at a bit rate, read
// back and compared with the original: the rate reached, the mean absolute error and PSNR,
// and the similarity of the minutiae extracted from the decoded print against the original
// print's, counted against the threshold for FAR 0.01 %. Also the time to encode and decode.
//   wsq_round_trip [BITRATE] [SET...]   (default 0.75 and DB1_B DB2_B DB3_B DB4_B)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dactyra/engine.h"
#include "facade/engine_units.h"
#include "imaging/image_format.h"
#include "imaging/wsq_format.h"
#include "imaging/wsq_transform.h"

namespace {

using dactyra::CGrayImage;
using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The features record of an image at 500 dpi; empty when extraction fails.
std::vector<uint8_t> Extract(const CGrayImage& image) {
  std::vector<uint8_t> pixels(image.Pixels(), image.Pixels() + image.Size());
  std::vector<uint8_t> record(DACTYRA_MAX_FEATURES_SIZE);
  int32_t size = 0;
  const int32_t result = EngineExtract(image.Width(), image.Height(), pixels.data(), 500,
                                       record.data(), &size, nullptr);
  if (result < 0 && result != DACTYRA_E_LOW_QUALITY) return {};
  record.resize(static_cast<size_t>(size));
  return record;
}

struct SetFigures {
  int images = 0;
  int failed = 0;
  double bits = 0;
  double pixels = 0;
  double absolute_error = 0;
  double squared_error = 0;
  double lowest_psnr = 1e9;
  int matched = 0;
  int lowest_similarity = 1 << 30;
  double similarity_sum = 0;
  double encode_ms = 0;
  double decode_ms = 0;
  int transform_error = 0;  // the largest pixel error of the transform pair alone
};

// The largest pixel difference after the forward and inverse transforms without
// quantization: what the codec loses besides its quantization.
int TransformError(const CGrayImage& image) {
  std::vector<float> samples(image.Pixels(), image.Pixels() + image.Size());
  const dactyra::wsq::FilterBank filters = dactyra::wsq::StandardFilters();
  dactyra::wsq::ForwardTransform(samples.data(), image.Width(), image.Height(), filters);
  dactyra::wsq::InverseTransform(samples.data(), image.Width(), image.Height(), filters);
  int worst = 0;
  for (int32_t i = 0; i < image.Size(); ++i) {
    const int back =
        static_cast<int>(std::lround(std::clamp(samples[static_cast<size_t>(i)], 0.0f, 255.0f)));
    worst = std::max(worst, std::abs(back - image.Pixels()[i]));
  }
  return worst;
}

void RunSet(const std::string& folder, double bitrate, int32_t threshold) {
  SetFigures f;
  for (int finger = 101; finger <= 110; ++finger) {
    for (int impression = 1; impression <= 8; ++impression) {
      const std::string path =
          folder + "/" + std::to_string(finger) + "_" + std::to_string(impression) + ".tif";
      CGrayImage original;
      if (dactyra::LoadImageFile(original, path) == nullptr) continue;
      ++f.images;
      f.transform_error = std::max(f.transform_error, TransformError(original));
      dactyra::WsqEncoding encoding;
      encoding.bitrate = bitrate;
      encoding.ppi = 500;
      std::vector<uint8_t> wsq;
      auto start = Clock::now();
      const bool encoded = dactyra::EncodeWsq(original, encoding, wsq);
      f.encode_ms += Milliseconds(start);
      CGrayImage decoded;
      start = Clock::now();
      const bool read = encoded && dactyra::DecodeWsq(wsq.data(), wsq.size(), decoded);
      f.decode_ms += Milliseconds(start);
      if (!read || decoded.Width() != original.Width() || decoded.Height() != original.Height()) {
        ++f.failed;
        continue;
      }
      const double n = original.Size();
      double absolute = 0;
      double squared = 0;
      for (int32_t i = 0; i < original.Size(); ++i) {
        const double d = static_cast<double>(original.Pixels()[i]) - decoded.Pixels()[i];
        absolute += std::abs(d);
        squared += d * d;
      }
      f.bits += 8.0 * static_cast<double>(wsq.size());
      f.pixels += n;
      f.absolute_error += absolute;
      f.squared_error += squared;
      f.lowest_psnr = std::min(f.lowest_psnr, 10 * std::log10(255.0 * 255.0 * n / squared));
      const std::vector<uint8_t> a = Extract(original);
      const std::vector<uint8_t> b = Extract(decoded);
      MatchDetails details{};
      details.size = 20;
      const bool compared =
          !a.empty() && !b.empty() && EngineVerify(b.data(), a.data(), &details, nullptr) >= -1;
      const int32_t similarity = compared ? details.similarity : 0;
      if (similarity < threshold) {
        // How well the original print matches itself tells a poor print from a poor codec.
        MatchDetails self{};
        self.size = 20;
        if (!a.empty()) EngineVerify(a.data(), a.data(), &self, nullptr);
        std::printf("  %s: similarity %d; the original against itself: %d (%d minutiae)\n",
                    path.c_str(), similarity, self.similarity,
                    a.empty() ? 0 : FeaturesGetMinutiaCount(a.data()));
      }
      f.similarity_sum += similarity;
      f.lowest_similarity = std::min(f.lowest_similarity, similarity);
      if (similarity >= threshold) ++f.matched;
    }
  }
  const size_t slash = folder.find_last_of('/');
  const std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
  if (f.images == 0) {
    std::printf("%-6s no images\n", name.c_str());
    return;
  }
  const int done = f.images - f.failed;
  std::printf(
      "%-6s %2d images, %d failed | %.3f bpp | MAE %.2f | PSNR %.2f dB (lowest %.2f) | "
      "similarity mean %.1f, lowest %d, %d of %d >= %d | encode %.1f ms, decode %.1f ms | "
      "transform alone: largest error %d\n",
      name.c_str(), f.images, f.failed, f.bits / f.pixels, f.absolute_error / f.pixels,
      10 * std::log10(255.0 * 255.0 * f.pixels / f.squared_error), f.lowest_psnr,
      f.similarity_sum / done, f.lowest_similarity, f.matched, done, threshold,
      f.encode_ms / f.images, f.decode_ms / f.images, f.transform_error);
}

}  // namespace

int main(int argc, char** argv) {
  const double bitrate = argc > 1 ? std::atof(argv[1]) : 0.75;
  std::vector<std::string> sets;
  for (int i = 2; i < argc; ++i) sets.push_back(argv[i]);
  if (sets.empty()) {
    for (const char* set : {"DB1_B", "DB2_B", "DB3_B", "DB4_B"}) {
      sets.push_back(std::string(DACTYRA_SHARED_DATA) + "/fvc2002/" + set);
    }
  }
  if (EngineInitialize() < 0) return 1;
  const int32_t threshold = dactyra::ThresholdFromFar(0.01);
  std::printf("WSQ at %.2f bits per pixel, threshold %d (FAR 0.01 %%)\n", bitrate, threshold);
  for (const std::string& set : sets) RunSet(set, bitrate, threshold);
  EngineFinalize();
  return 0;
}
