// Sample selection, conversion, blending and quaternion slerp of the
// samplers, on hand-made samples.

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "TestArchiveWriter.h"
#include "znutils/alembic/ParamSamplers.h"
#include "znutils/alembic/Samplers.h"
#include "znutils/alembic/archive/Alembic.h"

using namespace ZnUtils;

namespace {

// Sample i lies at i * step seconds, the first at 0.
ZnAbc::TimeSamplingPtr uniform(double step) {
  return std::make_shared<ZnAbc::TimeSampling>(step, std::vector<double>{0.0});
}

// Packs the values into a sample that owns them. The element count is values.size() / extent,
// rounded down: eight values at extent 4 make two elements.
template <class T> ZnAbc::ArraySamplePtr sample(ZnAbc::PlainOldDataType pod, uint8_t extent, std::vector<T> values) {
  const size_t bytes = values.size() * sizeof(T);
  ZnAbc::SampleStorage storage = ZnAbc::allocateSampleStorage(bytes ? bytes : 1);
  std::memcpy(storage.get(), values.data(), bytes);
  // The pointer is taken before the call because argument order is unspecified: a storage.get()
  // beside std::move(storage) could run on a storage already moved from.
  const uint8_t *p = storage.get();
  return std::make_shared<ZnAbc::ArraySample>(ZnAbc::DataType(pod, extent),
                                              ZnAbc::Dimensions(values.size() / extent), ZnAbc::Digest{},
                                              std::move(storage), p);
}

} // namespace

TEST(AlembicSamplers, SelectionFollowsTheModeAndTheTolerances) {
  const double dt = 1.0 / 24;
  // When interpolating, alpha is the fraction of the way to the next sample, 0.25 at 2.25 * dt.
  // Otherwise it is the time in seconds from the chosen sample: sample 3 read at that time gives
  // 2.25 * dt - 3 * dt = -0.75 * dt.
  struct Case {
    const char *what;
    int mode, interpolate;
    double time;
    int64_t floor;
    double alpha;
  } cases[] = {
      {"a quarter past sample 2, interpolating", 0, 1, 2.25 * dt, 2, 0.25},
      {"a quarter past sample 2, mode 0 reads the later one", 0, 0, 2.25 * dt, 3, -0.75 * dt},
      {"a quarter past sample 2, mode 1 reads the nearer one", 1, 0, 2.25 * dt, 2, 0.25 * dt},
      {"half way, mode 1 takes the floor", 1, 0, 2.5 * dt, 2, 0.5 * dt},
      {"just after a sample reads it", 0, 0, 2 * dt + 5e-5, 2, 0.0},
      {"just after a sample, mode 1 keeps the small offset", 1, 0, 2 * dt + 5e-5, 2, 5e-5},
      {"within 1e-4 of the later sample, not interpolating", 0, 0, 3 * dt - 1e-6 * dt, 3, 0.0},
      {"within 1e-4 of the later sample reads it", 0, 1, 3 * dt - 1e-6 * dt, 3, 0.0},
      {"before the first sample", 0, 1, -1.0, 0, 0.0},
      {"after the last sample, not interpolating", 0, 0, 20 * dt, 9, 20 * dt - 9 * dt},
  };
  for (const Case &c : cases) {
    SamplingOptions o;
    o.alembicMode = c.mode;
    const SampleSelection s = selectSamples(o, c.time, c.interpolate, uniform(dt), 10);
    EXPECT_EQ(s.floorIndex, c.floor) << c.what;
    EXPECT_NEAR(s.alpha, c.alpha, 1e-9) << c.what;
  }
  // One sample: interpolating gives 0, otherwise the offset from it.
  SamplingOptions o;
  EXPECT_EQ(selectSamples(o, 0.5, 1, uniform(dt), 1).alpha, 0.0);
  EXPECT_NEAR(selectSamples(o, 0.5, 0, uniform(dt), 1).alpha, 0.5, 1e-12);
}

TEST(AlembicSamplers, ConversionsAndBlending) {
  AbcFloatSampler<3> bytes;
  bytes.floorSample = sample<uint8_t>(ZnAbc::kUint8POD, 3, {255, 128, 0});
  EXPECT_EQ((bytes.getValue(0)), (std::array<float, 3>{255.0f, 128.0f, 0.0f}));

  // RGBA halves read as a vector keep their first three components.
  AbcFloatSampler<3> halves;
  halves.floorSample = sample<uint16_t>(ZnAbc::kFloat16POD, 4, {0x3C00, 0x3800, 0xC000, 0x3C00});
  EXPECT_EQ((halves.getValue(0)), (std::array<float, 3>{1.0f, 0.5f, -2.0f}));

  AbcFloatSampler<1> big;
  // 2^63 is about 9.22e18. Taken as a signed 64-bit value it would turn negative and fail the
  // comparison, so this pins the unsigned read.
  big.floorSample = sample<uint64_t>(ZnAbc::kUint64POD, 1, {uint64_t(1) << 63});
  EXPECT_GT(big.getValue(0)[0], 9.2e18f);

  // The fields are set by hand in place of init. A component is floor + alpha * (ceil - floor): 0
  // + 0.25 * 4 = 1, 4 + 0.25 * 4 = 5 and 8 + 0.25 * 8 = 10.
  AbcFloatSampler<3> blended;
  blended.floorSample = sample<float>(ZnAbc::kFloat32POD, 3, {0, 4, 8});
  blended.ceilSample = sample<float>(ZnAbc::kFloat32POD, 3, {4, 8, 16});
  blended.alpha = 0.25;
  blended.blend = 1;
  EXPECT_EQ((blended.getValue(0)), (std::array<float, 3>{1.0f, 5.0f, 10.0f}));

  // Reads past the sample give zeros, never bytes beyond it.
  EXPECT_EQ((blended.getValue(1)), (std::array<float, 3>{}));
  EXPECT_EQ((AbcFloatSampler<3>().getValue(0)), (std::array<float, 3>{}));
  AbcStringSampler noStrings;
  EXPECT_EQ(noStrings.getValue(0), "");
  AbcDiscreteScalarSampler noIds;
  EXPECT_EQ(noIds.getValue(3), 0u);
}

TEST(AlembicSamplers, HalvesWidenExactly) {
  // Equality is exact because every half value fits a float. The cases include the format's
  // borders: 0x0001 is 2^-24, 0x03FF the largest subnormal, 0x0400 the smallest normal at 2^-14
  // and 0x7BFF the largest finite value.
  struct Case {
    uint16_t half;
    float value;
  } cases[] = {{0x0001, 5.96046448e-08f}, {0x03FF, 6.09755516e-05f}, {0x0200, 3.05175781e-05f},
               {0x8200, -3.05175781e-05f}, {0x0400, 6.10351562e-05f}, {0x7BFF, 65504.0f},
               {0x3555, 0.333251953f}, {0xC000, -2.0f}};
  for (const Case &c : cases) {
    AbcFloatSampler<1> sampler;
    sampler.floorSample = sample<uint16_t>(ZnAbc::kFloat16POD, 1, {c.half});
    EXPECT_EQ(sampler.getValue(0)[0], c.value) << std::hex << c.half;
  }
  AbcFloatSampler<1> special;
  special.floorSample = sample<uint16_t>(ZnAbc::kFloat16POD, 1, {0x8000, 0x7C00, 0x7E00});
  // -0.0f == 0.0f holds, so the sign bit needs its own test.
  EXPECT_TRUE(std::signbit(special.getValue(0)[0]) && special.getValue(0)[0] == 0.0f);
  EXPECT_EQ(special.getValue(1)[0], HUGE_VALF);
  EXPECT_TRUE(std::isnan(special.getValue(2)[0]));
}

TEST(AlembicSamplers, BlendsOnlySamplesOfTheSameCount) {
  // Samples at 0, 1 and 2 (uniform, one per second): the first two hold
  // two points, the third three.
  using namespace ZnAbcTest;
  ArchivePlan plan;
  plan.top.props = {arrayProp("P", 10, 3,
                              {bytesOf(std::vector<float>{0, 0, 0, 4, 4, 4}),
                               bytesOf(std::vector<float>{8, 8, 8, 12, 12, 12}),
                               bytesOf(std::vector<float>{16, 16, 16, 20, 20, 20, 24, 24, 24})})};
  ZnAbc::IArchive archive = ZnAbc::IArchive::fromMemory(writeArchive(plan), "blend");
  ASSERT_TRUE(archive.valid()) << archive.getErrorText();
  const ZnAbc::IArrayProperty positions(archive.getTop().getProperties(), "P");
  ASSERT_EQ(positions.getNumSamples(), 3u);
  const SamplingOptions options;

  AbcFloatSampler<3> same;
  // Time 0.25 lies between samples 0 and 1, both with two points, so point 1 blends to 4 + 0.25 *
  // (12 - 4) = 6.
  same.init(options, 0.25, positions, 1);
  EXPECT_EQ(same.blend, 1);
  EXPECT_EQ(same.getNumElements(), 2u);
  EXPECT_EQ((same.getValue(1)), (std::array<float, 3>{6.0f, 6.0f, 6.0f}));

  // Between samples 1 and 2 the count changes: sample 1 alone.
  AbcFloatSampler<3> changing;
  // Time 1.25 pairs two points with three, so blend is cleared. Alpha keeps its 0.25 and alone
  // does not tell whether values are blended. Index 2 exists in the later sample only and reads as
  // zeros.
  changing.init(options, 1.25, positions, 1);
  EXPECT_EQ(changing.blend, 0);
  EXPECT_NEAR(changing.alpha, 0.25, 1e-12);
  EXPECT_EQ(changing.getNumElements(), 2u);
  EXPECT_EQ((changing.getValue(0)), (std::array<float, 3>{8.0f, 8.0f, 8.0f}));
  EXPECT_EQ((changing.getValue(1)), (std::array<float, 3>{12.0f, 12.0f, 12.0f}));
  EXPECT_EQ((changing.getValue(2)), (std::array<float, 3>{}));
}

TEST(AlembicSamplers, ArrayExtentMetadata) {
  // A missing or empty entry means 1. Otherwise the leading integer counts, and blanks before it
  // or text after it are ignored. Text without a number and the values 7, 0 and -2 give 0.
  struct Case {
    const char *text;
    int32_t extent;
  } cases[] = {{nullptr, 1}, {"", 1}, {"3", 3}, {"4", 4}, {"2x", 2}, {" 1", 1}, {"7", 0}, {"0", 0}, {"-2", 0}, {"abc", 0}};
  for (const Case &c : cases) {
    ZnAbc::MetaData md;
    if (c.text)
      md.set("arrayExtent", c.text);
    EXPECT_EQ(readArrayExtent(md), c.extent) << (c.text ? c.text : "(none)");
  }
}

// The factories test the element type of the parameter: the scalar one
// takes one-component elements only (an extent-2 int32 parameter is none),
// the quaternion one four components interpreted "quat", the vector one
// four-component colours only for a colour.
TEST(AlembicSamplers, FactoriesTestTheElementType) {
  using namespace ZnAbcTest;
  ArchivePlan plan;
  plan.top.props = {arrayProp("i2", 6, 2, {bytesOf(std::vector<int32_t>{1, 2, 3, 4})}),
                    arrayProp("f1", 10, 1, {bytesOf(std::vector<float>{1, 2, 3})}, "arrayExtent=3"),
                    arrayProp("q4", 11, 4, {bytesOf(std::vector<double>{1, 0, 0, 0})}, "interpretation=quat"),
                    arrayProp("d4", 11, 4, {bytesOf(std::vector<double>{1, 0, 0, 0})}),
                    arrayProp("c4", 10, 4, {bytesOf(std::vector<float>{1, 2, 3, 4})}, "interpretation=rgba")};
  ZnAbc::IArchive archive = ZnAbc::IArchive::fromMemory(writeArchive(plan), "factories");
  ASSERT_TRUE(archive.valid()) << archive.getErrorText();
  const ZnAbc::ICompoundProperty top = archive.getTop().getProperties();
  const SamplingOptions options;
  CountedPtr<ScalarSampler> scalar;
  EXPECT_FALSE(createScalarSamplerByName(options, 0, top, "i2", 0, scalar));
  ParamInfo info;
  // arrayExtent=3 does not fold the three floats into one element: the sampler still counts 3
  // scalars, and the extent is reported through info.
  ASSERT_TRUE(createScalarSamplerByName(options, 0, top, "f1", 0, scalar, &info));
  EXPECT_EQ(scalar->getNumElements(), 3u);
  EXPECT_EQ(info.extent, 3);
  CountedPtr<QuatSampler> quat;
  EXPECT_TRUE(createQuatSamplerByName(options, 0, top, "q4", 0, quat));
  // d4 holds the same four doubles as q4, so the missing interpretation alone makes this fail.
  EXPECT_FALSE(createQuatSamplerByName(options, 0, top, "d4", 0, quat));
  CountedPtr<VectorSampler> vec;
  // Only the last argument changes between these two calls: 0 refuses the four-component colour, 1
  // accepts it and drops the fourth component.
  EXPECT_FALSE(createVectorSamplerByName(options, 0, top, "c4", 0, vec, nullptr, 0));
  ASSERT_TRUE(createVectorSamplerByName(options, 0, top, "c4", 0, vec, nullptr, 1));
  EXPECT_EQ(vec->getValue(0), (std::array<float, 3>{1, 2, 3}));
}

// The first value of a user attribute blends with the next sample's first
// value whatever that sample's count, doubles in double precision.
TEST(AlembicSamplers, FirstValueBlendsTheFirstElements) {
  using namespace ZnAbcTest;
  ArchivePlan plan;
  plan.top.props = {arrayProp("f", 10, 1, {bytesOf(std::vector<float>{1}), bytesOf(std::vector<float>{3, 5})}),
                    arrayProp("d", 11, 1,
                              {bytesOf(std::vector<double>{16777217.0}), bytesOf(std::vector<double>{16777219.0})}),
                    scalarProp("s", 11, 1,
                               {bytesOf(std::vector<double>{16777217.0}), bytesOf(std::vector<double>{16777219.0})})};
  ZnAbc::IArchive archive = ZnAbc::IArchive::fromMemory(writeArchive(plan), "first");
  ASSERT_TRUE(archive.valid()) << archive.getErrorText();
  const ZnAbc::ICompoundProperty top = archive.getTop().getProperties();
  const SamplingOptions options;
  // f gives 1 + 0.25 * (3 - 1) = 1.5. For d and s the doubles blend to 16777217.5, which rounds to
  // the float 16777218. Converting first would round the inputs to 16777216 and 16777220, and a
  // blend in floats would end at 16777216.
  const struct {
    const char *name;
    float value;
  } cases[] = {{"f", 1.5f}, {"d", 16777218.0f}, {"s", 16777218.0f}};
  for (const auto &c : cases) {
    float v = 0;
    ASSERT_TRUE(readFirstValue(options, 0.25, top, *top.getPropertyHeader(c.name), 1, v)) << c.name;
    EXPECT_EQ(v, c.value) << c.name;
  }
}

TEST(AlembicSamplers, QuaternionSlerp) {
  // q is 90 degrees about x, real part first. minus is the same rotation with opposite signs, so
  // the slerp has to flip one of them; a direct half-way blend would cancel to zero.
  const std::array<float, 4> q{std::sqrt(0.5f), std::sqrt(0.5f), 0, 0}, minus{-q[0], -q[1], 0, 0};
  const auto same = slerpQuat(q, minus, 0.5f);
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(same[size_t(i)], q[size_t(i)], 1e-6f);
  const std::array<float, 4> id{1, 0, 0, 0};
  EXPECT_EQ(slerpQuat(id, q, 0.0f), id);
  EXPECT_EQ(slerpQuat(id, q, 1.0f), q);
  const auto half = slerpQuat(id, q, 0.5f); // 45 of 90 degrees about x
  // A quaternion holds half its angle: 45 degrees gives the cosine and sine of 22.5 degrees, which
  // is pi / 8.
  EXPECT_NEAR(half[0], std::cos(float(M_PI) / 8), 1e-6f);
  EXPECT_NEAR(half[1], std::sin(float(M_PI) / 8), 1e-6f);

  AbcQuatSampler sampler;
  sampler.floorSample = sample<float>(ZnAbc::kFloat32POD, 4, {1, 0, 0, 0});
  sampler.ceilSample = sample<float>(ZnAbc::kFloat32POD, 4, {q[0], q[1], 0, 0});
  sampler.alpha = 0.5;
  sampler.blend = 1;
  // sin(pi / 8) is about 0.383. Blending the components linearly without renormalising would give
  // 0.5 * 0.707 = 0.354 and fail.
  EXPECT_NEAR(sampler.getValue(0)[1], std::sin(float(M_PI) / 8), 1e-6f);
}

#include "znutils/alembic/FaceData.h"

TEST(AlembicFaceData, TriangulationAndExpansion) {
  std::vector<int32_t> tris;
  std::vector<uint32_t> bits;
  const int32_t quad[] = {4};
  const int32_t idx[] = {0, 1, 2, 3};
  // The quad becomes a fan around its last index with the winding reversed. In the masks 3 (binary
  // 011) and 6 (binary 110) the clear bit lines up with the shared diagonal 1-3, the third edge of
  // the first triangle and the first edge of the second.
  ASSERT_TRUE(triangulateFaces(idx, 4, {quad, 1}, 4, tris, &bits));
  EXPECT_EQ(tris, (std::vector<int32_t>{3, 2, 1, 3, 1, 0}));
  EXPECT_EQ(bits, (std::vector<uint32_t>{3, 6}));
  // The walk stops at the face that runs past the indices.
  const int32_t two[] = {3, 3};
  // Two triangles need six indices and there are four, so only the first is written, as three
  // entries, and the call still succeeds.
  ASSERT_TRUE(triangulateFaces(idx, 4, {two, 2}, 4, tris));
  EXPECT_EQ(tris.size(), 3u);
  // Indices outside the points, negative ones included, fail.
  const int32_t bad[] = {0, -1, 2, 3};
  EXPECT_FALSE(triangulateFaces(bad, 4, {quad, 1}, 4, tris));
  EXPECT_FALSE(triangulateFaces(idx, 4, {quad, 1}, 3, tris));
  // A huge face count cannot blow up a per-triangle expansion.
  const int32_t huge[] = {2000000000};
  // A face of n corners makes n - 2 triangles, here 1999999998, which does not match the 2 passed
  // last, so nothing is returned.
  EXPECT_TRUE(expandPerFaceValues(nullptr, 0, {huge, 1}, 2).empty());
  const int32_t mixed[] = {4, 2, 3};
  // With null values each triangle gets the index of its face: the quad gives 0 twice, the
  // two-corner face gives none and the triangle gives 2.
  EXPECT_EQ(expandPerFaceValues(nullptr, 0, {mixed, 3}, 3), (std::vector<int32_t>{0, 0, 2}));
}
