// dactyra explain: why two prints match or not, stage by stage, with an optional picture.
#include <cstdio>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/paths.h"
#include "base/text.h"
#include "cmd_match_common.h"
#include "match_observation.h"
#include "pictures/roc_picture_file.h"
#include "print_picture_data.h"

namespace dactyra::cli {
namespace {

void PrintPrint(const char* role, const LoadedPrint& print) {
  std::printf("%s: %s\n", role, EscapeControlCharacters(print.file).c_str());
  std::printf("  Minutiae: %d\n", print.features->minutia_count);
  if (print.detected.empty() && print.causes.empty()) return;
  std::printf("  Detected: %d\n", static_cast<int>(print.detected.size()));
  for (MinutiaRemoval cause :
       {MinutiaRemoval::kNoDirection, MinutiaRemoval::kCrowded, MinutiaRemoval::kClosePair,
        MinutiaRemoval::kNearBackground, MinutiaRemoval::kOverCapacity}) {
    int count = 0;
    for (MinutiaRemoval c : print.causes) count += c == cause;
    if (count > 0) std::printf("  Dropped, %s: %d\n", RemovalText(cause), count);
  }
  if (print.result == DACTYRA_E_LOW_QUALITY) std::printf("  Low image quality\n");
}

// A score against the threshold, or "not reached".
std::string ScoreText(int64_t score, int32_t threshold) {
  if (score < 0) return "not reached";
  return FormatText("%lld (%s the threshold)", static_cast<long long>(score),
                    score >= threshold ? "reaches" : "below");
}

void PrintPass(const PassObservation& pass, int32_t threshold) {
  std::printf("  Pairs: probe %zu (each in both directions), candidate %zu\n", pass.probe_pairs,
              pass.candidate_pairs);
  std::printf("  Pair matches: %zu, score %s\n", pass.pair_matches,
              ScoreText(pass.pair_score, threshold).c_str());
  if (pass.rotation < 0) return;
  std::printf("  Rotation: %d (%.1f degrees), %d %% of the rotation votes within 4 bins\n",
              pass.rotation, pass.rotation * 1.5, pass.rotation_share);
  std::printf("  Translation votes: %zu matches kept, score %s\n", pass.translation_matches,
              ScoreText(pass.vote_score, threshold).c_str());
  if (pass.selected_score < 0) return;
  std::printf("  Shift: %d %d, %d %% of the translation votes in the chosen windows\n", pass.dx,
              pass.dy, pass.shift_share);
  std::printf("  Consistent matches: %zu\n", pass.consistent);
  std::printf("  Selected matches: %zu (%zu minutia pairs), score %s\n", pass.selected,
              pass.minutia_pairs.size(), ScoreText(pass.selected_score, threshold).c_str());
  std::printf("  After the orientation factor: %lld, after the G factor: %lld\n",
              static_cast<long long>(pass.orientation_score), static_cast<long long>(pass.g_score));
  std::printf("  Similarity: %s\n", ScoreText(pass.final_score, threshold).c_str());
}

void WritePicture(const std::string& file, const LoadedPrint& probe, const LoadedPrint& candidate,
                  const PassObservation& pass) {
  PrintPanel left = PanelOfPrint(probe, "probe: " + GetFileName(probe.file), true);
  PrintPanel right = PanelOfPrint(candidate, "candidate: " + GetFileName(candidate.file), true);
  std::vector<PairedMarks> pairs;
  for (const auto& [p, c] : pass.minutia_pairs) {
    const PictureMark a = MarkOfMinutia(probe.features->minutiae[p], probe.dpi, 0);
    const PictureMark b = MarkOfMinutia(candidate.features->minutiae[c], candidate.dpi, 0);
    pairs.push_back({a.x, a.y, b.x, b.y});
  }
  std::vector<PictureMark> carried;
  for (const Minutia& m : pass.aligned)
    carried.push_back(MarkOfMinutia(m, probe.dpi, kCarriedColour));
  std::vector<LegendEntry> legend = PrintLegend(true);
  legend.push_back({kCarriedColour,
                    FormatText("candidate's minutiae carried onto the probe (hollow): rotation %d "
                               "(%.1f degrees), shift %d %d",
                               pass.rotation, pass.rotation * 1.5, pass.dx, pass.dy)});
  legend.push_back({0x808080, FormatText("lines: the %zu matched minutia pairs, similarity %d",
                                         pass.minutia_pairs.size(), pass.similarity)});
  OffscreenPainting painting;
  WriteMatchPicture(file, left, right, pairs, carried, legend);
}

int RunExplain(const std::vector<std::string>& args) {
  Arguments arguments(args, {"--minutiae-only"}, {"--dpi", "--mode", "--speed", "--picture"});
  if (arguments.Positional().size() != 2) throw UsageError{"explain needs two files"};
  const int32_t dpi = ResolutionOption(arguments, 500);
  CheckPictureOption(arguments);
  EngineSession session;
  if (session.Status() < 0) {
    PrintEngineError("Can not initialize the engine", session.Status());
    return kExitFailure;
  }
  ApplyMatchingOptions(arguments);

  LoadedPrint prints[2];
  for (int k = 0; k < 2; ++k) {
    std::string message;
    if (!LoadPrint(arguments.Positional()[k], dpi, prints[k], message)) {
      std::fprintf(stderr, "%s\n", message.c_str());
      return kExitFailure;
    }
  }
  PrintPrint("Probe", prints[0]);
  PrintPrint("Candidate", prints[1]);

  const int32_t threshold = MatchingThreshold();
  MatchRecorder recorder;
  const int32_t result = ObserveMatch(prints[0].record, prints[1].record, recorder);
  if (result < 0) {
    PrintEngineError("Can not match", result);
    return kExitFailure;
  }
  for (size_t k = 0; k < recorder.passes().size(); ++k) {
    std::printf("Pass %zu\n", k + 1);
    PrintPass(recorder.passes()[k], threshold);
  }
  // The engine's own verdict, unobserved, at the threshold.
  auto details = std::make_unique<MatchDetails>();
  details->size = DACTYRA_MATCH_DETAILS_SMALL;
  const int32_t verdict =
      EngineVerify(prints[0].record.data(), prints[1].record.data(), details.get(), nullptr);
  if (verdict < 0 && verdict != DACTYRA_E_FAILED) {
    PrintEngineError("Can not match", verdict);
    return kExitFailure;
  }
  const PassObservation* deciding = recorder.Deciding();
  if (verdict >= 0) {
    std::printf("Result: the prints match, similarity %d (threshold %d).\n", details->similarity,
                threshold);
  } else {
    const MatchLoss loss = deciding == nullptr
                               ? MatchLoss::kPairMatches
                               : WhereLost(*deciding, threshold, prints[0].features->minutia_count,
                                           prints[1].features->minutia_count);
    std::printf("Result: the prints do not match (threshold %d); lost at: %s.\n", threshold,
                LossText(loss));
  }
  if (arguments.Has("--picture") && deciding != nullptr) {
    WritePicture(arguments.Value("--picture"), prints[0], prints[1], *deciding);
  }
  return verdict >= 0 ? kExitSuccess : kExitFailure;
}

const CommandRegistration kExplain{
    {{"explain"},
     "show why two fingerprints match or not, stage by stage",
     "usage: dactyra explain PROBE CANDIDATE [--dpi N] [--mode ID] [--speed low|high]\n"
     "                       [--minutiae-only] [--picture OUT.png]\n\n"
     "PROBE and CANDIDATE are image files, features records or standard minutiae records.\n"
     "Prints how many minutiae each print keeps (for an image also how many extraction\n"
     "detected and dropped, by cause), then for every matching pass the counts of each\n"
     "stage: pairs built on each side (the probe's counted in both directions),\n"
     "pair matches and their score, the rotation and how many votes agree with it, the\n"
     "translation votes and the shift, the matches left by the consistency filter and the\n"
     "selection, the score factors and the similarity, each score against the threshold; last\n"
     "the result in plain words and, when the prints do not match, the stage where they lost.\n"
     "  --dpi N         resolution of the images, 50..5000 (default 500)\n"
     "  --mode ID       engine mode id (default 0, \"General\")\n"
     "  --speed S       matching speed, low or high (default high)\n"
     "  --minutiae-only match on minutiae alone: curvature, orientations and G off\n"
     "  --picture OUT   draws both prints side by side with their minutiae and mask borders,\n"
     "                  the matched minutia pairs joined by lines and the candidate's\n"
     "                  minutiae carried onto the probe by the rotation and shift found\n"
     "Exit code 0 when the prints match, 1 when they do not or on errors.",
     RunExplain}};

}  // namespace
}  // namespace dactyra::cli
