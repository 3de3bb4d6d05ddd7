// Golden figures of the table files: a change to any row, id or name of a
// file changes its digest. Update the figures only for an intended change.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "RegistrationOrder.h"
#include "shadernode/ShaderNodeTypes.h"
#include "frame/DeclareRows.h"
#include "frame/TypeDesc.h"
#include "scene/CameraScatterTypes.h"
#include "scene/FluidGridTypes.h"
#include "scene/FluidParticleTypes.h"
#include "scene/HairParticleTypes.h"
#include "scene/InstancerTypes.h"
#include "scene/LightTypes.h"
#include "scene/MaxLightFilterTypes.h"
#include "scene/MeshTypes.h"
#include "scene/OutputSettingsTypes.h"
#include "scene/RenderChannelTypes.h"
#include "scene/RenderSettingsTypes.h"
#include "scene/SceneAssetTypes.h"
#include "scene/SceneNodeTypes.h"
#include "scene/ViewSettingsTypes.h"
#include "uvw/UvwGeneratorTypes.h"
#include "texture/XsiTextureTypes.h"
#include "texture/XsiUtilityTypes.h"
#include "texture/CoreSourceTypes.h"
#include "texture/CoreSwitchTypes.h"
#include "texture/CoreOperatorTypes.h"
#include "texture/CoreProceduralTypes.h"
#include "texture/CoreBitmapTypes.h"
#include "texture/ModoTypes.h"
#include "texture/MayaTextureTypes.h"
#include "texture/MayaUtilityTypes.h"
#include "texture/MaxTextureTypes.h"
#include "texture/MaxPatternTypes.h"
#include "texture/ColorCorrectionTypes.h"
#include "texture/VarnelTypes.h"
#include "texture/DistanceSkyTypes.h"
#include "material/MaterialTypes.h"
#include "brdf/StandardBrdfTypes.h"
#include "brdf/ToonBrdfTypes.h"
#include "brdf/ScatteringBrdfTypes.h"
#include "brdf/SurfaceBrdfTypes.h"
#include "brdf/HairBrdfTypes.h"
#include "brdf/CarPaintBrdfTypes.h"
#include "texture/BitmapBufferTypes.h"
#include "zuno/DeclarationJson.h"
#include "zuno/ZunoParameterListDesc.h"

namespace StubDesc {
namespace {

struct Figures {
  size_t types = 0;
  size_t rows = 0;
  uint64_t digest = 0;
};

uint64_t fnv1a(uint64_t h, const std::string &text) {
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

// The dump of a file: per type its name, class id, interface ids and every
// declaration call, as JSON.
Figures measure(const TableFile &file) {
  Figures f;
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < file.count; ++i) {
    const TypeDesc &t = *file.types[i];
    std::string line = std::string(t.name) + ' ' + std::to_string(t.classId);
    for (size_t k = 0; k < t.interfaceIdCount; ++k)
      line += ' ' + std::to_string(t.interfaceIds[k]);
    ZnUtils::ZunoParameterListDesc desc;
    declareRows(desc, t.rows);
    for (const auto &r : desc.declarations())
      line += '\n' + ZnUtils::declarationToJson(r);
    h = fnv1a(h, line + '\n');
    f.rows += desc.declarations().size();
  }
  f.types = file.count;
  f.digest = h;
  return f;
}

struct Golden {
  const TableFile *file;
  Figures expected;
};

using namespace Scene;
using namespace Uvw;
using namespace Textures;
using namespace Materials;
using namespace Brdfs;

const Golden kGolden[] = {
    // shader-node definitions
    {&ShaderNode::kImageNodeTypesFile, {26, 417, 0x0be16f3e13ec9b9bull}},
    {&ShaderNode::kShadingNodeTypesFile, {30, 142, 0x74e57d999a1bb53bull}},
    {&ShaderNode::kGeometryNodeTypesFile, {27, 48, 0x8f94d66ec3f1943aull}},
    {&ShaderNode::kChannelNodeTypesFile, {79, 150, 0xa6928155b3202677ull}},
    {&ShaderNode::kConstantNodeTypesFile, {28, 44, 0x612711f9288fbe7cull}},
    {&ShaderNode::kArithmeticNodeTypesFile, {108, 216, 0xcb0f8add5015da9full}},
    {&ShaderNode::kMathNodeTypesFile, {82, 119, 0x7cd93d0ca659e85cull}},
    {&ShaderNode::kVectorMatrixNodeTypesFile, {20, 30, 0x0b100cfaa4c3117bull}},
    {&ShaderNode::kAdjustmentNodeTypesFile, {53, 213, 0x85f5159794ae830cull}},
    {&ShaderNode::kConditionalNodeTypesFile, {54, 240, 0xc273c1d33a727011ull}},
    {&ShaderNode::kProceduralNodeTypesFile, {69, 247, 0xe7ecc6bccfb067eeull}},
    {&ShaderNode::kCompositingNodeTypesFile, {34, 94, 0xda6dcef072dd31dfull}},
    // scene types
    {&kSceneAssetTypesFile, {17, 345, 0x49d7113365b96fd6ull}},
    {&kMaxLightFilterTypesFile, {15, 205, 0xd4ee53d64b105fd4ull}},
    {&kCameraScatterTypesFile, {11, 252, 0xbc5df84fcf1dbf4cull}},
    {&kRenderSettingsTypesFile, {23, 289, 0x49d5113f26768766ull}},
    {&kOutputSettingsTypesFile, {15, 169, 0xcc1a3f5d4d615e84ull}},
    {&kViewSettingsTypesFile, {9, 179, 0xf5067c9bf23ac0d8ull}},
    {&kRenderChannelTypesFile, {31, 239, 0x44f393fa33ebb3e7ull}},
    {&kFluidGridTypesFile, {6, 417, 0x3fc79319ed957fe9ull}},
    {&kFluidParticleTypesFile, {8, 279, 0xa49ba320ec08ee09ull}},
    {&kSceneNodeTypesFile, {3, 46, 0x37408cb20277eebcull}},
    {&kLightTypesFile, {15, 671, 0x729f3ba5cd748390ull}},
    {&kInstancerTypesFile, {8, 150, 0x851eea14b437391aull}},
    {&kMeshTypesFile, {12, 196, 0x197c1869f8a722a5ull}},
    {&kHairParticleTypesFile, {7, 144, 0x80787bd79ef2a74dull}},
    {&kUvwGeneratorTypesFile, {11, 159, 0xe467b1268c1db26full}},
    {&kXsiTextureTypesFile, {27, 583, 0xb385f1f89ff71b82ull}},
    {&kXsiUtilityTypesFile, {25, 361, 0x59fb86418b02e64aull}},
    {&kCoreSourceTypesFile, {15, 156, 0xd30da1a962449913ull}},
    {&kCoreSwitchTypesFile, {12, 152, 0xebca17c1ad14d88full}},
    {&kCoreOperatorTypesFile, {12, 271, 0x9e25ab9928acc3f7ull}},
    {&kCoreProceduralTypesFile, {29, 503, 0x3cd9a866b24d00feull}},
    {&kCoreBitmapTypesFile, {6, 141, 0xf1e12f231a389059ull}},
    {&kModoTypesFile, {29, 155, 0x0cf5cded06995a49ull}},
    {&kMayaTextureTypesFile, {22, 361, 0x3d0809c0ac6bb7a5ull}},
    {&kMayaUtilityTypesFile, {28, 168, 0xbcdb2a1eb90102bbull}},
    {&kMaxTextureTypesFile, {35, 424, 0x3fc5f86fa3fbaa12ull}},
    {&kMaxPatternTypesFile, {12, 351, 0x930bdd1123df3616ull}},
    {&kColorCorrectionTypesFile, {3, 76, 0xfcafaf45d58356a7ull}},
    {&kVarnelTypesFile, {5, 304, 0x926c21f996db0b2bull}},
    {&kDistanceSkyTypesFile, {6, 155, 0x0c3cd904f5d027adull}},
    {&kMaterialTypesFile, {17, 201, 0xd28a497ef961fad7ull}},
    {&kStandardBrdfTypesFile, {1, 108, 0xbd067b2123ef926cull}},
    {&kToonBrdfTypesFile, {2, 164, 0x9e6c2b68ea5fbdf5ull}},
    {&kScatteringBrdfTypesFile, {13, 239, 0x28fe5d810184804full}},
    {&kSurfaceBrdfTypesFile, {14, 282, 0xf9870e4c8fa0b4eaull}},
    {&kHairBrdfTypesFile, {7, 137, 0x383d3ae442882396ull}},
    {&kCarPaintBrdfTypesFile, {6, 195, 0xc0bcd76a4ba76143ull}},
    {&kBitmapBufferTypesFile, {2, 36, 0xcaf4c4c1e9d822cbull}},
};

class TableFileGolden : public testing::TestWithParam<Golden> {};

TEST_P(TableFileGolden, MatchesItsFigures) {
  const Golden &g = GetParam();
  Figures f = measure(*g.file);
  char actual[96];
  std::snprintf(actual, sizeof actual, "{%zu, %zu, 0x%016" PRIx64 "ull}", f.types, f.rows, f.digest);
  SCOPED_TRACE(std::string(g.file->name) + " measures " + actual);
  EXPECT_EQ(f.types, g.expected.types);
  EXPECT_EQ(f.rows, g.expected.rows);
  EXPECT_EQ(f.digest, g.expected.digest);
}

INSTANTIATE_TEST_SUITE_P(Scene, TableFileGolden, testing::ValuesIn(kGolden),
                         [](const testing::TestParamInfo<Golden> &info) { return std::string(info.param.file->name); });

// Every type of every table file is registered exactly once, and names and
// class ids are unique over the library.
TEST(RegistrationOrder, RegistersEveryTableTypeOnce) {
  std::map<const TypeDesc *, int> registered;
  std::set<std::string> names;
  std::set<uint64_t> classIds;
  for (const TypeDesc *t : registrationOrder()) {
    ++registered[t];
    EXPECT_TRUE(names.insert(t->name).second) << "type name twice: " << t->name;
    EXPECT_TRUE(classIds.insert(t->classId).second) << "class id twice: " << t->classId;
    ASSERT_GE(t->interfaceIdCount, 2u) << t->name;
    EXPECT_EQ(t->interfaceIds[0], 0x7776FFFFull) << t->name;
  }
  size_t tableTypes = 0;
  for (const Golden &g : kGolden) {
    for (size_t i = 0; i < g.file->count; ++i)
      EXPECT_EQ(registered[g.file->types[i]], 1) << g.file->types[i]->name << " of " << g.file->name;
    tableTypes += g.file->count;
  }
  EXPECT_EQ(registrationOrder().size(), tableTypes) << "a registered type belongs to no golden table file";
}

} // namespace
} // namespace StubDesc
