#pragma once
// How the time of a piece of work grows with its input: the work is run for n
// and for 2n in the same test run, and the ratio of the two times says
// whether it is linear (about 2) or worse (about 4 for quadratic work).
// Machine speed cancels out, so the check holds on a slow or busy machine.

#include <algorithm>
#include <ctime>
#include <functional>
#include <limits>

namespace testenv {

// Milliseconds of processor time this thread has used: time the thread waited
// for a processor while the machine is busy is not the work's.
inline double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// time(2n) / time(n), each the fastest of a few runs taken in turns, so that
// a busy moment of the machine weighs on neither alone. A run of work(n)
// shorter than a few milliseconds is mostly noise: choose n so that it is not.
inline double GrowthRatio(const std::function<void(int)> &work, int n, int rounds = 3) {
  double single = std::numeric_limits<double>::max();
  double twice = single;
  auto time = [&](int size, double &best) {
    const double start = ThreadCpuMs();
    work(size);
    best = std::min(best, ThreadCpuMs() - start);
  };
  for (int round = 0; round < rounds; ++round) {
    time(n, single);
    time(2 * n, twice);
  }
  return twice / std::max(single, 0.5);
}

} // namespace testenv
