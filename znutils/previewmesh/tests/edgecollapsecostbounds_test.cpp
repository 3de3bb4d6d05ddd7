// The bounds of plane sums (EdgeCollapseCostBounds.h): a bound taken from
// one rounded sum holds for the exact sum and, made a bound of rounded
// sums again, for the rounded sum of the same terms in any order; it goes
// on holding while terms leave and join. Sums whose every addition rounds
// the same way make the largest errors it has to cover, and are checked
// against the exact sum in fixed point.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "znutils/previewmesh/EdgeCollapseCostBounds.h"

namespace ZnUtils {
namespace {

using namespace CostBounds;

/// Exact sums in fixed point with 112 fraction bits: the terms here (below
/// 2, none with bits below 2^-112) and their sums are integers there.
using Fixed = unsigned __int128;
Fixed fixed(double x) { return static_cast<Fixed>(std::ldexp(x, 112)); }
Fixed exactSum(const std::vector<double> &terms) {
  Fixed s = 0;
  for (const double t : terms)
    s += fixed(t);
  return s;
}
double roundedSum(const std::vector<double> &terms) {
  double s = 0.0;
  for (const double t : terms)
    s += t;
  return s;
}

struct Lcg {
  uint32_t operator()() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
  double unit() { return (*this)() / 4294967296.0; }
  uint64_t state = 99;
};

/// The same terms in order, reversed and shuffled twice.
std::vector<std::vector<double>> orders(std::vector<double> terms, Lcg &next) {
  std::vector<std::vector<double>> all{terms};
  std::reverse(terms.begin(), terms.end());
  all.push_back(terms);
  for (int k = 0; k < 2; ++k) {
    for (size_t i = terms.size() - 1; i > 0; --i)
      std::swap(terms[i], terms[next() % (i + 1)]);
    all.push_back(terms);
  }
  return all;
}

struct Terms {
  const char *name;
  std::vector<double> terms;
};

std::vector<Terms> termCases() {
  std::vector<Terms> cases;
  const int n = 1000;
  // After 1, every term is just above half a unit of the last place: each
  // addition rounds up, to twice the term.
  Terms up{"every addition rounds up", {1.0}};
  up.terms.insert(up.terms.end(), n, 0x1p-53 * (1 + 0x1p-20));
  cases.push_back(up);
  // Just below half a unit: each addition rounds down, to nothing.
  Terms down{"every addition rounds down", {1.0}};
  down.terms.insert(down.terms.end(), n, 0x1p-53 * (1 - 0x1p-20));
  cases.push_back(down);
  Lcg next;
  Terms spread{"magnitudes over forty octaves", {1.0}};
  for (int i = 0; i < 4 * n; ++i)
    spread.terms.push_back(std::ldexp(1.0 + next.unit(), -40 + static_cast<int>(next() % 40)));
  cases.push_back(spread);
  return cases;
}

TEST(EdgeCollapseCostBounds, BoundsOfOneRoundedSumHoldForEveryOrder) {
  Lcg next;
  for (const Terms &c : termCases()) {
    SCOPED_TRACE(c.name);
    const double slack = slackFor(static_cast<int64_t>(c.terms.size()));
    const Fixed exact = exactSum(c.terms);
    const std::vector<std::vector<double>> sums = orders(c.terms, next);
    for (const std::vector<double> &order : sums) {
      const double sum = roundedSum(order);
      EXPECT_LE(fixed(exactBelow(sum, slack)), exact);
      EXPECT_GE(fixed(exactAbove(sum, slack)), exact);
      for (const std::vector<double> &other : sums)
        EXPECT_LE(roundedBelow(exactBelow(sum, slack), slack), roundedSum(other));
    }
  }
}

TEST(EdgeCollapseCostBounds, ABoundFollowsTermsThatLeaveAndJoin) {
  // As collapses change a few faces of a long list, again and again: the
  // bound never passes the exact sum nor any rounded one of the new terms.
  // The first term stays, so that the sum keeps its size.
  for (const Terms &c : termCases()) {
    SCOPED_TRACE(c.name);
    Lcg next;
    std::vector<double> terms = c.terms;
    const double slack = slackFor(2 * static_cast<int64_t>(terms.size()));
    double bound = exactBelow(roundedSum(terms), slack);
    for (int step = 0; step < 300; ++step) {
      std::vector<double> left, joined;
      for (int k = 0; k < 3; ++k) {
        const size_t i = 1 + next() % (terms.size() - 1);
        left.push_back(terms[i]);
        terms.erase(terms.begin() + static_cast<std::ptrdiff_t>(i));
      }
      for (int k = 0; k < 2 + static_cast<int>(next() % 3); ++k) {
        joined.push_back(left[static_cast<size_t>(k) % left.size()] * (0.5 + next.unit()));
        terms.insert(terms.begin() + static_cast<std::ptrdiff_t>(1 + next() % terms.size()), joined.back());
      }
      bound = afterChange(bound, exactAbove(roundedSum(left), slack), exactBelow(roundedSum(joined), slack), slack);
      ASSERT_LE(fixed(bound), exactSum(terms)) << step;
      ASSERT_LE(roundedBelow(bound, slack), roundedSum(terms)) << step;
    }
    // Slack only: the bound stays close to the sum it follows.
    EXPECT_GT(bound, 0.999 * roundedSum(terms));
  }
}

TEST(EdgeCollapseCostBounds, ACancellingChangeStaysBelowTheExactResult) {
  // 1 + 1.5 2^-53 rounds up to 1 + 2^-52; taking 1 off that would give
  // 2^-52, above the exact 1.5 2^-53.
  const double added = 1.5 * 0x1p-53;
  EXPECT_LE(fixed(afterChange(1.0, 1.0, added, slackFor(1))), fixed(added));
  EXPECT_LE(fixed(afterChange(1.0, 1.0 - 0x1p-53, added, slackFor(1))), fixed(added) + fixed(0x1p-53));
}

TEST(EdgeCollapseCostBounds, WhatIsNotANumberBoundsNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const double slack = slackFor(10);
  EXPECT_EQ(exactBelow(nan, slack), 0.0);
  EXPECT_EQ(exactBelow(inf, slack), 0.0);
  EXPECT_EQ(roundedBelow(nan, slack), 0.0);
  EXPECT_EQ(afterChange(1.0, nan, 0.0, slack), 0.0);
  EXPECT_EQ(afterChange(1.0, 0.0, nan, slack), 0.0);
  EXPECT_EQ(afterChange(1.0, 2.0, 0.5, slack), 0.0) << "more left than there was";
}

TEST(EdgeCollapseCostBounds, PackedBoundsKeepTheirClockAndStayBelow) {
  const struct {
    double x, lowest; // the float must lie in [lowest, x]
  } values[] = {{0.0, 0.0}, {1e-300, 0.0}, {1.0 + 0x1p-40, 1.0}, {0.1, 0.1 * (1 - 0x1p-23)},
                {3.0e38, 3.0e38 * (1 - 0x1p-23)}, {1e300, 3.4e38}};
  uint32_t since = 1;
  for (const auto &[x, lowest] : values) {
    const float f = floatBelow(x);
    EXPECT_LE(static_cast<double>(f), x);
    EXPECT_GE(static_cast<double>(f), lowest) << x;
    const double packed = pack(f, since);
    EXPECT_EQ(packedSince(packed), since);
    EXPECT_EQ(packedBound(packed), f);
    since = since * 77777u + 0x80000000u;
  }
  EXPECT_EQ(packedSince(0.0), 0u) << "an empty cost holds no bound";
}

} // namespace
} // namespace ZnUtils
