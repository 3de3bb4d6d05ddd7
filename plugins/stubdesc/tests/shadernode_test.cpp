// The shader-node descriptions: the calls that tabled and rule-made nodes
// make, what the six category sets answer, names and class ids, and a node
// whose declaration the core refuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/DummyClass.h"
#include "frame/Library.h"
#include "shadernode/ShaderNodeTypes.h"
#include "zuno/CoreDiagnostics.h"
#include "zuno/DeclarationJson.h"
#include "zuno/PluginCategory.h"
#include "zuno/ZunoParameterListDesc.h"

namespace StubDesc::ShaderNode {
namespace {

// Checks shader-node types by building a DummyClassDesc from a TypeDesc and looking at what comes
// out: the parameter calls it recorded, the interfaces it and its instance answer, its name and
// its class id. callsOf is the common path for the calls and gives them as text in declaration
// order. The tables kDeclared and kAsked drive parameterised tests, and a further table inside a
// test covers the adjustment and conditional types. The last test goes through Library instead, to
// see how a registration that throws leaves the list.
std::vector<std::string> callsOf(const TypeDesc &type) {
  // Building the description is what makes the calls; the lines after it only read the list.
  DummyClassDesc desc(type);
  std::vector<std::string> out;
  // The records belong to desc, which ends with this function, so they are copied out as text.
  for (const auto &r : desc.parameterListDesc->declarations())
    out.push_back(ZnUtils::declarationToCallText(r));
  return out;
}

// One case of NodeCalls: a type and the full list of calls that its description must make.
struct Declared {
  // Points at a table object that the case does not own. The name of the case is read through it
  // too.
  const TypeDesc *type;
  // Order counts, and an empty list means that no call may be made.
  std::vector<std::string> calls;
};

// The raw bitmap block that ends every image node.
const std::vector<std::string> kRawImage = {
    R"(addParamInt("raw_width", 0, -1, "Refer to RawBitmapBuffer::width", null))",
    R"(addParamInt("raw_height", 0, -1, "Refer to RawBitmapBuffer::height", null))",
    R"(addParamFloat("raw_transfer_function", 0, -1, "Refer to RawBitmapBuffer::transfer_function", null))",
    R"(addParamFloat("raw_gamma", 1, -1, "Refer to RawBitmapBuffer::gamma", null))",
    R"(addParamInt("raw_pixels_type", 0, -1, "Refer to RawBitmapBuffer::pixels_type", null))",
    R"(addParamInt("raw_pixels", 0, 0, "Refer to RawBitmapBuffer::pixels", null))",
    R"(addParamInt("raw_alpha_pixels", 0, 0, "Refer to RawBitmapBuffer::alpha_pixels", null))",
};

// Takes the list by value and appends to that copy, so a braced list can be passed straight in.
// The block adds 7 calls: with 13 of its own ND_triplanarprojection_vector4 comes to 20, and with
// 10 ND_image_float comes to 17.
std::vector<std::string> withRawImage(std::vector<std::string> calls) {
  // kRawImage must stay defined above kDeclared. Both are filled at start-up in the order in which
  // they stand, and kDeclared calls this function while it is being filled, so with the order
  // turned round it would read a vector not yet constructed.
  calls.insert(calls.end(), kRawImage.begin(), kRawImage.end());
  return calls;
}

// A texture without a default leaves that argument out, so "position" with just -1 differs from
// one with [0,0,0,1]; output calls show neither default nor count. Narrow values are widened to
// four channels: a vector2 of ones is [1,1,0,1]. A four-channel zero, as in ND_splitlr_color4, is
// [0,0,0,0], while ND_unpremult_color4 has 1 in the fourth channel. ND_atan2_vector2 and
// ND_atan2_float have their ones on opposite inputs. Such differences are pinned as they are, so
// do not even them out.
const Declared kDeclared[] = {
    // No parameters: the description is still made, with no call.
    {&ND_frame_float, {}},
    // The largest image node: twenty calls, a color4 default_ with alpha 0.
    {&ND_triplanarprojection_vector4,
     withRawImage({
         R"(addParamString("filex", "", -1, null, null))",
         R"(addParamString("filey", "", -1, null, null))",
         R"(addParamString("filez", "", -1, null, null))",
         R"(addParamString("layerx", "", -1, null, null))",
         R"(addParamString("layery", "", -1, null, null))",
         R"(addParamString("layerz", "", -1, null, null))",
         R"(addParamTexture("default_", [0,0,0,0], -1, null, null))",
         R"(addParamTexture("position", -1, null, null))",
         R"(addParamTexture("normal", -1, null, null))",
         R"(addParamString("filtertype", "linear", -1, null, null))",
         R"(addParamString("framerange", "", -1, null, null))",
         R"(addParamInt("frameoffset", 0, -1, null, null))",
         R"(addParamString("frameendaction", "constant", -1, null, null))",
     })},
    {&ND_image_float,
     withRawImage({
         R"(addParamString("file", "", -1, null, null))",
         R"(addParamString("layer", "", -1, null, null))",
         R"(addParamTextureFloat("default_", 0, -1, null, null))",
         R"(addParamTexture("texcoord", -1, null, null))",
         R"(addParamString("uaddressmode", "periodic", -1, null, null))",
         R"(addParamString("vaddressmode", "periodic", -1, null, null))",
         R"(addParamString("filtertype", "linear", -1, null, null))",
         R"(addParamString("framerange", "", -1, null, null))",
         R"(addParamInt("frameoffset", 0, -1, null, null))",
         R"(addParamString("frameendaction", "constant", -1, null, null))",
     })},
    // A vector2 widened with 0 in the third channel.
    {&ND_place2d_vector2,
     {
         R"(addParamTexture("texcoord", [0,0,0,1], -1, null, null))",
         R"(addParamTexture("pivot", [0,0,0,1], -1, null, null))",
         R"(addParamTexture("scale", [1,1,0,1], -1, null, null))",
         R"(addParamTextureFloat("rotate", 0, -1, null, null))",
         R"(addParamTexture("offset", [0,0,0,1], -1, null, null))",
         R"(addParamInt("operationorder", 0, -1, null, null))",
     }},
    // Surface nodes: closures as plug-ins of any kind, a float opacity.
    {&ND_surface,
     {
         R"(addParamPlugin("bsdf", 2004287487, -1, "Distribution function for surface scattering.", null))",
         R"(addParamPlugin("edf", 2004287487, -1, "Distribution function for surface emission.", null))",
         R"(addParamTextureFloat("opacity", 1, -1, "Surface cutout opacity", null))",
     }},
    {&ND_mix_bsdf,
     {
         R"(addParamPlugin("fg", 2004287487, -1, null, null))",
         R"(addParamPlugin("bg", 2004287487, -1, null, null))",
         R"(addParamTextureFloat("mix", 0, -1, "Mixing weight, range [0, 1].", null))",
     }},
    // Matrix nodes: a 3x3 matrix is a matrix texture, a 4x4 one a transform texture.
    {&ND_transformmatrix_vector3,
     {
         R"(addParamTexture("in", [0,0,0,1], -1, null, null))",
         R"(addParamTextureMatrix("mat", [1,0,0,0,1,0,0,0,1], -1, null, null))",
     }},
    {&ND_transformmatrix_vector3M4,
     {
         R"(addParamTexture("in", [0,0,0,1], -1, null, null))",
         R"(addParamTextureTransform("mat", [1,0,0,0,1,0,0,0,1,0,0,0], -1, null, null))",
     }},
    {&ND_rotate3d_vector3,
     {
         R"(addParamTexture("in", [0,0,0,1], -1, null, null))",
         R"(addParamTextureFloat("amount", 0, -1, null, null))",
         R"(addParamTexture("axis", [0,1,0,1], -1, null, null))",
     }},
    // Made by the rules: matrices start as the identity, the second operand
    // of add is the zero matrix, of divide the unit value.
    {&ND_add_matrix33,
     {
         R"(addParamTextureMatrix("in1", [1,0,0,0,1,0,0,0,1], -1, null, null))",
         R"(addParamTextureMatrix("in2", [0,0,0,0,0,0,0,0,0], -1, null, null))",
     }},
    {&ND_add_matrix44FA,
     {
         R"(addParamTextureTransform("in1", [1,0,0,0,1,0,0,0,1,0,0,0], -1, null, null))",
         R"(addParamTextureFloat("in2", 0, -1, null, null))",
     }},
    {&ND_divide_vector2,
     {
         R"(addParamTexture("in1", [0,0,0,1], -1, null, null))",
         R"(addParamTexture("in2", [1,1,0,1], -1, null, null))",
     }},
    {&ND_multiply_surfaceshaderF,
     {
         R"(addParamPlugin("in1", 2004287487, -1, null, null))",
         R"(addParamTexture("in2", [1,1,1,1], -1, null, null))",
     }},
    {&ND_multiply_edfC,
     {
         R"(addParamPlugin("in1", 2004287487, -1, "The EDF to scale.", null))",
         R"(addParamTexture("in2", [1,1,1,1], -1, "Scaling weight.", null))",
     }},
    {&ND_atan2_vector2,
     {
         R"(addParamTexture("in1", [1,1,0,1], -1, null, null))",
         R"(addParamTexture("in2", [0,0,0,1], -1, null, null))",
     }},
    {&ND_atan2_float,
     {
         R"(addParamTextureFloat("in1", 0, -1, null, null))",
         R"(addParamTextureFloat("in2", 1, -1, null, null))",
     }},
    {&ND_ln_vector2, {R"(addParamTexture("in", [1,1,0,1], -1, null, null))"}},
    {&ND_clamp_vector2FA,
     {
         R"(addParamTexture("in", [0,0,0,1], -1, null, null))",
         R"(addParamTextureFloat("low", 0, -1, null, null))",
         R"(addParamTextureFloat("high", 1, -1, null, null))",
     }},
    {&ND_swizzle_float_color3,
     {
         R"(addParamTextureFloat("in", 0, -1, null, null))",
         R"(addParamString("channels", "rrr", -1, null, null))",
     }},
    {&ND_swizzle_vector2_color4,
     {
         R"(addParamTexture("in", [0,0,0,1], -1, null, null))",
         R"(addParamString("channels", "xxxx", -1, null, null))",
     }},
    {&ND_swizzle_color4_float,
     {
         R"(addParamTexture("in", [0,0,0,0], -1, null, null))",
         R"(addParamString("channels", "r", -1, null, null))",
     }},
    {&ND_extract_float,
     {
         R"(addParamTexture("in", [0,0,0,1], -1, null, null))",
         R"(addParamInt("index", 0, -1, null, null))",
     }},
    {&ND_separate3_color3,
     {
         R"(addParamTexture("in", [0,0,0,1], -1, null, null))",
         R"(addOutputParamTextureFloat("outr", null, null))",
         R"(addOutputParamTextureFloat("outg", null, null))",
         R"(addOutputParamTextureFloat("outb", null, null))",
     }},
    {&ND_combine2_color4CF,
     {
         R"(addParamTexture("in1", [0,0,0,1], -1, null, null))",
         R"(addParamTextureFloat("in2", 0, -1, null, null))",
     }},
    {&ND_convert_boolean_surfaceshader, {R"(addParamInt("in", 0, -1, null, null))"}},
    {&ND_constant_matrix44, {R"(addParamTextureTransform("value", [1,0,0,0,1,0,0,0,1,0,0,0], -1, null, null))"}},
    {&ND_dot_surfaceshader,
     {
         R"(addParamPlugin("in", 2004287487, -1, null, null))",
         R"(addParamString("note", "", -1, null, null))",
     }},
    {&ND_fractal3d_vector2,
     {
         R"(addParamTexture("amplitude", [1,1,0,1], -1, null, null))",
         R"(addParamInt("octaves", 3, -1, null, null))",
         R"(addParamTextureFloat("lacunarity", 2, -1, null, null))",
         R"(addParamTextureFloat("diminish", 0.5, -1, null, null))",
         R"(addParamTexture("position", -1, null, null))",
     }},
    {&ND_splitlr_color4,
     {
         R"(addParamTexture("valuel", [0,0,0,0], -1, null, null))",
         R"(addParamTexture("valuer", [0,0,0,0], -1, null, null))",
         R"(addParamTextureFloat("center", 0.5, -1, null, null))",
         R"(addParamTexture("texcoord", -1, null, null))",
     }},
    {&ND_worleynoise3d_float,
     {
         R"(addParamTexture("position", -1, null, null))",
         R"(addParamTextureFloat("jitter", 1, -1, null, null))",
     }},
    {&ND_unpremult_color4, {R"(addParamTexture("in", [0,0,0,1], -1, null, null))"}},
    {&ND_outside_float,
     {
         R"(addParamTextureFloat("in", 0, -1, null, null))",
         R"(addParamTextureFloat("mask", 0, -1, null, null))",
     }},
};

// Adds nothing to its base class; it gives the parameterised test a suite name and the parameter
// type Declared.
class NodeCalls : public testing::TestWithParam<Declared> {};

// Whole lists are compared, so a call too many, one missing or two swapped fail as surely as a
// wrong default.
TEST_P(NodeCalls, AreTheCallsOfItsNode) { EXPECT_EQ(callsOf(*GetParam().type), GetParam().calls); }

// The generator names each case after its type. GoogleTest wants these names unique and made of
// letters, digits and underscores, so a type may stand in kDeclared only once.
INSTANTIATE_TEST_SUITE_P(ShaderNode, NodeCalls, testing::ValuesIn(kDeclared),
                         [](const testing::TestParamInfo<Declared> &info) { return std::string(info.param.type->name); });

TEST(ShadingNodes, StandardSurfaceDescribesEachOfItsFortyTwoInputs) {
  // Must outlive calls, which is a reference into its parameter list.
  DummyClassDesc desc(ND_standard_surface_surfaceshader);
  const auto &calls = desc.parameterListDesc->declarations();
  // Stops the test on another size, since entries 38 and 39 are read by index below.
  ASSERT_EQ(calls.size(), 42u);
  std::vector<std::string> withoutDefault;
  for (const auto &r : calls) {
    // The description is optional in a record: it must be present and also not empty.
    EXPECT_TRUE(r.desc && !r.desc->empty()) << r.name;
    EXPECT_FALSE(r.guides.has_value()) << r.name;
    // A backward search from position 0 can match only at the start, so npos means that the call
    // does not begin with addOutput.
    EXPECT_EQ(r.call.rfind("addOutput", 0), std::string::npos) << "an output: " << r.name;
    // Kind None marks a texture declared without a default, which differs from one whose default
    // is zero.
    if (r.call == "addParamTexture" && r.def.kind == ZnUtils::DeclaredValue::Kind::None)
      withoutDefault.push_back(r.name);
  }
  // The names are gathered in declaration order, and the comparison holds them to it.
  EXPECT_EQ(withoutDefault, (std::vector<std::string>{"coat_normal", "normal", "tangent"}));
  // Pins the position as well as the content: opacity must be the 39th call.
  EXPECT_EQ(ZnUtils::declarationToCallText(calls[38]),
            R"(addParamTexture("opacity", [1,1,1,1], -1, "The opacity of the entire material.", null))");
  // Compares only the beginning, up to the quote that opens the description. The help text may
  // change, but the call, the name, the default 0 and the count -1 may not.
  EXPECT_EQ(ZnUtils::declarationToCallText(calls[39]).rfind(R"(addParamInt("thin_walled", 0, -1, ")", 0), 0u)
      << "thin_walled is an int, not a bool";
}

// The calls of the two types are checked against each other, so a change made to one of them and
// not to the other fails.
TEST(ImageNodes, UsdTextureOutputsDifferByRgbaAlone) {
  std::vector<std::string> full = callsOf(ND_UsdUVTexture);
  std::vector<std::string> older = callsOf(ND_UsdUVTexture_23);
  // Also guards back() and pop_back(), which need a list that is not empty.
  ASSERT_EQ(full.size(), 13u);
  // Read before pop_back removes it. The 12 calls that are left must equal the other type's list
  // in content and order.
  EXPECT_EQ(full.back(), R"(addOutputParamTexture("rgba", null, null))");
  full.pop_back();
  EXPECT_EQ(older, full);
}

// The three results that queryInterface on an instance may give: the constant kCategoryMarker in
// place of a pointer, a real interface object, or null.
enum class Answer { Marker, Interface, Null };

// One question put to one type, with the answers expected from its description and from an
// instance of it.
struct Asked {
  const TypeDesc *type;
  // The category asked for, passed both to supportsInterface and to queryInterface.
  uint64_t id;
  // What the description must answer. In kAsked this is true exactly where the instance's answer
  // is not Null, so a description that claims a category its instance denies fails.
  bool supported;
  // Marker and Interface are kept apart because only an Interface result may be called through.
  Answer instance;
};

// Short names that keep the rows of kAsked readable. kPlugin is also the id that a returned
// interface must report as its own.
constexpr uint64_t kPlugin = PluginCategory::Plugin;
constexpr uint64_t kColor = PluginCategory::ColorTexture;
constexpr uint64_t kFloat = PluginCategory::FloatTexture;
constexpr uint64_t kVector = PluginCategory::VectorTexture;
constexpr uint64_t kInt = PluginCategory::IntTexture;
constexpr uint64_t kMatrix = PluginCategory::MatrixTexture;
constexpr uint64_t kTransform = PluginCategory::TransformTexture;

// The set belongs to the type and cannot be told from the node's name: ND_transpose_matrix33
// answers to the matrix category, ND_constant_matrix33 does not, and ND_mix_bsdf answers to colour
// where ND_mix_surfaceshader does not. Of the categories asked about here, kPlugin is the one that
// gives a real interface, and it does so for types of three different sets. When a type moves to
// another set, its rows here have to change with it.
const Asked kAsked[] = {
    // texture set, whatever the node produces
    {&ND_geompropvalue_string, kColor, true, Answer::Marker},
    {&ND_geompropvalue_string, kFloat, true, Answer::Marker},
    {&ND_geompropvalue_string, kVector, true, Answer::Marker},
    {&ND_geompropvalue_string, kInt, true, Answer::Marker},
    {&ND_geompropvalue_string, kPlugin, true, Answer::Interface},
    {&ND_geompropvalue_string, kMatrix, false, Answer::Null},
    {&ND_constant_matrix33, kMatrix, false, Answer::Null},
    {&ND_multiply_matrix33, kTransform, false, Answer::Null},
    {&ND_dot_lightshader, kFloat, true, Answer::Marker},
    {&ND_mix_bsdf, kColor, true, Answer::Marker},
    // plug-in set
    {&ND_surface, kPlugin, true, Answer::Interface},
    {&ND_surface, kColor, false, Answer::Null},
    {&ND_mix_surfaceshader, kColor, false, Answer::Null},
    {&ND_convert_color3_surfaceshader, kColor, false, Answer::Null},
    {&ND_multiply_surfaceshaderF, kFloat, false, Answer::Null},
    // colour set
    {&TexMtlxSignature, kColor, true, Answer::Marker},
    {&TexMtlxSignature, kFloat, false, Answer::Null},
    {&ND_separate3_color3, kFloat, false, Answer::Null},
    {&ND_rotate3d_vector3, kVector, false, Answer::Null},
    {&ND_unpremult_color4, kInt, false, Answer::Null},
    // float set
    {&ND_huniformramp_float, kFloat, true, Answer::Marker},
    {&ND_huniformramp_float, kColor, false, Answer::Null},
    {&ND_determinant_matrix33, kMatrix, false, Answer::Null},
    // matrix and transform sets
    {&ND_transpose_matrix33, kMatrix, true, Answer::Marker},
    {&ND_transpose_matrix33, kColor, false, Answer::Null},
    {&ND_invertmatrix_matrix44, kTransform, true, Answer::Marker},
    {&ND_transpose_matrix44, kMatrix, false, Answer::Null},
    {&ND_transpose_matrix44, kPlugin, true, Answer::Interface},
};

// Fixture for the rows of kAsked, without state of its own; the description and the instance are
// made anew in each case.
class CategoryAnswers : public testing::TestWithParam<Asked> {};

TEST_P(CategoryAnswers, AsTheSetOfTheType) {
  const Asked &a = GetParam();
  // Lives to the end of the test, so it is still there to delete the instance it created.
  DummyClassDesc desc(*a.type);
  EXPECT_EQ(desc.supportsInterface(a.id), a.supported);
  ::Plugin *instance = desc.createInstance();
  // The result may be kCategoryMarker, so nothing may be called through it until the checks below
  // have ruled that out.
  PluginInterface *got = instance->queryInterface(a.id);
  switch (a.instance) {
  case Answer::Marker:
    // Compared as an integer, because the marker is a fixed value and not the address of an
    // interface.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(got), kCategoryMarker);
    break;
  case Answer::Interface:
    ASSERT_NE(got, nullptr);
    // This check and the one before it are ASSERTs because the next line calls through the
    // pointer, which neither null nor the marker could bear.
    ASSERT_NE(reinterpret_cast<uintptr_t>(got), kCategoryMarker);
    // The interface must report the id that was asked for, which in the Interface rows is kPlugin
    // each time.
    EXPECT_EQ(got->getInterfaceId(), kPlugin);
    break;
  case Answer::Null:
    EXPECT_EQ(got, nullptr);
    break;
  }
  // The instance goes back to the description that made it, while that description still exists.
  desc.deleteInstance(instance);
}

INSTANTIATE_TEST_SUITE_P(ShaderNode, CategoryAnswers, testing::ValuesIn(kAsked),
                         [](const testing::TestParamInfo<Asked> &info) {
                           // The index is needed: ND_geompropvalue_string alone has six rows, and
                           // without it they would all get the same case name.
                           return std::string(info.param.type->name) + "_" + std::to_string(info.index);
                         });

TEST(ShaderNodeTypes, NamesAndClassIds) {
  size_t types = 0;
  // Both start at the far end of the range, so the first id replaces the two of them.
  uint64_t smallest = UINT64_MAX, largest = 0;
  for (const TableFile *file : kShaderNodeTableFiles) {
    for (size_t i = 0; i < file->count; ++i) {
      const TypeDesc &t = *file->types[i];
      // Building a description for every table entry also shows that none of them throws while
      // declaring its parameters.
      DummyClassDesc desc(t);
      // Compares the characters; the two pointers need not be equal.
      EXPECT_STREQ(desc.getTypeName(), t.name);
      smallest = std::min(smallest, t.classId);
      largest = std::max(largest, t.classId);
      ++types;
    }
  }
  // Counts table entries, so a type added to or dropped from a table has to be matched by a new
  // number here.
  EXPECT_EQ(types, 610u);
  // Checking both the type and the number at each end notices a changed id as well as a new type
  // beyond the old bounds. Both bounds fit in 32 bits, so the ids between them do too, though the
  // variables are 64 bits wide.
  EXPECT_EQ(smallest, ND_dot_matrix44.classId);
  EXPECT_EQ(largest, ND_min_vector3FA.classId);
  EXPECT_EQ(smallest, 0x003200B7u);
  EXPECT_EQ(largest, 0xFF309F19u);

  // The suffix _23 is part of the type name and must come back with it, not be cut off.
  DummyClassDesc suffixed(ND_UsdUVTexture_23);
  EXPECT_STREQ(suffixed.getTypeName(), "ND_UsdUVTexture_23");
  EXPECT_EQ(suffixed.getClassId(), 0xA344FA13u);
  // The temporary description lasts until the end of the statement, long enough for its id to be
  // read.
  EXPECT_EQ(DummyClassDesc(ND_add_float).getClassId(), 0xEB65430Cu);
  EXPECT_EQ(DummyClassDesc(ND_frame_float).getClassId(), 0x9695C96Cu);
}

// A node the core refuses stays off the list; the others register, the
// node without parameters among them.
// The adjustment and conditional families row by row, as their tables
// give them: the types that share a list, and the list's calls in order.
TEST(ShaderNodeTypes, AdjustmentAndConditionalListsRowByRow) {
  // One expected list and the types that share it, so that a list common to several types is
  // written once.
  struct Group {
    // Names, not pointers: they are looked up in the tables, so a misspelt or missing type fails
    // when the test runs rather than in the compiler.
    std::vector<std::string> types;
    std::vector<std::string> calls;
  };
  const Group groups[] = {
  // Adjustment nodes: remap, smoothstep, contrast, range and the colour nodes.
  {{"ND_remap_float"},
   {R"(addParamTextureFloat("in", 0, -1, null, null))",
    R"(addParamTextureFloat("inlow", 0, -1, null, null))",
    R"(addParamTextureFloat("inhigh", 1, -1, null, null))",
    R"(addParamTextureFloat("outlow", 0, -1, null, null))",
    R"(addParamTextureFloat("outhigh", 1, -1, null, null))"}},
  {{"ND_remap_color3", "ND_remap_vector3"},
   {R"(addParamTexture("in", [0,0,0,1], -1, null, null))",
    R"(addParamTexture("inlow", [0,0,0,1], -1, null, null))",
    R"(addParamTexture("inhigh", [1,1,1,1], -1, null, null))",
    R"(addParamTexture("outlow", [0,0,0,1], -1, null, null))",
    R"(addParamTexture("outhigh", [1,1,1,1], -1, null, null))"}},
  {{"ND_remap_color4", "ND_remap_vector4"},
   {R"(addParamTexture("in", [0,0,0,0], -1, null, null))",
    R"(addParamTexture("inlow", [0,0,0,0], -1, null, null))",
    R"(addParamTexture("inhigh", [1,1,1,1], -1, null, null))",
    R"(addParamTexture("outlow", [0,0,0,0], -1, null, null))",
    R"(addParamTexture("outhigh", [1,1,1,1], -1, null, null))"}},
  {{"ND_remap_vector2"},
   {R"(addParamTexture("in", [0,0,0,1], -1, null, null))",
    R"(addParamTexture("inlow", [0,0,0,1], -1, null, null))",
    R"(addParamTexture("inhigh", [1,1,0,1], -1, null, null))",
    R"(addParamTexture("outlow", [0,0,0,1], -1, null, null))",
    R"(addParamTexture("outhigh", [1,1,0,1], -1, null, null))"}},
  {{"ND_remap_color3FA", "ND_remap_vector3FA", "ND_remap_vector2FA"},
   {R"(addParamTexture("in", [0,0,0,1], -1, null, null))",
    R"(addParamTextureFloat("inlow", 0, -1, null, null))",
    R"(addParamTextureFloat("inhigh", 1, -1, null, null))",
    R"(addParamTextureFloat("outlow", 0, -1, null, null))",
    R"(addParamTextureFloat("outhigh", 1, -1, null, null))"}},
  {{"ND_remap_color4FA", "ND_remap_vector4FA"},
   {R"(addParamTexture("in", [0,0,0,0], -1, null, null))",
    R"(addParamTextureFloat("inlow", 0, -1, null, null))",
    R"(addParamTextureFloat("inhigh", 1, -1, null, null))",
    R"(addParamTextureFloat("outlow", 0, -1, null, null))",
    R"(addParamTextureFloat("outhigh", 1, -1, null, null))"}},
  {{"ND_smoothstep_float"},
   {R"(addParamTextureFloat("in", 0, -1, null, null))",
    R"(addParamTextureFloat("low", 0, -1, null, null))",
    R"(addParamTextureFloat("high", 1, -1, null, null))"}},
  {{"ND_smoothstep_color3", "ND_smoothstep_vector3"},
   {R"(addParamTexture("in", [0,0,0,1], -1, null, null))",
    R"(addParamTexture("low", [0,0,0,1], -1, null, null))",
    R"(addParamTexture("high", [1,1,1,1], -1, null, null))"}},
  {{"ND_smoothstep_color4", "ND_smoothstep_vector4"},
   {R"(addParamTexture("in", [0,0,0,0], -1, null, null))",
    R"(addParamTexture("low", [0,0,0,0], -1, null, null))",
    R"(addParamTexture("high", [1,1,1,1], -1, null, null))"}},
  {{"ND_smoothstep_vector2"},
   {R"(addParamTexture("in", [0,0,0,1], -1, null, null))",
    R"(addParamTexture("low", [0,0,0,1], -1, null, null))",
    R"(addParamTexture("high", [1,1,0,1], -1, null, null))"}},
  {{"ND_smoothstep_color3FA", "ND_smoothstep_vector3FA", "ND_smoothstep_vector2FA"},
   {R"(addParamTexture("in", [0,0,0,1], -1, null, null))",
    R"(addParamTextureFloat("low", 0, -1, null, null))",
    R"(addParamTextureFloat("high", 1, -1, null, null))"}},
  {{"ND_smoothstep_color4FA", "ND_smoothstep_vector4FA"},
   {R"(addParamTexture("in", [0,0,0,0], -1, null, null))",
    R"(addParamTextureFloat("low", 0, -1, null, null))",
    R"(addParamTextureFloat("high", 1, -1, null, null))"}},
  {{"ND_contrast_float"},
   {R"(addParamTextureFloat("in", 0, -1, null, null))",
    R"(addParamTextureFloat("amount", 1, -1, null, null))",
    R"(addParamTextureFloat("pivot", 0.5, -1, null, null))"}},
  {{"ND_contrast_color3", "ND_contrast_vector3"},
   {R"(addParamTexture("in", [0,0,0,1], -1, null, null))",
    R"(addParamTexture("amount", [1,1,1,1], -1, null, null))",
    R"(addParamTexture("pivot", [0.5,0.5,0.5,1], -1, null, null))"}},
  {{"ND_contrast_color4", "ND_contrast_vector4"},
   {R"(addParamTexture("in", [0,0,0,0], -1, null, null))",
    R"(addParamTexture("amount", [1,1,1,1], -1, null, null))",
    R"(addParamTexture("pivot", [0.5,0.5,0.5,0.5], -1, null, null))"}},
  {{"ND_contrast_vector2"},
   {R"(addParamTexture("in", [0,0,0,1], -1, null, null))",
    R"(addParamTexture("amount", [1,1,0,1], -1, null, null))",
    R"(addParamTexture("pivot", [0.5,0.5,0,1], -1, null, null))"}},
  {{"ND_contrast_color3FA", "ND_contrast_vector3FA", "ND_contrast_vector2FA"},
   {R"(addParamTexture("in", [0,0,0,1], -1, null, null))",
    R"(addParamTextureFloat("amount", 1, -1, null, null))",
    R"(addParamTextureFloat("pivot", 0.5, -1, null, null))"}},
  {{"ND_contrast_color4FA", "ND_contrast_vector4FA"},
   {R"(addParamTexture("in", [0,0,0,0], -1, null, null))",
    R"(addParamTextureFloat("amount", 1, -1, null, null))",
    R"(addParamTextureFloat("pivot", 0.5, -1, null, null))"}},
  {{"ND_range_float"},
   {R"(addParamTextureFloat("in", 0, -1, null, null))",
    R"(addParamTextureFloat("inlow", 0, -1, null, null))",
    R"(addParamTextureFloat("inhigh", 1, -1, null, null))",
    R"(addParamTextureFloat("gamma", 1, -1, null, null))",
    R"(addParamTextureFloat("outlow", 0, -1, null, null))",
    R"(addParamTextureFloat("outhigh", 1, -1, null, null))",
    R"(addParamInt("doclamp", 0, -1, null, null))"}},
  {{"ND_range_color3", "ND_range_vector3"},
   {R"(addParamTexture("in", [0,0,0,1], -1, null, null))",
    R"(addParamTexture("inlow", [0,0,0,1], -1, null, null))",
    R"(addParamTexture("inhigh", [1,1,1,1], -1, null, null))",
    R"(addParamTexture("gamma", [1,1,1,1], -1, null, null))",
    R"(addParamTexture("outlow", [0,0,0,1], -1, null, null))",
    R"(addParamTexture("outhigh", [1,1,1,1], -1, null, null))",
    R"(addParamInt("doclamp", 0, -1, null, null))"}},
  {{"ND_range_color4", "ND_range_vector4"},
   {R"(addParamTexture("in", [0,0,0,0], -1, null, null))",
    R"(addParamTexture("inlow", [0,0,0,0], -1, null, null))",
    R"(addParamTexture("inhigh", [1,1,1,1], -1, null, null))",
    R"(addParamTexture("gamma", [1,1,1,1], -1, null, null))",
    R"(addParamTexture("outlow", [0,0,0,0], -1, null, null))",
    R"(addParamTexture("outhigh", [1,1,1,1], -1, null, null))",
    R"(addParamInt("doclamp", 0, -1, null, null))"}},
  {{"ND_range_vector2"},
   {R"(addParamTexture("in", [0,0,0,1], -1, null, null))",
    R"(addParamTexture("inlow", [0,0,0,1], -1, null, null))",
    R"(addParamTexture("inhigh", [1,1,0,1], -1, null, null))",
    R"(addParamTexture("gamma", [1,1,0,1], -1, null, null))",
    R"(addParamTexture("outlow", [0,0,0,1], -1, null, null))",
    R"(addParamTexture("outhigh", [1,1,0,1], -1, null, null))",
    R"(addParamInt("doclamp", 0, -1, null, null))"}},
  {{"ND_range_color3FA", "ND_range_vector3FA", "ND_range_vector2FA"},
   {R"(addParamTexture("in", [0,0,0,1], -1, null, null))",
    R"(addParamTextureFloat("inlow", 0, -1, null, null))",
    R"(addParamTextureFloat("inhigh", 1, -1, null, null))",
    R"(addParamTextureFloat("gamma", 1, -1, null, null))",
    R"(addParamTextureFloat("outlow", 0, -1, null, null))",
    R"(addParamTextureFloat("outhigh", 1, -1, null, null))",
    R"(addParamInt("doclamp", 0, -1, null, null))"}},
  {{"ND_range_color4FA", "ND_range_vector4FA"},
   {R"(addParamTexture("in", [0,0,0,0], -1, null, null))",
    R"(addParamTextureFloat("inlow", 0, -1, null, null))",
    R"(addParamTextureFloat("inhigh", 1, -1, null, null))",
    R"(addParamTextureFloat("gamma", 1, -1, null, null))",
    R"(addParamTextureFloat("outlow", 0, -1, null, null))",
    R"(addParamTextureFloat("outhigh", 1, -1, null, null))",
    R"(addParamInt("doclamp", 0, -1, null, null))"}},
  // Conditional nodes: ifgreater, ifgreatereq, ifequal, switch.
  {{"ND_ifgreater_float", "ND_ifgreatereq_float"},
   {R"(addParamTextureFloat("value1", 1, -1, null, null))",
    R"(addParamTextureFloat("value2", 0, -1, null, null))",
    R"(addParamTextureFloat("in1", 0, -1, null, null))",
    R"(addParamTextureFloat("in2", 0, -1, null, null))"}},
  {{"ND_ifgreater_color3", "ND_ifgreater_vector3", "ND_ifgreater_vector2", "ND_ifgreatereq_color3", "ND_ifgreatereq_vector3", "ND_ifgreatereq_vector2"},
   {R"(addParamTextureFloat("value1", 1, -1, null, null))",
    R"(addParamTextureFloat("value2", 0, -1, null, null))",
    R"(addParamTexture("in1", [0,0,0,1], -1, null, null))",
    R"(addParamTexture("in2", [0,0,0,1], -1, null, null))"}},
  {{"ND_ifgreater_color4", "ND_ifgreater_vector4", "ND_ifgreatereq_color4", "ND_ifgreatereq_vector4"},
   {R"(addParamTextureFloat("value1", 1, -1, null, null))",
    R"(addParamTextureFloat("value2", 0, -1, null, null))",
    R"(addParamTexture("in1", [0,0,0,0], -1, null, null))",
    R"(addParamTexture("in2", [0,0,0,0], -1, null, null))"}},
  {{"ND_ifgreater_floatI", "ND_ifgreatereq_floatI"},
   {R"(addParamInt("value1", 1, -1, null, null))",
    R"(addParamInt("value2", 0, -1, null, null))",
    R"(addParamTextureFloat("in1", 0, -1, null, null))",
    R"(addParamTextureFloat("in2", 0, -1, null, null))"}},
  {{"ND_ifgreater_color3I", "ND_ifgreater_vector3I", "ND_ifgreater_vector2I", "ND_ifgreatereq_color3I", "ND_ifgreatereq_vector3I", "ND_ifgreatereq_vector2I"},
   {R"(addParamInt("value1", 1, -1, null, null))",
    R"(addParamInt("value2", 0, -1, null, null))",
    R"(addParamTexture("in1", [0,0,0,1], -1, null, null))",
    R"(addParamTexture("in2", [0,0,0,1], -1, null, null))"}},
  {{"ND_ifgreater_color4I", "ND_ifgreater_vector4I", "ND_ifgreatereq_color4I", "ND_ifgreatereq_vector4I"},
   {R"(addParamInt("value1", 1, -1, null, null))",
    R"(addParamInt("value2", 0, -1, null, null))",
    R"(addParamTexture("in1", [0,0,0,0], -1, null, null))",
    R"(addParamTexture("in2", [0,0,0,0], -1, null, null))"}},
  {{"ND_ifequal_float"},
   {R"(addParamTextureFloat("value1", 0, -1, null, null))",
    R"(addParamTextureFloat("value2", 0, -1, null, null))",
    R"(addParamTextureFloat("in1", 0, -1, null, null))",
    R"(addParamTextureFloat("in2", 0, -1, null, null))"}},
  {{"ND_ifequal_color3", "ND_ifequal_vector3", "ND_ifequal_vector2"},
   {R"(addParamTextureFloat("value1", 0, -1, null, null))",
    R"(addParamTextureFloat("value2", 0, -1, null, null))",
    R"(addParamTexture("in1", [0,0,0,1], -1, null, null))",
    R"(addParamTexture("in2", [0,0,0,1], -1, null, null))"}},
  {{"ND_ifequal_color4", "ND_ifequal_vector4"},
   {R"(addParamTextureFloat("value1", 0, -1, null, null))",
    R"(addParamTextureFloat("value2", 0, -1, null, null))",
    R"(addParamTexture("in1", [0,0,0,0], -1, null, null))",
    R"(addParamTexture("in2", [0,0,0,0], -1, null, null))"}},
  {{"ND_ifequal_floatI", "ND_ifequal_floatB"},
   {R"(addParamInt("value1", 0, -1, null, null))",
    R"(addParamInt("value2", 0, -1, null, null))",
    R"(addParamTextureFloat("in1", 0, -1, null, null))",
    R"(addParamTextureFloat("in2", 0, -1, null, null))"}},
  {{"ND_ifequal_color3I", "ND_ifequal_vector3I", "ND_ifequal_vector2I", "ND_ifequal_color3B", "ND_ifequal_vector3B", "ND_ifequal_vector2B"},
   {R"(addParamInt("value1", 0, -1, null, null))",
    R"(addParamInt("value2", 0, -1, null, null))",
    R"(addParamTexture("in1", [0,0,0,1], -1, null, null))",
    R"(addParamTexture("in2", [0,0,0,1], -1, null, null))"}},
  {{"ND_ifequal_color4I", "ND_ifequal_vector4I", "ND_ifequal_color4B", "ND_ifequal_vector4B"},
   {R"(addParamInt("value1", 0, -1, null, null))",
    R"(addParamInt("value2", 0, -1, null, null))",
    R"(addParamTexture("in1", [0,0,0,0], -1, null, null))",
    R"(addParamTexture("in2", [0,0,0,0], -1, null, null))"}},
  {{"ND_switch_float"},
   {R"(addParamTextureFloat("in1", 0, -1, null, null))",
    R"(addParamTextureFloat("in2", 0, -1, null, null))",
    R"(addParamTextureFloat("in3", 0, -1, null, null))",
    R"(addParamTextureFloat("in4", 0, -1, null, null))",
    R"(addParamTextureFloat("in5", 0, -1, null, null))",
    R"(addParamTextureFloat("which", 0, -1, null, null))"}},
  {{"ND_switch_color3", "ND_switch_vector3", "ND_switch_vector2"},
   {R"(addParamTexture("in1", [0,0,0,1], -1, null, null))",
    R"(addParamTexture("in2", [0,0,0,1], -1, null, null))",
    R"(addParamTexture("in3", [0,0,0,1], -1, null, null))",
    R"(addParamTexture("in4", [0,0,0,1], -1, null, null))",
    R"(addParamTexture("in5", [0,0,0,1], -1, null, null))",
    R"(addParamTextureFloat("which", 0, -1, null, null))"}},
  {{"ND_switch_color4", "ND_switch_vector4"},
   {R"(addParamTexture("in1", [0,0,0,0], -1, null, null))",
    R"(addParamTexture("in2", [0,0,0,0], -1, null, null))",
    R"(addParamTexture("in3", [0,0,0,0], -1, null, null))",
    R"(addParamTexture("in4", [0,0,0,0], -1, null, null))",
    R"(addParamTexture("in5", [0,0,0,0], -1, null, null))",
    R"(addParamTextureFloat("which", 0, -1, null, null))"}},
  {{"ND_switch_floatI"},
   {R"(addParamTextureFloat("in1", 0, -1, null, null))",
    R"(addParamTextureFloat("in2", 0, -1, null, null))",
    R"(addParamTextureFloat("in3", 0, -1, null, null))",
    R"(addParamTextureFloat("in4", 0, -1, null, null))",
    R"(addParamTextureFloat("in5", 0, -1, null, null))",
    R"(addParamInt("which", 0, -1, null, null))"}},
  {{"ND_switch_color3I", "ND_switch_vector3I", "ND_switch_vector2I"},
   {R"(addParamTexture("in1", [0,0,0,1], -1, null, null))",
    R"(addParamTexture("in2", [0,0,0,1], -1, null, null))",
    R"(addParamTexture("in3", [0,0,0,1], -1, null, null))",
    R"(addParamTexture("in4", [0,0,0,1], -1, null, null))",
    R"(addParamTexture("in5", [0,0,0,1], -1, null, null))",
    R"(addParamInt("which", 0, -1, null, null))"}},
  {{"ND_switch_color4I", "ND_switch_vector4I"},
   {R"(addParamTexture("in1", [0,0,0,0], -1, null, null))",
    R"(addParamTexture("in2", [0,0,0,0], -1, null, null))",
    R"(addParamTexture("in3", [0,0,0,0], -1, null, null))",
    R"(addParamTexture("in4", [0,0,0,0], -1, null, null))",
    R"(addParamTexture("in5", [0,0,0,0], -1, null, null))",
    R"(addParamInt("which", 0, -1, null, null))"}},
  };
  // Gathers the types of all the tables into one list, so the search below need not know which
  // table holds a type.
  std::vector<const TypeDesc *> all;
  for (const TableFile *file : kShaderNodeTableFiles)
    for (size_t i = 0; i < file->count; ++i)
      all.push_back(file->types[i]);
  size_t types = 0;
  for (const Group &g : groups)
    for (const std::string &name : g.types) {
      // Compares characters, since name is a string. The first type with that name is taken.
      const auto it = std::find_if(all.begin(), all.end(), [&](const TypeDesc *t) { return name == t->name; });
      // Has to stop the test, because the next line dereferences the iterator.
      ASSERT_NE(it, all.end()) << name;
      // Each type gets a description of its own, so types that share a list are still checked one
      // by one.
      EXPECT_EQ(callsOf(**it), g.calls) << name;
      ++types;
    }
  // The adjustment part has four families of 11 types, which makes 44. The conditional part has 24
  // for ifgreater and ifgreatereq, 18 for ifequal and 12 for switch, which makes 54. The sum
  // notices a name lost from a group, which the loop alone would not.
  EXPECT_EQ(types, 44u + 54u);
}

TEST(ShaderNodeTypes, RefusedNodeStaysOffTheList) {
  // The checks below use the difference from this count, because other descriptions may be alive
  // when the test starts.
  int64_t descs = ZnUtils::liveParameterListDescs();
  {
    // The inner block ends the library's life before the final count is taken.
    Library lib;
    lib.registerType(ND_add_float);
    // ND_transformmatrix_vector3M4 declares "in" first and "mat" second, so the refusal comes when
    // its list is already partly filled, the harder case to clean up after.
    ZnUtils::failDeclarationsNamed("mat");
    // The exception has to come out of registerType, and the library must remain usable after it,
    // as the next registration shows.
    EXPECT_THROW(lib.registerType(ND_transformmatrix_vector3M4), std::runtime_error);
    // The setting belongs to no object here, so it would outlast lib. It is replaced before the
    // next registration, and no later test is left with "mat" refused.
    ZnUtils::failDeclarationsNamed("");
    lib.registerType(ND_frame_float);
    // Two lists more than at the start, for ND_add_float and ND_frame_float. A refused description
    // that was kept would make it three.
    EXPECT_EQ(ZnUtils::liveParameterListDescs(), descs + 2) << "the refused description is destroyed";

    // Keeps the names in the order visited, so the test can check the order as well as the count.
    struct Names final : PluginDescVisitor {
      int visit(PluginDesc *desc) override {
        names.push_back(desc->getTypeName());
        return 1;
      }
      std::vector<std::string> names;
    } visited;
    // The newest registration comes first: ND_add_float was registered before ND_frame_float and
    // is visited after it.
    EXPECT_EQ(lib.libDesc()->enumerateDescs(&visited), 2);
    EXPECT_EQ(visited.names, (std::vector<std::string>{"ND_frame_float", "ND_add_float"}));

    // The head is the type registered last, ND_frame_float. The cast is unchecked and relies on
    // the library registering DummyClassDesc objects.
    const auto *frame = static_cast<const DummyClassDesc *>(lib.registry().head()->desc);
    // A node without parameters still has a list, an empty one, rather than a null pointer.
    ASSERT_NE(frame->parameterListDesc, nullptr);
    EXPECT_TRUE(frame->parameterListDesc->declarations().empty());
  }
  // With lib gone, the two descriptions it held must be gone too.
  EXPECT_EQ(ZnUtils::liveParameterListDescs(), descs);
}

} // namespace
} // namespace StubDesc::ShaderNode
