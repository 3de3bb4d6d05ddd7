/*
 * Turns the preprocessor's characters into tokens, holding one unread character in ch_ that
 * decides what comes next. Both entry points first call begin to skip whitespace and stamp the
 * token's position, times and line, then fill in its kind and text. The ordinary path branches on
 * the first character; the long-string path reads a coded list and can pass over a compressed body
 * without storing it. Scanners append to the token's text and counters, so a token must be reset
 * before it is passed in.
 */
#include "znutils/znscene/parser/Tokenizer.h"

#include <cstring>

#include "znutils/znscene/parser/CodedListBuffer.h"

namespace ZnUtils {

namespace {

// Digits are left out because they may continue a name but not start one. Bytes from 128 up are
// accepted, which keeps multi-byte UTF-8 characters inside one name.
bool isIdentifierChar(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '@' || c == '_' || c == '|' || c >= 128;
}

bool isDigit(int c) { return c >= '0' && c <= '9'; }

// Extra characters allowed in a name that began with '<': <a-b> is one identifier, while a-b is
// three tokens.
bool isAngleChar(int c) {
  return c == '*' || c == '-' || c == '<' || c == '>' || c == '?' || c == '[' || c == ']';
}

// Returns -1 for anything else. '/' is missing because nextToken must see the following character
// to tell a slash from a comment.
int singleCharKind(int c) {
  switch (c) {
  case '(': return LeftParen;
  case ')': return RightParen;
  case '*': return Star;
  case '+': return Plus;
  case ',': return Comma;
  case '-': return Minus;
  case '.': return Dot;
  case ';': return Semicolon;
  case '=': return Equals;
  case '{': return LeftBrace;
  case '}': return RightBrace;
  case '[': return LeftBracket;
  case ']': return RightBracket;
  case '^': return Caret;
  case ':': return Colon;
  default: return -1;
  }
}

} // namespace

Tokenizer::Tokenizer(Preprocessor &preprocessor) : preprocessor_(preprocessor) { ch_ = preprocessor_.getChar(); }

// consumed_ restarts with each token, while charactersRead_ keeps running.
void Tokenizer::advance() {
  ch_ = preprocessor_.getChar();
  ++consumed_;
  ++charactersRead_;
}

void Tokenizer::begin(Token &token) {
  // Whitespace goes first so that the position and line belong to the token itself and consumed_
  // leaves the whitespace out.
  while (isSpace())
    advance();
  token.location = preprocessor_.currentPosition();
  token.previousTime = preprocessor_.previousTime;
  token.currentTime = preprocessor_.currentTime;
  token.sourceName = preprocessor_.currentFileName();
  token.line = preprocessor_.currentLine();
  consumed_ = 0;
}

void Tokenizer::nextToken(Token &token) {
  for (;;) {
    begin(token);
    int c = ch_;
    if (isIdentifierChar(c) || c == '<') {
      scanIdentifier(token);
      return;
    }
    if (isDigit(c)) {
      scanNumber(token);
      return;
    }
    if (c == '"' || c == '\'') {
      scanString(token, c == '\'');
      return;
    }
    if (c == '/') {
      advance();
      if (ch_ != '/') {
        token.kind = Slash;
        token.text.clear();
        token.text.push_back('/');
        return;
      }
      while (ch_ != '\n' && ch_ != '\r' && ch_ != -1)
        advance();
      while (ch_ == '\n' || ch_ == '\r')
        advance();
      // Starting over runs begin again, so the token after a comment gets its own position, line
      // and times.
      continue;
    }
    int kind = singleCharKind(c);
    if (kind >= 0) {
      token.kind = kind;
      token.text.clear();
      token.text.push_back(static_cast<char>(c));
      advance();
      return;
    }
    token.kind = c == -1 ? End : Invalid; // an invalid character stays current
    return;
  }
}

void Tokenizer::scanIdentifier(Token &token) {
  token.kind = Identifier;
  bool angle = ch_ == '<';
  token.text.clear();
  token.text.push_back(static_cast<char>(ch_));
  advance();
  for (;;) {
    int c = ch_;
    if (isIdentifierChar(c) || isDigit(c) || (angle && isAngleChar(c))) {
      token.text.push_back(static_cast<char>(c));
      advance();
    } else {
      break;
    }
  }
  // Only this exact spelling counts as a number; nan1 stays an identifier.
  if (token.text == "nan")
    token.kind = Number;
}

// Accepts forms such as 12, 1. and 1.5e-3. A sign or a leading point is a separate token, so -2
// arrives as Minus and Number.
void Tokenizer::scanNumber(Token &token) {
  token.kind = Number;
  while (isDigit(ch_)) {
    token.text.push_back(static_cast<char>(ch_));
    advance();
  }
  bool point = false;
  if (ch_ == '.') {
    point = true;
    token.text.push_back('.');
    advance();
    while (isDigit(ch_)) {
      token.text.push_back(static_cast<char>(ch_));
      advance();
    }
  }
  if (ch_ == 'e' || ch_ == 'E') {
    token.text.push_back(static_cast<char>(ch_));
    advance();
    if (ch_ == '+' || ch_ == '-') {
      token.text.push_back(static_cast<char>(ch_));
      advance();
    }
    if (!isDigit(ch_)) {
      // An exponent without digits is malformed, not the end of the text.
      token.kind = Invalid;
      return;
    }
    while (isDigit(ch_)) {
      token.text.push_back(static_cast<char>(ch_));
      advance();
    }
    return;
  }
  // Covers printed special values: 1.#INF takes three characters after the '#', 1.#QNAN takes
  // four.
  if (point && ch_ == '#') {
    token.text.push_back('#');
    advance();
    int extra = (ch_ == 'I' || ch_ == 'i') ? 3 : (ch_ == 'Q' || ch_ == 'q') ? 4 : 0;
    for (int i = 0; i < extra; ++i) { // unchecked, as the runtime prints them
      token.text.push_back(static_cast<char>(ch_));
      advance();
    }
  }
}

// Characters past the limit are only counted: a 1500-character string stores 1023 and drops 477,
// so fullLength() still gives 1500.
void Tokenizer::appendStringChar(Token &token, int c) {
  if (static_cast<int>(token.text.size()) < Token::kMaxStored)
    token.text.push_back(static_cast<char>(c));
  else
    ++token.droppedCount;
}

// With escapes on, a backslash is left out of the text and the next character is stored as it
// stands, even a quote: 'a\'b' stores a'b with firstEscape 1.
void Tokenizer::scanString(Token &token, bool escapes) {
  token.kind = String;
  int quote = ch_;
  advance();
  token.location = preprocessor_.currentPosition();
  int backslashes = 0;
  while (ch_ != -1 && ch_ != quote) {
    if (escapes && ch_ == '\\') {
      if (token.firstEscape < 0)
        token.firstEscape = static_cast<int32_t>(token.text.size()) + token.droppedCount;
      ++backslashes;
      advance();
      // Without this, the end marker -1 would be stored as a character.
      if (ch_ == -1)
        break;
    }
    appendStringChar(token, ch_);
    advance();
  }
  if (ch_ == quote)
    advance();
  // Once the text is full, the backslashes count too, making fullLength() the raw length: 1100 raw
  // characters with 2 backslashes store 1023 and drop 75 + 2. A shorter string's length leaves
  // them out.
  if (escapes && static_cast<int>(token.text.size()) >= Token::kMaxStored)
    token.droppedCount += backslashes;
}

// Reads a double-quoted coded text without escapes. Any other first character gives Invalid and
// stays unread for the next token.
void Tokenizer::nextLongString(Token &token) {
  begin(token);
  if (ch_ != '"') {
    token.kind = Invalid;
    return;
  }
  token.kind = String;
  const SourcePosition start = token.location;
  // A refused string is an Invalid token at the whitespace's end, empty.
  const auto invalid = [&] {
    // reset() clears the location, so it is restored afterwards; the file name and line survive
    // for messages.
    token.reset();
    token.kind = Invalid;
    token.location = start;
  };
  advance();
  token.location = preprocessor_.currentPosition();
  char header[20];
  int headerCount = 0;
  while (ch_ != -1 && ch_ != '"') {
    if (headerCount < 20)
      header[headerCount++] = static_cast<char>(ch_);
    appendStringChar(token, ch_);
    advance();
    // Tested once 20 characters are in. From there the header's length, not the next quote,
    // decides where the string ends, so a quote byte inside the body does no harm.
    if (headerCount == 20 && (std::memcmp(header, "ZIPB", 4) == 0 || std::memcmp(header, "ZIPC", 4) == 0)) {
      int64_t payload = 0;
      // The limit keeps header plus body within 32 bits.
      if (!zipPayloadLength(header, header[3] == 'B' ? 1 : 2, payload) ||
          payload > INT32_MAX - 20 - 1) {
        invalid();
        return;
      }
      // The body is passed over unread; the character after it must be the
      // closing quote, or the header lied about the length.
      if (payload > 0) {
        if (ch_ == -1) {
          invalid();
          return;
        }
        // ch_ already holds the first body byte. For a body of 100, 99 more are skipped and
        // getChar then delivers the closing quote.
        preprocessor_.skip(payload - 1);
        ch_ = preprocessor_.getChar();
      }
      if (ch_ != '"') {
        invalid();
        return;
      }
      // The skipped body bypassed advance() and appendStringChar, so all three counters are
      // brought up to date by hand.
      token.droppedCount += static_cast<int32_t>(payload);
      consumed_ += payload;
      charactersRead_ += payload;
      advance();
      return;
    }
  }
  if (ch_ == '"')
    advance();
}

} // namespace ZnUtils
