/*
 * Tests the text and hashing helpers: a growing character buffer, Base64 decoding, a character
 * set, a 64-bit hash and the converters between UTF-8 and UTF-16. The buffer tests follow the
 * storage pointer and capacity as well as the text, because a buffer may begin in the caller's
 * memory and move to the heap. The other groups compare results with fixed values or check limits
 * such as null input, short output and wrong lengths.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "znutils/core/Base64.h"
#include "znutils/core/CharacterSet.h"
#include "znutils/core/StringHash.h"
#include "znutils/core/TextBuffer.h"
#include "znutils/core/WideText.h"

using ZnUtils::TextBuffer;

// ---- TextBuffer ----

TEST(TextBuffer, CallerStorageMovesToHeapWhenOutgrown) {
  char stack[512];
  std::strcpy(stack, "old");
  {
    TextBuffer text(stack, sizeof(stack), 0);
    EXPECT_EQ(text.getData(), stack);
    EXPECT_EQ(text.getLength(), 0); // storage made empty without flag 2
    text.append("abc");
    EXPECT_EQ(text.getData(), stack);
    // 3 + 597 = 600 characters no longer fit the 512 bytes, so the text moves to the heap. The
    // foreign storage flag must go with the move, as it decides whether the destructor frees the
    // block.
    text.appendChar('x', 597);
    EXPECT_NE(text.getData(), stack);
    EXPECT_EQ(text.getCapacity(), 1024);
    EXPECT_EQ(text.getLength(), 600);
    EXPECT_EQ(text.getFlags() & TextBuffer::kForeignStorage, 0);
    EXPECT_EQ(std::string(text.getData(), 4), "abcx");
  } // frees the heap block, never the stack array (checked by the sanitizer build)
  char kept[16] = "keep";
  // This flag makes the buffer take over the text already in the array, so appending continues
  // after its 4 characters.
  TextBuffer keep(kept, sizeof(kept), TextBuffer::kKeepText);
  EXPECT_EQ(keep.getLength(), 4);
  keep.append("!");
  EXPECT_STREQ(keep.getData(), "keep!");
}

TEST(TextBuffer, HeapGrowthByQuantumAndFactor) {
  TextBuffer text(128, 1.7f);
  text.append("a");
  EXPECT_EQ(text.getCapacity(), 128);
  text.appendChar('b', 200);
  EXPECT_EQ(text.getCapacity(), 256); // 201 + 1 rounded up; 128 x 1.7 = 217 is smaller
  // 257 is just above the capacity, so here the growth factor decides and not the requested size.
  ASSERT_TRUE(text.reserve(257, 0));
  EXPECT_EQ(text.getCapacity(), 512); // 256 x 1.7 = 435.2 -> 435 -> 512
  EXPECT_EQ(text.getLength(), 201);

  struct Case {
    int64_t quantum;
    float factor;
    int64_t firstCapacity;
  } cases[] = {{1, 0.0f, 16}, {100, 0.5f, 100}, {int64_t(1) << 40, 2.0f, int64_t(1) << 30}};
  for (const Case &c : cases) {
    TextBuffer t(c.quantum, c.factor);
    t.append("x");
    EXPECT_EQ(t.getCapacity(), c.firstCapacity) << c.quantum;
  }
}

TEST(TextBuffer, ReserveWithShiftMovesText) {
  TextBuffer text(16, 0.0f);
  text.append("tail");
  // The shift moves the 4 characters up by 3 and counts the gap as text, giving a length of 7. The
  // caller has to fill the first three bytes.
  ASSERT_TRUE(text.reserve(40, 3));
  EXPECT_EQ(text.getLength(), 7);
  EXPECT_STREQ(text.getData() + 3, "tail");
}

TEST(TextBuffer, AppendsAndSetLength) {
  TextBuffer text(16, 0.0f);
  // None of these four calls adds text, so no storage is allocated: the data pointer stays null
  // while c_str still returns an empty string.
  text.append(nullptr);
  text.append("");
  text.appendChar(0, 5);
  text.appendFormat(nullptr);
  EXPECT_EQ(text.getData(), nullptr);
  EXPECT_EQ(text.toCharString().ptr(), nullptr);
  EXPECT_STREQ(text.c_str(), "");

  text.appendFormat("%d-%s", 42, "x");
  // Only base 10 writes a minus sign: -255 keeps it, while -5 in base 2 becomes 101. The pieces
  // have 4 + 4 + 2 + 3 = 13 characters, the offset used below.
  text.appendInt(-255, 10);
  text.appendInt(255, 16);
  text.appendInt(-5, 2);
  EXPECT_STREQ(text.getData(), "42-x-255FF101");
  const std::string big(1000, 'z');
  text.appendFormat("[%s]", big.c_str());
  EXPECT_EQ(text.getLength(), 13 + 1002);
  EXPECT_EQ(std::string(text.getData() + 13, 3), "[zz");
  EXPECT_EQ(std::string(text.toCharString().c_str()), std::string(text.getData()));

  struct Case {
    int64_t n;
    const char *expected;
  } cases[] = {{-3, "abc"}, {10, "abcdef"}, {6, "abcdef"}, {2, "ab"}, {-6, ""}, {-100, ""}, {0, ""}};
  for (const Case &c : cases) {
    TextBuffer t(16, 0.0f);
    t.append("abcdef");
    t.setLength(c.n);
    EXPECT_STREQ(t.getData(), c.expected) << c.n;
  }
  text.clear();
  EXPECT_STREQ(text.getData(), "");
}

TEST(TextBuffer, AppendFromItsOwnText) {
  char stack[8];
  TextBuffer text(stack, sizeof(stack), 0);
  // Six characters and the terminator take 7 of the 8 bytes; the second append needs 13 and forces
  // the move.
  text.append("abcdef");
  text.append(text.getData()); // the storage moves while copying
  EXPECT_STREQ(text.getData(), "abcdefabcdef");

  // A heap block is freed when the text moves: the copy must come first.
  TextBuffer heap(16, 0.0f);
  heap.append("0123456789abcde"); // fills the 16 bytes
  heap.append(heap.getData());
  EXPECT_STREQ(heap.getData(), "0123456789abcde0123456789abcde");
}

// ---- Base64 ----

TEST(Base64, DecodeInPlace) {
  struct Case {
    const char *input;
    int result;
    std::vector<unsigned char> bytes;
  } cases[] = {{"QQ==", 1, {0x41}},
               {"QUJD", 3, {0x41, 0x42, 0x43}},
               {"QUI=", 2, {0x41, 0x42}},
               {"", 0, {}},
               {"QUJDQ", -1, {}},
               {"+/+/", 3, {0xfb, 0xff, 0xbf}}};
  for (const Case &c : cases) {
    std::string buffer = c.input;
    // The bytes are written over the characters they came from, which works because four
    // characters yield at most three bytes. A text of 5 characters is not a whole number of groups
    // and gives -1.
    const int n = ZnUtils::base64DecodeInPlace(buffer.data(), static_cast<int64_t>(buffer.size()));
    ASSERT_EQ(n, c.result) << c.input;
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(static_cast<unsigned char>(buffer[i]), c.bytes[i]) << c.input;
  }
  EXPECT_EQ(ZnUtils::base64DecodeInPlace(nullptr, 4), -1);
  unsigned char out[2];
  EXPECT_EQ(ZnUtils::base64DecodeCore("QUJD", 4, out, 2, '+', '/', '='), -1); // output too small
  unsigned char url[3];
  // The two characters after 61 are parameters, so the same decoder reads the URL alphabet. As
  // values 62 and 63 they give 0xfb as the first byte, like the plus and slash case above.
  EXPECT_EQ(ZnUtils::base64DecodeCore("-_-_", 4, url, 3, '-', '_', '='), 3);
  EXPECT_EQ(url[0], 0xfb);
  unsigned char padded[3];
  EXPECT_EQ(ZnUtils::base64DecodeCore("====", 4, padded, 3, '+', '/', '='), 0); // never below 0
}

TEST(Base64, EncodedSize) {
  struct {
    int64_t n, size;
  } cases[] = {{0, 0}, {1, 4}, {3, 4}, {4, 8}, {5, 8}, {6, 8}, {7, 12}};
  for (auto c : cases)
    EXPECT_EQ(ZnUtils::base64EncodedSize(c.n), c.size) << c.n;
}

TEST(CharacterSet, Whitespace) {
  const ZnUtils::CharacterSet set = ZnUtils::whitespaceSet();
  int members = 0;
  for (int c = 0; c < 256; ++c)
    members += set.contains(static_cast<unsigned char>(c));
  // The count over all 256 values, together with the six checks below, proves that no other
  // character belongs to the set.
  EXPECT_EQ(members, 6);
  for (unsigned char c : {' ', '\t', '\n', '\r', '\v', '\f'})
    EXPECT_TRUE(set.contains(c)) << int(c);
  EXPECT_FALSE(set.contains(0));
  EXPECT_FALSE(set.contains('a'));
}

// ---- hash64 ----

namespace {
// Each result is a prefix of the longer ones, so texts of neighbouring length differ by a single
// byte at the end. The values wrap at 256.
std::string pattern(size_t n) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; ++i)
    s[i] = static_cast<char>((i * 131 + 7) & 0xff);
  return s;
}
} // namespace

// FarmHash's Hash64 as processors with SSE4.1 compute it: farmhashxo up to
// 511 bytes, the long-input function from 512 on.
TEST(Hash64, MatchesSse41FarmHashOnEitherSideOf512Bytes) {
  const struct {
    size_t length;
    uint64_t hash;
  } cases[] = {
      {511, 0x7fb3ebef2f015b45ull},
      {512, 0x202396d504b66b19ull},
      {600, 0xc834f89237242a64ull},
      {4096, 0xc8e23857a92a3d86ull},
  };
  for (const auto &c : cases) {
    std::string s(c.length, 0);
    // The expected hashes belong to exactly this text, which runs a, h, o, v, c and so on; another
    // formula would need new values.
    for (size_t i = 0; i < c.length; ++i)
      s[i] = static_cast<char>('a' + (7 * i) % 26);
    EXPECT_EQ(ZnUtils::hash64(s.data(), s.size()), c.hash) << c.length;
  }
}

TEST(Hash64, DistinguishesNearbyInputs) {
  std::set<uint64_t> seen;
  // The lengths run across 512, so collisions between the two hash functions would be noticed too.
  for (size_t n = 0; n < 700; ++n) {
    const std::string s = pattern(n);
    seen.insert(ZnUtils::hash64(s.data(), n));
  }
  EXPECT_EQ(seen.size(), 700u);
  std::string s = pattern(600);
  const uint64_t before = ZnUtils::hash64(s.data(), s.size());
  s[599] ^= 1;
  EXPECT_NE(ZnUtils::hash64(s.data(), s.size()), before);
  // A null pointer hashes as no input at all, whatever length is passed with it.
  EXPECT_EQ(ZnUtils::hash64(nullptr, 10), ZnUtils::hash64("", 0));
}

// ---- conversion holders ----

TEST(WideText, ConvertsOnceAndKeepsResult) {
  ZnUtils::WideText wide("h\xc3\xa9!");
  const char16_t *w = wide.get();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w[0], u'h');
  EXPECT_EQ(w[1], u'\u00e9');
  EXPECT_EQ(w[2], u'!');
  EXPECT_EQ(w[3], 0);
  // A second call must return the same pointer. The text belongs to the holder, which has to
  // outlive every use of it, such as the conversion back below.
  EXPECT_EQ(wide.get(), w);
  EXPECT_EQ(ZnUtils::WideText(nullptr).get(), nullptr);

  ZnUtils::NarrowText narrow(w);
  EXPECT_STREQ(narrow.get(), "h\xc3\xa9!");
  EXPECT_EQ(ZnUtils::NarrowText(nullptr).get(), nullptr);

  ZnUtils::WideText pair("\xF0\x9F\x98\x80"); // one code point, two units
  const char16_t *p = pair.get();
  ASSERT_NE(p, nullptr);
  // U+1F600 minus 0x10000 is 0xF600. Its upper ten bits, 0x3D, are added to 0xD800 and its lower
  // ten, 0x200, to 0xDC00.
  EXPECT_EQ(p[0], 0xD83D);
  EXPECT_EQ(p[1], 0xDE00);
  EXPECT_EQ(p[2], 0);
  ZnUtils::NarrowText back(p);
  EXPECT_STREQ(back.get(), "\xF0\x9F\x98\x80");
}
