#include "scanners/core/trace.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace dactyra::scanners {
namespace {

struct TraceState {
  std::mutex mutex;
  SensiqTraceSink sink = nullptr;
  void* context = nullptr;
};

TraceState& State() {
  static TraceState state;
  return state;
}

}  // namespace

void Trace(const char* format, ...) {
  TraceState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.sink == nullptr) return;
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  state.sink(line, state.context);
}

void SetTraceSink(SensiqTraceSink sink, void* context) {
  TraceState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.sink = sink;
  state.context = context;
}

}  // namespace dactyra::scanners
