// dactyra evaluate: accuracy and speed of extraction and matching on a set of images of
// known fingers: every pair matched once, error rates from the genuine and impostor scores.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "base/exception.h"
#include "base/output_file.h"
#include "base/paths.h"
#include "base/text.h"
#include "cli/accurate_observation.h"
#include "cli/cmd_match_common.h"
#include "cli/match_observation.h"
#include "engine/accurate/accurate_profile.h"
#include "engine/api/global_context.h"
#include "filelists/file_list.h"
#include "imaging/image_format.h"
#include "roc/score_statistics.h"

namespace dactyra::cli {
namespace {

namespace fs = std::filesystem;

struct Sample {
  std::string file;
  std::string name;  // file name without folder and extension
  std::string finger;
  int32_t dpi = kDefaultDpi;
  std::vector<uint8_t> record;
};

// Every format the image registry reads, as the file-list builder and the file dialogs take,
// and ".tiff" as well, which this command has always taken beside the TIFF format's "*.tif".
bool IsImageName(const fs::path& path) {
  static const std::string masks = ReadableImageMasks() + ";*.tiff";
  return MatchesMasks(masks, path.filename().string());
}

// The finger of a file named FFF_I.ext: FFF.
std::string FingerOfName(const std::string& name) {
  const size_t cut = name.rfind('_');
  if (cut == std::string::npos || cut == 0 || cut + 1 == name.size()) return "";
  return name.substr(0, cut);
}

std::vector<Sample> SamplesOfFolder(const fs::path& folder, int32_t dpi) {
  std::vector<Sample> samples;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error) || !IsImageName(it->path())) continue;
    Sample sample;
    sample.file = it->path().string();
    sample.name = it->path().stem().string();
    sample.finger = FingerOfName(sample.name);
    sample.dpi = dpi;
    if (sample.finger.empty()) {
      throw UsageError{"can not tell the finger of \"" + sample.file + "\" (names FFF_I.ext)"};
    }
    samples.push_back(std::move(sample));
  }
  if (error) throw UsageError{"can not read folder \"" + folder.string() + "\""};
  std::sort(samples.begin(), samples.end(),
            [](const Sample& a, const Sample& b) { return a.file < b.file; });
  return samples;
}

std::vector<Sample> SamplesOfFileList(const fs::path& list_file, int32_t dpi_override) {
  CFileList list;
  std::string why;
  if (!LoadFileList(list_file.string(), list, &why)) {
    // Not a usage error: the list itself is damaged or can not be read.
    throw CException("Can not load from file \"" + list_file.string() + "\": " + why);
  }
  std::vector<Sample> samples;
  for (int32_t k = 0; k < list.Count(); ++k) {
    const CFileListEntry& entry = list[k];
    fs::path path(entry.file_name);
    if (path.is_relative()) path = list_file.parent_path() / path;
    Sample sample;
    sample.file = path.string();
    sample.name = path.stem().string();
    sample.finger = entry.finger_id.empty() ? FingerOfName(sample.name) : entry.finger_id;
    sample.dpi = dpi_override > 0 ? dpi_override : entry.resolution;
    if (sample.finger.empty()) throw UsageError{"no finger ID for \"" + sample.file + "\""};
    if (sample.dpi < 50 || sample.dpi > 5000) {
      throw UsageError{"resolution of \"" + sample.file + "\" outside 50..5000 dpi"};
    }
    samples.push_back(std::move(sample));
  }
  return samples;
}

struct ScoredPair {
  size_t probe, candidate;
  int32_t similarity;
  bool genuine;
};

// The stage where a genuine pair below the threshold lost, from an observed match, in words.
const char* LossOfPair(const Sample& probe, const Sample& candidate, int32_t threshold,
                       bool accurate) {
  if (accurate) {
    AccurateRecorder recorder;
    if (ObserveAccurateMatch(probe.record, candidate.record, recorder) < 0) {
      return AccurateLossText(AccurateLoss::kNone);
    }
    return AccurateLossText(WhereAccurateLost(recorder.observation(), threshold));
  }
  MatchRecorder recorder;
  if (ObserveMatch(probe.record, candidate.record, recorder) < 0) {
    return LossText(MatchLoss::kNone);
  }
  const PassObservation* pass = recorder.Deciding();
  if (pass == nullptr) return LossText(MatchLoss::kPairMatches);
  return LossText(
      WhereLost(*pass, threshold, MinutiaCount(probe.record), MinutiaCount(candidate.record)));
}

template <typename Loss>
std::vector<const char*> Texts(std::initializer_list<Loss> losses, const char* (*text)(Loss)) {
  std::vector<const char*> texts;
  for (Loss loss : losses) texts.push_back(text(loss));
  return texts;
}

// The stages a genuine pair can lose at, in the matcher's order.
std::vector<const char*> LossStages(bool accurate) {
  if (accurate) {
    return Texts({AccurateLoss::kNoSeeds, AccurateLoss::kFewCoincide, AccurateLoss::kCommonArea,
                  AccurateLoss::kTurn, AccurateLoss::kFlows},
                 AccurateLossText);
  }
  return Texts({MatchLoss::kFewMinutiae, MatchLoss::kPairMatches, MatchLoss::kTranslationVotes,
                MatchLoss::kConsistency, MatchLoss::kFactors},
               LossText);
}

// The genuine pairs with the lowest similarity (with the stage where each lost), the
// impostor pairs with the highest, and how the genuine pairs below the threshold lost.
void PrintWorstPairs(const std::vector<Sample>& samples, const std::vector<ScoredPair>& pairs,
                     size_t count, int32_t threshold, bool accurate) {
  std::vector<ScoredPair> genuine, impostor;
  for (const ScoredPair& p : pairs) (p.genuine ? genuine : impostor).push_back(p);
  std::stable_sort(genuine.begin(), genuine.end(), [](const ScoredPair& a, const ScoredPair& b) {
    return a.similarity < b.similarity;
  });
  std::stable_sort(impostor.begin(), impostor.end(), [](const ScoredPair& a, const ScoredPair& b) {
    return a.similarity > b.similarity;
  });
  const std::vector<const char*> stages = LossStages(accurate);
  std::vector<int> losses(stages.size(), 0);
  std::vector<const char*> loss_of(genuine.size(), "");
  for (size_t k = 0; k < genuine.size(); ++k) {
    if (genuine[k].similarity >= threshold) break;
    loss_of[k] =
        LossOfPair(samples[genuine[k].probe], samples[genuine[k].candidate], threshold, accurate);
    for (size_t s = 0; s < stages.size(); ++s) losses[s] += std::string(stages[s]) == loss_of[k];
  }
  std::printf("Worst genuine pairs (threshold %d):\n", threshold);
  for (size_t k = 0; k < std::min(count, genuine.size()); ++k) {
    const ScoredPair& p = genuine[k];
    std::printf("  %s %s %d %s\n", EscapeControlCharacters(samples[p.probe].name).c_str(),
                EscapeControlCharacters(samples[p.candidate].name).c_str(), p.similarity,
                p.similarity >= threshold ? "matches" : loss_of[k]);
  }
  std::printf("Worst impostor pairs:\n");
  for (size_t k = 0; k < std::min(count, impostor.size()); ++k) {
    const ScoredPair& p = impostor[k];
    std::printf("  %s %s %d\n", EscapeControlCharacters(samples[p.probe].name).c_str(),
                EscapeControlCharacters(samples[p.candidate].name).c_str(), p.similarity);
  }
  std::printf("Genuine pairs below the threshold, by the stage where they lost:\n");
  for (size_t s = 0; s < stages.size(); ++s) std::printf("  %s: %d\n", stages[s], losses[s]);
}

std::string Percent(double fraction) {
  return FormatText("%.2f %%", 100.0 * fraction);
}

struct EvaluateRequest {
  fs::path input;
  bool folder = false;
  // 0: a file list's own resolutions.
  int32_t dpi = 0;
  int worst = 0;
  // Empty: no scores file.
  std::string scores_file;
};

EvaluateRequest ReadEvaluateRequest(const Arguments& arguments) {
  EvaluateRequest request;
  request.worst = arguments.IntValue("--worst", 0);
  if (request.worst < 0) throw UsageError{"--worst must be 0 or more"};
  if (arguments.Positional().size() != 1) {
    throw UsageError{"evaluate needs one folder or file list"};
  }
  request.input = arguments.Positional()[0];
  std::error_code error;
  request.folder = fs::is_directory(request.input, error);
  if (!request.folder && !fs::is_regular_file(request.input, error)) {
    throw UsageError{"no such folder or file list \"" + request.input.string() + "\""};
  }
  request.dpi = arguments.Has("--dpi") ? ResolutionOption(arguments, kDefaultDpi) : 0;
  if (arguments.Has("--scores")) request.scores_file = arguments.Value("--scores");
  return request;
}

std::vector<Sample> SamplesOf(const EvaluateRequest& request) {
  if (request.folder) {
    return SamplesOfFolder(request.input, request.dpi > 0 ? request.dpi : kDefaultDpi);
  }
  return SamplesOfFileList(request.input, request.dpi);
}

// The samples whose features could be had; the others are named on stderr and counted.
struct ExtractedSamples {
  std::vector<Sample> usable;
  int rejected = 0;
  double milliseconds = 0;
};

ExtractedSamples ExtractSamples(std::vector<Sample>& samples) {
  ExtractedSamples extracted;
  for (Sample& sample : samples) {
    std::string message;
    double ms = 0;
    LoadFeatures(sample.file, sample.dpi, sample.record, message, &ms);
    extracted.milliseconds += ms;
    if (sample.record.empty()) {
      std::fprintf(stderr, "%s\n", message.c_str());
      ++extracted.rejected;
      continue;
    }
    extracted.usable.push_back(std::move(sample));
  }
  return extracted;
}

// Every pair of usable samples matched once: the genuine and impostor similarities, each
// pair kept for --worst, and one line per pair in the scores file.
struct PairScores {
  std::vector<int32_t> genuine;
  std::vector<int32_t> impostor;
  std::vector<ScoredPair> pairs;
  double matching_seconds = 0;
  int64_t matches = 0;
};

// False when a probe could not be matched (the engine's error printed).
bool MatchEveryPair(const std::vector<Sample>& usable, bool keep_pairs, std::FILE* scores_file,
                    PairScores& scores) {
  for (size_t i = 0; i + 1 < usable.size(); ++i) {
    const auto start = std::chrono::steady_clock::now();
    int32_t result = EngineIdentifyStart(usable[i].record.data(), nullptr);
    std::vector<int32_t> row;
    for (size_t j = i + 1; result >= 0 && j < usable.size(); ++j) {
      const int32_t similarity = EngineIdentifyNext(usable[j].record.data(), nullptr, nullptr);
      if (similarity < 0) result = similarity;
      row.push_back(similarity);
    }
    EngineIdentifyEnd(nullptr);
    scores.matching_seconds += SecondsSince(start);
    if (result < 0) {
      PrintEngineError(("Can not match \"" + usable[i].file + "\"").c_str(), result);
      return false;
    }
    scores.matches += static_cast<int64_t>(row.size());
    for (size_t j = i + 1; j < usable.size(); ++j) {
      const bool same = usable[i].finger == usable[j].finger;
      const int32_t similarity = row[j - i - 1];
      (same ? scores.genuine : scores.impostor).push_back(similarity);
      if (keep_pairs) scores.pairs.push_back({i, j, similarity, same});
      if (scores_file != nullptr) {
        std::fprintf(scores_file, "%c %s %s %d\n", same ? 'G' : 'I', usable[i].name.c_str(),
                     usable[j].name.c_str(), similarity);
      }
    }
  }
  return true;
}

// The error rates, the calibration and the speeds; false (after the pair counts) when the
// set lacks genuine or impostor pairs.
bool PrintRates(const ScoreStatistics& statistics, size_t images, const ExtractedSamples& extracted,
                const PairScores& scores) {
  std::printf("Images: %zu (rejected %d)\n", images, extracted.rejected);
  std::printf("Genuine pairs: %zu\n", statistics.GenuineCount());
  std::printf("Impostor pairs: %zu\n", statistics.ImpostorCount());
  // Error rates need both kinds of pair: without them every rate would read 0 %.
  if (statistics.GenuineCount() == 0 || statistics.ImpostorCount() == 0) {
    std::fflush(stdout);
    std::fprintf(stderr, "dactyra: nothing to measure: %s\n",
                 statistics.GenuineCount() == 0
                     ? "no genuine pairs (two usable images of one finger)"
                     : "no impostor pairs (usable images of two fingers)");
    return false;
  }
  std::printf("EER: %s\n", Percent(statistics.EqualErrorRate()).c_str());
  std::printf("FNMR at FMR 1 %%: %s\n", Percent(statistics.FalseNonMatchRateAt(0.01)).c_str());
  std::printf("FNMR at FMR 0.1 %%: %s\n", Percent(statistics.FalseNonMatchRateAt(0.001)).c_str());
  std::printf("FNMR at FMR 0: %s\n", Percent(statistics.FalseNonMatchRateAt(0)).c_str());
  // The calibration: the thresholds the operator's false acceptance rates stand for, and the
  // share of impostor pairs that reach them here.
  std::printf("FMR at the thresholds of FAR 1 %%, 0.1 %%, 0.01 %% (24, 36, 48): %s, %s, %s\n",
              Percent(statistics.FalseMatchRate(24)).c_str(),
              Percent(statistics.FalseMatchRate(36)).c_str(),
              Percent(statistics.FalseMatchRate(48)).c_str());
  std::printf("Extraction: %s ms per image\n",
              FormatText("%.1f", images == 0 ? 0.0 : extracted.milliseconds / images).c_str());
  std::printf(
      "Matching: %s matches per second\n",
      FormatText("%.0f",
                 scores.matching_seconds > 0 ? scores.matches / scores.matching_seconds : 0.0)
          .c_str());
  return true;
}

int RunEvaluate(const std::vector<std::string>& args) {
  Arguments arguments(args, {"--minutiae-only"},
                      {"--dpi", "--mode", "--speed", "--profile", "--scores", "--worst"});
  const EvaluateRequest request = ReadEvaluateRequest(arguments);
  std::vector<Sample> samples = SamplesOf(request);

  EngineSession session;
  if (session.Status() < 0) {
    PrintEngineError("Can not initialize the engine", session.Status());
    return kExitFailure;
  }
  ApplyMatchingOptions(arguments);
  const int32_t threshold = MatchingThreshold();
  // Raw similarities at threshold 0: no stage cuts a score to 0 before the end.
  EngineSetParameter(DACTYRA_PARAM_RAW_SIMILARITY, 1, nullptr);
  EngineSetParameter(DACTYRA_PARAM_MATCHING_THRESHOLD, 0, nullptr);

  std::unique_ptr<COutputFile> scores_file;
  if (!request.scores_file.empty()) {
    scores_file = std::make_unique<COutputFile>(request.scores_file);
    if (!scores_file->IsOpen()) {
      std::fprintf(stderr, "Can not open file \"%s\"\n",
                   EscapeControlCharacters(request.scores_file).c_str());
      return kExitFailure;
    }
  }

  const ExtractedSamples extracted = ExtractSamples(samples);
  PairScores scores;
  if (!MatchEveryPair(extracted.usable, request.worst > 0,
                      scores_file != nullptr ? scores_file->Get() : nullptr, scores)) {
    return kExitFailure;
  }
  if (scores_file != nullptr && !scores_file->Close()) {
    std::fprintf(stderr, "Can not write file \"%s\"\n",
                 EscapeControlCharacters(request.scores_file).c_str());
    return kExitFailure;
  }

  const ScoreStatistics statistics(scores.genuine, scores.impostor);
  if (!PrintRates(statistics, samples.size(), extracted, scores)) return kExitFailure;
  if (request.worst > 0) {
    PrintWorstPairs(extracted.usable, scores.pairs, static_cast<size_t>(request.worst), threshold,
                    UsesAccurateProfile(*ResolveContext(nullptr)));
  }
  return kExitSuccess;
}

const CommandRegistration kEvaluate{
    {{"evaluate"},
     "accuracy and speed on a set of images of known fingers",
     "usage: dactyra evaluate DIR|FILELIST [--dpi N] [--mode ID] [--speed low|high]\n"
     "                        [--profile standard|accurate] [--minutiae-only]\n"
     "                        [--scores FILE] [--worst N]\n\n"
     "Extracts every image (the finger of DIR's images from their names FFF_I.ext, of a file\n"
     "list's entries from their finger IDs), matches every pair once and prints the numbers of\n"
     "genuine and impostor pairs, the equal error rate, the false non-match rates at false\n"
     "match rates of 1 %, 0.1 % and 0, the false match rates at the thresholds that stand for\n"
     "false acceptance rates of 1 %, 0.1 % and 0.01 % (24, 36, 48), extraction time per image\n"
     "and matches per second.\n"
     "  --dpi N       resolution of the images (default 500; overrides a file list's)\n"
     "  --mode ID     engine mode id (default 0, \"General\")\n"
     "  --speed S     matching speed, low or high (default high; the accurate profile has\n"
     "                none)\n"
     "  --profile P   matching profile, standard or accurate (default standard)\n"
     "  --minutiae-only  match on minutiae alone: curvature, orientations and G off (always\n"
     "                so when a standard minutiae record is among the inputs)\n"
     "  --scores F    write one line per pair: G|I, the two names, the similarity\n"
     "  --worst N     list the N genuine pairs with the lowest similarity, each with the stage\n"
     "                where it lost (too few minutiae, too few pair matches, scattered\n"
     "                translation votes, consistency filter, score factors), the N impostor\n"
     "                pairs with the highest, and the count of genuine pairs below the\n"
     "                threshold that lost at each stage\n\n"
     "A set without genuine pairs or without impostor pairs has nothing to measure: the\n"
     "pair counts are printed and the exit status is 1.\n",
     RunEvaluate}};

}  // namespace
}  // namespace dactyra::cli
