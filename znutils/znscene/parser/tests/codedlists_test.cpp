// Coded list texts: plain and counted hex, ZIPB, ZIPC and ZIPD, and the
// failures of each form.

#include <gtest/gtest.h>

#include <cstring>
#include <zlib.h>

#include "SceneTestUtil.h"
#include "znutils/testing/PeakMemory.h"
#include "znutils/testing/ScopedEnvironment.h"
#include "znutils/znscene/parser/CodedListBuffer.h"
#include "znutils/znscene/parser/ValuePrinter.h"

using namespace ZnSceneTest;

namespace {

// High half first and in capitals: 0xAF gives "AF". The capitals matter, since the decoder rejects
// lowercase digits, as the tests below check.
std::string hexBytes(const std::vector<unsigned char> &bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (unsigned char b : bytes) {
    s.push_back(digits[b >> 4]);
    s.push_back(digits[b & 15]);
  }
  return s;
}

// Lowest byte first, the order of the coded headers: 12 becomes "0C000000".
std::string hex32(uint32_t v) {
  return hexBytes({static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                   static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)});
}

// Lowest byte first whatever the machine's byte order: -3 becomes FD FF FF FF. The cast to
// unsigned makes the shift bring in zeros for negative values.
std::vector<unsigned char> int32Bytes(std::initializer_list<int32_t> values) {
  std::vector<unsigned char> out;
  for (int32_t v : values)
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i)));
  return out;
}

// Packs in one call to the zlib stream format. size goes in as the room available, set to zlib's
// worst case, and comes back as the bytes written, to which the result is then cut. The name is
// also that of a zlib function; the argument list tells them apart.
std::vector<unsigned char> deflate(const std::vector<unsigned char> &data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<unsigned char> out(size);
  EXPECT_EQ(compress(out.data(), &size, data.data(), static_cast<uLong>(data.size())), Z_OK);
  out.resize(size);
  return out;
}

// Each three bytes give four characters. A short last group is padded with '=': one byte left
// gives two characters and "==", two bytes give three characters and "=".
std::string base64(const std::vector<unsigned char> &data) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string s;
  for (size_t i = 0; i < data.size(); i += 3) {
    uint32_t v = data[i] << 16;
    if (i + 1 < data.size())
      v |= data[i + 1] << 8;
    if (i + 2 < data.size())
      v |= data[i + 2];
    s.push_back(alphabet[(v >> 18) & 63]);
    s.push_back(alphabet[(v >> 12) & 63]);
    s.push_back(i + 1 < data.size() ? alphabet[(v >> 6) & 63] : '=');
    s.push_back(i + 2 < data.size() ? alphabet[v & 63] : '=');
  }
  return s;
}

/// The three-character groups of ZIPB: one 16-bit value per group.
std::string groups(std::vector<unsigned char> data) {
  // Only the first 41 characters, up to 'e', are ever used: the first two digits are remainders by
  // 41, and the third is at most 65535 / 1681 = 38.
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz";
  // An odd byte is paired with a zero. zipText writes the unpadded size into the header, so the
  // decoder can tell the filler from data.
  if (data.size() % 2)
    data.push_back(0);
  std::string s;
  for (size_t i = 0; i < data.size(); i += 2) {
    // The low byte comes first and so does the lowest base-41 digit. Bytes 1 and 2 make 513 = 21 +
    // 12 * 41, written as "VMA".
    uint32_t v = data[i] | (data[i + 1] << 8);
    s.push_back(alphabet[v % 41]);
    s.push_back(alphabet[(v / 41) % 41]);
    s.push_back(alphabet[v / 1681]);
  }
  return s;
}

// Builds a header of the format name, the unpacked size and the packed size, followed by the coded
// stream. Format D puts an element count before its base64 body; B and C ignore the count
// argument. A nonzero extraU makes the header claim a wrong unpacked size while the stream stays
// intact.
std::string zipText(char format, const std::vector<unsigned char> &data, int32_t count = -1, int32_t extraU = 0) {
  std::vector<unsigned char> packed = deflate(data);
  std::string head = std::string("ZIP") + format + hex32(static_cast<uint32_t>(data.size() + extraU)) +
                     hex32(static_cast<uint32_t>(packed.size()));
  if (format == 'B')
    return head + groups(packed);
  if (format == 'C')
    return head + base64(packed);
  return head + hex32(static_cast<uint32_t>(count)) + base64(packed);
}

// Puts the expression into a one-property scene and returns the printed value. The prefix of a
// failure tells the stage: "parse error: " when the text was refused, "error: " when it parsed but
// could not be evaluated. The lookups need no null checks, because a scene that parsed has both o
// and v.
std::string evaluate(const std::string &expression) {
  ParserPtr parser = makeParser();
  if (!parseText(*parser, "T o { v = " + expression + "; }"))
    return std::string("parse error: ") + parser->getParseInfo().text.c_str();
  ZnUtils::Value v;
  ZnUtils::Property *p = parser->findObject("o")->findProperty("v");
  if (!p->getValue(v, 0, 0))
    return std::string("error: ") + p->getParseInfo().text.c_str();
  return ZnUtils::formatValue(v);
}

} // namespace

TEST(CodedLists, EveryFormDecodes) {
  std::vector<unsigned char> ints = int32Bytes({1, 2, -3});
  // Each string is a four-byte length followed by its characters, so the last four zeros are an
  // empty third string. That is why the ZIPD case below states a count of 3.
  std::vector<unsigned char> strings = {1, 0, 0, 0, 'A', 1, 0, 0, 0, 'B', 0, 0, 0, 0};
  struct Case {
    std::string expression;
    std::string value;
  } cases[] = {
      {"ListIntHex(\"0100000002000000\")", "ListInt[2](1, 2)"},
      {"ListIntHex(\"" + zipText('B', ints) + "\")", "ListInt[3](1, 2, -3)"},
      {"ListIntHex(\"" + zipText('C', ints) + "\")", "ListInt[3](1, 2, -3)"},
      {"ListIntHex(\"" + zipText('D', ints, 3) + "\")", "ListInt[3](1, 2, -3)"},
      // A coded count past the stream's end, still within the text: the stream ends first.
      {"ListIntHex(\"ZIPC" + hex32(12) + hex32(static_cast<uint32_t>(deflate(ints).size() + 1)) + base64(deflate(ints)) +
           "\")",
       "ListInt[3](1, 2, -3)"},
      {"ListStringHex(\":02000000" + hexBytes({1, 0, 0, 0, 'A', 1, 0, 0, 0, 'B'}) + "\")", "ListString[2](\"A\", \"B\")"},
      {"ListStringHex(\"" + zipText('D', strings, 3) + "\")", "ListString[3](\"A\", \"B\", \"\")"},
      {"ListFloatHex(\"0000803F\")", "ListFloat[1](1)"},
      {"ListDoubleHex(\"000000000000F03F\")", "ListDouble[1](1)"},
      {"ListVectorHex(\"0000803F0000004000004040\")", "ListVector[1](Vector(1, 2, 3))"},
      {"ListColorHex(\"0000803F0000004000004040AA\")", "ListColor[1](Color(1, 2, 3))"}, // partial element dropped
      {"ListIntHex()", "ListInt[0]()"},
      {"ListIntHex(\"\")", "ListInt[0]()"},
      {"TransformHex(\"0000\")", "Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(0, 0, 0))"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(evaluate(c.expression), c.value) << c.expression;
}

// The coded form of a transform is its bytes in memory, so the test copies them out of a real one.
// The offsets 0.5 and -2 are exact in binary and print without rounding.
TEST(CodedLists, TransformHexAndTransformLists) {
  ZnUtils::TraceTransform t = ZnUtils::identityTransform();
  t.offset[0] = 0.5;
  t.offset[2] = -2;
  std::vector<unsigned char> bytes(64);
  std::memcpy(bytes.data(), &t, 64);
  EXPECT_EQ(evaluate("TransformHex(" + hexBytes(bytes) + ")"),
            "parse error: Expected \")\" after TransformHex definition"); // unquoted: a number, then a name
  EXPECT_EQ(evaluate("TransformHex(\"" + hexBytes(bytes) + "\")"),
            "Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(0.5, 0, -2))");
  // A text past the 1023 characters a token stores is decoded whole.
  std::vector<unsigned char> padded = bytes;
  // 515 bytes make 1030 digits, just over the token limit. The zeros after the first 64 bytes must
  // not change the transform.
  padded.resize(515);
  EXPECT_EQ(evaluate("TransformHex(\"" + hexBytes(padded) + "\")"),
            "Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(0.5, 0, -2))");
  EXPECT_EQ(evaluate("ListTransformHex(\"" + zipText('C', bytes) + "\")"),
            "ListTransform[1](Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(0.5, 0, -2)))");
}

TEST(CodedLists, UndecodableTextsAreErrors) {
  // Room for the oversized headers below, so that the decoder meets them.
  ZnTest::ScopedEnvironment budget("ZNSCENE_DECODE_BUDGET_MB", "4096");
  // Every text here passes the parser and fails only when evaluated, so each message starts with
  // "error: " and not "parse error: ". Header numbers read lowest byte first: "00000080" claims
  // 2147483648 bytes, more than the default budget allows, and "0000F000" claims 15728640. The
  // case with an extra 1 claims 9 bytes for a stream that yields 8. The ZIPD text of 20 characters
  // is too short because its header alone takes 4 + 3 * 8 = 28.
  std::vector<unsigned char> ints = int32Bytes({1, 2});
  struct Case {
    std::string expression;
    std::string message;
  } cases[] = {
      {"ListIntHex(\"0100000002000a00\")", "[ZnUtils::decodeHexBuffer] -5: Cannot parse hex value"},
      {"ListIntHex(\"010\")", "[ZnUtils::decodeHexBuffer] -1: Expecting the size to be even, but it is odd 3"},
      {"ListStringHex(\"0100\")", "[ZnUtils::decodeHexBuffer] -1: Expecting the size to be odd, but it is even 4"},
      {"ListStringHex(\":0100\")", "[ZnUtils::decodeHexBuffer] -2: Expecting the size of the data to be more than 9, "
                                  "but got 5"},
      {"ListStringHex(\"x01000000\")", "[ZnUtils::decodeHexBuffer] -3: Expecting a ':', but found 'x'"},
      {"ListStringHex(\":0G000000\")", "[ZnUtils::decodeHexBuffer] -4: Cannot parse the number of elements"},
      {"ListStringHex(\"" + zipText('C', ints) + "\")",
       "[ZnUtils::decodeZipBuffer] -1: Expecting ZIPD format, but found ZIPC!"},
      {"ListIntHex(\"" + zipText('C', ints, -1, 1) + "\")",
       "[ZnUtils::decodeZipBuffer] -5: Incorrect number of bytes uncompressed (8, expected 9)"},
      {"ListIntHex(\":03000000" + hexBytes(int32Bytes({1, 2, 3})) + "\")",
       "[ZnUtils::decodeHexBuffer] -1: Expecting the size to be even, but it is odd 33"}, // counts are for strings
      {"ListIntHex(\"ZIPD080000000300000003000000AAA\")", "[ZnUtils::decodeZipBuffer] -1: Buffer decoding error"},
      {"ListIntHex(\"ZIPC00000000" + hex32(3) + "AAAA\")",
       "[ZnUtils::decodeZipBuffer] -1: Uncompressed buffer allocation failure. Cannot allocate: 0 bytes."},
      {"ListIntHex(\"ZIPC00000080" + hex32(3) + "AAAA\")",
       "[ZnUtils::decodeZipBuffer] 1: Decoded uncompressed size is too big 2147483648"},
      {"ListIntHex(\"ZIPC0000F000" + hex32(3) + "AAAA\")",
       "[ZnUtils::decodeZipBuffer] -1: Decoded length 15728640 cannot come from 3 compressed bytes"},
      {"ListIntHex(\"ZIPC08000000" + hex32(3) + "AAAA\")", "[ZnUtils::decodeZipBuffer] -4: Zlib error: data is corrupted"},
      {"ListIntHex(\"ZIPDzz\")", "[ZnUtils::decodeZipBuffer] -1: Cannot parse decoded length"},
      {"ListIntHex(\"ZIPD0800000003000000\")", "[ZnUtils::decodeZipBuffer] -1: Not enough data in the buffer expecting "
                                             "28 got 20"},
      {"ListIntHex(\"ZIPD08000000" + hex32(40) + hex32(1) + "AAAA\")",
       "[ZnUtils::decodeZipBuffer] -1: Specified coded length is larger than given string buffer"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(evaluate(c.expression), "error: Property \"v\": Cannot decode coded list: " + c.message) << c.expression;
}

// Counts come from the text length or the header, not from the data. 72 digits are 36 bytes, or 3
// vectors of 12; the ZIPC header's 16 bytes are 4 ints. Strings vary in length, so a ZIPB string
// list has no known count and gives -1, while ZIPD and the ':' form state one. Their 7 and 5 are
// reported although the data holds no such strings.
TEST(CodedLists, ElementCountsWithoutDecoding) {
  ParserPtr parser = makeParser();
  std::vector<unsigned char> ints = int32Bytes({1, 2, 3, 4});
  ASSERT_EQ(parseText(*parser, "T o { v = ListVectorHex(\"" + std::string(72, '0') + "\"); z = ListIntHex(\"" +
                                   zipText('C', ints) + "\"); s = ListStringHex(\"" + zipText('B', ints) +
                                   "\"); d = ListStringHex(\"" + zipText('D', ints, 7) +
                                   "\"); c = ListStringHex(\":05000000\"); l = ListString(\"a\", 'b'); }"),
            1);
  ZnUtils::Object *o = parser->findObject("o");
  struct Case {
    const char *property;
    int count;
  } cases[] = {{"v", 3}, {"z", 4}, {"s", -1}, {"d", 7}, {"c", 5}, {"l", 2}};
  for (const Case &c : cases)
    EXPECT_EQ(o->findProperty(c.property)->getNumElements(0), c.count) << c.property;
}

TEST(CodedLists, LargeZipListsSkipTheirBodyAndDecodeFromFiles) {
  ScratchDir dir;
  // Used only for its length; the loop below writes the numbers i * 7919 straight into bytes,
  // 800000 of them.
  std::vector<int32_t> values(200000);
  std::vector<unsigned char> bytes;
  for (size_t i = 0; i < values.size(); ++i)
    for (int k = 0; k < 4; ++k)
      bytes.push_back(static_cast<unsigned char>((i * 7919) >> (8 * k)));
  std::string file = dir.write("big.znscene", "T o { b = ListIntHex(\"" + zipText('B', bytes) +
                                                  "\"); c = ListIntHex(\"" + zipText('C', bytes) +
                                                  "\"); after = 5; }");
  ParserPtr parser = makeParser();
  ASSERT_EQ(parser->parseFile(file.c_str(), nullptr, nullptr), 1) << parser->getParseInfo().text.c_str();
  for (const char *name : {"b", "c"}) {
    ZnUtils::Value v = valueOf(*parser, "o", name);
    ZnUtils::PtrArray<int32_t> list = v.intList();
    ASSERT_EQ(list.count, 200000) << name;
    // The last element comes out right only if the whole stream was decoded. 199999 * 7919 =
    // 1583792081 still fits in an int32_t.
    EXPECT_EQ(list[199999], static_cast<int32_t>(199999u * 7919u)) << name;
  }
  // Reading a property placed after both lists shows that the parser took up the text at the right
  // place behind each body.
  EXPECT_EQ(valueOf(*parser, "o", "after").number(), 5);
}

// Integer lists cut toward zero, so -1.9 gives -1, and values out of range stop at the nearest
// int32_t limit. A trailing comma adds no element, and signs may be stacked.
TEST(CodedLists, LiteralListsAndLongStrings) {
  struct Case {
    std::string expression;
    std::string value;
  } cases[] = {
      {"ListInt(1.9, -1.9)", "ListInt[2](1, -1)"},
      {"ListInt()", "ListInt[0]()"},
      {"ListInt(3,)", "ListInt[1](3)"},
      {"ListInt(3000000000, -3000000000)", "ListInt[2](2147483647, -2147483648)"},
      {"ListFloat(-+2.5)", "ListFloat[1](-2.5)"},
      {"ListDouble(0.1)", "ListDouble[1](0.1)"},
      {"ListColor(Color(1, 0.5, 0))", "ListColor[1](Color(1, 0.5, 0))"},
      {"ListString()", "ListString[0]()"},
      {"ListTransform(Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(0.1, 0, 0)))",
       "ListTransform[1](Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(0.1, 0, 0)))"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(evaluate(c.expression), c.value) << c.expression;

  ParserPtr parser = makeParser();
  // In the scene text this ends in an escaped backslash, an escaped quote and a backslash with n.
  // The first two lose their escaping backslash; the last stays as two characters, not a line
  // break.
  std::string longText = std::string(1500, 'a') + "\\\\" + "\\'" + "\\n";
  ASSERT_EQ(parseText(*parser, "T o { s = '" + longText + "'; d = ListDouble(0.1); m = ListString(\"" +
                                   std::string(2000, 'z') + "\"); }"),
            1);
  EXPECT_EQ(std::string(valueOf(*parser, "o", "s").getString().c_str()), std::string(1500, 'a') + "\\'\\n");
  // Compared exactly on purpose: a value that had passed through float would differ from the
  // double 0.1.
  EXPECT_EQ(valueOf(*parser, "o", "d").doubleList()[0], 0.1);
  ParserPtr transforms = makeParser();
  ASSERT_EQ(parseText(*transforms, "T o { t = ListTransform(Transform(Matrix(Vector(0.1, 0, 0), Vector(0, 1, 0), "
                                   "Vector(0, 0, 1)), Vector(0.1, 0, 0))); }"),
            1);
  ZnUtils::TraceTransform t = valueOf(*transforms, "o", "t").transformList()[0];
  EXPECT_EQ(t.offset[0], 0.1);   // offsets stay double
  EXPECT_EQ(t.m.e[0], 0.1f);     // matrix entries are floats
  // Strings inside a literal list are cut to the 1023 characters a token stores, unlike the plain
  // string above, which keeps its full length.
  EXPECT_EQ(std::string(valueOf(*parser, "o", "m").stringList()[0].c_str()), std::string(1023, 'z'));
}

TEST(CodedLists, BufferDecodersDirectly) {
  ZnUtils::ByteBuffer buffer = {'0', 'A', 'F', 'F'};
  // A false result means success here, the reverse of the two helpers tested below. Decoding
  // happens in place: four digits turn into two bytes at the front of the same buffer.
  EXPECT_FALSE(ZnUtils::decodeHexBuffer(buffer, nullptr));
  EXPECT_EQ(buffer[0], 0x0A);
  EXPECT_EQ(buffer[1], 0xFF);
  int64_t length = 0;
  // Gives the number of characters the body takes, from the packed size in the header. Five packed
  // bytes need three ZIPB groups of 3, so 9 characters, but two base64 groups of 4, so 8.
  EXPECT_TRUE(ZnUtils::zipPayloadLength("ZIPB0000000005000000", 1, length));
  EXPECT_EQ(length, 9);
  EXPECT_TRUE(ZnUtils::zipPayloadLength("ZIPC0000000005000000", 2, length));
  EXPECT_EQ(length, 8);
  // A character that is no hex digit inside the packed size makes the call fail.
  EXPECT_FALSE(ZnUtils::zipPayloadLength("ZIPC00000000050000x0", 2, length));
  uint32_t v = 0;
  EXPECT_TRUE(ZnUtils::parseHexInt32("0A000000", v));
  EXPECT_EQ(v, 10u);
  EXPECT_FALSE(ZnUtils::parseHexInt32("0a000000", v));
}

namespace {

/// Bytes that deflate cannot shrink.
std::vector<unsigned char> noise(size_t n) {
  std::vector<unsigned char> bytes(n);
  // A fixed seed gives the same bytes on every run. The unsigned arithmetic wraps by definition,
  // and the top byte is taken because the low bits of such a generator repeat after short cycles.
  uint32_t seed = 12345;
  for (unsigned char &b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<unsigned char>(seed >> 24);
  }
  return bytes;
}

/// A ZIPC text whose header claims `claimed` bytes for a stream of `data`.
std::string lyingZipText(const std::vector<unsigned char> &data, uint32_t claimed) {
  // The packed size stays true, so the text is well formed and only the unpacked size is wrong.
  std::vector<unsigned char> packed = deflate(data);
  return "ZIPC" + hex32(claimed) + hex32(static_cast<uint32_t>(packed.size())) + base64(packed);
}

} // namespace

// A 2.7 MB list claiming 2 GB: within what its compressed bytes could give,
// but far beyond what a scene of that size may decode to. The parse fails,
// naming the property, before anything is allocated.
TEST(CodedLists, DecodeBudgetRefusesBombsAtParse) {
  ScratchDir dir;
  // A thousand times the 2000000 real bytes, which stays under deflate's limit of roughly 1032 to
  // 1. A larger claim could be refused as impossible for its packed size and would not reach the
  // budget check.
  const uint32_t claimed = 2000000000u;
  std::string file = dir.write("bomb.znscene", "T o {\n  small = 1;\n  points = ListVectorHex(\"" +
                                                   lyingZipText(noise(2000000), claimed) + "\");\n}\n");
  ParserPtr parser = makeParser();
  EXPECT_EQ(parser->parseFile(file.c_str(), nullptr, nullptr), 0);
  ZnUtils::ParseInfo info = parser->getParseInfo();
  EXPECT_EQ(std::string(info.fileName.c_str()), file);
  EXPECT_EQ(info.line, 3);
  EXPECT_EQ(std::string(info.text.c_str()),
            "Coded list of property \"points\" (\"" + file +
                "\", line 3) decodes to 2000000000 bytes, which takes the coded lists of this scene to 2000000000 "
                "bytes, over its decode budget of 1073741824 bytes (ZNSCENE_DECODE_BUDGET_MB)");

  // With the budget raised the parse passes; the stream then ends long
  // before the claimed size, and the output grew only as data arrived.
  ZnTest::ScopedEnvironment budget("ZNSCENE_DECODE_BUDGET_MB", "4096");
  // The parser that just failed is used again and now succeeds, so a failed parse does not spoil
  // it and the budget is not fixed when the parser is created.
  ASSERT_EQ(parser->parseFile(file.c_str(), nullptr, nullptr), 1) << parser->getParseInfo().text.c_str();
  EXPECT_EQ(evaluationError(*parser, "o", "points"),
            "Property \"points\": Cannot decode coded list: [ZnUtils::decodeZipBuffer] -5: Incorrect number of "
            "bytes uncompressed (2000000, expected 2000000000)");
  // Filling a buffer of the claimed size would take about 1907 MiB, far over this limit.
  EXPECT_LT(ZnTest::peakResidentMiB(), 300);
}

// The budget is one sum over the whole parse; the list that crosses it is
// the one named. The setting replaces the default.
TEST(CodedLists, DecodeBudgetAddsUpEveryList) {
  // Zeros pack into a short text, yet each list counts with its unpacked 600000 bytes. One list
  // fits a budget of 1 MiB, or 1048576 bytes; the two together, at 1200000, do not.
  std::vector<unsigned char> zeros(600000);
  const std::string list = "ListIntHex(\"" + zipText('C', zeros) + "\")";
  const std::string scene = "T a { first = " + list + "; } T b { second = " + list + "; }";
  {
    // Under the default budget the same scene parses, which shows that the failure below comes
    // from the setting alone. 600000 bytes are 150000 ints.
    ParserPtr parser = makeParser();
    ASSERT_EQ(parseText(*parser, scene), 1);
    EXPECT_EQ(valueOf(*parser, "b", "second").intList().count, 150000);
  }
  ZnTest::ScopedEnvironment budget("ZNSCENE_DECODE_BUDGET_MB", "1");
  ParserPtr parser = makeParser();
  EXPECT_EQ(parseText(*parser, scene), 0);
  EXPECT_EQ(std::string(parser->getParseInfo().text.c_str()),
            "Coded list of property \"second\" (\"RAM Buffer\", line 1) decodes to 600000 bytes, which takes the "
            "coded lists of this scene to 1200000 bytes, over its decode budget of 1048576 bytes "
            "(ZNSCENE_DECODE_BUDGET_MB)");
  EXPECT_EQ(parser->findObject("a"), nullptr); // nothing of the failed parse is kept
}
