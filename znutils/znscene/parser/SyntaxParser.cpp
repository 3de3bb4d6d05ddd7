/*
 * Recursive descent parser that turns tokens into a syntax tree, holding the current token and one
 * of lookahead. Control runs from parseProgram through objects and properties into expressions,
 * where each precedence level calls the next tighter one. Errors are thrown from any depth and
 * caught in parseProgram alone, which fills status_ and returns null. Until a node is handed to
 * its parent a holder owns it, so a throw releases half-built trees.
 */
#include "znutils/znscene/parser/SyntaxParser.h"

#include <cmath>
#include <cstring>

#include "znutils/znscene/parser/ASTNodePools.h"
#include "znutils/znscene/parser/BuiltinFunctions.h"
#include "znutils/znscene/parser/Exceptions.h"
#include "znutils/znscene/parser/TextJoin.h"

namespace ZnUtils {

namespace {

CharString join(std::initializer_list<const char *> parts) {
  CharString s;
  for (const char *p : parts)
    s += p;
  return s;
}

CharString fromToken(const Token &token) {
  CharString s;
  s.assign(token.text.data(), static_cast<int64_t>(token.text.size()));
  return s;
}

} // namespace

// A constructor that throws gets no destructor call, so the amount is taken back here before fail
// is called.
SyntaxParser::NestingGuard::NestingGuard(SyntaxParser &p, int32_t n) : parser(p), amount(n) {
  parser.nesting_ += amount;
  if (parser.nesting_ > kMaxNesting) {
    parser.nesting_ -= amount;
    amount = 0;
    parser.fail("Expression nested too deeply");
  }
}

SyntaxParser::SyntaxParser(Tokenizer &tokenizer, Preprocessor &preprocessor, ASTNodePools &pools,
                           const Settings &settings)
    : tokenizer_(tokenizer), preprocessor_(preprocessor), pools_(pools), settings_(settings) {}

// The two token slots swap roles: with current_ 0 and lookahead_ 1, the call makes slot 1 current
// and reads the next token into slot 0. On the first call there is no lookahead yet, so both slots
// are read. longString therefore applies to the token after the new current one.
void SyntaxParser::advance(bool longString) {
  if (lookahead_ < 0) {
    cur().reset();
    tokenizer_.nextToken(cur());
  } else {
    current_ = lookahead_;
    lookahead_ = -1;
  }
  // Nothing is read beyond the end, so lookahead_ stays -1 and must be tested before the lookahead
  // is used.
  if (cur().kind == End)
    return;
  Token &other = tokens_[1 - current_];
  other.reset();
  if (longString)
    tokenizer_.nextLongString(other);
  else
    tokenizer_.nextToken(other);
  lookahead_ = 1 - current_;
}

bool SyntaxParser::accept(int kind) {
  if (cur().kind == kind) {
    advance();
    return true;
  }
  return false;
}

void SyntaxParser::expect(int kind, const char *message) {
  if (!accept(kind))
    fail(message);
}

// Never returns, which is why parsePrimary and parseCall can end in it. The message carries no
// position; parseProgram adds that from the current token.
void SyntaxParser::fail(const CharString &message) { throw InvalidSyntaxException(message); }

CharString SyntaxParser::tokenText() { return fromToken(cur()); }

// With the affix "_2", "Sun" becomes "Sun_2" as a suffix and "_2Sun" as a prefix. Definitions and
// references both pass through here, so they still match each other.
CharString SyntaxParser::affixed(const CharString &name) const {
  if (settings_.nameAffix.empty())
    return name;
  if (settings_.affixAsSuffix)
    return joinText({name.c_str(), settings_.nameAffix.c_str()});
  return joinText({settings_.nameAffix.c_str(), name.c_str()});
}

ProgramAST *SyntaxParser::parseProgram() {
  // Declared outside the try block so that the failure path can release the objects added so far.
  ProgramAST *program = nullptr;
  try {
    advance();
    program = new ProgramAST();
    while (cur().kind != End) {
      // Taken from the object's first token, because parseObject moves on and the times may change
      // within the body.
      double time0 = cur().previousTime, time1 = cur().currentTime;
      ObjectAST *object = parseObject();
      const char *name = object->name.c_str();
      // A name with '<' and a later '>' gets its type put in front. This must come before
      // addObject, which builds its index keys from the name.
      const char *open = std::strchr(name, '<');
      if (open && std::strchr(open, '>'))
        object->name = joinText({object->type.c_str(), object->name.c_str()});
      object->time0 = time0;
      object->time1 = time1;
      program->addObject(object, time0, time1, nullptr);
    }
    // Checked after the last object, when the count of characters read covers the whole input. An
    // overrun rejects the complete program, even though its syntax was valid.
    if (std::optional<DecodeBudget::Overrun> overrun = decodeBudget_.check(tokenizer_.charactersRead())) {
      status_.fileName = overrun->fileName;
      status_.line = overrun->line;
      status_.text = overrun->text;
      program->release();
      return nullptr;
    }
    return program;
  } catch (const InvalidSyntaxException &e) {
    // Reported at the offending token, not at the reader's position.
    status_.fileName = cur().sourceName.empty() ? preprocessor_.currentFileName() : cur().sourceName;
    status_.line = cur().sourceName.empty() ? preprocessor_.currentLine() : cur().line;
    status_.text = e.getMessage();
  } catch (const InvalidSourceFile &e) {
    // A line of 0 means that the failure was no directive's, so the reader's own position is
    // reported instead.
    bool directive = preprocessor_.directiveErrorLine() > 0;
    status_.fileName = directive ? preprocessor_.directiveErrorFile() : preprocessor_.currentFileName();
    status_.line = directive ? preprocessor_.directiveErrorLine() : preprocessor_.currentLine();
    status_.text = e.getMessage();
  } catch (const std::bad_alloc &) {
    status_.fileName = preprocessor_.currentFileName();
    status_.line = preprocessor_.currentLine();
    status_.text = "Out of memory";
  }
  if (program)
    program->release();
  return nullptr;
}

// The type is required and the name optional. Without one the name is left unset, which the
// program index treats differently from an empty name.
ObjectAST *SyntaxParser::parseObject() {
  NodeHolder<ObjectAST> object(pools_.makeObject());
  if (cur().kind != Identifier)
    fail("Expected identifier");
  object->type = tokenText();
  advance();
  if (cur().kind == Identifier) {
    object->name = affixed(tokenText());
    advance();
  }
  expect(LeftBrace, "expected a \"{\" at beginning of object definition");
  // Also stops at the end of input, so a missing "}" gets its own message below rather than an
  // error about a property.
  while (cur().kind != RightBrace && cur().kind != End) {
    double time0 = cur().previousTime, time1 = cur().currentTime;
    PropertyAST *property = parseProperty();
    object->addProperty(property, time0, time1);
  }
  if (cur().kind == End)
    fail(join({"Unterminated definition of object \"", object->name.c_str(), "\""}));
  advance();
  return object.release();
}

PropertyAST *SyntaxParser::parseProperty() {
  // Copied before advance reuses the token slots, so the property is placed at its name and not at
  // its closing semicolon.
  CharString name = tokenText();
  CharString file = cur().sourceName;
  int32_t line = cur().line;
  propertyName_ = name;
  propertyFile_ = file;
  propertyLine_ = line;
  advance();
  expect(Equals, "expected a \"=\" after property name");
  ExprHolder value(parseExpression());
  expect(Semicolon, "expected a \";\" after property definition");
  return pools_.makeProperty(name, value.release(), file, line);
}

// Handles '+' and '-', leaving '*' and '/' to parseTerm, so "a + b * c" multiplies first.
// Operators of one level group to the left: "1 - 2 - 3" becomes (1 - 2) - 3.
ExpressionAST *SyntaxParser::parseExpression() {
  NestingGuard guard(*this);
  ExprHolder left(parseTerm());
  int32_t chain = 0;
  while (cur().kind == Plus || cur().kind == Minus) {
    int op = cur().kind;
    advance();
    // Each operator deepens the left-leaning tree by one.
    ++chain;
    // The guard lasts for one pass of the loop only, so it adds the whole chain length and not 1:
    // at the third operator it adds 3. This limits long flat sums as well as deep parentheses.
    NestingGuard chainGuard(*this, chain);
    ExprHolder right(parseTerm());
    // Created while the holders still own both operands, so a failed allocation leaks neither.
    auto *node = new BinaryExpressionAST();
    node->left = left.release();
    node->right = right.release();
    node->op = op;
    left.reset(node);
  }
  return left.release();
}

ExpressionAST *SyntaxParser::parseTerm() {
  NestingGuard guard(*this);
  ExprHolder left(parseValue());
  int32_t chain = 0;
  while (cur().kind == Star || cur().kind == Slash) {
    int op = cur().kind;
    advance();
    ++chain;
    NestingGuard chainGuard(*this, chain);
    ExprHolder right(parseValue());
    auto *node = new BinaryExpressionAST();
    node->left = left.release();
    node->right = right.release();
    node->op = op;
    left.reset(node);
  }
  return left.release();
}

// A sign binds tighter than '*', so "-a * b" is (-a) * b. Only one sign is taken: "--a" fails in
// parsePrimary. A plus leaves no node behind.
ExpressionAST *SyntaxParser::parseValue() {
  if (cur().kind == Minus) {
    advance();
    ExprHolder operand(parsePrimary());
    return pools_.makeNegated(operand.release());
  }
  if (cur().kind == Plus)
    advance();
  return parsePrimary();
}

ExpressionAST *SyntaxParser::parsePrimary() {
  NestingGuard guard(*this);
  // Refers to a slot that advance refills, so it must not be read once a case has advanced.
  Token &token = cur();
  switch (token.kind) {
  case Number: {
    ExprHolder node(pools_.makeNumber(numberFromText(tokenText().c_str())));
    advance();
    return node.release();
  }
  case String: {
    CharString directory = preprocessor_.currentDirectory();
    // A positive droppedCount means that the token does not hold the whole literal. The node then
    // gets its location and full length, to read the text back from the source later.
    ExprHolder node(token.droppedCount <= 0
                        ? pools_.makeString(tokenText(), directory)
                        : pools_.makeLongString(token.location, static_cast<int32_t>(token.fullLength()), directory,
                                                token.firstEscape));
    advance();
    return node.release();
  }
  case LeftParen: {
    advance();
    ExprHolder inner(parseExpression());
    expect(RightParen, "Expected \")\"");
    return inner.release();
  }
  case Identifier:
    // An identifier is a call only when "(" follows, so an object may share its name with a
    // function.
    return lookahead_ >= 0 && ahead().kind == LeftParen ? parseCall() : parseReference();
  default:
    fail(join({"Token \"", tokenText().c_str(), "\" not recognized as valid token"}));
  }
}

// Accepts "name", "name::value" and "name.property", the last optionally followed by indices and
// one final member. The two colons arrive as separate tokens. Nodes are stamped with the parse
// serial, by which ReferenceBinding later picks out this parse's references.
ExpressionAST *SyntaxParser::parseReference() {
  CharString objectName = affixed(tokenText());
  advance();
  if (cur().kind == Colon) {
    advance();
    expect(Colon, "Expected \":\" to form Runtime value reference");
    if (cur().kind != Identifier)
      fail("Identifier expected");
    NodeHolder<RuntimeValueAST> node(new RuntimeValueAST());
    node->name = objectName;
    node->valueName = tokenText();
    node->parseSerial = settings_.parseSerial;
    advance();
    return node.release();
  }
  if (cur().kind == Dot) {
    advance();
    if (cur().kind != Identifier)
      fail("Identifier expected");
    NodeHolder<PropertyReferenceAST> reference(new PropertyReferenceAST());
    reference->name = objectName;
    reference->propertyName = tokenText();
    reference->parseSerial = settings_.parseSerial;
    advance();
    if (cur().kind != LeftBracket && cur().kind != Dot)
      return reference.release();
    // Marks the reference as the base of an indexing, which makes the Renamer in ReferenceBinding
    // pass over it.
    reference->wrapped = 1;
    NodeHolder<ArrayExpressionAST> array(new ArrayExpressionAST());
    array->base = reference.release();
    while (cur().kind == LeftBracket) {
      advance();
      // The slot is made before the expression is parsed, so a failing push_back cannot lose a
      // finished node. If parsing throws, the slot stays null.
      array->indices.push_back(nullptr);
      array->indices.back() = parseExpression();
      expect(RightBracket, "Expected \"]\" after index");
    }
    if (cur().kind == Dot) {
      advance();
      CharString member = tokenText();
      // A member becomes a plain numeric index: "a.p[2].y" stores the indices 2 and 1. For
      // transforms "m" is 0 and "offset" is 1.
      int component = -1;
      const char *m = member.c_str();
      if (!std::strcmp(m, "x") || !std::strcmp(m, "r") || !std::strcmp(m, "m"))
        component = 0;
      else if (!std::strcmp(m, "y") || !std::strcmp(m, "g") || !std::strcmp(m, "offset"))
        component = 1;
      else if (!std::strcmp(m, "z") || !std::strcmp(m, "b"))
        component = 2;
      else if (!std::strcmp(m, "alpha"))
        component = 3;
      if (component < 0)
        fail("expected valid indexing member (x,y,z,r,g,b,alpha,etc.)");
      advance();
      array->indices.push_back(pools_.makeNumber(component));
    }
    return array.release();
  }
  ObjectReferenceAST *node = pools_.makeObjectReference(objectName);
  node->parseSerial = settings_.parseSerial;
  return node;
}

ExpressionAST *SyntaxParser::parseComponents(const char *keyword, int count) {
  // The keyword and "(" are current; components separated by ",".
  advance();
  advance();
  // Owns the components until all are parsed and the list is closed; slots beyond count stay null.
  ExprHolder parts[4];
  for (int i = 0; i < count; ++i) {
    parts[i].reset(parseExpression());
    if (i + 1 < count)
      expect(Comma, join({"Expected \",\" in ", keyword, " definition"}).c_str());
  }
  const char *close = std::strcmp(keyword, "Transform") == 0 ? "Expected \")\" in Transform definition"
                                                             : nullptr;
  // The joined message is a temporary that lives until the end of the full expression, so its
  // pointer stays valid throughout expect.
  expect(RightParen, close ? close : join({"Expected \")\" after ", keyword, " definition"}).c_str());
  if (std::strcmp(keyword, "Vector") == 0 || std::strcmp(keyword, "Color") == 0)
    return pools_.makeVector(keyword[0] == 'V' ? 3 : 5, parts[0].release(), parts[1].release(), parts[2].release());
  if (std::strcmp(keyword, "AColor") == 0)
    return pools_.makeAColor(parts[0].release(), parts[1].release(), parts[2].release(), parts[3].release());
  if (std::strcmp(keyword, "Matrix") == 0)
    return pools_.makeMatrix(parts[0].release(), parts[1].release(), parts[2].release());
  return pools_.makeTransform(parts[0].release(), parts[1].release());
}

ExpressionAST *SyntaxParser::parseCall() {
  // A copy, because the advances below overwrite the token, and parseComponents still needs the
  // text for its messages.
  std::string name = cur().text;
  // Built-in functions are looked up first, so one of them would win over the keywords below. The
  // two advances in each branch pass the name and the "(" that parsePrimary has already seen.
  if (const BuiltinFunction *f = findBuiltinFunction(name.c_str())) {
    advance();
    advance();
    NodeHolder<BuiltinFunctionAST> call(new BuiltinFunctionAST());
    call->functionId = f->id;
    // Drawn during the parse and stored in the node, so the fraction belongs to this call.
    if (f->id == 2 || f->id == 12)
      call->randomFraction = drawRandomFraction();
    for (int i = 0; i < f->argumentCount; ++i) {
      if (i > 0)
        expect(Comma, "Expected \",\" between function arguments");
      call->args[i] = parseExpression();
      // Raised only once the argument is in place, so a call abandoned halfway counts just its
      // filled slots.
      call->argCount = i + 1;
    }
    expect(RightParen, "Expected \")\" to close function call");
    return call.release();
  }
  if (name == "List") {
    advance();
    advance();
    NodeHolder<ListExpressionAST> list(new ListExpressionAST());
    // An empty list is allowed, but a trailing comma is not: the loop then expects another
    // expression and fails on ")".
    if (accept(RightParen))
      return list.release();
    for (;;) {
      list->items.push_back(nullptr);
      list->items.back() = parseExpression();
      if (!accept(Comma))
        break;
    }
    expect(RightParen, "Expected \")\"");
    return list.release();
  }
  if (name == "interpolate") {
    advance();
    advance();
    NodeHolder<InterpolateExpressionAST> node(pools_.makeInterpolate());
    node->relativeTime = settings_.relativeTime;
    node->baseTime = settings_.baseTime;
    // At least one pair is required, as in "interpolate((0, 1), (10, 5))" with keys at times 0 and
    // 10. Both halves stay in holders until the pair is closed.
    for (;;) {
      expect(LeftParen, "Expected \"(\" to begin interpolate pair");
      ExprHolder time(parseExpression());
      expect(Comma, "Expected \",\" between interpolate pair elements");
      ExprHolder value(parseExpression());
      expect(RightParen, "Expected \")\" after interpolate pair");
      ExpressionAST *t = time.release();
      ExpressionAST *v = value.release();
      node->addKey(t, v);
      if (!accept(Comma))
        break;
    }
    expect(RightParen, "Expected \")\" after interpolate");
    return node.release();
  }
  if (name == "Vector" || name == "Color")
    return parseComponents(name.c_str(), 3);
  if (name == "AColor")
    return parseComponents("AColor", 4);
  if (name == "Matrix")
    return parseComponents("Matrix", 3);
  if (name == "Transform")
    return parseComponents("Transform", 2);
  if (name == "TransformHex") {
    advance();
    advance();
    // The argument may be quoted or bare. For a quoted one fullLength also covers text that the
    // token dropped, and the node stores only location and length.
    const int64_t length = cur().kind == String ? cur().fullLength() : static_cast<int64_t>(cur().text.size());
    chargeCodedList(cur(), length);
    ExprHolder holder(pools_.makeTransformHex(cur().location, static_cast<int32_t>(length)));
    // The end of input is left current, so the missing ")" is what gets reported.
    if (cur().kind != End)
      advance();
    expect(RightParen, "Expected \")\" after TransformHex definition");
    return holder.release();
  }
  // Null means that the name is no typed list either, which leaves only the error.
  if (ExpressionAST *list = parseTypedList(name))
    return list;
  fail(join({"Functor \"", name.c_str(), "\" not recognized"}));
}

// Takes an optional minus and then an optional plus, so "-+3" yields -3.
double SyntaxParser::parseNumberLiteral() {
  bool negative = false;
  if (cur().kind == Minus) {
    negative = true;
    advance();
  }
  if (cur().kind == Plus)
    advance();
  if (cur().kind != Number)
    fail("Expected a number literal");
  double value = numberFromText(tokenText().c_str());
  advance();
  return negative ? -value : value;
}

// Takes no sign, as signs are separate tokens. "2.5e-1" gives 2, then 2.5, then 2.5 * 10^-1 =
// 0.25. Conversion stops at the first character that does not fit, and text without digits gives
// 0.
double SyntaxParser::numberFromText(const char *text) {
  if (std::strcmp(text, "nan") == 0)
    return 0.0;
  const char *p = text;
  double value = 0.0;
  while (*p >= '0' && *p <= '9')
    value = value * 10.0 + (*p++ - '0');
  bool point = false;
  if (*p == '.') {
    point = true;
    ++p;
    double scale = 0.1;
    while (*p >= '0' && *p <= '9') {
      value += (*p++ - '0') * scale;
      scale *= 0.1;
    }
  }
  if (*p == 'e' || *p == 'E') {
    ++p;
    bool negative = false;
    if (*p == '+')
      ++p;
    else if (*p == '-') {
      negative = true;
      ++p;
    }
    // Kept as a double so that a very long exponent cannot overflow an integer.
    double e = 0.0;
    while (*p >= '0' && *p <= '9')
      e = e * 10.0 + (*p++ - '0');
    return value * std::pow(10.0, negative ? -e : e);
  }
  // Handles the Microsoft C runtime's spellings: "1.#INF" becomes a large finite number, "1.#IND"
  // and "1.#QNAN" become 0. Testing p[2] before p[3] keeps the read within the terminated text.
  if (point && *p == '#') {
    char c1 = p[1];
    if (c1 == 'I' || c1 == 'i') {
      if (p[2] && (p[3] == 'F' || p[3] == 'f'))
        return static_cast<double>(1e18f);
      if (p[2] && (p[3] == 'D' || p[3] == 'd'))
        return 0.0;
    } else if (c1 == 'Q' || c1 == 'q') {
      return 0.0;
    }
  }
  return value;
}

} // namespace ZnUtils
