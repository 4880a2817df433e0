#pragma once
// How the time of a piece of work grows with its input: the work is run for n
// and for 2n in the same test run, and the ratio of the two times says
// whether it is linear (about 2) or worse (about 4 for quadratic work).
// Machine speed cancels out, so the check holds on a slow or busy machine.

#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <limits>

namespace testenv {

// Milliseconds of the fastest of a few runs of work(n): a scheduler's pause
// in one run says nothing about the work.
inline double FastestRunMs(const std::function<void(int)> &work, int n, int runs = 3) {
  double best = std::numeric_limits<double>::max();
  for (int run = 0; run < runs; ++run) {
    QElapsedTimer timer;
    timer.start();
    work(n);
    best = std::min(best, timer.nsecsElapsed() / 1e6);
  }
  return best;
}

// time(2n) / time(n). A run of work(n) shorter than a few milliseconds is
// mostly noise: choose n so that it is not.
inline double GrowthRatio(const std::function<void(int)> &work, int n) {
  const double single = FastestRunMs(work, n);
  const double twice = FastestRunMs(work, 2 * n);
  return twice / std::max(single, 0.5);
}

} // namespace testenv
