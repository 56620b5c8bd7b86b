// The module table: the vendor modules in registration order. A module whose vendor
// library is missing or incomplete drops out; the others go on.
#include <atomic>

#include "scanners/core/module_factories.h"
#include "scanners/core/scanner_module.h"
#include "scanners/core/trace.h"

namespace dactyra::scanners {

HResult CScannerModule::Enumerate(int32_t capacity, std::vector<std::string>& ids) {
  int32_t count = 0;
  const HResult result = CountDevices(count);
  if (Failed(result)) return result;
  if (count <= 0) return kOk;
  if (capacity < 1) return kInvalidArgument;
  ids.push_back(Name());
  return kOk;
}

namespace {

std::atomic<ExtraModuleFactory> extra_module_factory{nullptr};

}  // namespace

void SetExtraModuleFactory(ExtraModuleFactory factory) {
  extra_module_factory.store(factory);
}

std::vector<std::unique_ptr<CScannerModule>> StartModules() {
  // Registration order: Authentec, UareU, Biometrika, Ethentica, ST, CrossMatch, Identix,
  // then the readers of libfprint.
  using Factory = std::unique_ptr<CScannerModule> (*)();
  static const Factory kFactories[] = {MakeAuthentecModule, MakeUareUModule, MakeBiometrikaModule,
                                       MakeEthenticaModule, MakeStModule,    MakeCrossMatchModule,
                                       MakeIdentixModule,   MakeFPrintModule};

  Trace("SCANNER_AUTHENTEC");
  std::vector<std::unique_ptr<CScannerModule>> modules;
  for (Factory factory : kFactories) {
    std::unique_ptr<CScannerModule> module = factory();
    if (module == nullptr) continue;
    if (Failed(module->Init())) continue;
    modules.push_back(std::move(module));
  }
  if (ExtraModuleFactory extra = extra_module_factory.load()) {
    std::unique_ptr<CScannerModule> module = extra();
    if (module != nullptr && !Failed(module->Init())) modules.push_back(std::move(module));
  }
  return modules;
}

}  // namespace dactyra::scanners
