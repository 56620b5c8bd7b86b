// dactyra verify: compares two fingerprints (images or features records) as the demo does.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/mates.h"
#include "base/text.h"
#include "cli/cmd_match_common.h"

namespace dactyra::cli {
namespace {

int RunVerify(const std::vector<std::string>& args) {
  Arguments arguments(args, {"--minutiae-only"}, {"--dpi", "--mode", "--speed", "--profile"});
  if (arguments.Positional().size() != 2) throw UsageError{"verify needs two files"};
  const int32_t dpi = ResolutionOption(arguments, kDefaultDpi);
  EngineSession session;
  if (session.Status() < 0) {
    PrintEngineError("Can not initialize the engine", session.Status());
    return kExitFailure;
  }
  ApplyMatchingOptions(arguments);

  std::vector<uint8_t> records[2];
  for (int k = 0; k < 2; ++k) {
    std::string message;
    const int32_t result = LoadFeatures(arguments.Positional()[k], dpi, records[k], message);
    if (records[k].empty()) {
      std::fprintf(stderr, "%s\n", message.c_str());
      return kExitFailure;
    }
    if (result == DACTYRA_E_LOW_QUALITY) {
      std::fprintf(stderr, "warning: \"%s\": %s\n",
                   EscapeControlCharacters(arguments.Positional()[k]).c_str(),
                   EngineErrorText(result).c_str());
    }
  }

  auto details = std::make_unique<MatchDetails>();
  details->size = DACTYRA_MATCH_DETAILS_PAIRS;
  const auto start = std::chrono::steady_clock::now();
  const int32_t result = EngineVerify(records[0].data(), records[1].data(), details.get(), nullptr);
  const double seconds = SecondsSince(start);
  if (result < 0 && result != DACTYRA_E_FAILED) {
    std::printf("Verification error: %s\n", EngineErrorText(result).c_str());
    return kExitFailure;
  }
  std::printf("Verification %s. Similarity: %d. Time: %s\n", result >= 0 ? "succeeded" : "failed",
              details->similarity, FormatSeconds(seconds, 2).c_str());
  std::printf("Rotation: %d\n", details->rotation);
  std::printf("Translation: %d %d\n", details->dx, details->dy);
  std::printf("Matched minutiae: %d\n", details->pair_count);
  for (int32_t k = 0; k < details->pair_count; ++k) {
    std::printf("  %d %d\n", details->probe_indices[k], details->candidate_indices[k]);
  }
  return result >= 0 ? kExitSuccess : kExitFailure;
}

const CommandRegistration kVerify{
    {{"verify"},
     "compare two fingerprints",
     "usage: dactyra verify A B [--dpi N] [--mode ID] [--speed low|high] [--minutiae-only]\n"
     "                        [--profile standard|accurate]\n\n"
     "A and B are image files, features records or standard minutiae records (ISO/IEC\n"
     "19794-2, ANSI/INCITS 378). Prints the verification result with the\n"
     "similarity and the time, then the rotation (1.5-degree units) and translation applied\n"
     "to B and the matched minutia pairs (index in A, index in B).\n"
     "  --dpi N       resolution of the images, 50..5000 (default 500)\n"
     "  --mode ID     engine mode id (default 0, \"General\")\n"
     "  --speed S     matching speed, low or high (default high; the accurate profile has\n"
     "                none)\n"
     "  --profile P   matching profile, standard or accurate (default standard)\n"
     "  --minutiae-only  match on minutiae alone: curvature, orientations and G off (always\n"
     "                so when A or B is a standard minutiae record)\n"
     "Exit code 0 when the prints match, 1 when they do not or on errors.",
     RunVerify}};

}  // namespace
}  // namespace dactyra::cli
