// multipart/form-data: assembling bodies, boundaries, header gathering and
// parsing of incoming bodies (accepted and refused forms).
#include <gtest/gtest.h>

#include <string>

#include "pellam_multipart.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {

// Holds the boundary the assembler starts with. The tests compare against its exact text, so
// changing the assembler's choice means changing this constant and kSecondBoundary, which takes
// over once a part's data contains the first.
const char kFirstBoundary[] = "----P8832cf3c5e88e026cfa195cfN";
const char kSecondBoundary[] = "----P5175c0d35aec2bca3bf86462N";

// Joins the buffer into one contiguous block and copies it, leaving the bytes in the buffer. An
// empty buffer gives an empty string without calling pullup.
std::string contents(Buffer &b) {
  const size_t n = b.getLength();
  return n ? std::string(static_cast<const char *>(b.pullup(SIZE_MAX)), n) : std::string();
}

TEST(MultipartRequestTest, EmptyRequestAndFixedBoundary) {
  MultipartFormRequest r;
  r.preamble = "pre";
  r.epilogue = "post";
  Buffer body;
  // The earlier bytes show that getRequestBody replaces what the buffer held: "old" is absent from
  // the text expected below.
  body.append("old", 3);
  ZnUtils::CharString type;
  r.getRequestBody(body, &type);
  // With no parts, the closing delimiter alone separates preamble and epilogue. The preamble is
  // followed by CR LF, and the epilogue starts right after the CR LF that ends the closing
  // delimiter.
  EXPECT_EQ(std::string("pre\r\n--") + kFirstBoundary + "--\r\npost", contents(body));
  EXPECT_EQ(std::string("multipart/form-data; boundary=") + kFirstBoundary, type.c_str());
}

TEST(MultipartRequestTest, PartsAndBoundaryCollisions) {
  MultipartFormRequest r;
  Headers h;
  // The name goes in as lower case and comes out as "Content-Type" below, while X-Name keeps the
  // spelling it was given.
  h.set("content-type", -1, "text/plain", -1, false);
  h.set("X-Name", -1, "v", -1, false);
  r.appendPart(&h, "hello", 5);
  Buffer data;
  // sizeof counts the terminating zero as well, so one is taken off to append the boundary's
  // characters alone. This part's data is what makes the first boundary unusable.
  data.append(kFirstBoundary, sizeof kFirstBoundary - 1);
  r.appendPart(nullptr, data);
  EXPECT_TRUE(data.isEmpty()); // moved in
  Buffer body;
  r.getRequestBody(body, nullptr);
  EXPECT_STREQ(kSecondBoundary, r.boundary());
  // The leading CR LF is there even though the preamble is empty. The part with null headers has
  // just the blank line between its delimiter and its data.
  const std::string expected = std::string("\r\n--") + kSecondBoundary +
                               "\r\nContent-Type: text/plain\r\nX-Name: v\r\n\r\nhello" + "\r\n--" +
                               kSecondBoundary + "\r\n\r\n" + kFirstBoundary + "\r\n--" + kSecondBoundary + "--\r\n";
  EXPECT_EQ(expected, contents(body));
  Buffer again;
  r.getRequestBody(again, nullptr); // the parts' bytes were moved: empty parts now
  // The second boundary stays in use although no remaining part contains the first one. Both parts
  // are still written, now without headers or data.
  EXPECT_EQ(std::string("\r\n--") + kSecondBoundary + "\r\n\r\n--" + kSecondBoundary + "\r\n\r\n--" +
                kSecondBoundary + "--\r\n",
            contents(again));
}

// A boundary set by the caller is not checked against the parts: the 12 bytes of data contain
// "--mine--", and the assembler keeps it all the same.
TEST(MultipartRequestTest, CallersBoundaryWins) {
  MultipartFormRequest r;
  r.appendPart(nullptr, "xx--mine--xx", 12);
  r.setBoundary("--mine--");
  Buffer body;
  r.getRequestBody(body, nullptr);
  EXPECT_STREQ("--mine--", r.boundary());
}

// A semicolon inside quotes does not end a parameter, so charset="a;b" is stepped over, and the
// blank after x is trimmed. An unclosed quote, an absent boundary and an empty one are faulty. The
// media type is matched by case, so the upper-case form counts as no multipart request and sets
// neither flag.
TEST(MultipartHeadersTest, BoundaryDiscovery) {
  const struct {
    const char *contentType;
    uint32_t flags;
    const char *boundary;
  } cases[] = {
      {"multipart/form-data; boundary=abc", IncomingRequestInfo::kBoundaryFound, "abc"},
      {"multipart/form-data; charset=\"a;b\"; boundary=\"q b\"", IncomingRequestInfo::kBoundaryFound, "q b"},
      {"multipart/form-data; boundary=x ; other=1", IncomingRequestInfo::kBoundaryFound, "x"},
      {"MULTIPART/FORM-DATA; boundary=abc", 0, nullptr},
      {"multipart/form-data; boundary=\"abc", IncomingRequestInfo::kFaulty, nullptr},
      {"multipart/form-data; charset=utf-8", IncomingRequestInfo::kFaulty, nullptr},
      {"multipart/form-data; boundary=", IncomingRequestInfo::kFaulty, nullptr},
      {"text/plain", 0, nullptr},
  };
  for (const auto &c : cases) {
    IncomingRequestInfo info;
    const HeaderPair pairs[] = {{"Host", "h"}, {"Content-Type", c.contentType}, {"X-Dup", "1"}, {"x-dup", "2"}};
    gatherRequestHeaders(info, pairs, 4);
    // The flags are compared as a whole, so a faulty content type must still leave
    // kHeadersGathered set, and no further flag may appear.
    EXPECT_EQ(c.flags | IncomingRequestInfo::kHeadersGathered, info.flags) << c.contentType;
    if (c.boundary) {
      EXPECT_STREQ(c.boundary, info.boundary) << c.contentType;
    }
    EXPECT_EQ(4, info.requestHeaders.count());
    // EXPECT_EQ on two char pointers compares addresses, not text. The gathered headers point into
    // the caller's strings, which therefore have to outlive info.
    EXPECT_EQ(pairs[0].value, info.requestHeaders.find(Atom::key(Atom::kHost), 0).valueText()); // not copied
  }
}

TEST(MultipartHeadersTest, QueryParametersAreExactAndNotCopied) {
  IncomingRequestInfo info;
  // Names differ by case, so "s" and "S" are two parameters, and of the two "s" entries the first
  // is found. A null value reads as the empty text, which keeps "cid" apart from a missing name,
  // for which the lookup gives null.
  const HeaderPair query[] = {{"s", "12"}, {"cid", nullptr}, {"S", "upper"}, {"s", "second"}};
  gatherQueryParameters(info, query, 4);
  EXPECT_TRUE(info.flags & IncomingRequestInfo::kQueryGathered);
  EXPECT_EQ(query[0].value, findQueryParameter(info, "s"));
  EXPECT_STREQ("upper", findQueryParameter(info, "S"));
  EXPECT_STREQ("", findQueryParameter(info, "cid"));
  EXPECT_EQ(nullptr, findQueryParameter(info, "missing"));
}

// The parser takes its input from form.body, so the bytes go there first. Data is later read
// through the same form, which must live as long as its items are used.
bool parse(const std::string &body, const char *boundary, MultipartForm &form) {
  form.body.append(body.data(), body.size());
  return parseMultipartBody(form, boundary);
}

TEST(MultipartParseTest, AcceptsAWholeForm) {
  const std::string body = "\r\nignored preamble\r\n\r\nsecond line\r\n--B\r\n"
                           "Content-Disposition: form-data; name=\"f\"\r\nX-Q: \"quoted\"\r\nX-Empty:\r\n\r\n"
                           "data one\r\n--B\r\n\r\n\r\n--B--\r\ntrailing epilogue";
  MultipartForm form;
  ASSERT_TRUE(parse(body, "B", form));
  // Blank lines of the preamble are dropped and the remaining lines are joined by a single LF, so
  // the CR LF pairs around "ignored preamble" leave no trace.
  EXPECT_STREQ("ignored preamble\nsecond line", form.preamble.c_str());
  EXPECT_STREQ("trailing epilogue", form.epilogue.c_str());
  ASSERT_EQ(2, form.itemCount());
  const MultipartForm::Item *a = form.first;
  // The CR LF before a delimiter belongs to the delimiter, so "data one" counts 8 bytes, not 10.
  // By the same rule the second part has no data, and getDataBytes gives null for it.
  EXPECT_EQ(8, a->dataLength);
  EXPECT_EQ("data one", std::string(reinterpret_cast<const char *>(form.getDataBytes(a)), 8));
  // Quotes that enclose the whole value are removed, while those inside the Content-Disposition
  // value stay. Lookup by name ignores case.
  EXPECT_STREQ("quoted", a->headers.find("x-q", -1).valueText());
  EXPECT_STREQ("", a->headers.find("X-Empty", -1).valueText());
  EXPECT_STREQ("form-data; name=\"f\"", a->headers.find("Content-Disposition", -1).valueText());
  const MultipartForm::Item *b = a->next;
  EXPECT_EQ(0, b->dataLength);
  EXPECT_EQ(nullptr, form.getDataBytes(b));
}

TEST(MultipartParseTest, RefusesMalformedBodies) {
  const struct {
    const char *name;
    // A std::string rather than a char pointer, because one case holds a zero byte, at which a
    // plain C string would end.
    std::string body;
  } cases[] = {
      {"closing delimiter first", "--B--\r\n"},
      {"no delimiter line", "just text\r\n"},
      {"delimiter with trailing text", "--Bx\r\n\r\nd\r\n--B--\r\n"},
      {"delimiter ends in LF alone", "--B\n\r\nd\r\n--B--\r\n"},
      {"no closing delimiter", "--B\r\n\r\ndata\r\n--B\r\n\r\nmore"},
      {"closing not followed by CR LF", "--B\r\n\r\ndata\r\n--B--"},
      {"header without colon", "--B\r\nbroken\r\n\r\nd\r\n--B--\r\n"},
      {"header starting with colon", "--B\r\n: v\r\n\r\nd\r\n--B--\r\n"},
      {"zero byte in a header", std::string("--B\r\nA: \0b\r\n\r\nd\r\n--B--\r\n", 25)},
      {"nothing after the first delimiter", "--B\r\n"},
  };
  for (const auto &c : cases) {
    MultipartForm form;
    EXPECT_FALSE(parse(c.body, "B", form)) << c.name;
  }
}

TEST(MultipartParseTest, SizeAndPartCountAreBounded) {
  const std::string body = "--B\r\n\r\n0123456789\r\n--B--\r\n";
  MultipartForm small;
  small.body.append(body.data(), body.size());
  // The limit is inclusive. The body has 26 bytes: a limit of 25 refuses it and a limit of 26
  // accepts it.
  EXPECT_FALSE(parseMultipartBody(small, "B", body.size() - 1));
  MultipartForm fits;
  fits.body.append(body.data(), body.size());
  EXPECT_TRUE(parseMultipartBody(fits, "B", body.size()));
  std::string many = "--B\r\n";
  // Each round closes one part and opens the next, so with the part closed after the loop the body
  // holds kMaxParts + 2 parts. The parse fails, but the parts read up to the bound stay in the
  // form, as the item count shows.
  for (int i = 0; i <= MultipartForm::kMaxParts; ++i) many += "\r\nx\r\n--B\r\n";
  many += "\r\nx\r\n--B--\r\n";
  MultipartForm tooMany;
  tooMany.body.append(many.data(), many.size());
  EXPECT_FALSE(parseMultipartBody(tooMany, "B"));
  EXPECT_EQ(MultipartForm::kMaxParts, tooMany.itemCount());
}

// A part's header lines go into its header set, whose bound ends the parse:
// unbounded, a body of short header lines took about 15 times its size
// (16 MB of "a:b" lines held 290 MB).
TEST(MultipartParseTest, APartsHeaderLinesAreBoundedByItsHeaderSet) {
  for (const int lines : {Headers::kMaxEntries, Headers::kMaxEntries + 1}) {
    std::string body = "--B\r\n";
    // The lines share one name, so repeated headers count towards the bound one by one instead of
    // replacing each other.
    for (int i = 0; i < lines; ++i) body += "a:b\r\n";
    body += "\r\nx\r\n--B--\r\n";
    MultipartForm form;
    form.body.append(body.data(), body.size());
    EXPECT_EQ(parseMultipartBody(form, "B"), lines <= Headers::kMaxEntries) << lines;
  }
}

TEST(MultipartParseTest, RoundTripThroughTheAssembler) {
  MultipartFormRequest r;
  Headers h;
  h.set("Content-Type", -1, "application/octet-stream", -1, false);
  std::string payload(100000, '\0');
  // Since 31 is odd, any 256 bytes in a row take every byte value once, including zero, CR and LF.
  // The data thus shows that parts are split at delimiters and not at line ends or zero bytes.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 31);
  r.appendPart(&h, payload.data(), static_cast<unsigned>(payload.size()));
  Headers named;
  named.set("Content-Disposition", -1, "form-data; name=\"b\"", -1, false);
  named.set("X-Empty", -1, nullptr, 0, false);
  r.appendPart(&named, nullptr, 0); // a part without data
  r.appendPart(nullptr, "second", 6);
  r.preamble = "before the parts";
  r.epilogue = "after them";
  MultipartForm form;
  r.getRequestBody(form.body, nullptr);
  // The boundary is read after the body was built, because assembling may have moved on to another
  // one when a part contained the first.
  ASSERT_TRUE(parseMultipartBody(form, r.boundary()));
  ASSERT_EQ(3, form.itemCount());
  EXPECT_STREQ("before the parts", form.preamble.c_str());
  EXPECT_STREQ("after them", form.epilogue.c_str());
  const MultipartForm::Item *first = form.first, *empty = first->next, *last = form.last;
  EXPECT_STREQ("application/octet-stream", first->headers.find("Content-Type", -1).valueText());
  EXPECT_EQ(payload, std::string(reinterpret_cast<const char *>(form.getDataBytes(first)), payload.size()));
  EXPECT_EQ(0, empty->dataLength);
  EXPECT_EQ(nullptr, form.getDataBytes(empty));
  EXPECT_STREQ("form-data; name=\"b\"", empty->headers.find("Content-Disposition", -1).valueText());
  Headers::const_iterator noValue = empty->headers.find("X-Empty", -1);
  ASSERT_FALSE(noValue.atEnd());
  EXPECT_STREQ("", noValue.valueText()); // an entry without a value reads as the empty text
  EXPECT_EQ(0, last->headers.count());
  EXPECT_EQ("second", std::string(reinterpret_cast<const char *>(form.getDataBytes(last)), 6));
}

} // namespace
