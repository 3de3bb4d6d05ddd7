// Typed list forms of the grammar: literal lists spelled out element by
// element, and coded ("Hex") lists whose text is left in the source.

#include <cmath>
#include <cstring>

#include "znutils/znscene/parser/CodedListBuffer.h"
#include "znutils/znscene/parser/Exceptions.h"
#include "znutils/znscene/parser/SyntaxParser.h"

namespace ZnUtils {

namespace {

int32_t truncateToInt(double d) {
  if (!(d == d))
    return 0;
  if (d >= 2147483647.0)
    return INT32_MAX;
  if (d <= -2147483648.0)
    return INT32_MIN;
  return static_cast<int32_t>(d);
}

// Copies the collected elements into an array of exactly their number. An empty list gets a
// default array without calling allocate.
template <class T> PtrArray<T> toArray(const std::vector<T> &scratch) {
  if (scratch.empty())
    return PtrArray<T>();
  // Array counts are 32-bit, so the size is checked before the casts below could wrap it.
  if (scratch.size() > static_cast<size_t>(INT32_MAX))
    throw InvalidSyntaxException("List literal too long");
  PtrArray<T> out = PtrArray<T>::allocate(static_cast<int32_t>(scratch.size()));
  // A count other than the one asked for is treated as a failed allocation, before the loop writes
  // through out.data.
  if (out.count != static_cast<int32_t>(scratch.size()))
    throw std::bad_alloc();
  for (size_t i = 0; i < scratch.size(); ++i)
    out.data[i] = scratch[i];
  return out;
}

} // namespace

// These wrappers give parseLiteralList a member function whose return type is the element type.
// Integer elements go through the same number literal as the others, so 2.9 in a ListInt is stored
// as 2.
int32_t SyntaxParser::parseIntElement() { return truncateToInt(parseNumberLiteral()); }
float SyntaxParser::parseFloatElement() { return static_cast<float>(parseNumberLiteral()); }
double SyntaxParser::parseDoubleElement() { return parseNumberLiteral(); }

// Reads keyword(x, y, z) starting at the keyword. The caller supplies the keyword and both
// messages, so vectors, colours and transform rows share one routine; fail does not return, so v
// is returned only after all three numbers were read.
DoubleVector SyntaxParser::parseDoubleTriple(const char *keyword, const char *keywordMessage,
                                            const char *parenMessage) {
  if (cur().text != keyword)
    fail(keywordMessage);
  advance();
  expect(LeftParen, parenMessage);
  DoubleVector v;
  v.x = parseNumberLiteral();
  expect(Comma, "\",\" expected");
  v.y = parseNumberLiteral();
  expect(Comma, "\",\" expected");
  v.z = parseNumberLiteral();
  expect(RightParen, "\")\" expected");
  return v;
}

// Same form, narrowed to float once the three numbers have been read as doubles.
Vector SyntaxParser::parseTriple(const char *keyword, const char *keywordMessage, const char *parenMessage) {
  DoubleVector d = parseDoubleTriple(keyword, keywordMessage, parenMessage);
  return Vector{static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.z)};
}

Vector SyntaxParser::parseVectorElement() {
  return parseTriple("Vector", "Expected Vector keyword in ListVector definition",
                     "\"(\" expected after Vector keyword");
}

Color SyntaxParser::parseColorElement() {
  Vector v =
      parseTriple("Color", "Expected Color keyword in ListColor definition", "\"(\" expected after Color keyword");
  return Color{v.x, v.y, v.z};
}

// Reads Transform(Matrix(Vector(..), Vector(..), Vector(..)), Vector(..)), the last vector being
// the offset.
TraceTransform SyntaxParser::parseTransformElement() {
  if (cur().text != "Transform")
    fail("Expected Transform keyword in ListTransform definition");
  advance();
  expect(LeftParen, "\"(\" expected after Transform keyword");
  if (cur().text != "Matrix")
    fail("Expected Matrix keyword in ListTransform definition");
  advance();
  expect(LeftParen, "\"(\" expected after Matrix keyword");
  Matrix m;
  for (int i = 0; i < 3; ++i) {
    m.m[i] = parseTriple("Vector", "Expected Vector keyword in ListTransform definition",
                         "\"(\" expected after Vector keyword");
    // Commas stand between the rows only, after rows 0 and 1; after row 2 the parenthesis closing
    // Matrix must follow.
    if (i < 2)
      expect(Comma, "\",\" expected");
  }
  expect(RightParen, "\")\" expected");
  expect(Comma, "\",\" expected");
  // Read through the double form because parseTriple would round large offsets: 16777217 would
  // become 16777216 as a float.
  DoubleVector offset = parseDoubleTriple("Vector", "Expected Vector keyword in ListTransform definition",
                                          "\"(\" expected after Vector keyword");
  expect(RightParen, "\")\" expected");
  TraceTransform t = zeroTransform();
  setMatrixOf(t, m);
  t.offset[0] = offset.x;
  t.offset[1] = offset.y;
  t.offset[2] = offset.z;
  return t;
}

// Parses a list whose elements are written out, calling element for each one. The loop tests for
// the closing parenthesis before each element, so an empty list is accepted and so is a comma
// before the parenthesis: (1, 2, ) gives two elements.
template <class T>
ExpressionAST *SyntaxParser::parseLiteralList(const char *closeMessage, T (SyntaxParser::*element)()) {
  advance();
  accept(LeftParen);
  // The holder keeps the node until release(), because element parsing and toArray can both leave
  // by an exception.
  NodeHolder<ListTypeExpressionAST<T>> node(new ListTypeExpressionAST<T>());
  std::vector<T> scratch;
  while (cur().kind != RightParen) {
    scratch.push_back((this->*element)());
    if (cur().kind != Comma)
      break;
    advance();
  }
  expect(RightParen, closeMessage);
  node->elements = toArray(scratch);
  return node.release();
}

// String counterpart of parseLiteralList. An empty list is recognised before the loop, and after
// each comma another string is required, so ("a", ) is refused here.
ExpressionAST *SyntaxParser::parseStringList() {
  advance();
  accept(LeftParen);
  NodeHolder<ListTypeExpressionAST<CharString>> node(new ListTypeExpressionAST<CharString>());
  node->sourceDirectory = preprocessor_.currentDirectory();
  std::vector<CharString> scratch;
  if (!accept(RightParen)) {
    for (;;) {
      if (cur().kind != String)
        fail("Expected a string");
      // The text has to be taken before advance() moves on from this token.
      scratch.push_back(tokenText());
      advance();
      if (!accept(Comma))
        break;
    }
    expect(RightParen, ") expected");
  }
  node->elements = toArray(scratch);
  return node.release();
}

// Builds a node that records where the coded text lies and how long it is, and decodes nothing. T
// only selects the node type; the scanning is the same for all element types.
template <class T> ExpressionAST *SyntaxParser::parseHexList(const char *closeMessage) {
  advance(true); // the argument after "(" is scanned as a long string
  accept(LeftParen);
  NodeHolder<ListTypeExpressionAST<T>> node(new ListTypeExpressionAST<T>());
  // Tells users of the node that its data is found through source and textLength, not in elements.
  node->isLiteral = 0;
  Token &text = cur();
  // An Invalid token also takes this path. With an empty argument the tokenizer leaves the closing
  // parenthesis unread and the token text empty, so the length is 0 and the expect below still
  // finds the parenthesis.
  if (text.kind != End) {
    // A String token stores only the start of a long text, so its full length must be used: a
    // 20-character header with a 5000-byte body has 20 stored characters but a length of 5020.
    int64_t length = text.kind == String ? text.fullLength() : static_cast<int64_t>(text.text.size());
    if (length > INT32_MAX)
      fail("Coded list text too long");
    // Charged while the token is still current, since advance() may refill the token that text
    // refers to.
    chargeCodedList(text, length);
    node->source = text.location;
    node->textLength = static_cast<int32_t>(length);
    advance();
  }
  expect(RightParen, closeMessage);
  return node.release();
}

// Passes on the stored beginning of the text together with its full length, so the decoded size is
// worked out without reading the rest of the body.
void SyntaxParser::chargeCodedList(const Token &text, int64_t length) {
  decodeBudget_.charge(declaredDecodedBytes(text.text.data(), static_cast<int64_t>(text.text.size()), length),
                       propertyName_, propertyFile_, propertyLine_);
}

// Picks the element type and list form by exact, case-sensitive keyword. The keyword must still be
// the current token, because the chosen parser begins by advancing past it.
ExpressionAST *SyntaxParser::parseTypedList(const std::string &k) {
  if (k == "ListInt")
    return parseLiteralList<int32_t>(") expected", &SyntaxParser::parseIntElement);
  if (k == "ListFloat")
    return parseLiteralList<float>(") expected", &SyntaxParser::parseFloatElement);
  if (k == "ListDouble")
    return parseLiteralList<double>(") expected", &SyntaxParser::parseDoubleElement);
  // The vector and colour lists close with an empty message.
  if (k == "ListVector")
    return parseLiteralList<Vector>("", &SyntaxParser::parseVectorElement);
  if (k == "ListColor")
    return parseLiteralList<Color>("", &SyntaxParser::parseColorElement);
  if (k == "ListTransform")
    return parseLiteralList<TraceTransform>(") expected", &SyntaxParser::parseTransformElement);
  if (k == "ListString")
    return parseStringList();
  if (k == "ListIntHex")
    return parseHexList<int32_t>("Expected \")\" after ListIntHex definition");
  if (k == "ListFloatHex")
    return parseHexList<float>("Expected \")\" after ListFloatHex definition");
  if (k == "ListDoubleHex")
    return parseHexList<double>("Expected \")\" after ListDoubleHex definition");
  if (k == "ListVectorHex")
    return parseHexList<Vector>("Expected \")\" after ListVectorHex definition");
  if (k == "ListColorHex")
    return parseHexList<Color>("Expected \")\" after ListColorHex definition");
  if (k == "ListStringHex")
    return parseHexList<CharString>("Expected \")\" after ListStringHex definition");
  if (k == "ListTransformHex")
    return parseHexList<TraceTransform>("Expected \")\" after ListTranformHex definition");
  // Not a list keyword; no token has been consumed, so the caller can still treat it as something
  // else.
  return nullptr;
}

} // namespace ZnUtils
