/*
 * Checks the binary JSON parser on documents written out byte by byte: header, length forms,
 * scalar conversions, uniform arrays, shared strings and damaged input. Parsed puts the header
 * before a body, opens a stream over the bytes and parses them at once, so a test has only to look
 * at ok, failure() and the tree's nodes. Multi-byte numbers are written lowest byte first.
 */
#include "znutils/readers/geo/JsonValueTree.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "znutils/core/PBufStream.h"

using namespace ZnUtils;

namespace {

// The stream points into bytes, so bytes is declared first: it is built before the stream and
// destroyed after it. Pass header = false when the body supplies its own first bytes.
struct Parsed {
  std::string bytes;
  PBufStream stream;
  JsonValueTree tree;
  bool ok = false;
  explicit Parsed(const std::string &body, bool header = true) : bytes(header ? std::string("\x7FNSJb", 5) + body : body) {
    stream.setBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.Open();
    ok = tree.parse(&stream);
  }
};

// Takes ints so that values above 127 can be listed without a narrowing error, and keeps zero
// bytes, which a plain string literal would end at.
std::string s(std::initializer_list<int> b) {
  std::string out;
  for (int x : b)
    out.push_back(static_cast<char>(x));
  return out;
}

} // namespace

TEST(JsonValueTree, HeaderMustMatch) {
  // The letters in the wrong order, plain text, and a header cut short. The short one counts as
  // BadHeader too, not as Truncated.
  for (const std::string &bytes : {std::string("\x7F" "bJSN\x30", 6), std::string("{}"), std::string("\x7FNS")}) {
    Parsed p(bytes, false);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.tree.root(), nullptr);
    EXPECT_EQ(p.tree.failure(), JsonValueTree::Failure::BadHeader);
  }
}

TEST(JsonValueTree, LengthForms) {
  // A byte up to 240 is the length itself. 0xF2 announces two length bytes, so 34 01 is 0x134 =
  // 308, while 0xF1 stands for length 0.
  struct Case {
    std::string length;
    uint64_t expected;
    int trailing; ///< bytes of the string that follow
  } cases[] = {{s({240}), 240, 240}, {s({0xF1}), 0, 0}, {s({0xF2, 0x34, 0x01}), 0x134, 0x134}};
  for (const Case &c : cases) {
    Parsed p(s({0x27}) + c.length + std::string(static_cast<size_t>(c.trailing), 'x'));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(std::string(p.tree.root()->asCString()).size(), c.expected);
  }
}

TEST(JsonValueTree, ScalarConversions) {
  // [int64 2^32+1, half 1.0, half subnormal, half inf, real32 -2.75, u8 200, true]
  Parsed p(s({0x5B, 0x14, 1, 0, 0, 0, 1, 0, 0, 0, 0x18, 0x00, 0x3C, 0x18, 0x01, 0x00, 0x18, 0x00, 0x7C, 0x19}) +
           s({0x00, 0x00, 0x30, 0xC0, 0x21, 200, 0x31, 0x00, 0x5D}));
  ASSERT_TRUE(p.ok);
  const JsonValue *r = p.tree.root();
  // The zero byte before the closing bracket is skipped and adds no item.
  ASSERT_EQ(r->size(), 7u);
  // asInt() keeps the low 32 bits of 2^32+1, while asInt64() below returns the whole value.
  EXPECT_EQ(r->at(0)->asInt(), 1);
  EXPECT_EQ(r->at(0)->asInt64(), (int64_t(1) << 32) + 1);
  EXPECT_EQ(r->at(1)->asFloat(), 1.0f);
  // A subnormal half reads as 0, not as its tiny value.
  EXPECT_EQ(r->at(2)->asFloat(), 0.0f);
  EXPECT_TRUE(std::isinf(r->at(3)->asFloat()));
  // Conversion to int cuts toward zero: -2.75 becomes -2.
  EXPECT_EQ(r->at(4)->asInt(), -2);
  EXPECT_EQ(r->at(5)->asInt(), 200);
  EXPECT_TRUE(r->at(6)->asBool());
  EXPECT_TRUE(r->at(7)->isNull()); // past the end: the shared empty node
  EXPECT_EQ(r->at(7)->asCString(), nullptr);
}

TEST(JsonValueTree, UniformArrays) {
  // 33 booleans in two words: bits 0..31 of the first, bit 0 of the second.
  Parsed bools(s({0x40, 0x10, 33, 0x05, 0, 0, 0x80, 0x01, 0, 0, 0}));
  ASSERT_TRUE(bools.ok);
  const JsonValue *b = bools.tree.root();
  EXPECT_EQ(b->size(), 33u);
  // The first word is 0x80000005, which sets bits 0, 2 and 31. Index 33 is past the end and reads
  // as false.
  EXPECT_TRUE(b->uniformAsBool(0));
  EXPECT_FALSE(b->uniformAsBool(1));
  EXPECT_TRUE(b->uniformAsBool(2));
  EXPECT_TRUE(b->uniformAsBool(31));
  EXPECT_TRUE(b->uniformAsBool(32));
  EXPECT_FALSE(b->uniformAsBool(33));

  Parsed reals(s({0x40, 0x19, 3, 0, 0, 0x80, 0x3F, 0, 0, 0x20, 0xC0, 0, 0, 0, 0}));
  ASSERT_TRUE(reals.ok);
  EXPECT_EQ(reals.tree.root()->size(), 3u);
  EXPECT_EQ(reals.tree.root()->uniformAsInt(1), -2);
  EXPECT_EQ(reals.tree.root()->intAt(1), -2);
  EXPECT_EQ(reals.tree.root()->floatAt(0), 1.0f);

  // An unknown element type has no width to step over, so the array parses as empty despite its
  // count of 3.
  Parsed noWidth(s({0x40, 0x55, 3}));
  ASSERT_TRUE(noWidth.ok);
  EXPECT_EQ(noWidth.tree.root()->size(), 0u);
}

TEST(JsonValueTree, StringDefinitionsAndMaps) {
  // {"a": 1, "a": 2, <def 5 "abc"> ref 5: ref 5, <forget 5> "k": ref 5}
  Parsed p(s({0x7B, 0x27, 1, 'a', 0x11, 1, 0x27, 1, 'a', 0x11, 2, 0x2B, 5, 3, 'a', 'b', 'c', 0x26, 5, 0x26, 5,
              0x27, 1, 'k', 0x2D, 5, 0x26, 5, 0x7D}));
  ASSERT_TRUE(p.ok);
  const JsonValue *r = p.tree.root();
  // With a repeated key the first entry wins.
  EXPECT_EQ(r->get("a")->asInt(), 1);
  EXPECT_TRUE(r->get("abc")->equals("abc"));
  // The id was forgotten between the key and its value, so the reference reads as an empty string
  // and parsing goes on.
  EXPECT_TRUE(r->get("k")->equals(""));
  EXPECT_TRUE(r->get("missing")->isNull());

  // Two definitions of one id: the first wins until it is forgotten.
  Parsed twice(s({0x5B, 0x2B, 5, 1, 'x', 0x2B, 5, 1, 'y', 0x26, 5, 0x2D, 5, 0x26, 5, 0x5D}));
  ASSERT_TRUE(twice.ok);
  EXPECT_TRUE(twice.tree.root()->at(0)->equals("x"));
  // The second definition is kept behind the first and takes effect once the first is forgotten.
  EXPECT_TRUE(twice.tree.root()->at(1)->equals("y"));
}

TEST(JsonValueTree, ZeroBytesInArraysAndManyNodes) {
  std::string body = s({0x5B, 0x00, 0x30});
  for (int i = 0; i < 12000; ++i)
    body += s({0x11, 7});
  body += s({0x5D});
  Parsed p(body);
  ASSERT_TRUE(p.ok);
  // 12000 numbers plus the one item written as 0x30; the zero byte before it is not counted.
  EXPECT_EQ(p.tree.root()->size(), 12001u);
  // The nodes span more than one block, so the last item, read below, is reached across a block
  // boundary.
  EXPECT_GE(p.tree.blockCount(), 2u);
  EXPECT_EQ(p.tree.root()->at(12000)->asInt(), 7);
  Parsed empty(s({0x5B, 0x5D}));
  EXPECT_EQ(empty.tree.root()->size(), 0u);
}

TEST(JsonValueTree, TruncatedAndHostileDocumentsFail) {
  // Lengths and counts are checked against the bytes that remain, so a huge count ends as
  // Truncated. In the fourth case the count is 2^63-1, and multiplying it by 4 bytes would
  // overflow 64 bits. The last case opens 100000 arrays and must stop at the depth limit.
  struct Case {
    std::string body;
    JsonValueTree::Failure failure;
  } cases[] = {
      {s({0x5B, 0x11, 1}), JsonValueTree::Failure::Truncated},
      {s({0x7B, 0x27, 1, 'a'}), JsonValueTree::Failure::Truncated},
      {s({0x27, 0xF4, 0xFF, 0xFF, 0xFF, 0x7F}), JsonValueTree::Failure::Truncated},
      {s({0x40, 0x19, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), JsonValueTree::Failure::Truncated},
      {s({0x40, 0x10, 0xF4, 0xFF, 0xFF, 0xFF, 0x0F}), JsonValueTree::Failure::Truncated},
      {std::string(100000, '\x5B'), JsonValueTree::Failure::TooDeep},
  };
  for (const Case &c : cases) {
    Parsed p(c.body);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.tree.failure(), c.failure);
    // A failed parse exposes no partial tree.
    EXPECT_EQ(p.tree.root(), nullptr);
  }
}
