// Trace lines of the scanner manager ("-----> ..."): for whoever debugs it, never for
// users. They go to the sink the application installs, or nowhere.
#pragma once

#include "dactyra/sensiq.h"

namespace dactyra::scanners {

// printf-style; the line is cut at 511 characters.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

void SetTraceSink(SensiqTraceSink sink, void* context);

}  // namespace dactyra::scanners
