#include "python/fingerprint_template.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <limits>
#include <string>

#include "python/errors.h"
#include "templates/features_conversion.h"

namespace py = pybind11;

namespace dactyra::python {
namespace {

// One row of Template.minutiae.
struct MinutiaRow {
  int32_t x;
  int32_t y;
  double direction;  // degrees
  uint8_t type;
  uint8_t quality;
};

constexpr double kDegreesPerUnit = 1.5;

py::array_t<MinutiaRow> MinutiaTable(const std::vector<Minutia>& minutiae) {
  py::array_t<MinutiaRow> table(static_cast<py::ssize_t>(minutiae.size()));
  MinutiaRow* rows = table.mutable_data();
  for (size_t k = 0; k < minutiae.size(); ++k) {
    const Minutia& m = minutiae[k];
    rows[k] = {m.x, m.y, m.direction * kDegreesPerUnit, static_cast<uint8_t>(m.type), m.quality};
  }
  return table;
}

std::vector<uint8_t> BytesOf(const py::bytes& data) {
  const std::string text = data;
  return std::vector<uint8_t>(text.begin(), text.end());
}

py::bytes AsBytes(const std::vector<uint8_t>& data) {
  return py::bytes(reinterpret_cast<const char*>(data.data()), data.size());
}

template <templates::StandardFormat format>
Template FromStandard(const py::bytes& data, size_t view) {
  const std::vector<uint8_t> bytes = BytesOf(data);
  try {
    const templates::StandardRecord record =
        templates::ReadStandardRecord(bytes.data(), bytes.size(), format);
    return Template(templates::FeaturesFromStandard(record, view),
                    templates::DotsPerInch(record.x_resolution), record.width, record.height);
  } catch (const templates::StandardRecordError& error) {
    throw py::value_error(std::string(templates::FormatName(format)) + " record: " + error.what());
  }
}

template <templates::StandardFormat format>
py::bytes ToStandard(const Template& t) {
  // A side the header can not hold is left to the export, which takes one pixel past the
  // farthest minutia.
  const auto side = [](int32_t pixels) {
    return static_cast<uint16_t>(pixels <= std::numeric_limits<uint16_t>::max() ? pixels : 0);
  };
  templates::ExportSettings settings;
  settings.format = format;
  settings.resolution = t.Dpi();
  settings.width = side(t.Width());
  settings.height = side(t.Height());
  try {
    return AsBytes(templates::WriteStandardRecord(
        templates::StandardFromFeatures(t.Features().data(), t.Features().size(), settings)));
  } catch (const templates::StandardRecordError& error) {
    throw py::value_error(std::string("Can not write a ") + templates::FormatName(format) +
                          " record: " + error.what());
  }
}

}  // namespace

Template::Template(std::vector<uint8_t> features, int32_t dpi, int32_t width, int32_t height,
                   bool low_quality)
    : features_(std::move(features)),
      dpi_(dpi),
      width_(width),
      height_(height),
      low_quality_(low_quality) {
  const size_t length = features_.size();
  if (length == 0 || length > static_cast<size_t>(std::numeric_limits<int32_t>::max()) ||
      CheckEngine(FeaturesValidate(features_.data(), static_cast<int32_t>(length))) !=
          static_cast<int32_t>(length)) {
    // Trailing bytes are refused as well: they would be stored and compared as part of it.
    throw EngineFailure(DACTYRA_E_FEATURES_FORMAT);
  }
}

int32_t Template::G() const {
  return CheckEngine(FeaturesGetG(features_.data()));
}

std::vector<Minutia> Template::Minutiae() const {
  std::vector<Minutia> minutiae(
      static_cast<size_t>(CheckEngine(FeaturesGetMinutiaCount(features_.data()))));
  if (!minutiae.empty()) CheckEngine(FeaturesGetMinutiae(features_.data(), minutiae.data()));
  return minutiae;
}

bool Template::MinutiaeOnly() const {
  constexpr int32_t kUnknownG = 255;
  constexpr uint8_t kNoCurvature = 255;
  int32_t width = 0, height = 0;
  CheckEngine(FeaturesGetBlockedOrientationsSize(features_.data(), &width, &height));
  const std::vector<Minutia> minutiae = Minutiae();
  return G() == kUnknownG && width == 0 && height == 0 &&
         CheckEngine(FeaturesGetSingularPointCount(features_.data())) == 0 &&
         std::all_of(minutiae.begin(), minutiae.end(),
                     [](const Minutia& m) { return m.curvature == kNoCurvature; });
}

void RegisterTemplate(py::module_& module) {
  PYBIND11_NUMPY_DTYPE(MinutiaRow, x, y, direction, type, quality);
  using templates::StandardFormat;
  py::class_<Template>(module, "Template", R"doc(
The features of one fingerprint: the engine's features record, immutable.

Made by ``extract``, ``Template.from_bytes``, ``Template.from_iso`` and
``Template.from_ansi``; ``bytes(t)`` is the record itself.
)doc")
      .def_static(
          "from_bytes",
          [](const py::bytes& data, int32_t dpi) { return Template(BytesOf(data), dpi); },
          py::arg("data"), py::arg("dpi") = Template::kDefaultDpi, R"doc(
The template of a features record (``bytes(t)`` of an earlier template, a record of
``dactyra extract --features``). ``dpi`` is the resolution of the image it came from, which
``to_iso`` and ``to_ansi`` state. Raises EngineError (-3000, "Invalid features format") when
the bytes are not exactly one valid record.
)doc")
      .def_static("from_iso", &FromStandard<StandardFormat::kIso>, py::arg("data"),
                  py::arg("view") = 0, R"doc(
The template of one finger view (0 the first) of an ISO/IEC 19794-2:2005 finger minutiae
record. Raises ValueError naming the field that does not read.
)doc")
      .def_static("from_ansi", &FromStandard<StandardFormat::kAnsi>, py::arg("data"),
                  py::arg("view") = 0, R"doc(
The template of one finger view (0 the first) of an ANSI/INCITS 378-2004 finger minutiae
record. Raises ValueError naming the field that does not read.
)doc")
      .def("to_iso", &ToStandard<StandardFormat::kIso>, R"doc(
An ISO/IEC 19794-2:2005 record with one finger view of the minutiae, at the template's
resolution and image size. Curvature, singular points, blocked orientations and G are not
part of the format and are dropped. Raises ValueError for what the format can not hold (more
than 255 minutiae).
)doc")
      .def("to_ansi", &ToStandard<StandardFormat::kAnsi>,
           "An ANSI/INCITS 378-2004 record with one finger view of the minutiae; see to_iso.")
      .def("__bytes__", [](const Template& t) { return AsBytes(t.Features()); })
      .def_property_readonly(
          "minutiae", [](const Template& t) { return MinutiaTable(t.Minutiae()); },
          R"doc(
The minutiae as a numpy structured array with the fields ``x`` and ``y`` (int32, pixels of a
500 dpi frame, y growing downwards), ``direction`` (float64, degrees clockwise from the x
axis as the image shows it, 0 <= direction < 360), ``type`` (uint8: MINUTIA_UNKNOWN,
MINUTIA_ENDING, MINUTIA_BIFURCATION) and ``quality`` (uint8, 0..254, 255 when not computed).
)doc")
      .def_property_readonly("g", &Template::G, "The ridge density value G, 0..255 (255: unknown).")
      .def_property_readonly("dpi", &Template::Dpi,
                             "The resolution of the image the template came from.")
      .def_property_readonly("width", &Template::Width,
                             "The image's width in pixels; 0 when unknown.")
      .def_property_readonly("height", &Template::Height,
                             "The image's height in pixels; 0 when unknown.")
      .def_property_readonly("low_quality", &Template::LowQuality,
                             "Extraction found the image of low quality (its record is kept).")
      .def_property_readonly("minutiae_only", &Template::MinutiaeOnly, R"doc(
The template carries only minutiae (no curvature, singular points, blocked orientations or
G), as one from a standard record does; verify and identify then match on minutiae alone.
)doc")
      .def("__eq__",
           [](const Template& a, const Template& b) { return a.Features() == b.Features(); })
      .def("__repr__",
           [](const Template& t) {
             return "<dactyra.Template: " + std::to_string(t.Minutiae().size()) + " minutiae, G " +
                    std::to_string(t.G()) + ", " + std::to_string(t.Features().size()) + " bytes>";
           })
      .def(py::pickle(
          [](const Template& t) {
            return py::make_tuple(AsBytes(t.Features()), t.Dpi(), t.Width(), t.Height(),
                                  t.LowQuality());
          },
          [](const py::tuple& state) {
            if (state.size() != 5) throw py::value_error("not a pickled dactyra.Template");
            return Template(BytesOf(state[0].cast<py::bytes>()), state[1].cast<int32_t>(),
                            state[2].cast<int32_t>(), state[3].cast<int32_t>(),
                            state[4].cast<bool>());
          }));
}

}  // namespace dactyra::python
