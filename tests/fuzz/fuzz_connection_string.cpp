// Connection strings without their passwords: whatever the text, what is shown holds no
// password libpq would read (its own parser is the judge), and taking the password out
// again changes nothing.
#include <libpq-fe.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "database/connection_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find('\0') != std::string::npos) return 0;  // libpq reads C strings
  const std::string shown = dactyra::ConnectionStringWithoutPassword(text);
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(shown.c_str(), &error);
  PQfreemem(error);
  if (options != nullptr) {
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
      if (std::strcmp(option->keyword, "password") == 0 && option->val != nullptr &&
          option->val[0] != '\0') {
        std::abort();
      }
    }
    PQconninfoFree(options);
  }
  if (dactyra::ConnectionStringWithoutPassword(shown) != shown) std::abort();
  return 0;
}
