// The server's identification answer as rows of text: any rows give the answer or the
// program's exception, never a crash; an answer read lists no more than it compared.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/exception.h"
#include "database/server_identification.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Rows split at newlines, values at tabs; "\\N" is a null.
  std::vector<std::string> values;
  std::vector<std::vector<size_t>> shape(1);
  std::string current;
  const auto end_value = [&] {
    values.push_back(current);
    shape.back().push_back(values.size() - 1);
    current.clear();
  };
  for (size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\t') {
      end_value();
    } else if (c == '\n') {
      end_value();
      shape.emplace_back();
    } else {
      current += c;
    }
  }
  end_value();
  std::vector<std::vector<const char*>> rows;
  for (const auto& row : shape) {
    rows.emplace_back();
    for (size_t v : row) rows.back().push_back(values[v] == "\\N" ? nullptr : values[v].c_str());
  }
  try {
    const dactyra::ServerIdentificationAnswer answer = dactyra::ReadIdentificationRows(rows);
    if (static_cast<int64_t>(answer.listed.size()) > answer.compared) std::abort();
  } catch (const dactyra::CException&) {
  }
  return 0;
}
