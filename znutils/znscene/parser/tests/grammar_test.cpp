// Grammar: objects, properties, expressions, calls, and the parse errors
// with their messages, file and line.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "SceneTestUtil.h"
#include "znutils/znscene/parser/SyntaxParser.h"

using namespace ZnSceneTest;
using ZnUtils::Value;

// Typed lists have a stricter grammar than plain expressions. ListInt(1, x) wants a literal where
// List would take a reference, and ListVector requires the keyword Vector with its capital. Their
// messages differ as well: a missing comma is "Expected \",\" in Vector definition" in an
// expression but "\",\" expected" inside ListVector.
TEST(Grammar, ParseErrorsGiveMessageFileAndLine) {
  struct Case {
    const char *text;
    // Compared in full, so the spelling and punctuation of each message belong to the expectation.
    const char *message;
    int line;
  } cases[] = {
      {"{ }", "Expected identifier", 1},
      {"T a\n b = 1; }", "expected a \"{\" at beginning of object definition", 2},
      {"T a { b 1; }", "expected a \"=\" after property name", 1},
      {"T a { b = 1 }", "expected a \";\" after property definition", 1},
      {"T a { b = (1 + 2; }", "Expected \")\"", 1},
      {"T a { b = --2; }", "Token \"-\" not recognized as valid token", 1},
      {"T a { b = !; }", "Token \"\" not recognized as valid token", 1},
      {"T a { b = c:d; }", "Expected \":\" to form Runtime value reference", 1},
      {"T a { b = c::1; }", "Identifier expected", 1},
      {"T a { b = c.1; }", "Identifier expected", 1},
      {"T a { b = c.d[0].w; }", "expected valid indexing member (x,y,z,r,g,b,alpha,etc.)", 1},
      {"T a { b = sin(1, 2); }", "Expected \")\" to close function call", 1},
      {"T a { b = pow(1); }", "Expected \",\" between function arguments", 1},
      {"T a { b = interpolate(); }", "Expected \"(\" to begin interpolate pair", 1},
      {"T a { b = interpolate((1 2)); }", "Expected \",\" between interpolate pair elements", 1},
      {"T a { b = interpolate((1, 2); }", "Expected \")\" after interpolate", 1},
      {"T a { b = Vector(1, 2); }", "Expected \",\" in Vector definition", 1},
      {"T a { b = Color(1, 2, 3; }", "Expected \")\" after Color definition", 1},
      {"T a { b = AColor(1, 2, 3); }", "Expected \",\" in AColor definition", 1},
      {"T a { b = Matrix(1, 2, 3, 4); }", "Expected \")\" after Matrix definition", 1},
      {"T a { b = Transform(1, 2; }", "Expected \")\" in Transform definition", 1},
      {"T a { b = List(1,); }", "Token \")\" not recognized as valid token", 1},
      {"T a { b = frob(1); }", "Functor \"frob\" not recognized", 1},
      {"T a { b = ListInt(1, x); }", "Expected a number literal", 1},
      {"T a { b = ListFloat(+-1); }", "Expected a number literal", 1},
      {"T a { b = ListString(\"a\",); }", "Expected a string", 1},
      {"T a { b = ListVector(vector(1, 2, 3)); }", "Expected Vector keyword in ListVector definition", 1},
      {"T a { b = ListVector(Vector(1, 2)); }", "\",\" expected", 1},
      // Unclosed vector and colour lists fail with an empty message.
      {"T a { b = ListVector(Vector(1, 2, 3); }", "", 1},
      {"T a { b = ListColor(Color(1, 2, 3); }", "", 1},
      {"T a { b = ListInt(1 2); }", ") expected", 1},
      {"T a { b = ListIntHex(\"00\" \"11\"); }", "Expected \")\" after ListIntHex definition", 1},
      {"T a { b = ListTransformHex(\"00\" 1); }", "Expected \")\" after ListTranformHex definition", 1},
      {"T a { b = interpolate((1, 2 3)); }", "Expected \")\" after interpolate pair", 1},
      {"T a { b = Color(1 2, 3); }", "Expected \",\" in Color definition", 1},
      {"T a { b = Vector(1, 2, 3; }", "Expected \")\" after Vector definition", 1},
      {"T a { b = AColor(1, 2, 3, 4; }", "Expected \")\" after AColor definition", 1},
      {"T a { b = Matrix(1 2, 3); }", "Expected \",\" in Matrix definition", 1},
      {"T a { b = Transform(1 2); }", "Expected \",\" in Transform definition", 1},
      {"T a { b = TransformHex(\"00\" 1); }", "Expected \")\" after TransformHex definition", 1},
      {"T a { b = ListColor(color(1, 2, 3)); }", "Expected Color keyword in ListColor definition", 1},
      {"T a { b = ListColor(Color 1, 2, 3)); }", "\"(\" expected after Color keyword", 1},
      {"T a { b = ListVector(Vector 1, 2, 3)); }", "\"(\" expected after Vector keyword", 1},
      {"T a { b = ListVector(Vector(1, 2, 3 4)); }", "\")\" expected", 1},
      {"T a { b = ListTransform(Matrix(1)); }", "Expected Transform keyword in ListTransform definition", 1},
      {"T a { b = ListTransform(Transform Matrix()); }", "\"(\" expected after Transform keyword", 1},
      {"T a { b = ListTransform(Transform(Vector(1, 0, 0))); }", "Expected Matrix keyword in ListTransform definition", 1},
      {"T a { b = ListTransform(Transform(Matrix Vector(1, 0, 0))); }", "\"(\" expected after Matrix keyword", 1},
      {"T a { b = ListTransform(Transform(Matrix(vector(1, 0, 0)))); }", "Expected Vector keyword in ListTransform definition", 1},
      {"T a { b = ListTransform(Transform(Matrix(Vector(1, 0, 0) Vector(0, 1, 0)))); }", "\",\" expected", 1},
      {"T a { b = ListTransform(Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)) "
       "Vector(0, 0, 0))); }",
       "\",\" expected", 1},
      {"T a { b = ListTransform(1 2); }", "Expected Transform keyword in ListTransform definition", 1},
      {"T a { b = ListString(\"a\" \"b\"); }", ") expected", 1},
      {"T a { b = ListDouble(1 2); }", ") expected", 1},
      {"T a { b = ListFloatHex(\"00\" 1); }", "Expected \")\" after ListFloatHex definition", 1},
      {"T a { b = ListDoubleHex(\"00\" 1); }", "Expected \")\" after ListDoubleHex definition", 1},
      {"T a { b = ListVectorHex(\"00\" 1); }", "Expected \")\" after ListVectorHex definition", 1},
      {"T a { b = ListColorHex(\"00\" 1); }", "Expected \")\" after ListColorHex definition", 1},
      {"T a { b = ListStringHex(\"00\" 1); }", "Expected \")\" after ListStringHex definition", 1},
      {"T a { b = 1e; }", "Token \"1e\" not recognized as valid token", 1},
      {"T a { b = 1;\n\n", "Unterminated definition of object \"a\"", 3},
      {"T a {\n b = 1 +\n\n 2 3; }", "expected a \";\" after property definition", 4},
  };
  for (const Case &c : cases) {
    ParserPtr parser = makeParser();
    EXPECT_EQ(parseText(*parser, c.text), 0) << c.text;
    ZnUtils::ParseInfo info = parser->getParseInfo();
    EXPECT_STREQ(info.text.c_str(), c.message) << c.text;
    // Text parsed from memory has no path, so errors give this fixed name in place of a file.
    EXPECT_STREQ(info.fileName.c_str(), "RAM Buffer") << c.text;
    EXPECT_EQ(info.line, c.line) << c.text;
  }
}

// One parser takes both texts in turn, the first of which defines nothing.
TEST(Grammar, ObjectsNamesAndEmptyTexts) {
  ParserPtr parser = makeParser();
  // A text without objects is a success with a count of zero, so callers cannot take an empty
  // scene for a failure.
  ASSERT_EQ(parseText(*parser, "// only a comment\n  \n"), 1);
  EXPECT_EQ(parser->getNumObjects(), 0);
  // The object without a name still counts, which makes three. Property names may also be quoted
  // strings with spaces, or numbers.
  ASSERT_EQ(parseText(*parser, "Settings { } Node <a-b> { x = 1; } Node plain { \"q r\" = 2; 3 = 4; }"), 1);
  EXPECT_EQ(parser->getNumObjects(), 3);
  // A name in angle brackets is stored together with its type and without the space between them,
  // while an unbracketed name such as plain is stored alone.
  EXPECT_NE(parser->findObject("Node<a-b>"), nullptr);
  ZnUtils::Object *plain = parser->findObject("plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_NE(plain->findProperty("q r"), nullptr);
  EXPECT_NE(plain->findProperty("3"), nullptr);
}

// The values are chosen so that wrong grouping shows: 1 - 2 - 3 is -4 from the left but 2 from the
// right, and 8 / 4 / 2 is 1 or 4. The special spellings become ordinary numbers: 1.#INF is read as
// 1e18 rounded to a float, which is 999999984306749440, and the NaN forms as 0.
TEST(Grammar, OperatorPrecedenceAndAssociativity) {
  struct Case {
    const char *expression;
    double value;
  } cases[] = {
      {"1 - 2 - 3", -4}, {"1 + 2 * 3", 7}, {"-2 * 3", -6}, {"8 / 4 / 2", 1}, {"+3", 3},
      {"(1 + 2) * 3", 9}, {"2 * -3", -6}, {"1.5e2", 150}, {"25e-1", 2.5}, {"nan", 0},
      {"1.#INF", 999999984306749440.0}, {"1.#IND", 0}, {"1.#QNAN", 0},
  };
  for (const Case &c : cases) {
    ParserPtr parser = makeParser();
    ASSERT_EQ(parseText(*parser, std::string("T o { v = ") + c.expression + "; }"), 1) << c.expression;
    Value v = valueOf(*parser, "o", "v");
    // The kind is asserted first, because number() is meaningful here only for a NUMBER value.
    ASSERT_EQ(v.getType(), Value::NUMBER) << c.expression;
    EXPECT_DOUBLE_EQ(v.number(), c.value) << c.expression;
  }
}

// The affix must reach references as well as definitions, otherwise m.a would look for an object
// that now has another name. Both objects have a property a, 4 in n and 5 in m, so reading 5
// proves that the reference reached m.
TEST(Grammar, NameAffixAppliesToObjectsAndReferences) {
  struct Case {
    // Chooses the side: 1 puts the affix after the name, giving nX2, and 0 puts it in front,
    // giving X2n.
    int suffix;
    const char *name;
  } cases[] = {{1, "nX2"}, {0, "X2n"}};
  for (const Case &c : cases) {
    ParserPtr parser = makeParser();
    ASSERT_EQ(parseText(*parser, "T n { a = 4; r = m.a; o = m; t = m::a * 1; } T m { a = 5; }", nullptr, "X2",
                        c.suffix),
              1);
    ASSERT_NE(parser->findObject(c.name), nullptr);
    EXPECT_EQ(valueOf(*parser, c.name, "r").number(), 5);
    // The runtime value is multiplied by 1 in the scene because it is resolved only as an operand;
    // alone it would have no number to compare.
    EXPECT_EQ(valueOf(*parser, c.name, "t").number(), 5);
    Value o = valueOf(*parser, c.name, "o");
    // OBJECT, not OBJECT_NAME, shows that the bare name was matched to the renamed object.
    ASSERT_EQ(o.getType(), Value::OBJECT);
  }
}

// A keyword such as Vector starts a constructor only when a parenthesis follows. Alone it is an
// ordinary name, and since no object is called that, it stays an OBJECT_NAME.
TEST(Grammar, KeywordsWithoutParenthesesAreReferences) {
  ParserPtr parser = makeParser();
  ASSERT_EQ(parseText(*parser, "T o { v = Vector; }"), 1);
  Value v = valueOf(*parser, "o", "v");
  EXPECT_EQ(v.getType(), Value::OBJECT_NAME);
  EXPECT_STREQ(v.getString().c_str(), "Vector");
}

// Each call written in the scene has its own fraction, and evaluating the same property again,
// even at another time, returns the same number.
TEST(Grammar, RandomFractionsDifferPerCallAndStayPerEvaluation) {
  ParserPtr parser = makeParser();
  ASSERT_EQ(parseText(*parser, "T o { a = random(); b = random(); u = uniform(0, 10); }"), 1);
  double a = valueOf(*parser, "o", "a").number();
  double b = valueOf(*parser, "o", "b").number();
  // Two calls with the same text must not share one fraction.
  EXPECT_NE(a, b);
  EXPECT_GE(a, 0.0);
  EXPECT_LT(a, 1.0);
  EXPECT_EQ(valueOf(*parser, "o", "a", 3.0).number(), a);
  double u = valueOf(*parser, "o", "u").number();
  // Holds for uniform() too, so its scaled result does not change between evaluations.
  EXPECT_EQ(valueOf(*parser, "o", "u", 7.0).number(), u);
}

TEST(GrammarDeathTest, RandomFractionsFollowTheGenerator) {
  // In a fresh process the first fractions drawn are those of the
  // generator's second, third and fourth steps from the state 1.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style runs the test binary again for the child, so draws made by earlier tests
  // have not advanced the generator. The fractions are floats widened to double, hence the casts
  // and exact comparisons; u is 10 times its fraction, about 4.267. A failed parse short-circuits
  // the checks before any property is looked up, and the child reports the outcome through its
  // exit code.
  EXPECT_EXIT(
      {
        ParserPtr parser = makeParser();
        const bool parsed = parseText(*parser, "T o { a = random(); b = random(); u = uniform(0, 10); }") == 1;
        const bool ok = parsed && valueOf(*parser, "o", "a").number() == double(0.867552161f) &&
                        valueOf(*parser, "o", "b").number() == double(0.416382492f) &&
                        valueOf(*parser, "o", "u").number() == 10.0 * double(0.426733166f);
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Parsing must end with an error before nesting uses up the stack. The inputs cover nested
// parentheses, a long chain of operators and a run of unary signs.
TEST(Grammar, DeepNestingIsAnErrorNotACrash) {
  struct Case {
    std::string text;
  } cases[] = {
      {"T o { v = " + std::string(5000, '(') + "1" + std::string(5000, ')') + "; }"},
      {[] {
        std::string s = "T o { v = 1";
        // Builds a sum with 100000 additions. It has no parentheses, but left-associative
        // operators nest each sum inside the next, so a flat-looking text can be deep too.
        for (int i = 0; i < 100000; ++i)
          s += " + 1";
        return s + "; }";
      }()},
      {"T o { v = " + std::string(3000, '-') + "1; }"},
  };
  for (const Case &c : cases) {
    ParserPtr parser = makeParser();
    EXPECT_EQ(parseText(*parser, c.text), 0);
    // Only the presence of a message is required, because the inputs may fail for different
    // reasons.
    EXPECT_NE(parser->getParseInfo().text.c_str()[0], 0);
  }
}

// Calls the conversion directly, without the tokenizer in front of it. An upper-case exponent with
// a plus sign and a trailing point are both accepted.
TEST(Grammar, NumberFromTextRules) {
  using ZnUtils::SyntaxParser;
  EXPECT_DOUBLE_EQ(SyntaxParser::numberFromText("12.5"), 12.5);
  EXPECT_DOUBLE_EQ(SyntaxParser::numberFromText("3E+2"), 300.0);
  EXPECT_DOUBLE_EQ(SyntaxParser::numberFromText("7."), 7.0);
  // A marker with no letters after it is not one of the special values, so the digits before it
  // count and the result is 1.
  EXPECT_EQ(SyntaxParser::numberFromText("1.#"), 1.0);
}
