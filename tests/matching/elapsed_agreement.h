// How closely a parallel run's matching time must agree with the time the whole run took:
// its steps around the matching (engine contexts, probe preparation, joining the threads)
// cost a little. Instrumented builds make starting and joining threads dear next to matching.
#pragma once

namespace dactyra::test {

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr double kElapsedAgreement = 0.5;
#else
constexpr double kElapsedAgreement = 0.9;
#endif

}  // namespace dactyra::test
