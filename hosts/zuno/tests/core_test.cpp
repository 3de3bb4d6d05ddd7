// The stand-in core: what it records of declarations, how it writes them,
// and its value lists.

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <stdexcept>
#include <string>

#include "zuno/CoreDiagnostics.h"
#include "zuno/DeclarationJson.h"
#include "zuno/JsonWriter.h"
#include "zuno/ZunoParameterList.h"
#include "zuno/ZunoParameterListDesc.h"

namespace ZnUtils {
namespace {

// Writes each float as text, reads it back and compares the bits. The cases include both zeros,
// large magnitudes and the smallest normal float.
TEST(DeclarationJson, FloatsReadBackToTheSameBits) {
  const float cases[] = {0.1f, 0.333333f, 1e18f, -1e30f, 3.141593f, 0.0f, -0.0f, 1.0f, 1.17549435e-38f};
  for (float f : cases) {
    std::string text;
    appendShortestFloat(text, f);
    float back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back); // strtof would follow the numeric locale
    // memcmp rather than ==, because 0.0f == -0.0f would hide a lost sign.
    EXPECT_EQ(std::memcmp(&back, &f, sizeof f), 0) << text;
  }
  std::string text;
  appendShortestFloat(text, 0.333333f);
  // The float nearest to 0.333333 is not exactly that number, yet the text must not carry the
  // extra digits.
  EXPECT_EQ(text, "0.333333");
}

TEST(DeclarationJson, TextsAreEscapedAndNullStaysNull) {
  std::string out;
  appendJsonText(out, std::nullopt);
  out += ' ';
  appendJsonText(out, std::string());
  out += ' ';
  appendJsonText(out, std::string("a\"b\\c\td\n\x01"));
  EXPECT_EQ(out, R"(null "" "a\"b\\c\td\n\u0001")");
}

// Bytes that are no UTF-8 would make the line no JSON: each becomes
// U+FFFD; valid sequences pass unchanged.
TEST(JsonWriter, TextsStayValidJson) {
  struct Case {
    const char *name;
    std::string text, json;
  };
  // Each bad byte is replaced on its own, so the cut three-byte sequence gives two U+FFFD and the
  // encoded surrogate three. The bytes f4 90 80 80 would decode to U+110000, one past the last
  // code point. Byte 7f needs no escape in JSON; it stands in a second, ordinary literal because a
  // raw string would keep the backslash as text.
  const Case cases[] = {
      {"plain and escaped", "a\"b\\c\td\r\n\x01\x7f", R"("a\"b\\c\td\r\n\u0001)" "\x7f\""},
      {"valid two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
      {"Latin-1 byte", "caf\xe9!", R"("caf\ufffd!")"},
      {"cut sequence at the end", "ab\xe2\x82", R"("ab\ufffd\ufffd")"},
      {"overlong slash", "\xc0\xaf", R"("\ufffd\ufffd")"},
      {"surrogate", "\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
  };
  for (const Case &c : cases) {
    std::string out;
    appendJsonString(out, c.text);
    EXPECT_EQ(out, c.json) << c.name;
  }
}

TEST(JsonWriter, CommasNestingAndSplicedFields) {
  // fields() collects members without enclosing braces, for members() to splice into another
  // object.
  JsonWriter fields = JsonWriter::fields();
  fields.member("port", 20204).member("ok", true).member("none", static_cast<const char *>(nullptr));
  JsonWriter w;
  // The second splice is empty and must leave no stray comma behind.
  w.beginObject().member("t", 5).member("role", "server").members(fields).members(JsonWriter::fields());
  w.key("list").beginArray().value(1.5f).value(-2).beginObject().endObject().beginArray().endArray().endArray();
  // The largest 64-bit unsigned value; passing through a double would round it up to
  // 18446744073709551616.
  w.member("big", 18446744073709551615ull).endObject();
  EXPECT_EQ(w.str(), R"({"t":5,"role":"server","port":20204,"ok":true,"none":null,"list":[1.5,-2,{},[]],"big":18446744073709551615})");
}

TEST(ParameterListDesc, RecordsCallsVerbatimAndRefusesOnRequest) {
  ZunoParameterListDesc desc;
  // These values are exact in binary, so the expected text needs no rounding.
  Color c{0.5f, 0.25f, 1.0f};
  desc.addParamColor("c", c, -1, "", nullptr);
  c.r = 9.0f; // the description copied the default during the call
  desc.addParamTexture("t", 0, nullptr, "guides");
  desc.setParamAliases("t", "t2");
  // The alias call is recorded as well, which makes three entries in call order.
  ASSERT_EQ(desc.declarations().size(), 3u);
  EXPECT_EQ(declarationToJson(desc.declarations()[0]),
            R"({"call":"addParamColor","name":"c","count":-1,"flag":null,"default":[0.5,0.25,1],"desc":"","guides":null})");
  EXPECT_EQ(declarationToCallText(desc.declarations()[1]), R"(addParamTexture("t", 0, null, "guides"))");
  EXPECT_EQ(declarationToCallText(desc.declarations()[2]), R"(setParamAliases("t", "t2"))");
  EXPECT_TRUE(desc.declares("t"));
  EXPECT_FALSE(desc.declares("t2")) << "an alias is no declaration of its own";

  failDeclarationsNamed("refused");
  EXPECT_THROW(desc.addParamInt("refused", 1, -1, nullptr, nullptr), std::runtime_error);
  // Replaces the request so that it does not reach later tests; EXPECT_THROW lets the test go on
  // to this line even when it fails.
  failDeclarationsNamed("");
  // The refused call must leave no record.
  EXPECT_EQ(desc.declarations().size(), 3u);
}

TEST(ParameterList, StoresDeclaredValuesOnly) {
  ZunoParameterListDesc desc;
  desc.addParamFloat("size", 1.5f, -1, nullptr, nullptr);
  // Compared as a difference from the start, so lists alive elsewhere in the process do not
  // matter.
  int64_t lists = liveParameterLists();
  ZunoParameterList *list = desc.newParameterList();
  EXPECT_EQ(liveParameterLists(), lists + 1);
  // 3.0 differs from the declared default 1.5, so reading 3.0 back proves the set value was
  // stored. "other" was never declared and must be refused with 0.
  ZunoPluginParameter size("size", 3.0f), other("other", true);
  EXPECT_EQ(list->setParameter(&size), 1);
  EXPECT_EQ(list->setParameter(&other), 0);
  EXPECT_EQ(list->setParameter(nullptr), 0);
  // An ASSERT, because the next line dereferences the pointer.
  ASSERT_NE(list->getParam("size"), nullptr);
  EXPECT_EQ(std::get<float>(list->getParam("size")->value()), 3.0f);
  EXPECT_EQ(list->getParam("other"), nullptr);
  EXPECT_EQ(list->getParam(nullptr), nullptr);
  desc.deleteParameterList(list);
  // Deleting null must be accepted and must not lower the count a second time.
  desc.deleteParameterList(nullptr);
  EXPECT_EQ(liveParameterLists(), lists);
}

} // namespace
} // namespace ZnUtils
