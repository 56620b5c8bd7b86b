// The C boundary keeps the kinds of failure apart: exhausted memory is reported as such,
// every other exception as a fault of the engine.
#include "api/api_guard.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <vector>

namespace dactyra {
namespace {

TEST(ApiGuard, ExceptionsKeepTheirKinds) {
  struct Case {
    const char* what;
    std::function<int32_t()> body;
    int32_t result;
  };
  const Case cases[] = {
      {"result", [] { return 5; }, 5},
      {"error code", [] { return DACTYRA_E_FEATURES_FORMAT; }, DACTYRA_E_FEATURES_FORMAT},
      {"bad_alloc", []() -> int32_t { throw std::bad_alloc(); }, DACTYRA_E_OUT_OF_MEMORY},
      {"bad_array_new_length", []() -> int32_t { throw std::bad_array_new_length(); },
       DACTYRA_E_OUT_OF_MEMORY},
      {"vector past its limit",
       [] {
         std::vector<int> v;
         v.reserve(v.max_size() + 1);  // std::length_error: a fault, not a shortage
         return 0;
       },
       DACTYRA_E_INTERNAL},
      {"out_of_range", []() -> int32_t { return std::vector<int>().at(3); }, DACTYRA_E_INTERNAL},
      {"not an exception class", []() -> int32_t { throw 42; }, DACTYRA_E_INTERNAL},
  };
  for (const Case& c : cases) EXPECT_EQ(Guarded(c.body), c.result) << c.what;
}

}  // namespace
}  // namespace dactyra
