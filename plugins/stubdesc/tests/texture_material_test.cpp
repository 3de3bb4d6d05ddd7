// Texture, UVW generator, material and BRDF descriptions on pilot types:
// wide class ids, types without a category, spliced blocks and shared lists,
// the alias, texts and defaults that a plain table gets wrong, and where the
// family sits in the enumeration.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "RegistrationOrder.h"
#include "brdf/HairBrdfTypes.h"
#include "brdf/StandardBrdfTypes.h"
#include "brdf/ToonBrdfTypes.h"
#include "frame/DeclareRows.h"
#include "frame/DummyClass.h"
#include "frame/Library.h"
#include "material/MaterialTypes.h"
#include "texture/BitmapBufferTypes.h"
#include "texture/CoreBitmapTypes.h"
#include "texture/CoreOperatorTypes.h"
#include "texture/CoreSourceTypes.h"
#include "texture/CoreProceduralTypes.h"
#include "texture/MaxTextureTypes.h"
#include "texture/MayaTextureTypes.h"
#include "texture/XsiTextureTypes.h"
#include "texture/XsiUtilityTypes.h"
#include "uvw/UvwGeneratorTypes.h"
#include "uvw/UvwTransformBlock.h"
#include "zuno/DeclarationJson.h"
#include "zuno/PluginCategory.h"
#include "zuno/ZunoParameterListDesc.h"
#include "zuno/ZunoPluginInterface.h"

namespace StubDesc {
namespace {

using namespace Uvw;
using namespace Textures;
using namespace Materials;
using namespace Brdfs;
using ZnUtils::DeclarationRecord;

// Plays the rows into a fresh recorder and hands back its records by value, so the result outlives
// the recorder and two calls never share state.
std::vector<DeclarationRecord> declared(const RowSpan &rows) {
  ZnUtils::ZunoParameterListDesc desc;
  declareRows(desc, rows);
  return desc.declarations();
}

// Renders the half-open range from..to as JSON text, which lets gtest compare whole records and
// print the one that differs. An upper bound past the end is cut to the list's size, and a start
// past the end gives an empty list.
std::vector<std::string> asJson(const std::vector<DeclarationRecord> &records, size_t from = 0,
                                size_t to = SIZE_MAX) {
  std::vector<std::string> out;
  for (size_t i = from; i < records.size() && i < to; ++i)
    out.push_back(ZnUtils::declarationToJson(records[i]));
  return out;
}

// Finds the first record of that name, so a name declared twice yields the earlier one. The result
// points into the given list: with a temporary list it is valid only until the end of the full
// expression. A missing name throws, which ends the test with the name in the message.
const DeclarationRecord &row(const std::vector<DeclarationRecord> &records, const std::string &name) {
  auto it = std::find_if(records.begin(), records.end(), [&](const DeclarationRecord &r) { return r.name == name; });
  if (it == records.end())
    throw std::runtime_error("no row " + name);
  return *it;
}

// The ids are picked to expose narrowing. 201711131435 needs more than 32 bits, while 2811111610
// fits 32 unsigned bits but would turn negative as a signed int and gain a filled upper half when
// widened.
TEST(TextureMaterialFamily, ClassIdsAreWholeSixtyFourBitValues) {
  struct Case {
    const TypeDesc *type;
    uint64_t id;
  };
  const Case cases[] = {
      {&UVWGenMaxPointCloud, 2020032239ull}, {&MaterialOverrider, 201711131435ull},
      {&TexMayaStucco, 201708151200ull},     {&TexOceanSpectra, 20211019000ull},
      {&TexLut, 20110322000ull},             {&BRDFToonMtl, 201802191551ull},
      {&BRDFCSV, 2811111610ull}, // above 2^31, upper half zero
  };
  for (const Case &c : cases) {
    DummyClassDesc desc(*c.type);
    EXPECT_EQ(desc.getClassId(), c.id) << c.type->name;
    EXPECT_STREQ(desc.getTypeName(), c.type->name);
  }
}

TEST(TextureMaterialFamily, CategoriesAreComparedInAllSixtyFourBits) {
  DummyClassDesc volume(volumeXSIMulti);
  EXPECT_TRUE(volume.supportsInterface(0x2005072410ull));
  // This is the lower half of the id accepted just above; a comparison cut to 32 bits would
  // wrongly accept it.
  EXPECT_FALSE(volume.supportsInterface(0x05072410ull));
  EXPECT_TRUE(volume.supportsInterface(0x7776FFFFull));
  EXPECT_FALSE(volume.supportsInterface(0));
  EXPECT_EQ(volume.queryInterface(0x2005072410ull), nullptr) << "only instances answer categories";

  DummyClassDesc uvw(UVWGenMaxPointCloud);
  ::Plugin *instance = uvw.createInstance();
  // A category is answered with a fixed marker value instead of an object, so the pointer is
  // compared as a number and must not be dereferenced.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(instance->queryInterface(PluginCategory::UvwGenerator)), kCategoryMarker);
  // The plug-in id, unlike a category, yields a real interface whose methods can be called and
  // which names the instance as its owner.
  PluginInterface *iface = instance->queryInterface(0x7776FFFF);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->getInterfaceId(), 0x7776FFFFull);
  EXPECT_EQ(iface->getOwner(), instance);
  EXPECT_EQ(instance->queryInterface(PluginCategory::Brdf), nullptr);
  // The instance goes back to the description that created it, after the last use of the interface
  // obtained from it.
  uvw.deleteInstance(instance);

  DummyClassDesc remap(TexRemap);
  instance = remap.createInstance();
  // One type may list several categories; this one has to answer for colour and for float textures
  // alike.
  for (uint64_t id : {PluginCategory::ColorTexture, PluginCategory::FloatTexture})
    EXPECT_EQ(reinterpret_cast<uintptr_t>(instance->queryInterface(id)), kCategoryMarker);
  remap.deleteInstance(instance);
}

TEST(TextureMaterialFamily, TypesWithoutCategoryAnswerOnlyPlugin) {
  for (const TypeDesc *type : {&TexRgbaSplit, &TexHairSampler, &TexMayaFluidCombined}) {
    SCOPED_TRACE(type->name);
    // Stops the test before slot 1 is read if the type does not list exactly two ids.
    ASSERT_EQ(type->interfaceIdCount, 2u);
    EXPECT_EQ(type->interfaceIds[1], 0x7776FFFFull) << "the plug-in id twice";
    DummyClassDesc desc(*type);
    ::Plugin *instance = desc.createInstance();
    for (const PluginCategory::Named &known : PluginCategory::kKnown) {
      EXPECT_EQ(desc.supportsInterface(known.id), known.id == PluginCategory::Plugin) << known.name;
      // This holds for the plug-in id too, since that is answered by an interface and not by the
      // marker.
      EXPECT_NE(reinterpret_cast<uintptr_t>(instance->queryInterface(known.id)), kCategoryMarker) << known.name;
    }
    desc.deleteInstance(instance);
  }
}

// Checks that a block inside a row table expands at its own position, by comparing the expanded
// lists record by record with the block or with the other type that shares them.
TEST(TextureMaterialFamily, BlocksAndSharedListsSpliceInPlace) {
  auto transform = asJson(declared(kUvwTransform));
  ASSERT_EQ(transform.size(), 14u);
  EXPECT_EQ(asJson(declared(UVWGenMaxPointCloud.rows)), transform);
  EXPECT_EQ(asJson(declared(UVWGenPlanarWorld.rows)), transform);
  EXPECT_EQ(asJson(declared(UVWGenObjectBBox.rows)), transform);

  auto channel = declared(UVWGenChannel.rows);
  // Seventeen is the block's 14 records plus three of the type's own, at indexes 14 to 16.
  ASSERT_EQ(channel.size(), 17u);
  EXPECT_EQ(asJson(channel, 0, 14), transform) << "the block comes first";
  EXPECT_EQ(channel[14].name, "uvw_channel");
  EXPECT_EQ(channel[16].name, "use_double_sided_mode");

  auto standard = declared(BRDFZunoMtl.rows);
  auto toon = declared(BRDFToonMtl.rows);
  ASSERT_EQ(standard.size(), 108u);
  ASSERT_EQ(toon.size(), 149u);
  // The toon list opens with the complete standard list of 108 records, leaving 41 of its own
  // after it.
  EXPECT_EQ(asJson(toon, 0, 108), asJson(standard));
  EXPECT_EQ(asJson(declared(MtlWrapper.rows)), asJson(declared(MtlWrapperMaya.rows)));
  EXPECT_EQ(declared(MtlWrapper.rows).size(), 30u);

  // The common block's colour output and the type's own colour input.
  auto particle = declared(ParticleTex.rows);
  // Both records are named "color", so a lookup by name would see only the first. The calls are
  // collected in order instead.
  std::vector<std::string> colors;
  for (const DeclarationRecord &r : particle)
    if (r.name == "color")
      colors.push_back(r.call);
  EXPECT_EQ(colors, (std::vector<std::string>{"addOutputParamTexture", "addParamColor"}));
}

TEST(TextureMaterialFamily, AliasFollowsItsParameter) {
  for (const TypeDesc *type : {&RawBitmapBuffer, &BitmapBuffer}) {
    auto rows = declared(type->rows);
    // The alias is recorded under the name of the parameter it belongs to, so it is searched by
    // call and not by name.
    auto alias = std::find_if(rows.begin(), rows.end(), [](auto &r) { return r.call == "setParamAliases"; });
    ASSERT_NE(alias, rows.end()) << type->name;
    EXPECT_EQ(alias->name, "transfer_function");
    EXPECT_EQ(alias->def.text, std::string("color_space"));
    EXPECT_EQ((alias - 1)->name, "transfer_function");
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](auto &r) { return r.call == "setParamAliases"; }), 1);
  }
  // The alias counts as a record here: 15 parameters and one alias make 16, and 19 and one make
  // 20.
  EXPECT_EQ(declared(RawBitmapBuffer.rows).size(), 16u);
  EXPECT_EQ(declared(BitmapBuffer.rows).size(), 20u);
}

TEST(TextureMaterialFamily, DefaultsAndTextsAsTabled) {
  auto projection = declared(UVWGenProjection.rows);
  // Comparing bit patterns makes a difference in the last binary place fail, which a tolerant
  // float comparison would let through.
  EXPECT_EQ(std::bit_cast<uint32_t>(row(projection, "u_angle").def.f), 0x40490FDCu);
  EXPECT_EQ(std::bit_cast<uint32_t>(row(projection, "v_angle").def.f), 0x3FC90FD8u);

  auto raw = declared(RawBitmapBuffer.rows);
  EXPECT_EQ(row(raw, "frame_number").def.i, INT32_MIN);
  EXPECT_FALSE(row(raw, "rgb_color_space").def.text.has_value()) << "a null default, not the empty text";
  EXPECT_EQ(row(declared(BitmapBuffer.rows), "file").def.text, std::string());

  // The text is copied into a string because the list it comes from is a temporary that is gone
  // after this statement.
  const std::string layered = *row(declared(TexXSILayered.rows), "mask_modes").desc;
  EXPECT_NE(layered.find("2:MaskConnectionPoint," + std::string(10, '\t') + "  4:InputAlphaMask"), std::string::npos);
  const std::string override = *row(declared(MtlZNmat.rows), "param_override").desc;
  EXPECT_EQ(std::count(override.begin(), override.end(), '\n'), 2);
  EXPECT_EQ(std::count(override.begin(), override.end(), '\t'), 2);
  EXPECT_NE(row(declared(TexFloatOp.rows), "mode").desc->find("\n0=Product"), std::string::npos);

  // The list is kept in a variable because the reference taken next points into it.
  auto projections = declared(TexMultiProjection.rows);
  const DeclarationRecord &textures = row(projections, "color_textures");
  EXPECT_EQ(textures.call, "addParamTexture");
  EXPECT_EQ(textures.count, 0);
  EXPECT_EQ(textures.def.kind, ZnUtils::DeclaredValue::Kind::None) << "the overload without a default";
  EXPECT_FALSE(textures.guides.has_value());
  EXPECT_EQ(row(declared(UVWGenExplicit.rows), "uvw").def.floats, (std::vector<float>{0, 0, 0, 1}));

  EXPECT_TRUE(declared(TexParticleId.rows).empty()) << "a type without rows";
  EXPECT_EQ(row(declared(TexSoftbox.rows), "grad_vert_pos").flag, 12) << "a generic row of type 12";
}

// Every type of the family registers once; enumeration (newest first) meets
// the later ones first and the first UVW generator after all of them.
TEST(TextureMaterialFamily, EnumerationMeetsTheFamilyInReverse) {
  Library lib(registrationOrder());
  struct Names final : PluginDescVisitor {
    // Records the name and returns 1 each time; the position checks below need the walk to go on
    // through the whole list.
    int visit(PluginDesc *desc) override {
      names.push_back(desc->getTypeName());
      return 1;
    }
    std::vector<std::string> names;
  } visitor;
  lib.libDesc()->enumerateDescs(&visitor);
  // Gives the position at which a name was met. A name that was never met gets the size of the
  // list, which is greater than any real position.
  auto at = [&](const char *name) {
    return std::find(visitor.names.begin(), visitor.names.end(), name) - visitor.names.begin();
  };
  EXPECT_LT(at("BitmapBuffer"), at("RawBitmapBuffer"));
  EXPECT_LT(at("UVWGenRandomizer"), at("UVWGenMaxPointCloud"));
  for (const char *name : {"TexC4DNoise", "MtlZNmat", "BRDFZunoMtl", "TexSky", "TexVarnelDistortion"})
    EXPECT_LT(at(name), at("UVWGenMaxPointCloud")) << name;
  // Being met immediately before SettingsVertexBaker in a newest-first walk means being registered
  // immediately after it.
  EXPECT_EQ(at("UVWGenMaxPointCloud"), at("SettingsVertexBaker") - 1) << "the family follows the first scene types";
}

} // namespace
} // namespace StubDesc
