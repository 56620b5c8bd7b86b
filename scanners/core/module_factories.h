// One factory per vendor module, each defined beside its module.
#pragma once

#include <memory>

namespace dactyra::scanners {

class CScannerModule;

std::unique_ptr<CScannerModule> MakeEthenticaModule();
// Null when the scanner manager was built without libfprint.
std::unique_ptr<CScannerModule> MakeFPrintModule();

}  // namespace dactyra::scanners
