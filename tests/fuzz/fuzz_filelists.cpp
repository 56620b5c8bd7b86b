// File list reader: any bytes load without a crash, or are refused only for a line over the
// length bound; a loaded list that the format can hold saves and loads back the same; the
// finger IDs, taken as templates, evaluate or raise. An input that starts with 0x7F is
// written repeated (its second byte times 256, at most 1 KiB past the bound), so that lines reach
// the bound.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/exception.h"
#include "filelists/file_list.h"
#include "filelists/finger_id.h"

namespace {

std::string TempName(const char* what) {
  return "/tmp/fuzz_filelists_" + std::to_string(getpid()) + what;
}

// The bytes of the list file made from the fuzzer's input.
std::string ListBytes(const uint8_t* data, size_t size) {
  if (size < 3 || data[0] != 0x7f) return std::string(reinterpret_cast<const char*>(data), size);
  const std::string body(reinterpret_cast<const char*>(data + 2), size - 2);
  // Just past the line bound: longer lists only cost time.
  const size_t cap = dactyra::kMaxFileListLineBytes + 1024;
  const size_t repeats = std::min<size_t>(size_t{data[1]} * 256, cap / body.size());
  std::string bytes;
  for (size_t i = 0; i < repeats; ++i) bytes += body;
  return bytes;
}

// Whether a line (without its LF; a CR that ends it, before the LF or the end of the file, not
// counted) is over the bound.
bool HasOverlongLine(const std::string& bytes) {
  size_t start = 0;
  while (start <= bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    size_t length = end - start;
    if (length > 0 && bytes[end - 1] == '\r') --length;
    if (length > dactyra::kMaxFileListLineBytes) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dactyra;
  const std::string input = TempName(".in.arcfl");
  const std::string output = TempName(".out.arcfl");
  const std::string bytes = ListBytes(data, size);
  std::FILE* file = std::fopen(input.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);

  CFileList list;
  std::string why;
  if (!LoadFileList(input, list, &why)) {
    if (why.find(" is longer than ") == std::string::npos || !HasOverlongLine(bytes)) std::abort();
    return 0;
  }
  if (HasOverlongLine(bytes)) std::abort();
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
