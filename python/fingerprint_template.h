// dactyra.Template: the engine's features record of one print, immutable, with what is known
// of the image it came from (resolution and size, which the standard records' header states).
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <vector>

#include "dactyra/engine.h"

namespace dactyra::python {

class Template {
 public:
  // The image a record came from when nothing says otherwise: 500 dpi, size unknown (0).
  static constexpr int32_t kDefaultDpi = 500;

  // A checked record: EngineFailure "Invalid features format" unless features holds exactly
  // one valid features record.
  explicit Template(std::vector<uint8_t> features, int32_t dpi = kDefaultDpi, int32_t width = 0,
                    int32_t height = 0, bool low_quality = false);

  const std::vector<uint8_t>& Features() const { return features_; }
  int32_t Dpi() const { return dpi_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // Extraction said "Low quality image"; the record was written all the same.
  bool LowQuality() const { return low_quality_; }
  int32_t G() const;
  std::vector<Minutia> Minutiae() const;
  // The record has none of curvature, singular points, blocked orientations and G: what a
  // record imported from a standard minutiae record carries, and what matching on minutiae
  // alone is for.
  bool MinutiaeOnly() const;

 private:
  std::vector<uint8_t> features_;
  int32_t dpi_;
  int32_t width_;
  int32_t height_;
  bool low_quality_;
};

// Adds Template (bytes, minutiae, the standard records) to the module.
void RegisterTemplate(pybind11::module_& module);

}  // namespace dactyra::python
