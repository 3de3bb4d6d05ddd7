#pragma once
// Turns the preprocessor's characters into tokens. Two modes: the ordinary
// scan, and the long-string scan of coded list arguments, which passes over
// the body of a "ZIPB"/"ZIPC" string without reading it.

#include <cstdint>

#include "znutils/znscene/parser/Token.h"

namespace ZnUtils {

class Tokenizer {
public:
  /// Reads the first character.
  explicit Tokenizer(Preprocessor &preprocessor);

  /// Ordinary scan into a reset token.
  void nextToken(Token &token);
  /// Long-string scan into a reset token.
  void nextLongString(Token &token);

  bool isSpace() const { return ch_ == ' ' || ch_ == '\t' || ch_ == '\n' || ch_ == '\r'; }
  /// Characters read so far, passed-over coded list bodies included.
  int64_t charactersRead() const { return charactersRead_; }

private:
  void advance();
  void begin(Token &token);
  void scanIdentifier(Token &token);
  void scanNumber(Token &token);
  void scanString(Token &token, bool escapes);
  void appendStringChar(Token &token, int c);

  Preprocessor &preprocessor_;
  int ch_ = -1;
  int64_t consumed_ = 0;
  int64_t charactersRead_ = 0;
};

} // namespace ZnUtils
