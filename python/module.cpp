// The Python module dactyra._dactyra, which the package dactyra re-exports: the engine's
// extraction, verification and identification, the image readers, the standard minutiae
// records and the fingerprint database files, for numpy.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "base/application_version.h"
#include "dactyra/engine.h"
#include "facade/engine_facade.h"
#include "python/call_context.h"
#include "python/errors.h"
#include "python/extraction.h"
#include "python/fingerprint_template.h"
#include "python/gallery.h"
#include "python/verification.h"

namespace py = pybind11;

PYBIND11_MODULE(_dactyra, module) {
  using namespace dactyra::python;
  module.doc() = "The Dactyra fingerprint engine for Python.";
  RegisterErrors(module);
  // The global context only holds the engine's defaults, which every call's own context
  // copies; it lives as long as the process, as the module does.
  CheckEngine(EngineInitialize());
  module.attr("__version__") = dactyra::kApplicationVersionText;
  module.attr("ENGINE_VERSION") = dactyra::EngineVersionText();
  module.attr("PROFILES") = py::tuple(py::cast(ProfileNames()));
  module.attr("SPEEDS") = py::tuple(py::cast(SpeedNames()));
  module.attr("MINUTIA_UNKNOWN") = DACTYRA_MINUTIA_UNKNOWN;
  module.attr("MINUTIA_ENDING") = DACTYRA_MINUTIA_ENDING;
  module.attr("MINUTIA_BIFURCATION") = DACTYRA_MINUTIA_BIFURCATION;
  RegisterTemplate(module);
  RegisterExtraction(module);
  RegisterVerification(module);
  RegisterGallery(module);
}
