// Result check of extraction and matching on the four FVC2002 B sets: every image is
// extracted at its resolution (records and returned images hashed) and every ordered pair
// of each set's records is identified at both speeds with the full details (results and
// details hashed), in mode "General" and in the limited-pair mode "General Old", once from the
// records and once with the candidates' prepared blocks. The hashes are
// compared with those the engine gave at 4844eb4, before the speed-ups; any difference is a changed
// result.
//
//   match_check [--portable] [DATA_FOLDER]
//
// --portable makes the matcher run its portable loops instead of vector instructions.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/vector_switch.h"
#include "tests/match/result_fingerprint.h"

namespace {

struct SetCheck {
  const char* name;
  int dpi;
  uint64_t extraction;
  uint64_t matching_high;
  uint64_t matching_low;
  uint64_t matching_limited;
};

// The fingerprints of the engine at 4844eb4.
constexpr SetCheck kSets[] = {
    {"DB1_B", 500, 0x27b2a51fd02f2ffaull, 0x0ab90b98a1763a75ull, 0x320cbed6dc820ceaull,
     0xf1cc840f1478bc46ull},
    {"DB2_B", 569, 0xe74c5cd384005944ull, 0x03ae1bdf98d7ae1aull, 0x9fdd2650443c551bull,
     0xad7c90c06839b3d8ull},
    {"DB3_B", 500, 0x397dff870e5a6ee3ull, 0x3d049431786d742aull, 0x98aaf30774a919a6ull,
     0x619c47906a4b54bcull},
    {"DB4_B", 500, 0x5195e0e3418feedeull, 0x07ef567ca540e802ull, 0x03122420605d5362ull,
     0x5ab44dde07f61dc5ull},
};

std::vector<std::string> TiffFiles(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().extension() == ".tif") files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

const char* Verdict(uint64_t found, uint64_t expected) {
  return found == expected ? "same" : "DIFFERENT";
}

}  // namespace

int main(int argc, char** argv) {
  std::string data = std::string(DACTYRA_SHARED_DATA);
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--portable") == 0) {
      dactyra::UseVectorInstructions(false);
    } else {
      data = argv[k];
    }
  }
  EngineContext* context = nullptr;
  if (EngineCreateContext(nullptr, &context) < 0) return 1;
  bool all_same = true;
  for (const SetCheck& set : kSets) {
    const auto files = TiffFiles(data + "/fvc2002/" + set.name);
    // A fresh context per set: the fingerprint leaves matching parameters changed.
    EngineContext* set_context = nullptr;
    if (EngineCreateContext(context, &set_context) < 0) return 1;
    const auto fingerprint = dactyra::test::ComputeResultFingerprint(files, set.dpi, set_context);
    EngineFreeContext(set_context);
    if (fingerprint.records < 2) {
      std::fprintf(stderr, "no templates in %s/fvc2002/%s\n", data.c_str(), set.name);
      return 1;
    }
    std::printf("%s: %zu records; records and images %016" PRIx64 " %s; matches High %016" PRIx64
                " %s, Low %016" PRIx64 " %s, limited pairs %016" PRIx64 " %s\n",
                set.name, fingerprint.records, fingerprint.extraction,
                Verdict(fingerprint.extraction, set.extraction), fingerprint.matching_high,
                Verdict(fingerprint.matching_high, set.matching_high), fingerprint.matching_low,
                Verdict(fingerprint.matching_low, set.matching_low), fingerprint.matching_limited,
                Verdict(fingerprint.matching_limited, set.matching_limited));
    std::printf("%s: with prepared candidates: matches High %016" PRIx64 " %s, Low %016" PRIx64
                " %s, limited pairs %016" PRIx64 " %s\n",
                set.name, fingerprint.prepared_high,
                Verdict(fingerprint.prepared_high, set.matching_high), fingerprint.prepared_low,
                Verdict(fingerprint.prepared_low, set.matching_low), fingerprint.prepared_limited,
                Verdict(fingerprint.prepared_limited, set.matching_limited));
    all_same = all_same && fingerprint.extraction == set.extraction &&
               fingerprint.matching_high == set.matching_high &&
               fingerprint.matching_low == set.matching_low &&
               fingerprint.matching_limited == set.matching_limited &&
               fingerprint.prepared_high == set.matching_high &&
               fingerprint.prepared_low == set.matching_low &&
               fingerprint.prepared_limited == set.matching_limited;
  }
  EngineFreeContext(context);
  std::printf(all_same ? "all results as at 4844eb4\n" : "RESULTS DIFFER from 4844eb4\n");
  return all_same ? 0 : 1;
}
