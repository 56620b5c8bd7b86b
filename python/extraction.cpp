#include "python/extraction.h"

#include <pybind11/numpy.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "app/image_input.h"
#include "facade/image_limits.h"
#include "imaging/image_format.h"
#include "python/call_context.h"
#include "python/errors.h"
#include "python/file_names.h"
#include "python/fingerprint_template.h"

namespace py = pybind11;

namespace dactyra::python {
namespace {

// The pixels of an image, top row first, with its size.
struct Pixels {
  std::vector<uint8_t> bytes;
  int32_t width = 0;
  int32_t height = 0;
};

// A file the system refuses raises its OSError.
void CheckReadable(const std::string& file) {
  struct stat status;
  if (::stat(file.c_str(), &status) != 0) throw FileFailure(errno, file);
  if (S_ISDIR(status.st_mode)) throw FileFailure(EISDIR, file);
  if (::access(file.c_str(), R_OK) != 0) throw FileFailure(errno, file);
}

Pixels PixelsOf(const CGrayImage& image) {
  Pixels pixels;
  pixels.width = image.Width();
  pixels.height = image.Height();
  pixels.bytes.assign(image.Pixels(), image.Pixels() + image.Size());
  return pixels;
}

[[noreturn]] void RaiseUnreadable(const std::string& file, const std::string& why) {
  throw py::value_error("Can not load image from file \"" + file + "\": " + why);
}

// The image of a file through the registry; one that no format reads raises ValueError with
// the reason.
Pixels ReadImageFile(const std::string& file) {
  CheckReadable(file);
  CGrayImage image;
  std::string why;
  if (LoadImageFile(image, file, ImageSizeLimit(), &why) == nullptr) RaiseUnreadable(file, why);
  return PixelsOf(image);
}

// The image of a file for extraction, as the program reads one: a file that states its
// resolution (WSQ) is extracted at that one instead of dpi.
Pixels ReadImageForExtraction(const std::string& file, int32_t& dpi) {
  CheckReadable(file);
  CGrayImage image;
  std::string why;
  if (LoadImageForExtraction(file, dpi, image, why) == nullptr) RaiseUnreadable(file, why);
  return PixelsOf(image);
}

// The pixels of a 2-D numpy.uint8 array (copied, so that the engine may write over them and
// Python may change the array meanwhile).
Pixels PixelsOfArray(const py::object& value) {
  if (!py::isinstance<py::array>(value)) {
    throw py::type_error("an image is a 2-D numpy.uint8 array or a path, not " +
                         py::str(py::type::of(value)).cast<std::string>());
  }
  const auto array = py::reinterpret_borrow<py::array>(value);
  if (!array.dtype().is(py::dtype::of<uint8_t>())) {
    throw py::type_error("an image array must be numpy.uint8 (8-bit gray), not " +
                         py::str(array.dtype()).cast<std::string>());
  }
  if (array.ndim() != 2) {
    throw py::value_error("an image array has 2 dimensions (height, width), not " +
                          std::to_string(array.ndim()));
  }
  constexpr py::ssize_t kLargest = std::numeric_limits<int32_t>::max();
  if (array.shape(0) > kLargest || array.shape(1) > kLargest) {
    throw EngineFailure(DACTYRA_E_IMAGE_SIZE);
  }
  const auto packed = py::array_t<uint8_t, py::array::c_style>::ensure(array);
  Pixels pixels;
  pixels.height = static_cast<int32_t>(array.shape(0));
  pixels.width = static_cast<int32_t>(array.shape(1));
  pixels.bytes.assign(packed.data(), packed.data() + packed.size());
  return pixels;
}

py::array_t<uint8_t> ArrayOf(const Pixels& pixels) {
  py::array_t<uint8_t> array(
      {static_cast<py::ssize_t>(pixels.height), static_cast<py::ssize_t>(pixels.width)});
  std::copy(pixels.bytes.begin(), pixels.bytes.end(), array.mutable_data());
  return array;
}

Template Extract(Pixels pixels, int32_t dpi, const MatchingOptions& options) {
  // The profile may set the extraction's parameters (the accurate one keeps the blocked
  // orientations, which its matcher compares).
  CallContext context(options);
  std::vector<uint8_t> features(DACTYRA_MAX_FEATURES_SIZE);
  int32_t size = 0;
  const int32_t result = EngineExtract(pixels.width, pixels.height, pixels.bytes.data(), dpi,
                                       features.data(), &size, context.Get());
  if (result < 0 && result != DACTYRA_E_LOW_QUALITY) throw EngineFailure(result);
  features.resize(static_cast<size_t>(size));
  return Template(std::move(features), dpi, pixels.width, pixels.height,
                  result == DACTYRA_E_LOW_QUALITY);
}

// The file name extensions of the formats the registry reads, from their masks
// ("*.bmp;*.png;*.tif;..."): ".bmp", ".png", ".tif", ...
py::tuple ReadableExtensions() {
  py::list extensions;
  const std::string masks = ReadableImageMasks();
  for (size_t begin = 0; begin < masks.size();) {
    size_t end = masks.find(';', begin);
    if (end == std::string::npos) end = masks.size();
    const std::string mask = masks.substr(begin, end - begin);
    if (mask.rfind("*.", 0) == 0) extensions.append(py::str(mask.substr(1)));
    begin = end + 1;
  }
  return py::tuple(extensions);
}

}  // namespace

void RegisterExtraction(py::module_& module) {
  module.attr("IMAGE_EXTENSIONS") = ReadableExtensions();
  module.def(
      "read_image",
      [](const py::object& path) {
        const std::string file = FileName(path);
        Pixels pixels;
        {
          py::gil_scoped_release released;
          pixels = ReadImageFile(file);
        }
        return ArrayOf(pixels);
      },
      py::arg("path"), R"doc(
The 8-bit gray image of a file as a 2-D numpy.uint8 array (height, width), 0 black, in any
format the project reads (BMP, PNG, TIFF, WSQ, JPEG, JPEG 2000: see IMAGE_EXTENSIONS). Raises
FileNotFoundError and the other OSErrors for a file that can not be opened, ValueError with
the reason for one that is no image the readers take.
)doc");
  module.def(
      "extract",
      [](const py::object& image, int32_t dpi, const std::string& profile) {
        // A profile or resolution extraction refuses is refused before a file is read.
        MatchingOptions options;
        options.profile = profile;
        CheckOptions(options);
        if (dpi < kMinResolution || dpi > kMaxResolution) {
          throw EngineFailure(DACTYRA_E_RESOLUTION);
        }
        if (IsPath(image)) {
          const std::string file = FileName(image);
          py::gil_scoped_release released;
          Pixels pixels = ReadImageForExtraction(file, dpi);
          return Extract(std::move(pixels), dpi, options);
        }
        Pixels pixels = PixelsOfArray(image);
        py::gil_scoped_release released;
        return Extract(std::move(pixels), dpi, options);
      },
      py::arg("image"), py::arg("dpi") = Template::kDefaultDpi, py::kw_only(),
      py::arg("profile") = "standard", R"doc(
Extracts the features of one fingerprint image: a 2-D numpy.uint8 array (height, width; 0
black, 255 white) or the path of an image file, scanned at ``dpi`` (50..5000; a file that
states its resolution, as WSQ files do, is extracted at that one, which the template's ``dpi``
then says). ``profile``: one of PROFILES, the matching profile the template is meant for
(the "accurate" one keeps the blocked orientations its matcher compares; its templates
are valid templates of the same format, which either profile matches). Returns a Template;
for an image the engine finds of low quality its ``low_quality`` is True. Raises
EngineError for an image the engine refuses (its size, its resolution), ValueError for an
unknown profile, TypeError for an array that is not numpy.uint8, and as read_image for a
file.
)doc");
}

}  // namespace dactyra::python
