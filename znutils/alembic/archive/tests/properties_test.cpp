// Scalar and array properties written with the test writer: repeated
// samples and their slots, header encodings (size hints, inline metadata),
// strings and wide strings, half floats, dimensions, typed matching and
// the error policies.

#include <gtest/gtest.h>

#include <cmath>

#include "TestArchiveWriter.h"
#include "znutils/alembic/archive/Alembic.h"

namespace {

using namespace ZnAbc;
using namespace ZnAbcTest;

// The properties go onto the top object itself, replacing whatever the plan held there, so each
// test reaches them through getTop().getProperties() with no child object in between.
IArchive archiveWith(std::vector<PropSpec> props, ArchivePlan plan = ArchivePlan()) {
  plan.top.props = std::move(props);
  return IArchive::fromMemory(writeArchive(plan), "properties");
}

// Each value becomes a sample of its own, so ints({1, 2, 2}) is three one-element samples and not
// one array of three.
std::vector<Bytes> ints(const std::vector<int32_t> &values) {
  std::vector<Bytes> out;
  for (int32_t v : values) out.push_back(bytesOf(std::vector<int32_t>{v}));
  return out;
}

// Each case is written twice, as a scalar and as an array, because the writer drops repeated
// samples at both ends and the reader must map every index back to a stored slot. For {5, 5, 7, 7,
// 9, 9, 9} the first change is at 2 and the last at 4, so samples 0, 2, 3 and 4 are stored:
// indices 0 and 1 read slot 0, 2 reads slot 1, 3 reads slot 2, and 4 to 6 read slot 3.
TEST(Properties, RepeatedSamplesMapToTheirSlots) {
  struct Case {
    const char *what;
    std::vector<int32_t> values;
    bool constant;
  } cases[] = {{"all equal (constant flag)", {3, 3, 3, 3}, true},
               {"every sample differs (default first/last)", {1, 2, 3, 4}, false},
               {"repeats at both ends (explicit first/last)", {5, 5, 7, 7, 9, 9, 9}, false},
               {"change only at the end", {1, 1, 1, 2}, false},
               {"single sample", {8}, true}};
  for (const Case &c : cases) {
    IArchive a = archiveWith({scalarProp("v", 6, 1, ints(c.values)), arrayProp("a", 6, 1, ints(c.values))});
    ASSERT_TRUE(a.valid()) << c.what;
    ICompoundProperty props = a.getTop().getProperties();
    IInt32Property s(props, "v");
    IInt32ArrayProperty arr(props, "a");
    // The count stays the logical one, even where fewer samples are stored.
    EXPECT_EQ(s.getNumSamples(), c.values.size()) << c.what;
    EXPECT_EQ(s.isConstant(), c.constant) << c.what;
    for (size_t i = 0; i < c.values.size(); ++i) {
      EXPECT_EQ(s.getValue(ISampleSelector(i)), c.values[i]) << c.what << " sample " << i;
      EXPECT_EQ((*arr.getValue(ISampleSelector(i)))[0], c.values[i]) << c.what << " array sample " << i;
    }
    // Every array sample here holds exactly one element, which is what makes the writer set the
    // scalar-like bit.
    EXPECT_TRUE(arr.isScalarLike()) << c.what;
  }
}

TEST(Properties, WideSizeHintsAndInlineMetadata) {
  std::string longName(300, 'n');  // needs 2-byte fields
  // The empty value before k=v checks that parsing carries on past it to the next pair.
  PropSpec wide = scalarProp(longName, 6, 1, ints({42}), "interpretation=;k=v");
  // Samples {1, 2, 2} change only at index 1, so this header also carries explicit first and last
  // fields, which then have the forced width too.
  PropSpec forced = scalarProp("four", 6, 1, ints({1, 2, 2}), "a=b", 0);
  // A hint of 2 means 4-byte fields although every value here would fit in one byte; the reader
  // has to take the width from the hint.
  forced.forceSizeHint = 2;
  // Inline metadata follows the name in the header and uses no entry in the shared metadata table.
  forced.inlineMetadata = true;
  IArchive a = archiveWith({wide, forced});
  ASSERT_TRUE(a.valid()) << a.getErrorText();
  ICompoundProperty props = a.getTop().getProperties();
  const PropertyHeader *h = props.getPropertyHeader(longName);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->getMetaData().get("k"), "v");
  EXPECT_EQ(IInt32Property(props, longName).getValue(), 42);
  IInt32Property four(props, "four");
  EXPECT_EQ(four.getMetaData().get("a"), "b");
  // Sample 2 lies past the last change at 1, so it reads the slot stored for sample 1.
  EXPECT_EQ(four.getValue(ISampleSelector(2)), 2);
}

TEST(Properties, StringsAndWideStrings) {
  // An extent of 2 puts both strings into one sample, separated only by their terminating zeros.
  PropSpec pair = scalarProp("pair", 12, 2, {stringBytes({"left", "right"})});
  PropSpec tail = scalarProp("tail", 12, 3, {Bytes{'a', 0, 'b', 'c'}});  // unterminated tail ignored
  // The sample exists but has no value bytes, not even a terminator, and must still read as an
  // empty string.
  PropSpec empty = scalarProp("empty", 12, 1, {Bytes{}});
  // The second sample has no strings at all, which must give a sample of size 0 and not a null
  // pointer.
  PropSpec list = stringArrayProp("list", {{"x", "", "yz"}, {}});
  // Wide strings are stored as 32-bit units with a zero unit after each string, so these five
  // units hold two strings of two and one characters.
  std::vector<char32_t> units{U'\u00e9', U't', 0, U'\U0001F600', 0};
  PropSpec wide = arrayProp("wide", 13, 1, {bytesOf(units)});
  // The string count has to be given here, since the writer does not work it out from the bytes of
  // a string property.
  wide.dims = {{2}};
  IArchive a = archiveWith({pair, tail, empty, list, wide});
  ASSERT_TRUE(a.valid()) << a.getErrorText();
  ICompoundProperty props = a.getTop().getProperties();
  ArraySamplePtr p = IScalarProperty(props, "pair").getSample();
  const std::string *ps = static_cast<const std::string *>(p->getData());
  EXPECT_EQ(ps[0], "left");
  EXPECT_EQ(ps[1], "right");
  ArraySamplePtr t = IScalarProperty(props, "tail").getSample();
  const std::string *ts = static_cast<const std::string *>(t->getData());
  EXPECT_EQ(ts[0], "a");
  EXPECT_EQ(ts[1], "");
  EXPECT_EQ(ts[2], "");
  EXPECT_EQ(IStringProperty(props, "empty").getValue(), "");
  IStringArrayProperty l(props, "list");
  StringArraySamplePtr l0 = l.getValue(ISampleSelector(0));
  ASSERT_EQ(l0->size(), 3u);
  EXPECT_EQ((*l0)[2], "yz");
  EXPECT_EQ(l.getValue(ISampleSelector(1))->size(), 0u);
  IWstringArrayProperty w(props, "wide");
  auto ws = w.getValue();
  ASSERT_EQ(ws->size(), 2u);
  EXPECT_EQ((*ws)[0], U"\u00e9t");
  EXPECT_EQ((*ws)[1], U"\U0001F600");
}

TEST(Properties, HalfFloatsAndDimensions) {
  // The values cover 1, a negative number, the smallest subnormal (2 to the power -24), infinity,
  // and a rounded third: 0x3555 is 0.25 * (1 + 341/1024) = 0.33325195.
  std::vector<uint16_t> halves{0x3C00, 0xC000, 0x0001, 0x7C00, 0x3555};
  std::vector<float> six{1, 2, 3, 4, 5, 6};
  PropSpec grid = arrayProp("grid", 10, 1, {bytesOf(six)});
  // 2 * 3 matches the six floats in the sample, so the stored rank of 2 is kept.
  grid.dims = {{2, 3}};
  PropSpec wrongDims = arrayProp("wrongDims", 10, 1, {bytesOf(six)});
  wrongDims.dims = {{4}};  // does not match the bytes: rank 1 from the size
  PropSpec wrapping = arrayProp("wrapping", 10, 1, {bytesOf(six)});
  // (2^62 + 6) * 4 is 2^64 + 24, which is 24 in 64-bit arithmetic and equals the size of six
  // floats. A check that only compares the wrapped product would accept this count.
  wrapping.dims = {{(uint64_t(1) << 62) + 6}};  // times 4 bytes wraps to 24
  IArchive a = archiveWith({arrayProp("h", 9, 1, {bytesOf(halves)}), grid, wrongDims, wrapping});
  ASSERT_TRUE(a.valid()) << a.getErrorText();
  ICompoundProperty props = a.getTop().getProperties();
  auto h = IHalfArrayProperty(props, "h").getValue();
  ASSERT_EQ(h->size(), 5u);
  EXPECT_EQ(float((*h)[0]), 1.0f);
  EXPECT_EQ(float((*h)[1]), -2.0f);
  EXPECT_FLOAT_EQ(float((*h)[2]), 5.9604645e-08f);
  EXPECT_TRUE(std::isinf(float((*h)[3])));
  EXPECT_NEAR(float((*h)[4]), 0.33325195f, 1e-7);
  Dimensions d;
  IFloatArrayProperty g(props, "grid");
  ASSERT_TRUE(g.getDimensions(d));
  EXPECT_EQ(d.rank(), 2u);
  EXPECT_EQ(d.numPoints(), 6u);
  EXPECT_EQ(g.getValue()->size(), 6u);
  // The same d still holds the rank 2 result from grid, so the comparison also shows that the call
  // replaces it completely.
  IFloatArrayProperty(props, "wrongDims").getDimensions(d);
  EXPECT_EQ(d, Dimensions(6));
  // Dimensions whose product wraps to the byte count are not believed either.
  IFloatArrayProperty(props, "wrapping").getDimensions(d);
  EXPECT_EQ(d, Dimensions(6));
  EXPECT_EQ(IFloatArrayProperty(props, "wrapping").getValue()->size(), 6u);
}

// By default a typed property must agree with the header in type, extent and interpretation, and a
// mismatch throws. kNoMatching drops the interpretation check, and the quiet policy turns the
// exception into an invalid object that keeps the error text.
TEST(Properties, TypedMatchingAndPolicies) {
  IArchive a = archiveWith({arrayProp("vec", 10, 3, {bytesOf(std::vector<float>{1, 2, 3})}, "interpretation=vector"),
                            scalarProp("s", 6, 1, ints({1}))});
  ICompoundProperty props = a.getTop().getProperties();
  EXPECT_TRUE(IV3fArrayProperty(props, "vec").valid());
  EXPECT_THROW(IP3fArrayProperty(props, "vec"), Exception);
  EXPECT_TRUE(IP3fArrayProperty(props, "vec", kNoMatching).valid());
  IN3fArrayProperty quiet(props, "vec", ErrorHandler::kQuietNoopPolicy);
  EXPECT_FALSE(quiet.valid());
  EXPECT_NE(quiet.getErrorText().find("not N3fTPTraits"), std::string::npos);
  EXPECT_THROW(IInt32ArrayProperty(props, "s"), Exception);  // scalar, not array
  EXPECT_THROW(IFloatProperty(props, "s"), Exception);
  EXPECT_THROW(IInt32Property(props, "missing"), Exception);
  // Under the quiet policy an absent property can still be called: it reports no samples, a null
  // sample and a zero value.
  IInt32Property missing(props, "missing", ErrorHandler::kQuietNoopPolicy);
  EXPECT_FALSE(missing.valid());
  EXPECT_EQ(missing.getNumSamples(), 0u);
  EXPECT_EQ(missing.getSample(), nullptr);
  EXPECT_EQ(missing.getValue(), 0);
  EXPECT_TRUE(IV3fArrayProperty::matches(*props.getPropertyHeader("vec")));
  EXPECT_FALSE(IC3fArrayProperty::matches(*props.getPropertyHeader("vec")));
  // With the interpretation ignored, three floats are enough for a colour type to accept the
  // vector property.
  EXPECT_TRUE(IC3fArrayProperty::matches(*props.getPropertyHeader("vec"), kNoMatching));
}

// The first change is at 1 and the last at 2, so all three samples are stored and the equal ones
// sit in separate blocks. Their keys agree because a key is computed from the value bytes and not
// from the position.
TEST(Properties, KeysAreSharedByIdenticalSamples) {
  IArchive a = archiveWith({arrayProp("k", 6, 1, {bytesOf(std::vector<int32_t>{1, 2}), bytesOf(std::vector<int32_t>{3}),
                                                  bytesOf(std::vector<int32_t>{1, 2})})});
  IInt32ArrayProperty k(a.getTop().getProperties(), "k");
  Digest d0, d1, d2;
  ASSERT_TRUE(k.getKey(d0, ISampleSelector(0)));
  k.getKey(d1, ISampleSelector(1));
  k.getKey(d2, ISampleSelector(2));
  EXPECT_EQ(d0, d2);
  EXPECT_FALSE(d0 == d1);
  EXPECT_EQ(k.getValue(ISampleSelector(2))->getKey(), d0);
}

}  // namespace

namespace {

// Checks both sides of buffer reuse: a released buffer may be handed out again, but only with its
// contents fully rewritten, and a buffer still held by a sample must not be.
TEST(Properties, LargeBuffersAreRecycledWithFreshValues) {
  // 9 MiB of floats, which is 2359296 elements.
  const size_t n = (size_t(9) << 20) / 4;  // above the recycling threshold
  std::vector<float> a(n, 1.0f), b(n, 2.0f);
  // The last element differs from the rest, so a refill that stops short of the end would show.
  b.back() = 3.0f;
  IArchive arch = archiveWith({arrayProp("big", 10, 1, {bytesOf(a), bytesOf(b)})});
  IFloatArrayProperty big(arch.getTop().getProperties(), "big");
  const float *first;
  {
    // The sample is confined to this block so that its buffer is released before the next read.
    // The pointer kept in first is afterwards only compared, not dereferenced.
    FloatArraySamplePtr s0 = big.getValue(ISampleSelector(0));
    first = s0->get();
    EXPECT_EQ((*s0)[n - 1], 1.0f);
  }
  FloatArraySamplePtr s1 = big.getValue(ISampleSelector(1));
  EXPECT_EQ(s1->get(), first);  // the released buffer came back
  EXPECT_EQ((*s1)[0], 2.0f);
  EXPECT_EQ((*s1)[n - 1], 3.0f);
  FloatArraySamplePtr s0again = big.getValue(ISampleSelector(0));  // s1 still held: a new buffer
  EXPECT_NE(s0again->get(), s1->get());
  EXPECT_EQ((*s0again)[n - 1], 1.0f);
}

}  // namespace
