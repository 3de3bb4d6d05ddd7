/*
 * Maps sample indices to times and times back to indices, for uniform, cyclic and acyclic
 * samplings. The constructor rejects bad times up front, and the lookups rely on that: they assume
 * at least one stored time, all finite and strictly increasing. getFloorIndex does the search;
 * getCeilIndex and getNearIndex call it and look one sample further, and ISampleSelector::getIndex
 * picks among the three, then clamps. With no samples the three lookups return index 0 and time 0.
 */
#include "znutils/alembic/archive/TimeSampling.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "znutils/alembic/archive/ErrorHandler.h"
#include "znutils/alembic/archive/ISampleSelector.h"

namespace ZnAbc {
namespace {

constexpr chrono_t kEps = 1e-5;

bool near(chrono_t a, chrono_t b) { return std::fabs(a - b) <= kEps; }

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

chrono_t TimeSamplingType::AcyclicTimePerCycle() { return DBL_MAX / 32.0; }

TimeSamplingType::TimeSamplingType(uint32_t samplesPerCycle, chrono_t timePerCycle)
    : samplesPerCycle_(samplesPerCycle), timePerCycle_(timePerCycle) {}

TimeSampling::TimeSampling() : stored_{0.0} {}

TimeSampling::TimeSampling(chrono_t tpc, std::vector<chrono_t> times) : stored_(std::move(times)) {
  if (stored_.empty()) throw Exception("time sampling without stored times");
  bool acyclic = sameBits(tpc, TimeSamplingType::AcyclicTimePerCycle());
  if (acyclic) {
    type_ = TimeSamplingType(TimeSamplingType::AcyclicNumSamples(), tpc);
  } else {
    // Written as a negated range so that a NaN, which fails both comparisons, is rejected too.
    if (!(tpc > 0.0 && tpc < TimeSamplingType::AcyclicTimePerCycle()))
      throw Exception("time sampling has an invalid time per cycle " + std::to_string(tpc));
    type_ = TimeSamplingType(static_cast<uint32_t>(stored_.size()), tpc);
  }
  for (chrono_t t : stored_)
    if (!std::isfinite(t)) throw Exception("time sampling has a stored time that is not finite");
  for (size_t i = 1; i < stored_.size(); ++i)
    if (!(stored_[i] > stored_[i - 1])) throw Exception("time sampling has stored times that do not increase");
  if (type_.isCyclic() && !(stored_.back() - stored_.front() <= tpc))
    throw Exception("cyclic time sampling spans more than its time per cycle");
}

chrono_t TimeSampling::getSampleTime(index_t i) const {
  if (i < 0) throw Exception("negative sample index " + std::to_string(i));
  if (type_.isAcyclic()) {
    if (static_cast<uint64_t>(i) >= stored_.size())
      throw Exception("sample index " + std::to_string(i) + " past the " + std::to_string(stored_.size()) +
                      " acyclic times");
    return stored_[static_cast<size_t>(i)];
  }
  if (type_.isUniform()) return stored_[0] + type_.getTimePerCycle() * static_cast<chrono_t>(i);
  index_t n = static_cast<index_t>(stored_.size());
  // Example: times {0, 0.25} with a cycle of 1 put index 5 at entry 5 % 2 = 1 of cycle 5 / 2 = 2,
  // so at 2.25.
  return stored_[static_cast<size_t>(i % n)] + type_.getTimePerCycle() * static_cast<chrono_t>(i / n);
}

std::pair<index_t, chrono_t> TimeSampling::getFloorIndex(chrono_t t, index_t n) const {
  if (n < 1) return {0, 0.0};
  if (std::isnan(t)) t = -std::numeric_limits<chrono_t>::infinity();  // reads as before the first sample
  // Properties never have more samples than their acyclic times (checked
  // when headers are read); a caller asking for more gets the stored ones.
  if (type_.isAcyclic() && static_cast<uint64_t>(n) > stored_.size()) n = static_cast<index_t>(stored_.size());
  chrono_t t0 = getSampleTime(0);
  if (t <= t0) return {0, t0};
  chrono_t tl = getSampleTime(n - 1);
  if (t >= tl) return {n - 1, tl};

  if (type_.isAcyclic()) {
    const std::vector<chrono_t> &T = stored_;
    size_t lo = 0, hi = T.size() - 1, mid = hi / 2;
    // Keeps T[lo] <= t < T[hi] until the two are neighbours. Searching all stored times works even
    // if n is smaller: t lies below sample n - 1, so hi ends at n - 1 or earlier.
    while (lo < mid && mid < hi) {
      if (t == T[mid]) return {static_cast<index_t>(mid), T[mid]};
      if (t < T[mid]) hi = mid;
      else lo = mid;
      mid = (hi + lo) / 2;
    }
    // A time up to 1e-5 short of the next sample counts as that sample, so the returned time can
    // lie slightly above t.
    if (near(t, T[hi])) return {static_cast<index_t>(hi), T[hi]};
    return {static_cast<index_t>(lo), T[lo]};
  }
  chrono_t tpc = type_.getTimePerCycle();
  if (type_.isUniform()) {
    chrono_t kd = std::trunc((t - t0) / tpc);
    // Clamped while still a double, because converting an out-of-range value to an integer is
    // undefined.
    index_t k = kd < 0 ? 0 : kd > static_cast<chrono_t>(n - 1) ? n - 1 : static_cast<index_t>(kd);
    chrono_t kt = t0 + tpc * static_cast<chrono_t>(k);
    chrono_t ht = t0 + tpc * static_cast<chrono_t>(k + 1);
    // Corrects rounding in the division: with t0 = 0, a step of 0.1 and t = 0.3 the quotient is
    // just under 3 and truncates to 2, but sample 3 is within tolerance, so k becomes 3.
    if (kt > t && k > 0 && !near(t, kt)) {
      --k;
      kt = t0 + tpc * static_cast<chrono_t>(k);
    } else if (k < n - 1 && near(t, ht)) {
      ++k;
      kt = ht;
    }
    return {k, kt};
  }
  // Cyclic.
  const std::vector<chrono_t> &T = stored_;
  index_t N = static_cast<index_t>(T.size());
  chrono_t whole;
  // Example: times {0, 0.25}, cycle 1 and t = 2.3 give whole = 2, blockI = 4 and rem = 0.3; the
  // scan passes both entries, s falls back to 1, and the result is index 5 at 2.25.
  chrono_t frac = std::modf((t - t0) / tpc, &whole);
  if (near(frac, 1.0)) whole += 1.0;
  index_t c = static_cast<index_t>(whole);
  chrono_t blockT = static_cast<chrono_t>(c) * tpc;
  index_t blockI = N * c;
  chrono_t rem = t - blockT;
  index_t s = 0;
  while (s < N && T[static_cast<size_t>(s)] < rem) ++s;
  if (s == N) s = N - 1;
  chrono_t st = blockT + T[static_cast<size_t>(s)];
  // The scan stops at the first entry not below rem, so unless t practically equals it, the floor
  // is the entry before.
  if (!near(t, st) && s > 0 && t < st) {
    --s;
    st = blockT + T[static_cast<size_t>(s)];
  }
  index_t idx = blockI + s;
  if (idx > n - 1) return {n - 1, getSampleTime(n - 1)};
  if (idx < 0) return {0, t0};
  return {idx, st};
}

std::pair<index_t, chrono_t> TimeSampling::getCeilIndex(chrono_t t, index_t n) const {
  if (n < 1) return {0, 0.0};
  if (std::isnan(t)) t = -std::numeric_limits<chrono_t>::infinity();  // reads as before the first sample
  if (type_.isAcyclic() && static_cast<uint64_t>(n) > stored_.size()) n = static_cast<index_t>(stored_.size());
  chrono_t t0 = getSampleTime(0);
  if (t <= t0) return {0, t0};
  chrono_t tl = getSampleTime(n - 1);
  if (t >= tl) return {n - 1, tl};
  auto f = getFloorIndex(t, n);
  // Stopping at n - 1 keeps the next index valid; if t is practically on the floor sample, that
  // sample is also the ceiling.
  if (f.first == n - 1 || near(t, f.second)) return f;
  return {f.first + 1, getSampleTime(f.first + 1)};
}

std::pair<index_t, chrono_t> TimeSampling::getNearIndex(chrono_t t, index_t n) const {
  if (n < 1) return {0, 0.0};
  if (std::isnan(t)) t = -std::numeric_limits<chrono_t>::infinity();  // reads as before the first sample
  if (type_.isAcyclic() && static_cast<uint64_t>(n) > stored_.size()) n = static_cast<index_t>(stored_.size());
  auto f = getFloorIndex(t, n);
  if (f.first == n - 1) return f;
  std::pair<index_t, chrono_t> c{f.first + 1, getSampleTime(f.first + 1)};
  // For a NaN turned into minus infinity both distances are infinite, and the tie keeps index 0.
  if (std::fabs(t - f.second) <= std::fabs(c.second - t)) return f;
  return c;
}

// A non-negative requested index beats the time, and a null sampling is read as the default
// uniform one with step 1. The result is clamped to the existing samples; with none it is 0, so
// callers must check the count themselves.
index_t ISampleSelector::getIndex(const TimeSamplingPtr &sampling, index_t numSamples) const {
  index_t r;
  if (requestedIndex_ >= 0) {
    r = requestedIndex_;
  } else {
    TimeSampling fallback;
    const TimeSampling &ts = sampling ? *sampling : fallback;
    switch (type_) {
    case kFloorIndex: r = ts.getFloorIndex(requestedTime_, numSamples).first; break;
    case kCeilIndex: r = ts.getCeilIndex(requestedTime_, numSamples).first; break;
    default: r = ts.getNearIndex(requestedTime_, numSamples).first; break;
    }
  }
  if (r < 0) return 0;
  return r < numSamples ? r : (numSamples > 0 ? numSamples - 1 : 0);
}

}  // namespace ZnAbc
