// The engine context one call of the module works in, and the matching options that set it.
// Every call gets a context of its own, a copy of the global context's parameters with the
// call's options applied: calls from several Python threads (the GIL released) never share
// one, and the global context keeps the engine's defaults for every later call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dactyra/engine.h"

namespace dactyra::python {

struct MatchingOptions {
  std::string profile = "standard";
  std::string speed = "high";
  // None: the engine's default (48, a false acceptance rate of 0.01 %).
  std::optional<int32_t> threshold;
  // Matching on minutiae alone: curvature, blocked orientations and G off, as records
  // imported from the standard formats need.
  bool minutiae_only = false;
};

// The profile names verify and identify accept: "standard", and "accurate" with an engine
// that has matching profiles.
std::vector<std::string> ProfileNames();
// "low", "high".
std::vector<std::string> SpeedNames();

// Raises ValueError for a profile, speed or threshold the engine does not take; used before
// the GIL is released, so that a wrong argument costs nothing.
void CheckOptions(const MatchingOptions& options);

class CallContext {
 public:
  // The global context's parameters (extraction).
  CallContext();
  // With the matching options applied; CheckOptions first.
  explicit CallContext(const MatchingOptions& options);
  ~CallContext();
  CallContext(const CallContext&) = delete;
  CallContext& operator=(const CallContext&) = delete;

  EngineContext* Get() const { return context_; }
  // The matching threshold in force.
  int32_t Threshold() const;

 private:
  EngineContext* context_ = nullptr;
};

}  // namespace dactyra::python
