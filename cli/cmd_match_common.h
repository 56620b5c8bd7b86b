// Shared pieces of the matching commands (verify, generalize, evaluate): the engine's
// lifetime, the matching options, and features from an image file or a features record.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/image_input.h"
#include "app/record_input.h"
#include "base/input_file.h"
#include "base/text.h"
#include "cli/command.h"
#include "cli/engine_session.h"
#include "dactyra/engine.h"
#include "facade/engine_facade.h"
#include "imaging/image_format.h"
#include "templates/features_conversion.h"

namespace dactyra::cli {

inline void PrintEngineError(const char* what, int32_t code) {
  std::fprintf(stderr, "%s: Dactyra error:\n\tCode = %d\n\tDescription = %s\n", what, code,
               EngineErrorText(code).c_str());
}

// Applies --profile standard|accurate to the global context; UsageError on other values.
inline void ApplyProfileOption(const Arguments& arguments) {
  if (!arguments.Has("--profile")) return;
  EngineSetParameter(DACTYRA_PARAM_MATCHING_PROFILE,
                     ProfileOption(arguments, DACTYRA_PROFILE_STANDARD), nullptr);
}

// Applies --mode ID, --speed low|high and the flag --minutiae-only (the switches for
// imported standard records, on every record) to the global context; UsageError on bad
// values, and --profile.
inline void ApplyMatchingOptions(const Arguments& arguments) {
  if (arguments.Has("--mode")) {
    const int mode = arguments.IntValue("--mode", 0);
    if (EngineSetParameter(DACTYRA_PARAM_MODE, mode, nullptr) < 0) {
      throw UsageError{"unknown mode " + arguments.Value("--mode")};
    }
  }
  if (arguments.Has("--speed")) {
    const std::string speed = arguments.Value("--speed");
    if (speed != "low" && speed != "high") throw UsageError{"--speed must be low or high"};
    EngineSetParameter(DACTYRA_PARAM_MATCHING_SPEED,
                       speed == "low" ? DACTYRA_SPEED_LOW : DACTYRA_SPEED_HIGH, nullptr);
  }
  if (arguments.Has("--minutiae-only")) templates::UseMinutiaeOnlyMatching(nullptr);
  ApplyProfileOption(arguments);
}

// The --dpi value (fallback when absent); UsageError outside the engine's 50..5000.
inline int32_t ResolutionOption(const Arguments& arguments, int32_t fallback) {
  return CheckedResolution(arguments, fallback);
}

// A features record of a file's bytes when they hold one: true with record set for a valid
// features record or a readable standard minutiae record (ISO/IEC 19794-2, ANSI/INCITS
// 378, told by its "FMR" identifier; its first finger view). Importing a standard record
// switches the global context to matching on minutiae alone, which such records need. A
// standard record that does not read gives false with message set; anything else gives
// false with message empty.
inline bool FeaturesOfRecordBytes(const std::string& file, std::vector<uint8_t>& bytes,
                                  std::vector<uint8_t>& record, std::string& message) {
  const RecordInput input = RecordOfBytes(bytes, record, message);
  if (input == RecordInput::kDamaged) {
    message = "Can not read minutiae record \"" + EscapeControlCharacters(file) + "\": " + message;
  }
  return input == RecordInput::kFeatures || input == RecordInput::kStandard;
}

// Features of one input: a features record or a standard minutiae record (see
// FeaturesOfRecordBytes), or else an image, extracted at dpi. Returns the engine's result
// (0, -103 with a record, or an error); message receives the reason of a failure.
inline int32_t LoadFeatures(const std::string& file, int32_t dpi, std::vector<uint8_t>& record,
                            std::string& message, double* extraction_ms = nullptr) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(file, bytes, 64u << 20)) {
    const std::string why = RegularFileProblem(file);
    message = "Can not read file \"" + EscapeControlCharacters(file) + "\"\n" +
              (why.empty() ? std::string("it is larger than 64 MiB or can not be read") : why);
    return DACTYRA_E_ARGUMENT_NULL;
  }
  if (FeaturesOfRecordBytes(file, bytes, record, message)) return 0;
  if (!message.empty()) {
    record.clear();
    return DACTYRA_E_FEATURES_FORMAT;
  }
  CGrayImage image;
  std::string why;
  if (LoadImageForExtraction(file, dpi, image, why) == nullptr) {
    message = "Can not load image from file \"" + EscapeControlCharacters(file) + "\"\n" + why;
    return DACTYRA_E_ARGUMENT_NULL;
  }
  record.assign(DACTYRA_MAX_FEATURES_SIZE, 0);
  int32_t size = 0;
  // The engine may write its returned image over the pixels; extract from a copy.
  std::vector<uint8_t> pixels(image.Pixels(), image.Pixels() + image.Size());
  const auto start = std::chrono::steady_clock::now();
  const int32_t result = EngineExtract(image.Width(), image.Height(), pixels.data(), dpi,
                                       record.data(), &size, nullptr);
  if (extraction_ms != nullptr) {
    *extraction_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  if (result < 0 && result != DACTYRA_E_LOW_QUALITY) {
    message = "Can not extract features from \"" + EscapeControlCharacters(file) +
              "\": " + EngineErrorText(result);
    record.clear();
    return result;
  }
  record.resize(size > 0 ? static_cast<size_t>(size) : 0);
  return result;
}

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace dactyra::cli
