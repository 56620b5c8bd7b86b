// File list reader: any bytes load without a crash; a loaded list that the format can hold
// saves and loads back the same; the finger IDs, taken as templates, evaluate or raise.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "filelists/file_list.h"
#include "filelists/finger_id.h"
#include "base/exception.h"

namespace {

std::string TempName(const char* what) {
  return "/tmp/fuzz_filelists_" + std::to_string(getpid()) + what;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dactyra;
  const std::string input = TempName(".in.arcfl");
  const std::string output = TempName(".out.arcfl");
  std::FILE* file = std::fopen(input.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  CFileList list;
  if (!LoadFileList(input, list)) std::abort();
  for (int32_t i = 0; i < list.Count(); ++i) {
    if (list[i].file_name.empty()) std::abort();
    for (const FingerIdContext context : {kFileContext, kScannerContext}) {
      try {
        EvaluateFingerId(list[i].finger_id, list[i].file_name, context);
      } catch (const CException&) {
      }
    }
  }
  bool saved = false;
  try {
    saved = SaveFileList(output, list);
  } catch (const CException&) {
    // An entry the format cannot hold (a CR inside a line): refused, nothing more to check.
    return 0;
  }
  if (!saved) std::abort();
  CFileList again;
  if (!LoadFileList(output, again) || again.Count() != list.Count()) std::abort();
  for (int32_t i = 0; i < list.Count(); ++i) {
    if (!(again[i] == list[i])) std::abort();
  }
  return 0;
}
