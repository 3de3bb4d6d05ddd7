// The stand-in core: what it records of declarations, how it writes them,
// and its value lists.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "zuno/CoreDiagnostics.h"
#include "zuno/DeclarationJson.h"
#include "zuno/ZunoParameterList.h"
#include "zuno/ZunoParameterListDesc.h"

namespace ZnUtils {
namespace {

TEST(DeclarationJson, FloatsReadBackToTheSameBits) {
  const float cases[] = {0.1f, 0.333333f, 1e18f, -1e30f, 3.141593f, 0.0f, -0.0f, 1.0f, 1.17549435e-38f};
  for (float f : cases) {
    std::string text;
    appendShortestFloat(text, f);
    float back = std::strtof(text.c_str(), nullptr);
    EXPECT_EQ(std::memcmp(&back, &f, sizeof f), 0) << text;
  }
  std::string text;
  appendShortestFloat(text, 0.333333f);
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

TEST(ParameterListDesc, RecordsCallsVerbatimAndRefusesOnRequest) {
  ZunoParameterListDesc desc;
  Color c{0.5f, 0.25f, 1.0f};
  desc.addParamColor("c", c, -1, "", nullptr);
  c.r = 9.0f; // the description copied the default during the call
  desc.addParamTexture("t", 0, nullptr, "guides");
  desc.setParamAliases("t", "t2");
  ASSERT_EQ(desc.declarations().size(), 3u);
  EXPECT_EQ(declarationToJson(desc.declarations()[0]),
            R"({"call":"addParamColor","name":"c","count":-1,"flag":null,"default":[0.5,0.25,1],"desc":"","guides":null})");
  EXPECT_EQ(declarationToCallText(desc.declarations()[1]), R"(addParamTexture("t", 0, null, "guides"))");
  EXPECT_EQ(declarationToCallText(desc.declarations()[2]), R"(setParamAliases("t", "t2"))");
  EXPECT_TRUE(desc.declares("t"));
  EXPECT_FALSE(desc.declares("t2")) << "an alias is no declaration of its own";

  failDeclarationsNamed("refused");
  EXPECT_THROW(desc.addParamInt("refused", 1, -1, nullptr, nullptr), std::runtime_error);
  failDeclarationsNamed("");
  EXPECT_EQ(desc.declarations().size(), 3u);
}

TEST(ParameterList, StoresDeclaredValuesOnly) {
  ZunoParameterListDesc desc;
  desc.addParamFloat("size", 1.5f, -1, nullptr, nullptr);
  int64_t lists = liveParameterLists();
  ZunoParameterList *list = desc.newParameterList();
  EXPECT_EQ(liveParameterLists(), lists + 1);
  ZunoPluginParameter size("size", 3.0f), other("other", true);
  EXPECT_EQ(list->setParameter(&size), 1);
  EXPECT_EQ(list->setParameter(&other), 0);
  EXPECT_EQ(list->setParameter(nullptr), 0);
  ASSERT_NE(list->getParam("size"), nullptr);
  EXPECT_EQ(std::get<float>(list->getParam("size")->value()), 3.0f);
  EXPECT_EQ(list->getParam("other"), nullptr);
  EXPECT_EQ(list->getParam(nullptr), nullptr);
  desc.deleteParameterList(list);
  desc.deleteParameterList(nullptr);
  EXPECT_EQ(liveParameterLists(), lists);
}

} // namespace
} // namespace ZnUtils
