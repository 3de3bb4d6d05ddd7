// Token scanning in ordinary and long-string modes.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "znutils/testing/TempDir.h"
#include "znutils/znscene/parser/Tokenizer.h"

using namespace ZnUtils;

namespace {

// One token as the tests compare it: the kind as a plain int and the text as a std::string of its
// own, so expected rows can be written as brace lists and a result does not depend on the Token it
// came from.
struct Scanned {
  int kind;
  std::string text;
};

// Runs one text through a fresh Preprocessor and Tokenizer and gathers tokens up to the first End
// or Invalid, which is kept as the last element. What follows an Invalid token is therefore not
// read here: "!x" gives one element and the x does not appear.
std::vector<Scanned> scan(const std::string &text) {
  Preprocessor pre;
  CharString keep(text.c_str());
  pre.pushBuffer(keep, nullptr);
  Tokenizer tokenizer(pre);
  std::vector<Scanned> out;
  // The limit of 100 tokens stops a tokenizer that fails to advance from hanging the test; the
  // size checks of the callers then report it.
  for (int guard = 0; guard < 100; ++guard) {
    Token t;
    tokenizer.nextToken(t);
    out.push_back({t.kind, t.text});
    if (t.kind == End || t.kind == Invalid)
      break;
  }
  return out;
}

} // namespace

TEST(Tokenizer, TokenSequences) {
  // The rows fix where one token ends and the next begins. A '<' opens an identifier in which '-',
  // '[', '?' and '>' are ordinary characters, while a plain identifier stops before '<' or '-'. A
  // leading '.' is not part of a number but a trailing one is: .5 gives Dot and 5, yet 7. is one
  // Number. Lowercase nan is a Number by itself, not as the start of nanx, and a string left open
  // ends with the text.
  struct Case {
    const char *text;
    std::vector<Scanned> tokens;
  } cases[] = {
      {"ab_|@9", {{Identifier, "ab_|@9"}, {End, ""}}},
      {"a.b", {{Identifier, "a"}, {Dot, "."}, {Identifier, "b"}, {End, ""}}},
      {"a-b", {{Identifier, "a"}, {Minus, "-"}, {Identifier, "b"}, {End, ""}}},
      {"<a-b[1]?>", {{Identifier, "<a-b[1]?>"}, {End, ""}}},
      {"a<b", {{Identifier, "a"}, {Identifier, "<b"}, {End, ""}}},
      {"< x", {{Identifier, "<"}, {Identifier, "x"}, {End, ""}}},
      {"nan Nan nanx", {{Number, "nan"}, {Identifier, "Nan"}, {Identifier, "nanx"}, {End, ""}}},
      {"1.5#INF 2.#QNAN 3#", {{Number, "1.5#INF"}, {Number, "2.#QNAN"}, {Number, "3"}, {Invalid, ""}}},
      {"12.e+5 7.", {{Number, "12.e+5"}, {Number, "7."}, {End, ""}}},
      {".5", {{Dot, "."}, {Number, "5"}, {End, ""}}},
      {"a // note\n\n\rb / c", {{Identifier, "a"}, {Identifier, "b"}, {Slash, "/"}, {Identifier, "c"}, {End, ""}}},
      {"(){}[];=+-*,^:", {{LeftParen, "("}, {RightParen, ")"}, {LeftBrace, "{"}, {RightBrace, "}"},
                           {LeftBracket, "["}, {RightBracket, "]"}, {Semicolon, ";"}, {Equals, "="}, {Plus, "+"},
                           {Minus, "-"}, {Star, "*"}, {Comma, ","}, {Caret, "^"}, {Colon, ":"}, {End, ""}}},
      {"\"a\\b\" 'x\\'y\\\\z'", {{String, "a\\b"}, {String, "x'y\\z"}, {End, ""}}},
      {"\"open", {{String, "open"}, {End, ""}}},
      {"!x", {{Invalid, ""}}},
      {"\xC3\xA9t\xC3\xA9", {{Identifier, "\xC3\xA9t\xC3\xA9"}, {End, ""}}},
  };
  for (const Case &c : cases) {
    std::vector<Scanned> got = scan(c.text);
    // ASSERT rather than EXPECT: with different sizes the loop below would index past the shorter
    // list.
    ASSERT_EQ(got.size(), c.tokens.size()) << c.text;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].kind, c.tokens[i].kind) << c.text << " token " << i;
      EXPECT_EQ(got[i].text, c.tokens[i].text) << c.text << " token " << i;
    }
  }
}

TEST(Tokenizer, ExponentWithoutDigitsIsInvalidAndKeepsTheNextCharacter) {
  // The ';' must not be taken into the text of the failed number. The Invalid token ends the scan,
  // hence the single element.
  std::vector<Scanned> got = scan("1e;");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, Invalid);
  EXPECT_EQ(got[0].text, "1e");
}

TEST(Tokenizer, LongStringsStoreAtMost1023Characters) {
  Preprocessor pre;
  // 2000 letters against a limit of 1023 leave 977 to be counted as dropped. The second string
  // shows that reading goes on behind the real closing quote and not where storing stopped.
  CharString keep((std::string("\"") + std::string(2000, 'q') + "\" 'a\\'b'").c_str());
  pre.pushBuffer(keep, nullptr);
  Tokenizer tokenizer(pre);
  Token t;
  tokenizer.nextToken(t);
  EXPECT_EQ(t.kind, String);
  EXPECT_EQ(t.text.size(), 1023u);
  EXPECT_EQ(t.droppedCount, 977);
  // The first letter, one past the quote at offset 0.
  EXPECT_EQ(t.location.offset, 1);
  Token s;
  tokenizer.nextToken(s);
  EXPECT_EQ(s.text, "a'b");
  // The index in the stored text of the first escaped character: a is 0, the quote is 1.
  EXPECT_EQ(s.firstEscape, 1);
}

// Lengths count the characters between the quotes. ZIPC and two fields of 8 hex digits make a
// header of 20, and 3 bytes take 4 Base64 characters, hence 24. A closing quote anywhere else
// makes the token Invalid, and so does a size field with letters that are not hex digits.
TEST(Tokenizer, LongStringModeSkipsZipBodiesAndChecksTheClosingQuote) {
  // ZIPC with C = 3 compressed bytes: 4 Base64 characters follow the header.
  struct Case {
    const char *text;
    int kind;
    int64_t length;
  } cases[] = {
      {"\"ZIPC0100000003000000abcd\" x", String, 24},
      {"\"ZIPC0100000003000000abcdef\" x", Invalid, 0}, // header says 4 characters, 6 follow
      {"\"ZIPC01000000030000\"", String, 18},           // shorter than a header: read as it is
      {"  \"ZIPB01000000zz000000abc\"", Invalid, 0},
      {"\"ZIPD0100000003000000abcd\"", String, 24},
      {"  ListInt", Invalid, 0},
  };
  for (const Case &c : cases) {
    Preprocessor pre;
    CharString keep(c.text);
    pre.pushBuffer(keep, nullptr);
    Tokenizer tokenizer(pre);
    Token t;
    tokenizer.nextLongString(t);
    EXPECT_EQ(t.kind, c.kind) << c.text;
    // Refused rows have no length to compare; their 0 is a filler.
    if (c.kind == String) {
      EXPECT_EQ(t.fullLength(), c.length) << c.text;
    }
  }
  // A refused argument is an empty Invalid token where the blanks end; one
  // without an opening quote leaves its first character current.
  for (const char *text : {"  \"ZIPB01000000zz000000abc\"", "  ListInt"}) {
    Preprocessor pre;
    CharString keep(text);
    pre.pushBuffer(keep, nullptr);
    Tokenizer tokenizer(pre);
    Token t;
    tokenizer.nextLongString(t);
    EXPECT_EQ(t.kind, Invalid) << text;
    EXPECT_EQ(t.text, "") << text;
    EXPECT_EQ(t.location.offset, 2) << text;
    EXPECT_NE(t.location.owner, nullptr) << text;
  }
  // After a refusal nextToken still returns the whole word, so the blanks were passed but the L
  // was not consumed.
  Preprocessor pre;
  CharString keep("  ListInt");
  pre.pushBuffer(keep, nullptr);
  Tokenizer tokenizer(pre);
  Token t, next;
  tokenizer.nextLongString(t);
  tokenizer.nextToken(next);
  EXPECT_EQ(next.kind, Identifier);
  EXPECT_EQ(next.text, "ListInt");
}

// The token kinds are numbers other code and messages rely on; 1 is never
// produced.
TEST(Tokenizer, TokenKindValues) {
  // kind is the constant under test and value the number it has to keep; name makes a failure
  // readable.
  struct Row {
    const char *name;
    int kind, value;
  } rows[] = {{"Number", Number, 0},        {"LeftParen", LeftParen, 2},   {"RightParen", RightParen, 3},
              {"Invalid", Invalid, 4},      {"End", End, 5},               {"Dot", Dot, 6},
              {"Identifier", Identifier, 7}, {"LeftBrace", LeftBrace, 8},   {"RightBrace", RightBrace, 9},
              {"String", String, 10},       {"Semicolon", Semicolon, 11},  {"Equals", Equals, 12},
              {"Plus", Plus, 13},           {"Minus", Minus, 14},          {"Slash", Slash, 15},
              {"Star", Star, 16},           {"Comma", Comma, 17},          {"LeftBracket", LeftBracket, 18},
              {"RightBracket", RightBracket, 19}, {"Caret", Caret, 20},    {"Colon", Colon, 21}};
  for (const Row &r : rows)
    EXPECT_EQ(r.kind, r.value) << r.name;
}

TEST(Tokenizer, ZipBodiesPastTheIntRangeAreInvalid) {
  // C = 0x60000000 (hex bytes low first) announces 2^31 Base64 characters:
  // with the header the string is longer than an int counts. The file is
  // sparse, and the body is passed over unread.
  ZnTest::TempDir dir("znscene_tokenizer_test");
  const std::string name = dir.file("long.znscene");
  const std::string head = "\"ZIPC0100000000000060";
  // head has 21 characters with its opening quote, so the closing quote lies at 2147483669,
  // exactly where the header announces it. The refusal then comes from the length and not from a
  // missing quote. The sum needs int64_t because it does not fit an int.
  const int64_t quoteAt = static_cast<int64_t>(head.size()) + 2147483648LL;
  {
    // The stream is closed at the end of this block, so the content is written out before pushFile
    // opens the file.
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file << head;
    file.seekp(quoteAt); // writing past the end leaves a hole
    file << "\" x";
    ASSERT_TRUE(file.good());
  }

  Preprocessor pre;
  ASSERT_EQ(pre.pushFile(name.c_str(), nullptr), 1);
  Tokenizer tokenizer(pre);
  Token t;
  tokenizer.nextLongString(t);
  EXPECT_EQ(t.kind, Invalid);
  EXPECT_EQ(t.text, "");
}
