// How closely a parallel run's matching time must agree with the time the whole run took:
// its steps around the matching (engine contexts, probe preparation, starting and joining the
// threads) cost a little, and on a loaded machine a thread may start milliseconds late, which
// is a sizeable share of a run of some tens of milliseconds. The bound still tells the clock's
// time from a part of it (one thread's calls, the first batch); the upper bound, the elapsed
// time itself, tells it from the calls' durations added up.
#pragma once

namespace dactyra::test {

constexpr double kElapsedAgreement = 0.5;

}  // namespace dactyra::test
