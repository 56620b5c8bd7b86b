// Readers supported by libfprint, as one more module after the vendor modules.
#include "../core/module_factories.h"
#include "../core/scanner_module.h"

namespace dactyra::scanners {

std::unique_ptr<CScannerModule> MakeFPrintModule() {
  return nullptr;
}

}  // namespace dactyra::scanners
