/*
 * Checks the string, error-code, exception-message and formatting helpers against exact expected
 * results, often from small tables of inputs. Pointers and reference counts are compared as well
 * as text, because they show whether two objects share one text or record. ErrorCode is rendered
 * two ways, through getText and into a caller's buffer through formatText, and the two must agree.
 * The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "znutils/core/CharString.h"
#include "znutils/core/ErrorCode.h"
#include "znutils/core/ExceptionMsg.h"
#include "znutils/core/Format.h"

using ZnUtils::CharString;
using ZnUtils::ErrorCode;

namespace {

std::string text(const ErrorCode &e) { return e.getText().c_str(); }

// The buffer holds 8 more '#' than formatText is told about. A text that is not terminated within
// size therefore comes back with '#' at its end and fails the comparison.
std::string formatted(const ErrorCode &e, int64_t size) {
  std::string buffer(static_cast<size_t>(size) + 8, '#');
  e.formatText(buffer.data(), size);
  return std::string(buffer.c_str());
}

} // namespace

TEST(CharString, NullAndEmptyTextDiffer) {
  CharString none(nullptr);
  EXPECT_EQ(none.ptr(), nullptr);
  EXPECT_EQ(none.length(), 0);
  EXPECT_EQ(none.useCount(), 0);
  CharString empty("");
  ASSERT_NE(empty.ptr(), nullptr);
  EXPECT_EQ(empty.length(), 0);
  EXPECT_STREQ(none.c_str(), "");
}

TEST(CharString, CopiesShareAndWritesCopyOnWrite) {
  CharString a("hello");
  CharString b = a;
  EXPECT_EQ(a.ptr(), b.ptr());
  EXPECT_EQ(a.useCount(), 2);
  // Appending to a shared text must detach first: b moves to its own text, and the count seen
  // through a drops from 2 to 1.
  b += " world";
  EXPECT_EQ(a, "hello");
  EXPECT_EQ(b, "hello world");
  EXPECT_EQ(a.useCount(), 1);

  CharString c = a;
  // data() hands out a writable pointer, so it has to detach before returning; otherwise a would
  // read "jello" too.
  c.data()[0] = 'j';
  EXPECT_EQ(a, "hello");
  EXPECT_EQ(c, "jello");

  CharString d = a;
  // Shortening counts as a write: a terminator put at index 2 of the shared text would cut a to
  // "he".
  d.setLength(2);
  EXPECT_EQ(a, "hello");
  EXPECT_EQ(d, "he");
}

TEST(CharString, AssignmentEdgeCases) {
  CharString s("abc");
  const char *own = s.ptr();
  s = own;
  EXPECT_EQ(s.ptr(), own);
  EXPECT_EQ(s, "abc");

  // The source lies inside the text being replaced, so it must be copied before the old text is
  // let go.
  s = s.ptr() + 1; // a suffix of its own text
  EXPECT_EQ(s, "bc");

  s += nullptr;
  EXPECT_EQ(s, "bc");
  // The source is the very text that grows, so its two characters must survive any move of the
  // buffer and the overwriting of its terminator.
  s += s.ptr(); // appending itself
  EXPECT_EQ(s, "bcbc");

  s = nullptr;
  EXPECT_EQ(s.ptr(), nullptr);

  CharString empty;
  empty += "x";
  EXPECT_EQ(empty, "x");

  CharString self("same");
  CharString &alias = self;
  // Dropping the old reference before taking the new one would free the text here, as the count is
  // 1.
  self = alias;
  EXPECT_EQ(self, "same");
  EXPECT_EQ(self.useCount(), 1);
}

TEST(CharString, AssignFromBufferStopsAtCountOrNul) {
  // There is no terminator after 'd'. Reading stops at the NUL at index 2, so a count of 5 gives
  // "ab".
  const char bytes[] = {'a', 'b', 0, 'c', 'd'};
  struct Case {
    const char *buffer;
    int64_t count;
    const char *expected; // null: empty string without text
  } cases[] = {
      {"abcdef", 3, "abc"}, {bytes, 5, "ab"}, {"abc", 0, nullptr}, {nullptr, 4, nullptr}, {"abc", 10, "abc"}};
  for (const Case &c : cases) {
    // Starting from "old" shows that a zero count or a null buffer clears the previous text.
    CharString s("old");
    s.assign(c.buffer, c.count);
    if (c.expected)
      EXPECT_EQ(s, c.expected) << c.count;
    else
      EXPECT_EQ(s.ptr(), nullptr) << c.count;
  }
}

TEST(CharString, SetLength) {
  struct Case {
    int64_t n;
    char fill;
    const char *expected;
  } cases[] = {{5, ' ', "ab   "}, {4, '-', "ab--"}, {1, ' ', "a"}, {2, ' ', "ab"}};
  for (const Case &c : cases) {
    CharString s("ab");
    s.setLength(c.n, c.fill);
    EXPECT_EQ(s, c.expected) << c.n;
    EXPECT_EQ(s.length(), c.n);
  }
  CharString s("ab");
  // Length 0 drops the text altogether and leaves a null pointer, unlike CharString("").
  s.setLength(0);
  EXPECT_EQ(s.ptr(), nullptr);
  CharString grown("ab");
  grown.setLength(6, 0);
  EXPECT_EQ(grown.ptr()[6], 0); // terminator at n even with a NUL fill
}

TEST(ErrorCode, NullReadsNoError) {
  ErrorCode none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.getCode(), 0);
  EXPECT_EQ(text(none), "No error");
  EXPECT_EQ(formatted(none, 64), "No error");
}

TEST(ErrorCode, MessageIsCutTo510Characters) {
  // The lengths lie on both sides of the limit: 509 and 510 stay whole, 511 and 600 come out as
  // 510.
  for (size_t length : {509u, 510u, 511u, 600u}) {
    const std::string message(length, 'm');
    ErrorCode e("op", -1, "%s", message.c_str());
    EXPECT_EQ(std::strlen(e.head()->message), length < 510 ? length : 510u) << length;
  }
  ErrorCode noFormat("op", 3, nullptr);
  EXPECT_STREQ(noFormat.head()->message, "");
}

TEST(ErrorCode, ChainReadsNewestFirst) {
  ErrorCode e("PFileStream::Open", 2, "(%lu) missing", 2ul);
  e = ErrorCode::chain(e, "readHeader", -1, "bad header");
  ErrorCode source = e;
  // A null context leaves out the brackets and a null format leaves out the message, so this
  // record reads just "7".
  ErrorCode top = ErrorCode::chain(e, nullptr, 7, nullptr);
  EXPECT_FALSE(e); // moved into the new record
  EXPECT_EQ(text(top), "7 | [readHeader] -1: bad header | [PFileStream::Open] 2: (2) missing");
  EXPECT_EQ(formatted(top, 200), text(top));
  // Index 0 is the newest record. An index outside the chain, such as 3 or -1 here, gives 0, the
  // same as no error.
  struct {
    int index;
    int32_t code;
  } codes[] = {{0, 7}, {1, -1}, {2, 2}, {3, 0}, {-1, 0}};
  for (auto c : codes)
    EXPECT_EQ(top.getCode(c.index), c.code) << c.index;
  EXPECT_EQ(source.head()->refCount, 2); // shared by `source` and the new record
}

TEST(ErrorCode, PushAndPushChain) {
  ErrorCode e;
  e.push("first", 1, "one");
  e.push("second", 2, nullptr);
  EXPECT_EQ(text(e), "[second] 2 | [first] 1: one");

  ErrorCode other("write", 5, "short");
  other.push("flush", 6, "later");
  // The records of other go in front in their own order. Its own chain must not gain the records
  // of e, which the second text check shows.
  e.pushChain(other);
  EXPECT_EQ(text(e), "[flush] 6: later | [write] 5: short | [second] 2 | [first] 1: one");
  EXPECT_EQ(text(other), "[flush] 6: later | [write] 5: short");

  ErrorCode empty;
  empty.pushChain(ErrorCode());
  EXPECT_FALSE(empty);
}

TEST(ErrorCode, CopiesShareRecords) {
  ErrorCode a("op", 1, "x");
  {
    ErrorCode b = a;
    EXPECT_EQ(a.head(), b.head());
    EXPECT_EQ(a.head()->refCount, 2);
    b = b;
    EXPECT_EQ(a.head()->refCount, 2);
  }
  EXPECT_EQ(a.head()->refCount, 1);
  ErrorCode c;
  c = a;
  // c holds its own reference, so the record outlives this release.
  a.release();
  EXPECT_EQ(text(c), "[op] 1: x");
}

TEST(ErrorCode, FormatTextIntoSmallBuffers) {
  ErrorCode e("ctx", 12, "message");
  // The size includes the terminator: 9 leaves room for the 8 characters of "[ctx] 12".
  struct Case {
    int64_t size;
    const char *expected;
  } cases[] = {{1, ""}, {2, "["}, {7, "[ctx] "}, {9, "[ctx] 12"}, {200, "[ctx] 12: message"}};
  for (const Case &c : cases)
    EXPECT_EQ(formatted(e, c.size), c.expected) << c.size;
  EXPECT_EQ(formatted(ErrorCode(), 1), "");
  EXPECT_EQ(formatted(ErrorCode(), 5), "No e");
}

TEST(ErrorCode, LongChainReleasesWithoutRecursion) {
  ErrorCode e;
  // Freeing the records through nested calls would need a stack frame for each of the 100000.
  for (int i = 0; i < 100000; ++i)
    e.push(nullptr, i, nullptr);
  EXPECT_EQ(e.getCode(), 99999);
  e.release();
  EXPECT_FALSE(e);
}

TEST(ExceptionMsg, TextIsCutTo1023Characters) {
  const std::string longText(2000, 'x');
  ZnUtils::ExceptionMsg ex("%s", longText.c_str());
  EXPECT_EQ(std::strlen(ex.getMessage()), 1023u);
  ZnUtils::ExceptionMsg copy = ex;
  EXPECT_STREQ(copy.getMessage(), ex.getMessage());
}

TEST(Format, Thousands) {
  struct Case {
    int64_t value;
    const char *expected;
  } cases[] = {{0, "0"},
               {999, "999"},
               {1000, "1,000"},
               {-1234567, "-1,234,567"},
               {-999, "-999"},
               {INT64_MIN, "-9,223,372,036,854,775,808"},
               {INT64_MAX, "9,223,372,036,854,775,807"}};
  for (const Case &c : cases) {
    // The longest result, for INT64_MIN, has 19 digits, 6 commas and a sign: 26 characters plus
    // the terminator.
    char buffer[27];
    EXPECT_STREQ(ZnUtils::formatThousands(c.value, buffer), c.expected);
  }
}

TEST(Format, IntToString) {
  // Only base 10 shows a sign; other bases print the magnitude, so -5 in base 2 is "101". Bases 1
  // and 17 give empty text, and size 4 keeps the first three digits.
  struct Case {
    int64_t value;
    int base;
    int size;
    const char *expected;
  } cases[] = {{255, 16, 33, "FF"},  {-5, 2, 33, "101"},   {-5, 10, 33, "-5"},    {0, 7, 33, "0"},
               {10, 1, 33, ""},      {10, 17, 33, ""},     {123456, 10, 4, "123"}, {INT64_MIN, 10, 33, "-9223372036854775808"},
               {-1, 16, 33, "1"},    {35, 16, 33, "23"}};
  for (const Case &c : cases) {
    char buffer[72];
    EXPECT_STREQ(ZnUtils::intToString(c.value, buffer, c.base, c.size), c.expected) << c.value << " " << c.base;
  }
}

TEST(Format, BoundedPrintf) {
  char buffer[8];
  EXPECT_EQ(ZnUtils::snprintfChecked(buffer, 8, "%s", "1234567"), 7);
  // Eight characters leave no room for the terminator, so the result is -1, yet the buffer holds
  // the first seven, terminated.
  EXPECT_EQ(ZnUtils::snprintfChecked(buffer, 8, "%s", "12345678"), -1);
  EXPECT_STREQ(buffer, "1234567");
  EXPECT_EQ(ZnUtils::snprintfChecked(buffer, 0, "%s", "x"), 0);

  std::memset(buffer, '#', sizeof(buffer));
  EXPECT_EQ(ZnUtils::snprintfTruncate(buffer, 4, "%s", "abcd"), 4);
  EXPECT_EQ(std::string(buffer, 5), "abcd#"); // exact fit: no terminator
  EXPECT_EQ(ZnUtils::snprintfTruncate(buffer, 4, "%s", "abcde"), -1);
  EXPECT_EQ(ZnUtils::snprintfTruncate(buffer, 8, "%d", 42), 2);
  EXPECT_STREQ(buffer, "42");
}

TEST(Format, StrcatBounded) {
  char buffer[8] = "ab";
  // The result counts the terminator: "cd" gives 3. A full buffer gives 0 and stays unchanged.
  EXPECT_EQ(ZnUtils::strcatBounded(buffer, 8, "cd"), 3);
  EXPECT_STREQ(buffer, "abcd");
  EXPECT_EQ(ZnUtils::strcatBounded(buffer, 8, "efghij"), 4);
  EXPECT_STREQ(buffer, "abcdefg");
  EXPECT_EQ(ZnUtils::strcatBounded(buffer, 8, "x"), 0);
  EXPECT_STREQ(buffer, "abcdefg");
}

TEST(Format, SystemErrorText) {
  EXPECT_EQ(ZnUtils::getSystemErrorText(0).ptr(), nullptr);
  const std::string expected = std::string("(2) ") + std::strerror(ENOENT);
  EXPECT_EQ(std::string(ZnUtils::getSystemErrorText(ENOENT).c_str()), expected);
  ErrorCode e = ZnUtils::makeSystemError("PFileStream::Open", ENOENT);
  EXPECT_EQ(e.getCode(), ENOENT);
  // The number appears twice, once as the record's code and once within the system text.
  EXPECT_EQ(text(e), "[PFileStream::Open] 2: " + expected);
}

// No buffer, or a size that leaves no room for the terminator: nothing is
// written (a size of 0 would put the terminator before the buffer's end).
TEST(ErrorCodeText, FormattingIntoNoRoomWritesNothing) {
  ErrorCode e("Op", -1, "failed");
  char guard[4] = {'#', '#', '#', '#'};
  // Starting at guard + 1 keeps the byte before the buffer inside the array, so a stray terminator
  // would show up in guard[0].
  e.formatText(guard + 1, 0);
  e.formatText(guard + 1, -3);
  e.formatText(nullptr, 16);
  EXPECT_EQ(std::string(guard, 4), "####");
}
