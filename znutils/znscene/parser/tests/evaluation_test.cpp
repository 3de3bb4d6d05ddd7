// Expression evaluation: operators over value kinds, built-in functions,
// indexing, references and runtime values, and evaluation errors.

#include <gtest/gtest.h>

#include <cmath>

#include "SceneTestUtil.h"
#include "znutils/znscene/parser/ValuePrinter.h"

using namespace ZnSceneTest;
using ZnUtils::Value;

namespace {

/// Evaluates one expression in a scene that also defines helper objects.
std::string evaluateText(const std::string &expression, std::string *error = nullptr) {
  // A new parser for each call keeps the cases independent: objects and errors left by one
  // expression cannot reach the next.
  ParserPtr parser = makeParser();
  // The expression becomes property v of object o, which stands before m in the text, so a case
  // such as m.l[3] is also a forward reference. The expression is pasted in as it is, so it must
  // not hold a semicolon or brace that would end the definition early.
  std::string scene = "T o { v = " + expression +
                      "; } T m { p = 3; q = Vector(1, 2, 3); l = List(10, 20, 30); c = Color(1, 2, 3); }";
  // A syntax failure returns its own text, distinct from "error". A case meant to fail in
  // evaluation therefore cannot pass by failing to parse, and the mismatch prints the parser's
  // message.
  if (!parseText(*parser, scene))
    return std::string("parse error: ") + parser->getParseInfo().text.c_str();
  ZnUtils::Value v;
  ZnUtils::Property *p = parser->findObject("o")->findProperty("v");
  // Evaluation runs at time 2.0, which the time() case relies on to get "2". A zero return means
  // failure, and the reason is then read from the property, not from the parser. The caller's
  // error string stays untouched on success.
  if (!p->getValue(v, 2.0, 0)) {
    if (error)
      *error = p->getParseInfo().text.c_str();
    return "error";
  }
  // The printed form names the kind along with the components, so one string comparison also tells
  // Color(2, 4, 6) from Vector(2, 4, 6).
  return ZnUtils::formatValue(v);
}

} // namespace

// Operand order decides what a product means. With the vector on the left, each result component
// is its dot product with one of the matrix's vectors: (1, 1, 1) against (1, 0, 0), (0, 2, 0), (1,
// 1, 1) gives 1, 2, 3. A transform on the right adds its offset before those dot products: (0, 0,
// 0) + (1, 2, 3) gives 1, 2 and 1 + 2 + 3 = 6. A transform on the left adds its offset last, so
// the zero vector maps to the offset itself.
TEST(Evaluation, OperatorsByKindPair) {
  // The results also fix less obvious rules. Adding to a list appends, so List(1, 2) + 3 has three
  // elements, and adding an empty list changes nothing. Unary minus negates numeric components but
  // leaves lists and strings as they are. Negated zeros print as -0, so the sign of zero matters
  // in these strings. Scaling a transform by a number scales its offset as well as its matrix.
  struct Case {
    const char *expression;
    const char *result;
  } cases[] = {
      {"2 / 0", "inf"},
      {"0 / 0", "-nan"},
      {"Vector(1, 2, 3) * Vector(4, 5, 6)", "32"},
      {"Vector(1, 2, 3) * 2", "Vector(2, 4, 6)"},
      {"2 * Vector(1, 2, 3)", "Vector(2, 4, 6)"},
      {"Vector(1, 2, 3) / 2", "Vector(0.5, 1, 1.5)"},
      {"Vector(1, 2, 3) - Vector(1, 1, 1)", "Vector(0, 1, 2)"},
      {"Color(1, 1, 1) + Color(1, 1, 1)", "Color(2, 2, 2)"},
      {"Color(1, 2, 3) * Color(2, 2, 2)", "Color(2, 4, 6)"},
      {"2 * Color(1, 2, 3)", "Color(2, 4, 6)"},
      {"Color(2, 4, 6) / 2", "Color(1, 2, 3)"},
      {"AColor(1, 2, 3, 4) * AColor(2, 2, 2, 2)", "AColor(2, 4, 6, 8)"},
      {"AColor(2, 4, 6, 8) / 2", "AColor(1, 2, 3, 4)"},
      {"Vector(1, 1, 1) * Matrix(Vector(1, 0, 0), Vector(0, 2, 0), Vector(1, 1, 1))", "Vector(1, 2, 3)"},
      {"Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)) * 2",
       "Matrix(Vector(2, 0, 0), Vector(0, 2, 0), Vector(0, 0, 2))"},
      {"Matrix(Vector(0, 1, 0), Vector(-1, 0, 0), Vector(0, 0, 1)) * Matrix(Vector(0, 1, 0), Vector(-1, 0, 0), "
       "Vector(0, 0, 1))",
       "Matrix(Vector(-1, 0, 0), Vector(0, -1, 0), Vector(0, 0, 1))"},
      {"Transform(Matrix(Vector(2, 0, 0), Vector(0, 2, 0), Vector(0, 0, 2)), Vector(1, 2, 3)) * Vector(0, 0, 0)",
       "Vector(1, 2, 3)"},
      {"Vector(0, 0, 0) * Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(1, 1, 1)), Vector(1, 2, 3))",
       "Vector(1, 2, 6)"},
      // The second transform is applied first: (x + (1, 0, 0)) * 2 + (0, 1, 0).
      {"(Transform(Matrix(Vector(2, 0, 0), Vector(0, 2, 0), Vector(0, 0, 2)), Vector(0, 1, 0)) * "
       "Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(1, 0, 0))) * Vector(1, 1, 1)",
       "Vector(4, 3, 2)"},
      {"Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(1, 2, 3)) * 2",
       "Transform(Matrix(Vector(2, 0, 0), Vector(0, 2, 0), Vector(0, 0, 2)), Vector(2, 4, 6))"},
      {"Matrix(Vector(1, 2, 3), Vector(4, 5, 6), Vector(7, 8, 9)) + Matrix(Vector(1, 0, 0), Vector(0, 1, 0), "
       "Vector(0, 0, 1))",
       "Matrix(Vector(2, 2, 3), Vector(4, 6, 6), Vector(7, 8, 10))"},
      {"Matrix(Vector(1, 2, 3), Vector(4, 5, 6), Vector(7, 8, 9)) - Matrix(Vector(1, 0, 0), Vector(0, 1, 0), "
       "Vector(0, 0, 1))",
       "Matrix(Vector(0, 2, 3), Vector(4, 4, 6), Vector(7, 8, 8))"},
      {"Transform(Matrix(Vector(1, 2, 3), Vector(4, 5, 6), Vector(7, 8, 9)), Vector(1, 2, 3)) + "
       "Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(10, 20, 30))",
       "Transform(Matrix(Vector(2, 2, 3), Vector(4, 6, 6), Vector(7, 8, 10)), Vector(11, 22, 33))"},
      {"Transform(Matrix(Vector(1, 2, 3), Vector(4, 5, 6), Vector(7, 8, 9)), Vector(1, 2, 3)) - "
       "Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(10, 20, 30))",
       "Transform(Matrix(Vector(0, 2, 3), Vector(4, 4, 6), Vector(7, 8, 8)), Vector(-9, -18, -27))"},
      {"AColor(1, 2, 3, 4) + AColor(1, 1, 1, 1)", "AColor(2, 3, 4, 5)"},
      {"2 * Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 3))",
       "Matrix(Vector(2, 0, 0), Vector(0, 2, 0), Vector(0, 0, 6))"},
      {"Matrix(Vector(2, 0, 0), Vector(0, 4, 0), Vector(0, 0, 8)) / 2",
       "Matrix(Vector(1, 0, 0), Vector(0, 2, 0), Vector(0, 0, 4))"},
      {"2 * Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(1, 2, 3))",
       "Transform(Matrix(Vector(2, 0, 0), Vector(0, 2, 0), Vector(0, 0, 2)), Vector(2, 4, 6))"},
      {"-Vector(1, -2, 3)", "Vector(-1, 2, -3)"},
      {"-Transform(Matrix(Vector(1, 2, 3), Vector(4, 5, 6), Vector(7, 8, 9)), Vector(1, 2, 3))",
       "Transform(Matrix(Vector(-1, -2, -3), Vector(-4, -5, -6), Vector(-7, -8, -9)), Vector(-1, -2, -3))"},
      {"List(1, 2) + 3", "List[3](1, 2, 3)"},
      {"List(1) + List(2, 3)", "List[3](1, 2, 3)"},
      {"ListInt(1, 2) + ListInt(3)", "ListInt[3](1, 2, 3)"},
      {"ListFloat(1) + ListFloat(2)", "ListFloat[2](1, 2)"},
      {"ListVector(Vector(1, 2, 3)) + ListVector(Vector(4, 5, 6))", "ListVector[2](Vector(1, 2, 3), Vector(4, 5, 6))"},
      {"ListColor(Color(1, 2, 3)) + ListColor()", "ListColor[1](Color(1, 2, 3))"},
      {"-List(1, 2)", "List[2](1, 2)"},
      {"-\"s\"", "\"s\""},
      {"-Color(1, 2, 3)", "Color(-1, -2, -3)"},
      {"-AColor(1, 2, 3, 4)", "AColor(-1, -2, -3, -4)"},
      {"-Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1))",
       "Matrix(Vector(-1, -0, -0), Vector(-0, -1, -0), Vector(-0, -0, -1))"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(evaluateText(c.expression), c.result) << c.expression;
  // Division is multiplication by the reciprocal.
  ParserPtr parser = makeParser();
  // This case needs numbers, not printed text: the two candidate results differ only in the last
  // bits of a double, which shorter formatting could hide.
  ASSERT_EQ(parseText(*parser, "T o { v = 3 / 5; }"), 1);
  // In doubles, 1.0 / 5 rounds to slightly more than 0.2, and three times that gives
  // 0.6000000000000001. The exact comparison is intended, since a tolerance would accept direct
  // division too.
  EXPECT_EQ(valueOf(*parser, "o", "v").number(), 3 * (1.0 / 5));
  // Direct division would give the double nearest to 0.6, so this fails if the reciprocal is ever
  // replaced by a plain divide.
  EXPECT_NE(valueOf(*parser, "o", "v").number(), 0.6);
}

// Support for a pair of kinds does not follow from its mirror image or from a related operator.
// Vector * Matrix works but Matrix * Vector does not, List + number appends but number + List
// fails, AColor can be divided by a number but not multiplied by one on the right, and Transform
// is the reverse. All these expressions parse; the errors arise in evaluation.
TEST(Evaluation, UnsupportedPairsAndConstructionErrors) {
  struct Case {
    const char *expression;
    // Holds the message without the property prefix, which the loop adds. The wording is compared
    // exactly: pow2() reports itself as sqr(), and an index of 3 in a list of three gives a
    // different text from an index of -1.
    const char *message;
  } cases[] = {
      {"Color(1, 1, 1) - Color(1, 1, 1)", "Unable to subtract."},
      {"3 + List(1, 2)", "Unable to sum."},
      {"Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)) * Vector(1, 2, 3)", "Unable to multiply."},
      {"AColor(1, 1, 1, 1) * 2", "Unable to multiply."},
      {"ListInt(1) * 2", "Unable to multiply."},
      {"Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(1, 2, 3)) / 2",
       "Unable to divide."},
      {"2 / Vector(1, 1, 1)", "Unable to divide."},
      {"Vector(1, \"a\", 3)", "Vector expected to contain numbers only"},
      {"Color(1, 2, List())", "Color expected to contain numbers only"},
      {"AColor(1, 2, 3, Vector(1, 1, 1))", "AColor expected to contain numbers only"},
      {"Matrix(1, Vector(0, 1, 0), Vector(0, 0, 1))", "Matrix expected to contain vectors only"},
      {"Transform(Vector(1, 0, 0), Vector(0, 0, 0))", "First element of transformation expected to be Matrix"},
      {"Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), 1)",
       "Transformation's offset expected to be Vector"},
      {"m.l[\"x\"]", "Array indexer expected to evaluate to a number."},
      {"m.l[3]", "Index out of range"},
      {"m.l[-1]", "Array index out of range"},
      {"m.p[0]", ""},
      {"m::nothing * 2", "Unable to resolve runtime value 'nothing'"},
      {"sqr(Vector(1, 2, 3))", "Function argument for sqr() expected to evaluate to a number."},
      {"pow2(Vector(1, 2, 3))", "Function argument for sqr() expected to evaluate to a number."},
      {"sqrt(\"4\")", "Function argument for sqrt() expected to evaluate to a number."},
      {"sin(m)", "Function argument for sin() expected to evaluate to a number."},
      {"cos(List())", "Function argument for cos() expected to evaluate to a number."},
      {"length(1)", "Function argument for length() expected to evaluate to a vector."},
      {"noise(1)", "Function argument for noise() expected to evaluate to a vector."},
      {"pow(Vector(1, 1, 1), 2)", "First function argument for pow() expected to evaluate to a number."},
      {"pow(2, Vector(1, 1, 1))", "Second function argument for pow() expected to evaluate to a number."},
      {"cross(1, Vector(1, 1, 1))", "First function argument for cross() expected to evaluate to a vector."},
      {"cross(Vector(1, 1, 1), 1)", "Second function argument for cross() expected to evaluate to a vector."},
      {"uniform(\"a\", 1)", "First function argument for uniform() expected to evaluate to a number."},
      {"uniform(1, \"a\")", "Second function argument for uniform() expected to evaluate to a number."},
  };
  for (const Case &c : cases) {
    // Declared inside the loop so that a case which unexpectedly succeeds is compared with an
    // empty string, not with the message of the case before it.
    std::string error;
    std::string result = evaluateText(c.expression, &error);
    if (!*c.message) { // indexing a number: not indexable (empty message)
      EXPECT_EQ(result, "error") << c.expression;
      // Even with no message of its own, the failure keeps the prefix that names the property.
      EXPECT_EQ(error, "Property \"v\": ") << c.expression;
      continue;
    }
    // Checked apart from the message, so that an expression which evaluates after all shows its
    // value in the failure output.
    EXPECT_EQ(result, "error") << c.expression;
    EXPECT_EQ(error, std::string("Property \"v\": ") + c.message) << c.expression;
  }
}

// Expected texts follow from single precision in places: pi() prints as 3.14159274, the float
// nearest to pi. The same limit explains the last noise case, where 1e39 is above the largest
// float, about 3.4e38, and so is not finite once converted.
TEST(Evaluation, BuiltinFunctions) {
  struct Case {
    const char *expression;
    const char *result;
  } cases[] = {
      {"pi()", "3.14159274"},
      {"sqr(3)", "9"},
      {"pow2(3)", "9"},
      {"sqrt(16)", "4"},
      {"sqrt(-1)", "-nan"},
      {"sin(0) + cos(0)", "1"},
      {"length(Vector(3, 4, 0))", "5"},
      {"cross(Vector(1, 0, 0), Vector(0, 1, 0))", "Vector(0, 0, 1)"},
      {"pow(2, 10)", "1024"},
      {"time()", "2"},
      {"noise(Vector(-0.3333, -0.1111, 0))", "0"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(evaluateText(c.expression), c.result) << c.expression;
  // The two points differ only in z, and for this pair the change from 0 to 0.2 must not show in
  // the result.
  EXPECT_EQ(evaluateText("noise(Vector(0, 0, 0))"), evaluateText("noise(Vector(0, 0, 0.2))"));
  // The other fixed noise results are zero, so this point makes sure that noise() does not simply
  // return 0 everywhere.
  EXPECT_NE(evaluateText("noise(Vector(0.2, 0.7, 0))"), "0");
  // A coordinate beyond the int range lies in its cell modulo 256: 3e9 is
  // 0 modulo 256 and, in float, a whole number like -0.3333 + 0.3333.
  EXPECT_EQ(evaluateText("noise(Vector(3e9, 0.5, 0.25))"), evaluateText("noise(Vector(-0.3333, 0.5, 0.25))"));
  // Guards the equality before it, which would also hold if both sides were 0. The coordinate 3e9
  // is above the int maximum of 2147483647 and equals 256 * 11718750 exactly. Floats of that size
  // are 256 apart, so adding 0.3333 leaves it unchanged.
  EXPECT_NE(evaluateText("noise(Vector(3e9, 0.5, 0.25))"), "0");
  // A point that is not finite gives 0.
  EXPECT_EQ(evaluateText("noise(Vector(1e39, 0, 0))"), "0");
}

// An index is cut towards zero before the range check: 1.9 selects element 1, and -0.5 selects
// element 0, whereas -1 is an error. On a transform, index 0 is the matrix and 1 the offset, so
// n.t[1].y is 5. Indexing picks the element as written under a unary minus: neg is -Vector(1, 2,
// 3), yet n.neg[0] gives 1.
TEST(Evaluation, IndexingSelectsSyntax) {
  struct Case {
    const char *expression;
    const char *result;
  } cases[] = {
      {"m.l[1.9]", "20"},
      {"m.l[-0.5]", "10"},
      {"m.q[2]", "3"},
      {"m.q.y", "2"},
      {"m.c.b", "3"},
      {"n.t[1].y", "5"},
      {"n.t[0][1]", "Vector(0, 1, 0)"},
      {"n.t.offset", "Vector(4, 5, 6)"},
      {"n.nested[1][0]", "3"},
      {"n.neg[0]", "1"},
      {"n.ac.alpha", "4"},
  };
  // These cases build their own scene because they need the object n, with its transform, nested
  // list and negated vector, which evaluateText does not define.
  for (const Case &c : cases) {
    ParserPtr parser = makeParser();
    ASSERT_EQ(parseText(*parser, std::string("T o { v = ") + c.expression +
                                     "; } T m { q = Vector(1, 2, 3); l = List(10, 20, 30); c = Color(1, 2, 3); } "
                                     "T n { t = Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), "
                                     "Vector(4, 5, 6)); nested = List(1, List(3, 4)); neg = -Vector(1, 2, 3); "
                                     "ac = AColor(1, 2, 3, 4); }"),
              1)
        << parser->getParseInfo().text.c_str();
    EXPECT_EQ(ZnUtils::formatValue(valueOf(*parser, "o", "v")), c.result) << c.expression;
  }
}

// Covers the ways one object can name another: a dotted property, a runtime value, a bare object
// name, and a bare name that matches nothing.
TEST(Evaluation, ReferencesRuntimeValuesAndObjects) {
  ParserPtr parser = makeParser();
  // Object a comes first, so its references to b must be resolved after b has been read. The
  // doubled backslash is C++ escaping; the scene text holds a single backslash before the inner
  // quote.
  ASSERT_EQ(parseText(*parser, "T a { x = b.y * 2; r = b::y; o = b; missing = nobody; s = 'it\\'s'; } "
                               "T b { y = 21; }"),
            1);
  // The dotted reference is followed during evaluation: y is 21, and doubled it gives 42.
  EXPECT_EQ(valueOf(*parser, "a", "x").number(), 42);
  Value r = valueOf(*parser, "a", "r");
  ASSERT_EQ(r.getType(), Value::RUNTIMEVALUE); // resolved only as an operand
  // A bare name that matches an object evaluates to that very object, hence the comparison of
  // pointers.
  EXPECT_EQ(valueOf(*parser, "a", "o").object(), parser->findObject("b"));
  // An unmatched bare name is not an error; it stays a name. Only reaching into a missing object,
  // as in b.y, fails the parse.
  EXPECT_EQ(valueOf(*parser, "a", "missing").getType(), Value::OBJECT_NAME);
  Value s = valueOf(*parser, "a", "s");
  EXPECT_STREQ(s.getString().c_str(), "it's");
  // A string value carries a source directory besides its text, even when the scene came from
  // memory.
  EXPECT_STREQ(s.sourceDirectory().c_str(), "/unused/dir/path");
}

// Dotted references are checked when the text is parsed, unlike runtime values, whose missing
// target shows up only in evaluation. Property names are case-sensitive, so Y does not find y.
TEST(Evaluation, ReferenceErrorsFailTheParse) {
  struct Case {
    const char *text;
    const char *message;
  } cases[] = {
      {"T a { x = b.y; }", "Could not find b object."},
      {"T a { x = b.Y; } T b { y = 1; }", "Could not find Y property of object b"},
  };
  for (const Case &c : cases) {
    ParserPtr parser = makeParser();
    EXPECT_EQ(parseText(*parser, c.text), 0);
    EXPECT_STREQ(parser->getParseInfo().text.c_str(), c.message);
    EXPECT_EQ(parser->getParseInfo().line, 0);
    // A failed reference leaves no objects behind, even in the second case, where both definitions
    // are well formed.
    EXPECT_EQ(parser->getNumObjects(), 0);
  }
}

// A cycle is legal to parse and fails only when evaluated. The cases close the loop in different
// ways: directly, through a second object, through a runtime value, and through an index. In the
// fourth, x asks for element 0 of y, which is a.x again.
TEST(Evaluation, CyclesEndInAnErrorWithFileAndLine) {
  struct Case {
    const char *text;
  } cases[] = {
      {"T a {\n x = a.x; }"},
      {"T a {\n x = b.y + 1; } T b { y = a.x; }"},
      {"T a {\n x = a::x * 1; }"},
      {"T a {\n x = a.y[0]; y = List(a.x); }"},
      {"T a {\n x = a.y[0]; y = a.x; }"},
  };
  for (const Case &c : cases) {
    ParserPtr parser = makeParser();
    // Parsing must succeed here, otherwise the later checks would test a syntax error and not the
    // cycle.
    ASSERT_EQ(parseText(*parser, c.text), 1) << c.text;
    ZnUtils::Object *a = parser->findObject("a");
    Value v;
    EXPECT_EQ(a->getPropertyValue("x", v, 0.0), 0) << c.text;
    // The object reports the failed evaluation, with the file and line of the property concerned.
    ZnUtils::ParseInfo info = a->getParseInfo();
    EXPECT_EQ(info.line, 2) << c.text;
    EXPECT_STREQ(info.fileName.c_str(), "RAM Buffer");
    // Only the property prefix is searched for, which leaves the wording of the cycle error free
    // to change.
    EXPECT_NE(std::string(info.text.c_str()).find("Property \"x\": "), std::string::npos) << c.text;
  }
}
