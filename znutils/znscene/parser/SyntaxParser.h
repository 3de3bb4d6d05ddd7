#pragma once
// Recursive-descent grammar of one parse: objects (type, optional name,
// braced property assignments), expressions, calls and typed lists, built
// into a new ProgramAST from the parser's node pools.

#include <cstdint>
#include <vector>

#include "znutils/core/CharString.h"
#include "znutils/znscene/parser/DecodeBudget.h"
#include "znutils/znscene/parser/ParseInfo.h"
#include "znutils/znscene/parser/ProgramAST.h"
#include "znutils/znscene/parser/Tokenizer.h"

namespace ZnUtils {

class ASTNodePools;

class SyntaxParser {
public:
  /// Deepest expression nesting accepted (parentheses, calls, operator
  /// chains): deeper trees would overflow the stack of every later walk.
  static constexpr int32_t kMaxNesting = 256;

  struct Settings {
    CharString nameAffix;
    int32_t affixAsSuffix = 0;
    int32_t relativeTime = 0;
    double baseTime = 0.0;
    int32_t parseSerial = 0;
  };

  SyntaxParser(Tokenizer &tokenizer, Preprocessor &preprocessor, ASTNodePools &pools, const Settings &settings);

  /// The whole text, or null with status set.
  ProgramAST *parseProgram();
  const ParseInfo &status() const { return status_; }

  /// Number literal value of a token text.
  static double numberFromText(const char *text);

private:
  Token &cur() { return tokens_[current_]; }
  Token &ahead() { return tokens_[lookahead_ < 0 ? 1 - current_ : lookahead_]; }
  void advance(bool longString = false);
  bool accept(int kind);
  void expect(int kind, const char *message);
  [[noreturn]] void fail(const CharString &message);
  CharString tokenText();
  CharString affixed(const CharString &name) const;

  ObjectAST *parseObject();
  PropertyAST *parseProperty();
  ExpressionAST *parseExpression();
  ExpressionAST *parseTerm();
  ExpressionAST *parseValue();
  ExpressionAST *parsePrimary();
  ExpressionAST *parseReference();
  ExpressionAST *parseCall();
  ExpressionAST *parseComponents(const char *keyword, int count);
  ExpressionAST *parseTypedList(const std::string &keyword);
  double parseNumberLiteral();

  template <class T> ExpressionAST *parseLiteralList(const char *closeMessage, T (SyntaxParser::*element)());
  ExpressionAST *parseStringList();
  template <class T> ExpressionAST *parseHexList(const char *closeMessage);
  /// Charges the coded list text of the current token to the decode budget.
  void chargeCodedList(const Token &text, int64_t length);
  int32_t parseIntElement();
  float parseFloatElement();
  double parseDoubleElement();
  Vector parseVectorElement();
  Color parseColorElement();
  TraceTransform parseTransformElement();
  Vector parseTriple(const char *keyword, const char *keywordMessage, const char *parenMessage);
  DoubleVector parseDoubleTriple(const char *keyword, const char *keywordMessage, const char *parenMessage);

  struct NestingGuard {
    NestingGuard(SyntaxParser &p, int32_t amount = 1);
    ~NestingGuard() { parser.nesting_ -= amount; }
    SyntaxParser &parser;
    int32_t amount;
  };

  Tokenizer &tokenizer_;
  Preprocessor &preprocessor_;
  ASTNodePools &pools_;
  Settings settings_;
  Token tokens_[2];
  int current_ = 0;
  int lookahead_ = -1;
  ParseInfo status_;
  int32_t nesting_ = 0;
  DecodeBudget decodeBudget_;
  /// The property being parsed, for the decode budget's messages.
  CharString propertyName_;
  CharString propertyFile_;
  int32_t propertyLine_ = 0;
};

} // namespace ZnUtils
