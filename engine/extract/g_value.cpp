#include "g_value.h"

namespace dactyra {

uint8_t ComputeG(const Image& binary_double, const Image& s_double) {
  (void)binary_double;
  (void)s_double;
  return 0;
}

}  // namespace dactyra
