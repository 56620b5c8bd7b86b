// dactyra explain: why two prints match or not, stage by stage, with an optional picture.
#include <cstdio>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "cli/accurate_observation.h"
#include "cli/cmd_match_common.h"
#include "cli/match_observation.h"
#include "cli/print_picture_data.h"
#include "engine/accurate/accurate_matcher.h"
#include "engine/accurate/accurate_profile.h"
#include "engine/api/global_context.h"
#include "pictures/roc_picture_file.h"

namespace dactyra::cli {
namespace {

// Matches two prints under observation and prints what each stage of the matching yielded, then
// says whether they match or at which stage they lost. RunExplain drives it: it loads both prints,
// lets the accurate or the standard matcher fill its own recorder, and hands the recorded figures
// to the printing functions. The verdict comes from a separate, unobserved engine call, while the
// recorders supply the stage figures, the named loss and the picture. Across the observations a
// negative score, rotation or index marks a stage that was not reached, so it has to be tested
// before the figures that depend on it are used.
void PrintPrint(const char* role, const LoadedPrint& print) {
  std::printf("%s: %s\n", role, EscapeControlCharacters(print.file).c_str());
  std::printf("  Minutiae: %d\n", print.features->minutia_count);
  // With neither detected minutiae nor removal causes recorded there is nothing more to break
  // down, and the low quality line below is skipped as well.
  if (print.detected.empty() && print.causes.empty()) return;
  std::printf("  Detected: %d\n", static_cast<int>(print.detected.size()));
  for (MinutiaRemoval cause :
       {MinutiaRemoval::kNoDirection, MinutiaRemoval::kCrowded, MinutiaRemoval::kClosePair,
        MinutiaRemoval::kNearBackground, MinutiaRemoval::kOverCapacity}) {
    int count = 0;
    // The comparison adds 1 for each entry equal to the cause, so the list is walked once per
    // cause; causes that removed nothing are left out of the output.
    for (MinutiaRemoval c : print.causes) count += c == cause;
    if (count > 0) std::printf("  Dropped, %s: %d\n", RemovalText(cause), count);
  }
  if (print.result == DACTYRA_E_LOW_QUALITY) std::printf("  Low image quality\n");
}

// A score against the threshold, or "not reached".
std::string ScoreText(int64_t score, int32_t threshold) {
  // Only a negative score means the stage was not reached. Zero is a real score and is compared
  // with the threshold like any other.
  if (score < 0) return "not reached";
  // A score equal to the threshold counts as reaching it: 48 against 48 gives "48 (reaches the
  // threshold)". The cast makes the argument fit %lld whatever type int64_t is on the platform.
  return FormatText("%lld (%s the threshold)", static_cast<long long>(score),
                    score >= threshold ? "reaches" : "below");
}

// Prints the stages in the order the pass went through them and returns at the first one it did
// not reach, so the figures of later stages are never shown unset.
void PrintPass(const PassObservation& pass, int32_t threshold) {
  std::printf("  Pairs: probe %zu (each in both directions), candidate %zu\n", pass.probe_pairs,
              pass.candidate_pairs);
  std::printf("  Pair matches: %zu, score %s\n", pass.pair_matches,
              ScoreText(pass.pair_score, threshold).c_str());
  if (pass.rotation < 0) return;
  // Rotation is held in steps of 1.5 degrees, 240 to a full turn; a value of 40 prints as 60.0
  // degrees.
  std::printf("  Rotation: %d (%.1f degrees), %d %% of the rotation votes within 4 bins\n",
              pass.rotation, pass.rotation * 1.5, pass.rotation_share);
  std::printf("  Translation votes: %zu matches kept, score %s\n", pass.translation_matches,
              ScoreText(pass.vote_score, threshold).c_str());
  // The vote score is already printed by now, so a pass that ended at the translation votes still
  // shows how far it got.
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

// What a picture of a match shows: the matched minutia pairs, the candidate's minutiae
// carried onto the probe by the motion found, and the motion and similarity in words.
struct MatchPicture {
  // Each pair holds an index into the probe's minutiae, then one into the candidate's. The struct
  // is filled by position in PictureOfPass and RunExplain, so reordering the fields, above all the
  // integers, would swap values without a compile error.
  std::vector<std::pair<int, int>> minutia_pairs;
  // These are in the probe's coordinates, which is why WritePicture scales them with the probe's
  // resolution.
  std::vector<Minutia> aligned;
  int rotation = 0;
  int32_t dx = 0, dy = 0;
  int32_t similarity = 0;
};

void WritePicture(const std::string& file, const LoadedPrint& probe, const LoadedPrint& candidate,
                  const MatchPicture& match) {
  PrintPanel left = PanelOfPrint(probe, "probe: " + GetFileName(probe.file), true);
  PrintPanel right = PanelOfPrint(candidate, "candidate: " + GetFileName(candidate.file), true);
  std::vector<PairedMarks> pairs;
  for (const auto& [p, c] : match.minutia_pairs) {
    // Each end of a line is scaled by its own print's resolution, since the two may differ. The
    // colour argument is 0 because only the position of the mark is used.
    const PictureMark a = MarkOfMinutia(probe.features->minutiae[p], probe.dpi, 0);
    const PictureMark b = MarkOfMinutia(candidate.features->minutiae[c], candidate.dpi, 0);
    pairs.push_back({a.x, a.y, b.x, b.y});
  }
  std::vector<PictureMark> carried;
  for (const Minutia& m : match.aligned)
    carried.push_back(MarkOfMinutia(m, probe.dpi, kCarriedColour));
  std::vector<LegendEntry> legend = PrintLegend(true);
  // The entry takes the same colour constant as the carried marks above, which keeps the legend
  // true if the colour changes.
  legend.push_back({kCarriedColour,
                    FormatText("candidate's minutiae carried onto the probe (hollow): rotation %d "
                               "(%.1f degrees), shift %d %d",
                               match.rotation, match.rotation * 1.5, match.dx, match.dy)});
  legend.push_back({0x808080, FormatText("lines: the %zu matched minutia pairs, similarity %d",
                                         match.minutia_pairs.size(), match.similarity)});
  // Stays alive until the function returns, so it spans the drawing call below.
  OffscreenPainting painting;
  WriteMatchPicture(file, left, right, pairs, carried, legend);
}

MatchPicture PictureOfPass(const PassObservation& pass) {
  return {pass.minutia_pairs, pass.aligned, pass.rotation, pass.dx, pass.dy, pass.similarity};
}

// The accurate profile's stages in words.
void PrintAccurate(const AccurateObservation& o, int32_t threshold) {
  const accurate::ScoreTerms& t = o.terms;
  std::printf("Accurate profile\n");
  std::printf(
      "  Edges: probe %zu, candidate %zu (each minutia to its %d nearest neighbours within "
      "%d units)\n",
      o.probe_edges, o.candidate_edges, accurate::kNeighbours, accurate::kMaxEdgeLength);
  // The empty case has to be split off because front() below is undefined on an empty vector.
  // Calling the first seed the best relies on the seeds being ordered best first.
  if (o.seeds.empty()) {
    std::printf("  Seeds: none (no two minutiae have neighbourhoods alike)\n");
  } else {
    std::printf("  Seeds: %zu minutia pairs whose neighbourhoods agree, the best with %d\n",
                o.seeds.size(), o.seeds.front().similarity);
  }
  // A negative index means no alignment was chosen; it must not reach the cast below, which would
  // turn it into a huge subscript.
  if (o.chosen >= 0) {
    const accurate::AlignmentTrial& trial = o.trials[static_cast<size_t>(o.chosen)];
    // The index counts from 0 but is shown from 1, so chosen 0 prints as seed 1.
    std::printf(
        "  Alignments: %zu tried; chosen: seed %d (probe minutia %d, candidate minutia "
        "%d)\n",
        o.trials.size(), o.chosen + 1, trial.seed.probe, trial.seed.candidate);
    // The weight is a fraction of 1024. Multiplying before dividing keeps the percentage: 768
    // gives 76800 / 1024 = 75, while dividing first would give 0 for any weight below 1024.
    std::printf("  Turn: %d (%.1f degrees), weight %d %%; shift %d %d\n", o.rotation,
                o.rotation * 1.5, trial.rotation_weight * 100 / 1024, o.dx, o.dy);
    std::printf("  Coinciding minutiae: %zu; in the common area: probe %d, candidate %d\n",
                trial.pairs.size(), trial.overlap.probe, trial.overlap.candidate);
    // The term is held in millionths and cut down to thousandths, so 734900 prints as 734.
    std::printf("  Minutiae term: %d of 1000\n", t.minutiae / 1000);
    // Without compared blocks there is no mean to show, but the flow factor is printed in both
    // branches. Mean and factor are held in ten-thousandths, so 8765 prints as 876 of 1000.
    if (t.flow.blocks > 0) {
      std::printf("  Ridge flows: agreement %d of 1000 over %d blocks, factor %d of 1000\n",
                  t.flow.mean / 10, t.flow.blocks, t.flow_factor / 10);
    } else {
      std::printf(
          "  Ridge flows: not compared (a record has no blocked orientations), factor %d "
          "of 1000\n",
          t.flow_factor / 10);
    }
    std::printf("  Local score: %d of 1000, similarity %d\n", t.local / 1000, t.local_similarity);
  } else {
    std::printf("  Alignments: none\n");
  }
  // A negative value marks that the standard matcher was not consulted; a similarity of 0 still
  // counts as an answer.
  if (t.standard >= 0) {
    std::printf("  Standard matcher at speed Low: similarity %d\n", t.standard);
  } else {
    std::printf("  Standard matcher: not asked (local similarity below %d)\n",
                accurate::kSecondOpinion);
  }
  std::printf("  Similarity: %s\n", ScoreText(t.similarity, threshold).c_str());
}

int RunExplain(const std::vector<std::string>& args) {
  Arguments arguments(args, {"--minutiae-only"},
                      {"--dpi", "--mode", "--speed", "--profile", "--picture"});
  if (arguments.Positional().size() != 2) throw UsageError{"explain needs two files"};
  const int32_t dpi = ResolutionOption(arguments, kDefaultDpi);
  CheckPictureOption(arguments);
  EngineSession session;
  if (session.Status() < 0) {
    PrintEngineError("Can not initialize the engine", session.Status());
    return kExitFailure;
  }
  // Applied before the prints are loaded and before the profile is read from the context, so that
  // a profile given on the command line decides which matcher runs below.
  ApplyMatchingOptions(arguments);

  LoadedPrint prints[2];
  for (int k = 0; k < 2; ++k) {
    std::string message;
    // Index 0 is the probe and 1 the candidate throughout. The first print that fails to load ends
    // the command with its message.
    if (!LoadPrint(arguments.Positional()[k], dpi, prints[k], message)) {
      std::fprintf(stderr, "%s\n", message.c_str());
      return kExitFailure;
    }
  }
  PrintPrint("Probe", prints[0]);
  PrintPrint("Candidate", prints[1]);

  const int32_t threshold = MatchingThreshold();
  const bool accurate = UsesAccurateProfile(*ResolveContext(nullptr));
  // Only the recorder of the profile in use is filled. The other stays empty, so with the accurate
  // profile the loop over passes prints nothing.
  MatchRecorder recorder;
  AccurateRecorder accurate_recorder;
  const int32_t result =
      accurate ? ObserveAccurateMatch(prints[0].record, prints[1].record, accurate_recorder)
               : ObserveMatch(prints[0].record, prints[1].record, recorder);
  if (result < 0) {
    PrintEngineError("Can not match", result);
    return kExitFailure;
  }
  if (accurate) PrintAccurate(accurate_recorder.observation(), threshold);
  for (size_t k = 0; k < recorder.passes().size(); ++k) {
    std::printf("Pass %zu\n", k + 1);
    PrintPass(recorder.passes()[k], threshold);
  }
  // The engine's own verdict, unobserved, at the threshold.
  auto details = std::make_unique<MatchDetails>();
  // The size is set before the call to tell the engine which form of the structure it is given.
  details->size = DACTYRA_MATCH_DETAILS_SMALL;
  const int32_t verdict =
      EngineVerify(prints[0].record.data(), prints[1].record.data(), details.get(), nullptr);
  // DACTYRA_E_FAILED is the ordinary answer for prints that do not match, so it goes on to the
  // result; every other negative value is an error and ends the command.
  if (verdict < 0 && verdict != DACTYRA_E_FAILED) {
    PrintEngineError("Can not match", verdict);
    return kExitFailure;
  }
  const PassObservation* deciding = recorder.Deciding();
  if (verdict >= 0) {
    std::printf("Result: the prints match, similarity %d (threshold %d).\n", details->similarity,
                threshold);
  } else if (accurate) {
    std::printf("Result: the prints do not match (threshold %d); lost at: %s.\n", threshold,
                AccurateLossText(WhereAccurateLost(accurate_recorder.observation(), threshold)));
  } else {
    // With no deciding pass there is nothing to examine, so the loss is put at the pair matches,
    // the first scored stage.
    const MatchLoss loss = deciding == nullptr
                               ? MatchLoss::kPairMatches
                               : WhereLost(*deciding, threshold, prints[0].features->minutia_count,
                                           prints[1].features->minutia_count);
    std::printf("Result: the prints do not match (threshold %d); lost at: %s.\n", threshold,
                LossText(loss));
  }
  // The picture does not depend on the verdict, so prints that do not match can be drawn too. The
  // standard matcher's picture is taken from the deciding pass and needs one to exist.
  if (arguments.Has("--picture")) {
    const AccurateObservation& o = accurate_recorder.observation();
    if (accurate) {
      WritePicture(arguments.Value("--picture"), prints[0], prints[1],
                   {o.minutia_pairs, o.aligned, o.rotation, o.dx, o.dy, o.terms.similarity});
    } else if (deciding != nullptr) {
      WritePicture(arguments.Value("--picture"), prints[0], prints[1], PictureOfPass(*deciding));
    }
  }
  return verdict >= 0 ? kExitSuccess : kExitFailure;
}

// Ties the command word, its summary and its help to RunExplain. The options described here repeat
// the lists given to Arguments there, so a new option has to be added in both places.
const CommandRegistration kExplain{
    {{"explain"},
     "show why two fingerprints match or not, stage by stage",
     "usage: dactyra explain PROBE CANDIDATE [--dpi N] [--mode ID] [--speed low|high]\n"
     "                       [--profile standard|accurate] [--minutiae-only] [--picture "
     "OUT.png]\n\n"
     "PROBE and CANDIDATE are image files, features records or standard minutiae records.\n"
     "Prints how many minutiae each print keeps (for an image also how many extraction\n"
     "detected and dropped, by cause), then for every matching pass the counts of each\n"
     "stage: pairs built on each side (the probe's counted in both directions),\n"
     "pair matches and their score, the rotation and how many votes agree with it, the\n"
     "translation votes and the shift, the matches left by the consistency filter and the\n"
     "selection, the score factors and the similarity, each score against the threshold; last\n"
     "the result in plain words and, when the prints do not match, the stage where they lost.\n"
     "With the accurate profile the stages are its own: the edges from each minutia to its\n"
     "nearest neighbours, the seeds (minutia pairs whose neighbourhoods agree), the alignment\n"
     "chosen among those tried with its turn and shift, the coinciding minutiae against those\n"
     "in the common area, the agreement of the ridge flows, the local score, the standard\n"
     "matcher's similarity when it is asked, and the similarity.\n"
     "  --dpi N         resolution of the images, 50..5000 (default 500)\n"
     "  --mode ID       engine mode id (default 0, \"General\")\n"
     "  --speed S       matching speed, low or high (default high; the accurate profile has\n"
     "                  none)\n"
     "  --profile P     matching profile, standard or accurate (default standard)\n"
     "  --minutiae-only match on minutiae alone: curvature, orientations and G off\n"
     "  --picture OUT   draws both prints side by side with their minutiae and mask borders,\n"
     "                  the matched minutia pairs joined by lines and the candidate's\n"
     "                  minutiae carried onto the probe by the rotation and shift found\n"
     "Exit code 0 when the prints match, 1 when they do not or on errors.",
     RunExplain}};

}  // namespace
}  // namespace dactyra::cli
