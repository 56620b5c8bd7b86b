#include "python/verification.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <vector>

#include "python/errors.h"
#include "python/fingerprint_template.h"

namespace py = pybind11;

namespace dactyra::python {
namespace {

struct Match {
  int32_t similarity = 0;
  int32_t threshold = 0;
  bool matched = false;
  double rotation = 0;  // degrees
  int32_t dx = 0;
  int32_t dy = 0;
  std::vector<std::pair<int16_t, int16_t>> pairs;  // probe, candidate
};

Match Verify(const Template& probe, const Template& candidate, const MatchingOptions& options) {
  CallContext context(options);
  MatchDetails details{};
  details.size = DACTYRA_MATCH_DETAILS_PAIRS;
  const int32_t result =
      EngineVerify(probe.Features().data(), candidate.Features().data(), &details, context.Get());
  if (result < 0 && result != DACTYRA_E_FAILED) throw EngineFailure(result);
  Match match;
  match.similarity = details.similarity;
  match.threshold = context.Threshold();
  match.matched = result >= 0;
  match.rotation = details.rotation * 1.5;
  match.dx = details.dx;
  match.dy = details.dy;
  for (int32_t k = 0; k < details.pair_count; ++k) {
    match.pairs.emplace_back(details.probe_indices[k], details.candidate_indices[k]);
  }
  return match;
}

py::array_t<int16_t> PairTable(const Match& match) {
  py::array_t<int16_t> table({static_cast<py::ssize_t>(match.pairs.size()), py::ssize_t{2}});
  auto rows = table.mutable_unchecked<2>();
  for (size_t k = 0; k < match.pairs.size(); ++k) {
    rows(static_cast<py::ssize_t>(k), 0) = match.pairs[k].first;
    rows(static_cast<py::ssize_t>(k), 1) = match.pairs[k].second;
  }
  return table;
}

}  // namespace

MatchingOptions OptionsOf(const std::string& profile, const std::string& speed,
                          std::optional<int32_t> threshold, std::optional<bool> minutiae_only,
                          bool any_minutiae_only) {
  MatchingOptions options;
  options.profile = profile;
  options.speed = speed;
  options.threshold = threshold;
  options.minutiae_only = minutiae_only.value_or(any_minutiae_only);
  CheckOptions(options);
  return options;
}

void RegisterVerification(py::module_& module) {
  py::class_<Match>(module, "Match", "The result of verify: the similarity and the match details.")
      .def_readonly("similarity", &Match::similarity, R"doc(
The similarity, also below the threshold. Stages that fall below the threshold end the match
with 0; verify with threshold=0 for the similarity of every pair.
)doc")
      .def_readonly("threshold", &Match::threshold, "The matching threshold the match ran with.")
      .def_readonly("matched", &Match::matched, "The similarity reached the threshold.")
      .def_readonly("rotation", &Match::rotation,
                    "Degrees the candidate was turned by to align it with the probe.")
      .def_readonly("dx", &Match::dx, "The candidate's shift in x after the rotation (500 dpi).")
      .def_readonly("dy", &Match::dy, "The candidate's shift in y after the rotation (500 dpi).")
      .def_property_readonly("pairs", &PairTable, R"doc(
The matched minutiae as an (n, 2) numpy.int16 array: each row a probe minutia's index and
its candidate minutia's index in the templates' ``minutiae``.
)doc")
      .def("__bool__", [](const Match& match) { return match.matched; })
      .def("__repr__", [](const Match& match) {
        return "<dactyra.Match: similarity " + std::to_string(match.similarity) + ", " +
               (match.matched ? "matched" : "not matched") + " at threshold " +
               std::to_string(match.threshold) + ">";
      });
  module.def(
      "verify",
      [](const Template& probe, const Template& candidate, const std::string& profile,
         const std::string& speed, std::optional<int32_t> threshold,
         std::optional<bool> minutiae_only) {
        const MatchingOptions options = OptionsOf(profile, speed, threshold, minutiae_only,
                                                  probe.MinutiaeOnly() || candidate.MinutiaeOnly());
        py::gil_scoped_release released;
        return Verify(probe, candidate, options);
      },
      py::arg("probe"), py::arg("candidate"), py::kw_only(), py::arg("profile") = "standard",
      py::arg("speed") = "high", py::arg("threshold") = py::none(),
      py::arg("minutiae_only") = py::none(), R"doc(
Compares two templates as the engine's verification does. ``profile``: one of PROFILES;
``speed``: "low" or "high"; ``threshold``: the matching threshold (None: the engine's, 48,
a false acceptance rate of 0.01 %); ``minutiae_only``: match on minutiae alone (None: when
either template is minutiae_only). Returns a Match, true when the prints match.
)doc");
}

}  // namespace dactyra::python
