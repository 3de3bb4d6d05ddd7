// Time samplings: sample times and floor/ceil/near lookups of uniform,
// cyclic and acyclic samplings (hand-computed), their validation, and
// selectors resolved against a property stored with each kind.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TestArchiveWriter.h"
#include "znutils/alembic/archive/Alembic.h"

namespace {

using namespace ZnAbc;
using namespace ZnAbcTest;

// Unscoped, so the failure messages in check() can stream it as a number: op=0 is floor, 1 is
// ceil, 2 is near.
enum Op { Floor, Ceil, Near };

// A query time with the lookup to run on it, then the expected sample index and the time of that
// sample.
struct Lookup {
  double t;
  Op op;
  index_t index;
  double time;
};

// Runs each case through the lookup its op selects and compares both halves of the returned pair.
// n is the number of stored samples, passed separately because a uniform or cyclic sampling
// describes endless times and the lookup has to stop at n - 1.
void check(const TimeSampling &ts, index_t n, const std::vector<Lookup> &cases) {
  for (const Lookup &c : cases) {
    auto r = c.op == Floor ? ts.getFloorIndex(c.t, n) : c.op == Ceil ? ts.getCeilIndex(c.t, n) : ts.getNearIndex(c.t, n);
    EXPECT_EQ(r.first, c.index) << "t=" << c.t << " op=" << c.op;
    EXPECT_NEAR(r.second, c.time, 1e-12) << "t=" << c.t << " op=" << c.op;
  }
}

TEST(TimeSampling, Uniform) {
  TimeSampling ts(0.5, {1.0});  // 1.0, 1.5, 2.0, 2.5, 3.0
  EXPECT_TRUE(ts.getTimeSamplingType().isUniform());
  EXPECT_DOUBLE_EQ(ts.getSampleTime(4), 3.0);
  // Times outside the range clamp to the first or last sample. A time within about 1e-5 of a
  // sample counts as that sample: 1.999995 floors to 2.0 rather than 1.5, and 1.500004 ceils to
  // 1.5 rather than 2.0. At 1.75, halfway between 1.5 and 2.0, near takes the earlier one.
  check(ts, 5,
        {{0.5, Floor, 0, 1.0},  {10, Floor, 4, 3.0},   {1.74, Floor, 1, 1.5},  {1.999995, Floor, 2, 2.0},
         {1.6, Ceil, 2, 2.0},   {1.500004, Ceil, 1, 1.5}, {0.0, Ceil, 0, 1.0}, {9, Ceil, 4, 3.0},
         {1.74, Near, 1, 1.5},  {1.76, Near, 2, 2.0},  {1.75, Near, 1, 1.5},  {2.9, Near, 4, 3.0}});
  // Fewer samples than times would reach clamp the answers.
  check(ts, 2, {{2.7, Floor, 1, 1.5}, {2.7, Ceil, 1, 1.5}});
  // With no samples there is nothing to clamp to, so the answer is index 0 at time 0.0, not the
  // start time 1.0.
  check(ts, 0, {{2.7, Floor, 0, 0.0}, {2.7, Near, 0, 0.0}});
}

TEST(TimeSampling, Cyclic) {
  TimeSampling ts(1.0, {0.0, 0.25});  // 0, .25, 1, 1.25, 2, 2.25
  EXPECT_TRUE(ts.getTimeSamplingType().isCyclic());
  EXPECT_EQ(ts.getTimeSamplingType().getNumSamplesPerCycle(), 2u);
  // Sample 3 is the second time of the second cycle: 3 / 2 = 1 full cycle, remainder 1, so 1 * 1.0
  // + 0.25 = 1.25.
  EXPECT_DOUBLE_EQ(ts.getSampleTime(3), 1.25);
  EXPECT_DOUBLE_EQ(ts.getSampleTime(4), 2.0);
  // Steps are uneven, 0.25 then 0.75, so near must compare real distances: 0.5 is 0.25 past sample
  // 1 but 0.5 short of sample 2. The tolerance also works across a cycle border, where 1.999996
  // floors to sample 4.
  check(ts, 6,
        {{0.9, Floor, 1, 0.25}, {1.1, Floor, 2, 1.0}, {1.999996, Floor, 4, 2.0}, {1.3, Floor, 3, 1.25},
         {1.1, Ceil, 3, 1.25},  {0.3, Ceil, 2, 1.0},  {1.2, Near, 3, 1.25},      {0.5, Near, 1, 0.25},
         {7.0, Floor, 5, 2.25}});
}

TEST(TimeSampling, Acyclic) {
  TimeSampling ts(TimeSamplingType::AcyclicTimePerCycle(), {0.0, 0.1, 0.5, 2.0});
  EXPECT_TRUE(ts.getTimeSamplingType().isAcyclic());
  EXPECT_DOUBLE_EQ(ts.getSampleTime(2), 0.5);
  // Acyclic times do not repeat, so index 4 of four stored times has no value to extrapolate.
  EXPECT_THROW(ts.getSampleTime(4), Exception);
  check(ts, 4,
        {{0.3, Floor, 1, 0.1}, {0.3, Ceil, 2, 0.5}, {0.4, Near, 2, 0.5}, {0.5000001, Floor, 2, 0.5},
         {1.999995, Floor, 3, 2.0}, {-1, Floor, 0, 0.0}, {3, Ceil, 3, 2.0}, {0.1, Floor, 1, 0.1}});
}

TEST(TimeSampling, InvalidDefinitionsAreRejected) {
  double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char *what;
    double tpc;
    std::vector<double> times;
  } cases[] = {{"no times", 1.0, {}},
               {"zero step", 0.0, {0.0}},
               {"negative step", -1.0, {0.0}},
               {"NaN step", nan, {0.0}},
               {"infinite step", std::numeric_limits<double>::infinity(), {0.0}},
               {"decreasing times", 1.0, {0.5, 0.2}},
               {"repeated times", 1.0, {0.2, 0.2}},
               {"cyclic span over the cycle", 1.0, {0.0, 1.5}},
               {"NaN time", TimeSamplingType::AcyclicTimePerCycle(), {0.0, nan}}};
  // The constructor itself must throw; c.what tells which definition got through.
  for (const Case &c : cases) EXPECT_THROW(TimeSampling(c.tpc, c.times), Exception) << c.what;
}

TEST(TimeSampling, SelectorsClampAndDefault) {
  // Sample i lies at (i + 1) / 24, so index and time cannot be confused: sample 0 is at 1/24.
  auto ts = std::make_shared<TimeSampling>(1.0 / 24, std::vector<double>{1.0 / 24});
  EXPECT_EQ(ISampleSelector().getIndex(ts, 10), 0);
  EXPECT_EQ(ISampleSelector(25).getIndex(ts, 10), 9);
  // An integer is taken as an index. Read as 3.0 seconds it would clamp to sample 9.
  EXPECT_EQ(ISampleSelector(size_t(3)).getIndex(ts, 10), 3);
  EXPECT_EQ(ISampleSelector(-5.0).getIndex(ts, 10), 0);
  // 3.4/24 falls between sample 2 at 3/24 and sample 3 at 4/24, so ceil gives 3 and near gives 2.
  EXPECT_EQ(ISampleSelector(3.4 / 24, ISampleSelector::kCeilIndex).getIndex(ts, 10), 3);
  EXPECT_EQ(ISampleSelector(3.4 / 24).getIndex(ts, 10), 2);  // near is the default
  EXPECT_EQ(ISampleSelector(3.4 / 24).getIndex(ts, 0), 0);
  // NaN compares false with everything, so a search could run anywhere; the rule is to answer
  // sample 0.
  EXPECT_EQ(ISampleSelector(std::numeric_limits<double>::quiet_NaN()).getIndex(ts, 10), 0);
  TimeSampling cyclic(1.0, {0.0, 0.5});
  EXPECT_EQ(cyclic.getFloorIndex(std::numeric_limits<double>::quiet_NaN(), 6).first, 0);
}

TEST(TimeSampling, PropertiesOnCyclicAndAcyclicSamplings) {
  ArchivePlan plan;
  // The plan already holds one default sampling at index 0, so these two become 1 and 2, the ts
  // arguments of the properties below.
  plan.timeSamplings.push_back({6, 1.0, {0.0, 0.25}});
  plan.timeSamplings.push_back({3, TimeSamplingType::AcyclicTimePerCycle(), {0.0, 0.1, 0.5}});
  std::vector<Bytes> six, three;
  // Values encode their index, times 10 here and times 100 below, so a value read back shows which
  // sample was picked.
  for (int32_t i = 0; i < 6; ++i) six.push_back(bytesOf(std::vector<int32_t>{i * 10}));
  for (int32_t i = 0; i < 3; ++i) three.push_back(bytesOf(std::vector<int32_t>{i * 100}));
  plan.top.props = {scalarProp("cyc", 6, 1, six, "", 1), scalarProp("acy", 6, 1, three, "", 2)};
  IArchive a = IArchive::fromMemory(writeArchive(plan), "timesampling");
  ASSERT_TRUE(a.valid());
  ASSERT_EQ(a.getNumTimeSamplings(), 3u);
  EXPECT_EQ(a.getMaxNumSamplesForTimeSamplingIndex(1), 6);
  // An index past the three samplings yields the largest signed 64-bit value instead of an error.
  EXPECT_EQ(a.getMaxNumSamplesForTimeSamplingIndex(7), 0x7FFFFFFFFFFFFFFFll);
  ICompoundProperty props = a.getTop().getProperties();
  IInt32Property cyc(props, "cyc"), acy(props, "acy");
  EXPECT_TRUE(cyc.getTimeSampling()->getTimeSamplingType().isCyclic());
  EXPECT_TRUE(acy.getTimeSampling()->getTimeSamplingType().isAcyclic());
  EXPECT_EQ(cyc.getValue(ISampleSelector(1.3, ISampleSelector::kFloorIndex)), 30);  // 1.25 is sample 3
  EXPECT_EQ(cyc.getValue(ISampleSelector(1.3, ISampleSelector::kCeilIndex)), 40);
  // 0.35 is 0.15 from sample 2 at 0.5 and 0.25 from sample 1 at 0.1, so near reads 200.
  EXPECT_EQ(acy.getValue(ISampleSelector(0.35)), 200);
  EXPECT_EQ(acy.getValue(ISampleSelector(0.2)), 100);
}

}  // namespace
