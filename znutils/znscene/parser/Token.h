#pragma once
// One token of the scene language.

#include <cstdint>
#include <string>

#include "znutils/znscene/parser/Preprocessor.h"

namespace ZnUtils {

enum TokenKind : int32_t {
  Number = 0,
  LeftParen = 2,
  RightParen = 3,
  Invalid = 4,
  End = 5,
  Dot = 6,
  Identifier = 7,
  LeftBrace = 8,
  RightBrace = 9,
  String = 10,
  Semicolon = 11,
  Equals = 12,
  Plus = 13,
  Minus = 14,
  Slash = 15,
  Star = 16,
  Comma = 17,
  LeftBracket = 18,
  RightBracket = 19,
  Caret = 20,
  Colon = 21,
};

struct Token {
  /// String tokens store at most this many characters.
  static constexpr int kMaxStored = 1023;

  int32_t kind = End;
  /// String tokens: content characters not stored.
  int32_t droppedCount = 0;
  /// Single-quoted strings: raw offset of the first backslash, -1 for none.
  int32_t firstEscape = -1;
  /// Stored characters (not terminated).
  std::string text;
  /// Where the text starts: the first character, or the first after a quote.
  SourcePosition location;
  /// The definition times when the token began. Kept per token so that the
  /// grammar's lookahead cannot carry a later "#time" back to this token.
  double previousTime = 0.0;
  double currentTime = 0.0;
  /// Source file and line where the token began, for messages. The reader is
  /// one token and one character further on when the grammar looks at it.
  CharString sourceName;
  int32_t line = 0;

  void reset() {
    kind = End;
    droppedCount = 0;
    firstEscape = -1;
    text.clear();
    location = SourcePosition();
  }
  /// Characters between the quotes, passed-over ones included.
  int64_t fullLength() const { return static_cast<int64_t>(text.size()) + droppedCount; }
};

} // namespace ZnUtils
