// Interpolation over time keys: explicit interpolate calls, definitions merged
// across "#time" blocks (absolute and relative) and across parses.

#include <gtest/gtest.h>

#include <cmath>

#include "SceneTestUtil.h"
#include "znutils/znscene/parser/ValuePrinter.h"

using namespace ZnSceneTest;
using ZnUtils::Value;

namespace {

// Returns the printed value or, when evaluation fails, "error: " followed by the property's own
// parse info, so one table can expect both outcomes as plain strings. The object and the property
// must exist, because the found pointers are used without a check.
std::string at(ZnUtils::Parser &parser, const char *object, const char *property, double time, int hold = 0) {
  ZnUtils::Value v;
  ZnUtils::Property *p = parser.findObject(object)->findProperty(property);
  if (!p->getValue(v, time, hold))
    return std::string("error: ") + p->getParseInfo().text.c_str();
  return ZnUtils::formatValue(v);
}

// Collects the times in index order, so a comparison with the result also checks how the property
// orders its keys. A property with one plain definition has no keys and gives an empty vector.
std::vector<double> keyTimes(ZnUtils::Parser &parser, const char *object, const char *property) {
  ZnUtils::Property *p = parser.findObject(object)->findProperty(property);
  std::vector<double> times;
  for (int i = 0; i < p->getNumKeys(); ++i)
    times.push_back(p->getKeyTime(i));
  return times;
}

} // namespace

TEST(Interpolation, TwoNumberKeysBlendAndHold) {
  ParserPtr parser = makeParser();
  // The keys of p are written with the later time first, yet they are expected back as 0 and 10.
  // Between them the value runs from 1 to 2, so time 2.5 gives 1 + 0.25 * 1 = 1.25.
  ASSERT_EQ(parseText(*parser, "T o { p = interpolate((10, 2), (0, 1)); one = interpolate((4, 7)); }"), 1);
  // Times outside the keys take the value of the nearer end: -3 gives 1 and 12 gives 2. With hold
  // set nothing is blended: time 5 stays on the earlier key's 1, and the 2 appears once time 10 is
  // reached.
  struct Case {
    double time;
    int hold;
    const char *value;
  } cases[] = {
      {5, 0, "1.5"}, {-3, 0, "1"}, {12, 0, "2"}, {10 - 1e-7, 0, "2"}, {1e-7, 0, "1"},
      {5, 1, "1"},   {10, 1, "2"}, {2.5, 0, "1.25"},
      // A time that does not compare with the keys takes the first key.
      {std::nan(""), 0, "1"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(at(*parser, "o", "p", c.time, c.hold), c.value) << c.time << " hold " << c.hold;
  EXPECT_EQ(keyTimes(*parser, "o", "p"), (std::vector<double>{0, 10}));
  // A single key has nothing to blend with, so its 7 applies on both sides of its time 4.
  EXPECT_EQ(at(*parser, "o", "one", -100), "7");
  EXPECT_EQ(at(*parser, "o", "one", 100), "7");
}

TEST(Interpolation, BlendByKind) {
  // The kind of the values decides how two keys combine. Vector lists blend element by element
  // when their lengths agree and otherwise keep the earlier list at the halfway point. A List
  // switches to the later key at the halfway point, so 4.9 and 5 differ, while ListInt and AColor
  // still show the earlier key there. Key values are evaluated at the requested time before
  // blending: at time 5, time() is 5 and time() * 2 is 10, which blend to 7.5.
  struct Case {
    const char *keys;
    double time;
    const char *value;
  } cases[] = {
      {"(0, 1), (10, Vector(1, 1, 1))", 5, "error: Property \"p\": Unable to sum."},
      {"(0, Vector(1, 1, 1)), (10, ListVector(Vector(1, 1, 1)))", 5, "Vector(1, 1, 1)"},
      {"(0, ListVector(Vector(0, 0, 0))), (10, ListVector(Vector(2, 4, 6)))", 5, "ListVector[1](Vector(1, 2, 3))"},
      {"(0, ListVector(Vector(0, 0, 0))), (10, ListVector(Vector(2, 4, 6), Vector(1, 1, 1)))", 5,
       "ListVector[1](Vector(0, 0, 0))"},
      {"(0, ListVector(Vector(0, 0, 0))), (10, 3)", 5,
       "error: Property \"p\": ListVector expression expected to do interpolation."},
      {"(0, List(1)), (10, List(2))", 4.9, "List[1](1)"},
      {"(0, List(1)), (10, List(2))", 5, "List[1](2)"},
      {"(0, List(1)), (10, 2)", 5, "error: Property \"p\": List expression expected."},
      {"(0, AColor(0, 0, 0, 0)), (10, AColor(1, 1, 1, 1))", 5, "AColor(0, 0, 0, 0)"},
      {"(0, Color(0, 0, 0)), (10, Color(1, 2, 4))", 5, "Color(0.5, 1, 2)"},
      {"(0, ListInt(1)), (10, ListInt(2))", 5, "ListInt[1](1)"},
      {"(\"x\", 5), (10, 6)", 0, "5"},
      {"(0, Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(0, 0, 0))), "
       "(10, Transform(Matrix(Vector(3, 0, 0), Vector(0, 3, 0), Vector(0, 0, 3)), Vector(2, 4, 6)))",
       5, "Transform(Matrix(Vector(2, 0, 0), Vector(0, 2, 0), Vector(0, 0, 2)), Vector(1, 2, 3))"},
      {"(0, Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(0, 0, 0))), (10, 1)", 5,
       "error: Property \"p\": Transform expression expected to do interpolation."},
      {"(0, time()), (10, time() * 2)", 5, "7.5"},
      {"(0, 1), (0 / 0, 2)", 5, "-nan"}, // a key time that is not a number never crashes the search
  };
  // Each case needs its own parser, since repeated definitions of o.p in one parser would merge
  // with those of the case before.
  for (const Case &c : cases) {
    ParserPtr parser = makeParser();
    ASSERT_EQ(parseText(*parser, std::string("T o { p = interpolate(") + c.keys + "); }"), 1) << c.keys;
    EXPECT_EQ(at(*parser, "o", "p", c.time), c.value) << c.keys;
  }
}

TEST(Interpolation, AbsoluteTimeBlocksKeepTheirOwnKeys) {
  // Each block's object is the last thing before the next directive: the
  // lookahead must not carry the next block's time back into it.
  ParserPtr parser = makeParser();
  // The slope changes at the middle key, by 1 per unit before it and by 2 after it. Time 1.5
  // therefore gives 2 + 0.5 * 2 = 3, which comes out right when the last two keys are the pair
  // used.
  ASSERT_EQ(parseText(*parser, "#time 0\nT a { p = 1; v = Vector(0, 0, 0); }\n"
                               "#time 1\nT a { p = 2; v = Vector(2, 2, 2); }\n"
                               "#time 2\nT a { p = 4; v = Vector(4, 4, 4); }"),
            1);
  EXPECT_EQ(keyTimes(*parser, "a", "p"), (std::vector<double>{0, 1, 2}));
  struct Case {
    double time;
    const char *p;
    const char *v;
  } cases[] = {{0, "1", "Vector(0, 0, 0)"}, {0.5, "1.5", "Vector(1, 1, 1)"}, {1, "2", "Vector(2, 2, 2)"},
               {1.5, "3", "Vector(3, 3, 3)"}, {2, "4", "Vector(4, 4, 4)"}, {9, "4", "Vector(4, 4, 4)"}};
  for (const Case &c : cases) {
    EXPECT_EQ(at(*parser, "a", "p", c.time), c.p) << c.time;
    EXPECT_EQ(at(*parser, "a", "v", c.time), c.v) << c.time;
  }
}

TEST(Interpolation, RelativeTimeBlocksAddFractions) {
  ParserPtr parser = makeParser();
  // The first argument selects relative mode, where a directive adds the fraction of its number to
  // the current time. From 10, "#time 0.25" leads to 10.25, "#time 4" adds nothing, and "#time
  // 0.5" leads to 10.75.
  parser->setTime(1, 10.0);
  ASSERT_EQ(parseText(*parser, "T a { p = 1; k = interpolate((0.5, 1), (3, 2)); }\n"
                               "#time 0.25\nT a { p = 2; }\n"
                               "#time 4\n"
                               "#time 0.5\nT a { p = 4; }\n"),
            1);
  // previousTime stays at the parse's start (0) in relative mode.
  EXPECT_EQ(keyTimes(*parser, "a", "p"), (std::vector<double>{0, 10.25, 10.75}));
  // This is halfway between the keys at 10.25 and 10.75, so 2 and 4 blend to 3.
  EXPECT_EQ(at(*parser, "a", "p", 10.5), "3");
  // Explicit key times follow the same fraction rule: 0.5 becomes 10.5 and 3 becomes 10, so the
  // key written second sorts first.
  EXPECT_EQ(keyTimes(*parser, "a", "k"), (std::vector<double>{10, 10.5}));
}

TEST(Interpolation, CloseDefinitionsReplaceFarOnesInterpolate) {
  // Definitions 0.0005 apart count as the same moment: the second replaces the first and the
  // property stays a plain value without keys. One unit apart, both are kept. The value at time 1
  // is 2 in both cases, so it is the key list that tells them apart.
  struct Case {
    const char *second;
    std::vector<double> keys;
    const char *valueAt1;
  } cases[] = {
      {"#time 0.0005", {}, "2"},
      {"#time 1", {0, 1}, "2"},
  };
  for (const Case &c : cases) {
    ParserPtr parser = makeParser();
    ASSERT_EQ(parseText(*parser, std::string("#time 0\nT a { p = 1; }\n") + c.second + "\nT a { p = 2; }"), 1);
    EXPECT_EQ(keyTimes(*parser, "a", "p"), c.keys) << c.second;
    EXPECT_EQ(at(*parser, "a", "p", 1), c.valueAt1);
  }
}

TEST(Interpolation, MergingAcrossParsesAppendsKeys) {
  ParserPtr parser = makeParser();
  parser->setTime(0, 0.0);
  ASSERT_EQ(parseText(*parser, "T a { p = 1; }"), 1);
  parser->setTime(0, 1.0);
  ASSERT_EQ(parseText(*parser, "T a { p = 3; }"), 1);
  parser->setTime(0, 2.0);
  // The explicit keys keep their own times, 4 and 5, and the parser's time 2 adds no key of its
  // own.
  ASSERT_EQ(parseText(*parser, "T a { p = interpolate((5, 9), (4, 7)); }"), 1);
  EXPECT_EQ(keyTimes(*parser, "a", "p"), (std::vector<double>{0, 1, 4, 5}));
  EXPECT_EQ(at(*parser, "a", "p", 0.5), "2");
  EXPECT_EQ(at(*parser, "a", "p", 4.5), "8");
  ZnUtils::Property *p = parser->findObject("a")->findProperty("p");
  EXPECT_EQ(p->getNumKeys(), 4);
  // An index past the last key gives 0.0. As 0 is also a real key time here, callers have to
  // compare the index with getNumKeys() to tell the two apart.
  EXPECT_EQ(p->getKeyTime(7), 0.0);
  // A later parse at an earlier time puts its key in time order.
  parser->setTime(0, -1.0);
  ASSERT_EQ(parseText(*parser, "T a { p = -5; }"), 1);
  EXPECT_EQ(keyTimes(*parser, "a", "p"), (std::vector<double>{-1, 0, 1, 4, 5}));
  // The new key at -1 holds -5 and the next one at 0 holds 1, so the middle is -2. A key appended
  // at the end of the list would not give this pair.
  EXPECT_EQ(at(*parser, "a", "p", -0.5), "-2");
}

TEST(Interpolation, ElementCountsFollowTheNearestKey) {
  ParserPtr parser = makeParser();
  ASSERT_EQ(parseText(*parser, "T a { l = interpolate((0, ListInt(1)), (10, ListInt(1, 2, 3))); n = 3; "
                               "k = interpolate((a.n, 1)); }"),
            1);
  ZnUtils::Property *l = parser->findObject("a")->findProperty("l");
  // Time 4.9 is nearer to the key at 0, whose list has one element.
  EXPECT_EQ(l->getNumElements(4.9), 1);
  EXPECT_EQ(l->getNumElements(5.0), 3); // halfway takes the later key
  // A plain number has no elements to count and reports -1.
  EXPECT_EQ(parser->findObject("a")->findProperty("n")->getNumElements(0), -1);
  // A key time that refers to a property is timed once references are bound.
  EXPECT_EQ(keyTimes(*parser, "a", "k"), (std::vector<double>{3}));
}
