// dactyra generalize: fuses three impressions of one finger into one features record.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/mates.h"
#include "base/text.h"
#include "cli/cmd_match_common.h"

namespace dactyra::cli {
namespace {

int RunGeneralize(const std::vector<std::string>& args) {
  Arguments arguments(args, {}, {"--dpi", "--profile", "--features"});
  if (arguments.Positional().size() != 3) throw UsageError{"generalize needs three files"};
  const int32_t dpi = ResolutionOption(arguments, kDefaultDpi);
  EngineSession session;
  if (session.Status() < 0) {
    PrintEngineError("Can not initialize the engine", session.Status());
    return kExitFailure;
  }
  ApplyProfileOption(arguments);
  std::vector<uint8_t> records[3];
  for (int k = 0; k < 3; ++k) {
    std::string message;
    LoadFeatures(arguments.Positional()[k], dpi, records[k], message);
    if (records[k].empty()) {
      std::fprintf(stderr, "%s\n", message.c_str());
      return kExitFailure;
    }
  }
  const uint8_t* inputs[3] = {records[0].data(), records[1].data(), records[2].data()};
  std::vector<uint8_t> fused(DACTYRA_MAX_FEATURES_SIZE);
  int32_t size = 0;
  const auto start = std::chrono::steady_clock::now();
  const int32_t result = EngineGeneralize(3, inputs, fused.data(), &size, nullptr);
  const double seconds = SecondsSince(start);
  if (result < DACTYRA_E_FAILED) {
    std::printf("Generalization error: %s\n", EngineErrorText(result).c_str());
    return kExitFailure;
  }
  const std::string outcome = result == DACTYRA_E_FAILED
                                  ? "failed"
                                  : FormatText("succeeded (based on image %d)", result + 1);
  std::printf("Generalization %s. Time: %s\n", outcome.c_str(), FormatSeconds(seconds, 2).c_str());
  if (result < 0) return kExitFailure;
  if (arguments.Has("--features")) {
    fused.resize(static_cast<size_t>(size));
    const std::string out = arguments.Value("--features");
    if (!WriteFileBytes(out, fused)) {
      std::fprintf(stderr, "Can not write features to file \"%s\"\n",
                   EscapeControlCharacters(out).c_str());
      return kExitFailure;
    }
  }
  return kExitSuccess;
}

const CommandRegistration kGeneralize{
    {{"generalize"},
     "fuse three impressions of one finger",
     "usage: dactyra generalize A B C [--dpi N] [--profile standard|accurate] [--features OUT]\n\n"
     "A, B and C are image files or features records of one finger. Prints whether they\n"
     "could be fused and on which image (1..3) the fused record is based.\n"
     "  --dpi N          resolution of the images, 50..5000 (default 500)\n"
     "  --profile P      standard or accurate (default standard): the profile images are\n"
     "                   extracted with; the fusion is the same in both\n"
     "  --features OUT   write the fused features record to OUT\n"
     "Exit code 0 on success, 1 when the impressions do not match each other or on errors.",
     RunGeneralize}};

}  // namespace
}  // namespace dactyra::cli
