// A vendor module: binds one vendor library, keeps its per-process device state, and
// makes the scanner objects of its class. Modules are registered in a fixed order, which
// is the order of the scanner list and the order in which they are asked to own an id.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scanners/core/result_codes.h"
#include "scanners/core/scanner_object.h"

namespace dactyra::scanners {

// Plug-and-play change codes inside the scanner manager.
enum ScannerChange : int32_t { kScannerAdded = 0, kScannerRemoved = 1 };

// Where modules that notice plug-and-play changes themselves report them (any thread).
class IMonitorSink {
 public:
  virtual ~IMonitorSink() = default;
  virtual void PostChange(int32_t change, const std::string& id) = 0;
};

class CScannerModule {
 public:
  virtual ~CScannerModule() = default;

  // The module's name, which is also the id (or the id's prefix) of its scanners.
  virtual std::string Name() const = 0;
  // Loads the vendor library and opens the device state; a module whose Init fails is
  // not registered.
  virtual HResult Init() = 0;
  virtual HResult Term() = 0;
  // kOk when the module serves the id (by default: the id is exactly the module's name).
  virtual HResult OwnsId(const std::string& id) const { return id == Name() ? kOk : kFail; }
  // A new, unopened scanner object.
  virtual HResult Create(std::shared_ptr<CsslImpl>& object) = 0;
  virtual HResult CountDevices(int32_t& count) = 0;
  // Appends the ids of the module's devices; kInvalidArgument when there are more than
  // capacity. By default the module's name when CountDevices gives 1.
  virtual HResult Enumerate(int32_t capacity, std::vector<std::string>& ids);
  // True for modules that report plug-and-play changes through the monitor sink; the
  // monitor does not poll their devices.
  virtual bool ReportsChanges() const { return false; }
  // The monitor's sink while it runs, null when it stops.
  virtual void SetMonitorSink(IMonitorSink* /*sink*/) {}
  // Text of one of the module's own codes; kOk with an empty text otherwise (the program
  // carries no texts for them).
  virtual HResult GetErrorText(HResult /*code*/, std::string& text) const {
    text.clear();
    return kOk;
  }
};

// The registered modules, in registration order: every module whose Init succeeded.
std::vector<std::unique_ptr<CScannerModule>> StartModules();

// Makes modules of the tests' own, registered after the product's; null for none.
using ExtraModuleFactory = std::unique_ptr<CScannerModule> (*)();
void SetExtraModuleFactory(ExtraModuleFactory factory);

}  // namespace dactyra::scanners
