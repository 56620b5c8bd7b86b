// Holds the global engine context for the lifetime of a command.
#pragma once

#include <cstdint>

#include "dactyra/engine.h"

namespace dactyra::cli {

class EngineSession {
 public:
  EngineSession() : status_(EngineInitialize()) {}
  ~EngineSession() {
    if (status_ >= 0) EngineFinalize();
  }
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;
  // The initialization's result: negative when the engine could not be initialized.
  int32_t Status() const { return status_; }

 private:
  int32_t status_;
};

}  // namespace dactyra::cli
