// One factory per vendor module, each defined beside its module.
#pragma once

#include <memory>

namespace dactyra::scanners {

class CScannerModule;

std::unique_ptr<CScannerModule> MakeAuthentecModule();
std::unique_ptr<CScannerModule> MakeUareUModule();
std::unique_ptr<CScannerModule> MakeBiometrikaModule();
std::unique_ptr<CScannerModule> MakeEthenticaModule();
std::unique_ptr<CScannerModule> MakeStModule();
std::unique_ptr<CScannerModule> MakeCrossMatchModule();
std::unique_ptr<CScannerModule> MakeIdentixModule();
// Null when the scanner manager was built without libfprint.
std::unique_ptr<CScannerModule> MakeFPrintModule();

}  // namespace dactyra::scanners
