// dactyra scanners / dactyra capture: the attached fingerprint readers, and images taken
// from one of them, so that a reader can be tried without a display.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/event_loop.h"
#include "base/exception.h"
#include "base/program_paths.h"
#include "base/text.h"
#include "cli/cmd_match_common.h"
#include "dactyra/sensiq.h"
#include "scanners/wrapper/scanner_dispatcher.h"
#include "scanners/wrapper/sensiq_wrapper.h"

namespace dactyra::cli {
namespace {

// Holds the scanner manager for the lifetime of a command.
class SensiqSession {
 public:
  SensiqSession() { SensiqCheck(SensiqInitialize()); }
  ~SensiqSession() { SensiqFinalize(); }
  SensiqSession(const SensiqSession&) = delete;
  SensiqSession& operator=(const SensiqSession&) = delete;
};

int RunScanners(const std::vector<std::string>& args) {
  Arguments arguments(args, {}, {});
  if (!arguments.Positional().empty()) throw UsageError{"scanners takes no arguments"};
  try {
    SensiqSession session;
    std::vector<std::string> ids;
    SensiqListScanners(ids);
    std::printf("%s    Version %u.%u.%u.%u\n", SensiqName(0).c_str(), SensiqVersionHigh(0) >> 16,
                SensiqVersionHigh(0) & 0xFFFF, SensiqVersionLow(0) >> 16,
                SensiqVersionLow(0) & 0xFFFF);
    std::printf("%zu %s found\n", ids.size(), ids.size() == 1 ? "scanner" : "scanners");
    for (const std::string& id : ids) std::printf("%s\n", EscapeControlCharacters(id).c_str());
    const std::string lock_problem = SensiqLockFolderProblem();
    if (!lock_problem.empty()) {
      std::fprintf(stderr, "%s\n", EscapeControlCharacters(lock_problem).c_str());
    }
  } catch (const CException& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return kExitFailure;
  }
  return kExitSuccess;
}

struct CaptureRun {
  std::string directory;
  int32_t wanted = 1;
  bool extract = false;
  int32_t saved = 0;
  bool failed = false;
  CEventLoop* loop = nullptr;
};

void ExtractAndPrint(const CGrayImage& image, int32_t resolution) {
  std::vector<uint8_t> pixels(image.Pixels(), image.Pixels() + image.Size());
  std::vector<uint8_t> record(DACTYRA_MAX_FEATURES_SIZE);
  int32_t size = 0;
  const int32_t result = EngineExtract(image.Width(), image.Height(), pixels.data(), resolution,
                                       record.data(), &size, nullptr);
  std::printf("  Extraction: %s, record size %d bytes\n", EngineResultText(result).c_str(),
              result < 0 && result != DACTYRA_E_LOW_QUALITY ? 0 : size);
}

void OnImage(const char* id, int32_t width, int32_t height, const uint8_t* pixels,
             int32_t resolution, void* context) {
  auto* run = static_cast<CaptureRun*>(context);
  if (run->saved >= run->wanted) return;
  CGrayImage image;
  image.Assign(width, height, pixels);
  char name[32];
  std::snprintf(name, sizeof name, "capture-%03d.png", run->saved + 1);
  const std::string file = run->directory + "/" + name;
  ++run->saved;
  std::printf("Image from scanner: %s, %d x %d pixels, %d dpi\n",
              EscapeControlCharacters(id).c_str(), width, height, resolution);
  if (width <= 0 || height <= 0 || !image.SaveToFile(file)) {
    std::fprintf(stderr, "Can not save image to file \"%s\"\n",
                 EscapeControlCharacters(file).c_str());
    run->failed = true;
  } else {
    std::printf("  Saved to %s\n", EscapeControlCharacters(file).c_str());
    if (run->extract) ExtractAndPrint(image, resolution);
  }
  std::fflush(stdout);
  if (run->saved >= run->wanted) run->loop->Quit();
}

void OnEvent(const char* id, int32_t code, void*) {
  std::printf("%s\n", ScannerEventText(code, id).c_str());
  std::fflush(stdout);
}

// Handles deliveries until the run has its images or the time is up (0 = no limit).
void RunLoop(CEventLoop& loop, const CaptureRun& run, int32_t timeout_seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (run.saved < run.wanted) {
    if (timeout_seconds > 0 && std::chrono::steady_clock::now() > end) break;
    loop.ProcessOne(std::chrono::milliseconds(100));
  }
}

int RunCapture(const std::vector<std::string>& args) {
  Arguments arguments(args, {"--extract"}, {"--scanner", "--count", "--out", "--timeout"});
  if (!arguments.Positional().empty()) throw UsageError{"capture takes no positional arguments"};
  CaptureRun run;
  run.wanted = arguments.IntValue("--count", 1);
  if (run.wanted < 1 || run.wanted > 100000) throw UsageError{"--count must lie in 1..100000"};
  const int32_t timeout = arguments.IntValue("--timeout", 0);
  if (timeout < 0) throw UsageError{"--timeout must not be negative"};
  run.directory = arguments.Value("--out", ".");
  run.extract = arguments.Has("--extract");
  EngineSession engine;
  if (run.extract && engine.Status() < 0) {
    PrintEngineError("Can not initialize the engine", engine.Status());
    return kExitFailure;
  }
  try {
    CreateDirectories(run.directory);
    SensiqSession session;
    CEventLoop loop([](const ThreadMessage& message) -> intptr_t {
      CScannerDispatcher::Handle(message);
      return 0;
    });
    run.loop = &loop;
    CScannerDispatcher dispatcher(&loop);
    std::string id = arguments.Value("--scanner");
    if (id.empty()) {
      std::vector<std::string> ids;
      SensiqListScanners(ids);
      if (ids.empty()) {
        std::fprintf(stderr, "No scanner found\n");
        return kExitFailure;
      }
      id = ids.front();
    }
    const int32_t started = SensiqStartCapturing(id.c_str(), OnImage, OnEvent, &run);
    std::printf("Starting capturing from scanner %s: %s\n", EscapeControlCharacters(id).c_str(),
                SensiqResultText(started).c_str());
    std::fflush(stdout);
    if (started < 0) return kExitFailure;
    RunLoop(loop, run, timeout);
    SensiqStopCapturing(nullptr);
    // Deliveries still queued find their capture gone; handling them frees them.
    while (loop.ProcessOne(std::chrono::milliseconds(0))) {
    }
  } catch (const CException& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return kExitFailure;
  }
  if (run.saved < run.wanted) {
    std::fprintf(stderr, "Timed out after %d of %d images\n", run.saved, run.wanted);
    return kExitFailure;
  }
  return run.failed ? kExitFailure : kExitSuccess;
}

const CommandRegistration kScanners{
    {{"scanners"},
     "list the attached fingerprint scanners",
     "usage: dactyra scanners\n\n"
     "Prints the scanner manager's version, then the id of every attached scanner, one per\n"
     "line. Vendor libraries are loaded from the program's folder; an installed program\n"
     "(/usr/bin) loads them from the package's folder /usr/lib/<multiarch>/dactyrademo.",
     RunScanners}};

const CommandRegistration kCapture{
    {{"capture"},
     "save images captured from a fingerprint scanner",
     "usage: dactyra capture [--scanner ID] [--count N] [--out DIR] [--extract] [--timeout S]\n\n"
     "Captures from one scanner (by default the first listed) until N images (default 1) have\n"
     "arrived, one per placing of the finger, and saves them as DIR/capture-001.png, ...\n"
     "(DIR defaults to the current folder). Finger events are printed as they come.\n"
     "  --extract     also prints each image's extraction result\n"
     "  --timeout S   gives up after S seconds (default 0: waits for the finger)\n"
     "Exit code 0 when every image was saved, 1 otherwise.",
     RunCapture}};

}  // namespace
}  // namespace dactyra::cli
