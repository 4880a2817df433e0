#pragma once
// How the time of a piece of work grows with its input: the work is run for n
// and for a multiple of n in the same test run, and the ratio of the two
// times says whether it is linear or worse. Machine speed cancels out, so the
// check holds on a slow or busy machine.

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace testenv {

// Milliseconds of processor time this thread has used: time the thread waited
// for a processor while the machine is busy is not the work's.
inline double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// time(factor * n) / time(n), each the fastest of a few runs taken in turns,
// so that a busy moment of the machine weighs on neither alone. A run of
// work(n) shorter than a few milliseconds is mostly noise: choose n so that it
// is not. With the factor 2, linear work gives about 2 and quadratic about 4.
inline double GrowthRatio(const std::function<void(int)> &work, int n, int factor = 2,
                          int rounds = 3) {
  double single = std::numeric_limits<double>::max();
  double multiple = single;
  auto time = [&](int size, double &best) {
    const double start = ThreadCpuMs();
    work(size);
    best = std::min(best, ThreadCpuMs() - start);
  };
  for (int round = 0; round < rounds; ++round) {
    time(n, single);
    time(factor * n, multiple);
  }
  return multiple / std::max(single, 0.5);
}

// Expects work(4n) to take less than twice four times work(n): linear work
// gives about 4, quadratic work about 16, and the bound lies between them in
// proportion (8 = 4 * sqrt(16 / 4)), so that neither a busy machine nor a
// slowly growing term (n log n, a cache grown too small) is taken for the
// other. A sanitizer build runs the work for its memory checks but does not
// judge its times, which its checks of a larger working set distort.
inline void ExpectLinearGrowth(const std::function<void(int)> &work, int n) {
  const double ratio = GrowthRatio(work, n, 4);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(ratio, 4 * std::sqrt(16.0 / 4)) << "time(4n) / time(n) for n = " << n;
#else
  (void)ratio;
#endif
}

} // namespace testenv
