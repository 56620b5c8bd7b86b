// Settings parser: any bytes load without a crash (errors go to the box); what was loaded
// saves, and loading and saving that file again gives the same bytes without an error; the
// finger-ID templates it holds evaluate or raise the program's exception.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/settings.h"
#include "base/exception.h"
#include "filelists/finger_id.h"

namespace {

std::string TempName(const char* what) {
  return "/tmp/fuzz_settings_" + std::to_string(getpid()) + what;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dactyra;
  const std::string input = TempName(".in.r.settings");
  const std::string first = TempName(".first.r.settings");
  const std::string second = TempName(".second.r.settings");
  std::FILE* file = std::fopen(input.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  const ErrorBox ignore = [](const std::string&, const std::string&) {};
  const ErrorBox fail = [](const std::string& text, const std::string& caption) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::abort();
  };
  Settings settings;
  LoadSettings(input, settings, ignore, EngineLink::kNone);
  if (!SaveSettings(first, settings, fail, EngineLink::kNone)) std::abort();
  Settings again;
  LoadSettings(first, again, fail, EngineLink::kNone);
  if (!SaveSettings(second, again, fail, EngineLink::kNone)) std::abort();
  if (ReadBytes(first) != ReadBytes(second)) std::abort();
  try {
    EvaluateFingerId(settings.options.images_from_file.finger_id, "/db/101_1.tif", kFileContext);
  } catch (const CException&) {
  }
  try {
    EvaluateFingerId(settings.options.images_from_scanner.finger_id, "Scanner\\1", kScannerContext);
  } catch (const CException&) {
  }
  return 0;
}
