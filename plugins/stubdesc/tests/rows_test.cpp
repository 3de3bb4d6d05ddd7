// The row mechanism: every row kind becomes exactly its declaring call.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/DeclareRows.h"
#include "zuno/DeclarationJson.h"
#include "zuno/PluginCategory.h"
#include "zuno/ZunoParameterListDesc.h"

namespace StubDesc {
namespace {

using namespace Rows;

// Runs a table of rows through declareRows into a fresh ZunoParameterListDesc and compares the
// recorded calls, as JSON, with a written list. Data goes one way: constexpr rows to a span, the
// span to calls, the calls to records and the records to text. Order is part of the check, so the
// rows and the expected strings must be kept in step. kInnerRows is the deepest of three levels of
// rows, reached through Block.
constexpr ParamRow kInnerRows[] = {Int("inner", 7)};
constexpr RowSpan kInner = rowsOf(kInnerRows);
// A block row holds the address of another span, so that span needs static storage for the row to
// be a constant expression. The block stands first here, which shows that its rows are declared in
// place: inner comes before after_inner.
constexpr ParamRow kMiddleRows[] = {Block(&kInner), Bool("after_inner", false)};
constexpr RowSpan kMiddle = rowsOf(kMiddleRows);

// Neighbouring rows differ in one argument to pin how it comes out. A count left out is recorded
// as -1, the same as kOne gives; kList gives 0 and a plain 3 stays 3. A null string and an empty
// one stay distinct, and a NoDefault texture records null where an explicit 0 records 0. The 32
// rows make 33 calls, since the block at the end expands to two.
constexpr ParamRow kEveryKind[] = {
    Bool("b", true, kOne, "", nullptr),
    Int("i", -3, kList, nullptr, "enum=(0:A;1:B)"),
    Float("f", 0.333333f, 3),
    Double("d", 0.1),
    String("s_null", nullptr),
    String("s_empty", ""),
    String("s_text", "C:\\temp"),
    Color("c", {0.5f, 0.25f, 1.0f}),
    AColor("ac", {0.0f, 0.0f, 0.0f, 1.0f}),
    Vector("v", {1.0f, 2.0f, 3.0f}),
    Matrix("m"),
    Transform("t0", 0),
    Transform("t1", 1, kZeroTransform, kList),
    Plugin("p64", PluginCategory::VolumeShader),
    Plugin("any", PluginCategory::AnyPlugin, kList),
    Texture("tx", {1.0f, 1.0f, 1.0f, 1.0f}),
    TextureNoDefault("txn"),
    TextureFloat("tf", 0.0f),
    TextureFloatNoDefault("tfn"),
    TextureInt("ti", 2),
    TextureIntNoDefault("tin"),
    TextureVector("tv", {0.0f, 0.0f, 0.0f}),
    TextureMatrix("tm"),
    TextureTransform("tt"),
    OutputTexture("o1"),
    OutputTextureFloat("o2"),
    OutputTextureInt("o3"),
    OutputTextureVector("o4"),
    OutputTextureTransform("o5", "out", ""),
    Generic("g", kListType, kList),
    Alias("g", "g2"),
    Block(&kMiddle),
};

// Uses a new description for each call, so no declaration carries over from one test to the next.
// The records are turned into text while desc still exists, and the strings outlive it.
std::vector<std::string> declare(const RowSpan &rows) {
  ZnUtils::ZunoParameterListDesc desc;
  declareRows(desc, rows);
  std::vector<std::string> out;
  for (const auto &r : desc.declarations())
    out.push_back(ZnUtils::declarationToJson(r));
  return out;
}

TEST(DeclareRows, EveryRowKindMakesItsCallWithItsArguments) {
  // Some fields change meaning with the call: flag holds the 0 or 1 of a transform but the type of
  // a Generic row, 12 here for kListType, and default holds the second name of an alias. Output
  // calls have a null count. The default of p64, 137523307536, is above 4294967295, so it comes
  // out right only if the id stays 64 bits wide all the way.
  const std::vector<std::string> expected = {
      R"j({"call":"addParamBool","name":"b","count":-1,"flag":null,"default":true,"desc":"","guides":null})j",
      R"j({"call":"addParamInt","name":"i","count":0,"flag":null,"default":-3,"desc":null,"guides":"enum=(0:A;1:B)"})j",
      R"j({"call":"addParamFloat","name":"f","count":3,"flag":null,"default":0.333333,"desc":null,"guides":null})j",
      R"j({"call":"addParamDouble","name":"d","count":-1,"flag":null,"default":0.1,"desc":null,"guides":null})j",
      R"j({"call":"addParamString","name":"s_null","count":-1,"flag":null,"default":null,"desc":null,"guides":null})j",
      R"j({"call":"addParamString","name":"s_empty","count":-1,"flag":null,"default":"","desc":null,"guides":null})j",
      R"j({"call":"addParamString","name":"s_text","count":-1,"flag":null,"default":"C:\\temp","desc":null,"guides":null})j",
      R"j({"call":"addParamColor","name":"c","count":-1,"flag":null,"default":[0.5,0.25,1],"desc":null,"guides":null})j",
      R"j({"call":"addParamAColor","name":"ac","count":-1,"flag":null,"default":[0,0,0,1],"desc":null,"guides":null})j",
      R"j({"call":"addParamVector","name":"v","count":-1,"flag":null,"default":[1,2,3],"desc":null,"guides":null})j",
      R"j({"call":"addParamMatrix","name":"m","count":-1,"flag":null,"default":[1,0,0,0,1,0,0,0,1],"desc":null,"guides":null})j",
      R"j({"call":"addParamTransform","name":"t0","count":-1,"flag":0,"default":[1,0,0,0,1,0,0,0,1,0,0,0],"desc":null,"guides":null})j",
      R"j({"call":"addParamTransform","name":"t1","count":0,"flag":1,"default":[0,0,0,0,0,0,0,0,0,0,0,0],"desc":null,"guides":null})j",
      R"j({"call":"addParamPlugin","name":"p64","count":-1,"flag":null,"default":137523307536,"desc":null,"guides":null})j",
      R"j({"call":"addParamPlugin","name":"any","count":0,"flag":null,"default":0,"desc":null,"guides":null})j",
      R"j({"call":"addParamTexture","name":"tx","count":-1,"flag":null,"default":[1,1,1,1],"desc":null,"guides":null})j",
      R"j({"call":"addParamTexture","name":"txn","count":-1,"flag":null,"default":null,"desc":null,"guides":null})j",
      R"j({"call":"addParamTextureFloat","name":"tf","count":-1,"flag":null,"default":0,"desc":null,"guides":null})j",
      R"j({"call":"addParamTextureFloat","name":"tfn","count":-1,"flag":null,"default":null,"desc":null,"guides":null})j",
      R"j({"call":"addParamTextureInt","name":"ti","count":-1,"flag":null,"default":2,"desc":null,"guides":null})j",
      R"j({"call":"addParamTextureInt","name":"tin","count":-1,"flag":null,"default":null,"desc":null,"guides":null})j",
      R"j({"call":"addParamTextureVector","name":"tv","count":-1,"flag":null,"default":[0,0,0],"desc":null,"guides":null})j",
      R"j({"call":"addParamTextureMatrix","name":"tm","count":-1,"flag":null,"default":[1,0,0,0,1,0,0,0,1],"desc":null,"guides":null})j",
      R"j({"call":"addParamTextureTransform","name":"tt","count":-1,"flag":null,"default":[1,0,0,0,1,0,0,0,1,0,0,0],"desc":null,"guides":null})j",
      R"j({"call":"addOutputParamTexture","name":"o1","count":null,"flag":null,"default":null,"desc":null,"guides":null})j",
      R"j({"call":"addOutputParamTextureFloat","name":"o2","count":null,"flag":null,"default":null,"desc":null,"guides":null})j",
      R"j({"call":"addOutputParamTextureInt","name":"o3","count":null,"flag":null,"default":null,"desc":null,"guides":null})j",
      R"j({"call":"addOutputParamTextureVector","name":"o4","count":null,"flag":null,"default":null,"desc":null,"guides":null})j",
      R"j({"call":"addOutputParamTextureTransform","name":"o5","count":null,"flag":null,"default":null,"desc":"out","guides":""})j",
      R"j({"call":"addParam","name":"g","count":0,"flag":12,"default":null,"desc":null,"guides":null})j",
      R"j({"call":"setParamAliases","name":"g","count":null,"flag":null,"default":"g2","desc":null,"guides":null})j",
      R"j({"call":"addParamInt","name":"inner","count":-1,"flag":null,"default":7,"desc":null,"guides":null})j",
      R"j({"call":"addParamBool","name":"after_inner","count":-1,"flag":null,"default":false,"desc":null,"guides":null})j",
  };
  // Comparing whole vectors also fails on a missing, extra or moved call, not just on a wrong one.
  EXPECT_EQ(declare(rowsOf(kEveryKind)), expected);
}

TEST(DeclareRows, EmptySpanMakesNoCall) { EXPECT_TRUE(declare(kNoRows).empty()); }

} // namespace
} // namespace StubDesc
