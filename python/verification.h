// dactyra.verify and dactyra.Match: one probe against one candidate, with the match details.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>

#include "python/call_context.h"

namespace dactyra::python {

// The options as verify and identify take them: minutiae_only None chooses matching on
// minutiae alone when any template involved is minutiae_only.
MatchingOptions OptionsOf(const std::string& profile, const std::string& speed,
                          std::optional<int32_t> threshold, std::optional<bool> minutiae_only,
                          bool any_minutiae_only);

void RegisterVerification(pybind11::module_& module);

}  // namespace dactyra::python
