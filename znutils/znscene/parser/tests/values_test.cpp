// Value kinds, getters and sharing.

#include <gtest/gtest.h>

#include "znutils/znscene/parser/Value.h"

using ZnUtils::CharString;
using ZnUtils::PtrArray;
using ZnUtils::Value;

// 20 and -1 lie just outside the named codes, one at each end, and must give the fixed fallback
// name.
TEST(Value, TypeNamesCoverEveryCodeAndRejectOthers) {
  EXPECT_STREQ(Value::typeName(0), "UNKNOWN");
  EXPECT_STREQ(Value::typeName(12), "STRING");
  EXPECT_STREQ(Value::typeName(19), "LISTTRANSFORM");
  EXPECT_STREQ(Value::typeName(20), "UNSUPPORTED_TYPE");
  EXPECT_STREQ(Value::typeName(-1), "UNSUPPORTED_TYPE");
  EXPECT_STREQ(Value().getTypeName(), "UNKNOWN");
}

TEST(Value, NumberGettersTruncateTowardZeroAndSaturate) {
  struct Case {
    double in;
    int32_t asInt;
  } cases[] = {{2.9, 2}, {-2.9, -2}, {0.0, 0}, {1e300, INT32_MAX}, {-1e300, INT32_MIN}};
  for (const Case &c : cases) {
    // Starts at a value no row expects, so a getter that leaves its argument untouched is noticed.
    int32_t i = 7;
    Value(c.in).getInt(i);
    EXPECT_EQ(i, c.asInt) << c.in;
  }
  float f = 1.0f;
  Value::makeString("x").getFloat(f);
  EXPECT_EQ(f, 0.0f); // a getter of another kind gives zero
}

TEST(Value, ColorAndTransformConversions) {
  // A Color gains an alpha of 1; the conversion back drops the alpha of 0.4.
  ZnUtils::AColor a = Value(ZnUtils::Color{0.5f, 0.25f, 1.0f}).acolor();
  EXPECT_EQ(a.r, 0.5f);
  EXPECT_EQ(a.b, 1.0f);
  EXPECT_EQ(a.a, 1.0f);
  ZnUtils::Color c = Value(ZnUtils::AColor{0.1f, 0.2f, 0.3f, 0.4f}).color();
  EXPECT_EQ(c.g, 0.2f);

  // Vector i holds i+1, i+4 and i+7, so m[0].x is 1 and m[2].z is 9, the numbers expected at e[0]
  // and e[8].
  ZnUtils::Matrix m;
  for (int i = 0; i < 3; ++i)
    m.m[i] = ZnUtils::Vector{float(i + 1), float(i + 4), float(i + 7)};
  ZnUtils::TraceTransform t = Value(m).getTransform();
  EXPECT_EQ(t.m.e[0], 1.0f);
  EXPECT_EQ(t.m.e[8], 9.0f);
  EXPECT_EQ(t.offset[0], 0.0);
  ZnUtils::TraceTransform z = Value(3.0).getTransform();
  for (float e : z.m.e)
    EXPECT_EQ(e, 0.0f); // not the identity
}

TEST(Value, StringsKeepTheirDirectoryObjectNamesDropTheSecondString) {
  Value s = Value::makeString("text", "/scenes");
  Value copy(s);
  EXPECT_STREQ(copy.getString().c_str(), "text");
  EXPECT_STREQ(copy.sourceDirectory().c_str(), "/scenes");
  // An object name has no directory to carry along, so its copy reports an empty one, unlike the
  // string above.
  Value name = Value::makeObjectName("missing");
  Value nameCopy = name;
  EXPECT_STREQ(nameCopy.getString().c_str(), "missing");
  EXPECT_TRUE(nameCopy.sourceDirectory().empty());
  EXPECT_TRUE(Value(1.0).getString().empty());
}

TEST(Value, ListsAreSharedAndOutliveTheirValue) {
  // Declared outside the block to be the last owner: when list, v and w are gone the count is 1
  // and the elements are still readable.
  PtrArray<int32_t> held;
  {
    PtrArray<int32_t> list = PtrArray<int32_t>::allocate(3);
    list[0] = 10;
    Value v(list);
    Value w = v;
    EXPECT_EQ(list.useCount(), 3); // list, v, w
    v.getIntList(held);
    EXPECT_EQ(held.data, list.data);
  }
  EXPECT_EQ(held.useCount(), 1);
  EXPECT_EQ(held[0], 10);
  EXPECT_EQ(Value(1.0).intList().count, 0);
}

TEST(Value, SettingAListFromItselfKeepsIt) {
  PtrArray<Value> list = PtrArray<Value>::allocate(2);
  list[0] = Value(1.0);
  Value v(list);
  // From here v keeps the list alive. setList is then handed the very list it replaces, so the
  // elements have to survive the exchange.
  list.release();
  v.setList(v.valueList());
  ASSERT_EQ(v.getType(), Value::LIST);
  EXPECT_EQ(v.valueList()[0].number(), 1.0);
}
