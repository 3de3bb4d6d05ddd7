/*
 * Builds constant descriptions of shader nodes that place texture coordinates or read geometry
 * data, time or frame. Each description joins a name, a literal id, a category set and a table of
 * parameter rows, and types whose parameters and defaults agree share one table. The addresses of
 * the descriptions are then gathered in one array, which feeds the table object that other source
 * files use. The descriptions and that object are constinit, so they are ready before any dynamic
 * initialization runs. A new type needs a declaration in the header, a definition here and an
 * entry in the array.
 */
#include "shadernode/GeometryNodeTypes.h"

#include "shadernode/CategorySets.h"
#include "zuno/PluginCategory.h"

namespace StubDesc::ShaderNode {

using namespace StubDesc::Rows;

namespace {
constexpr ParamRow kGeompropvalueFloatRows[] = {
    String("geomprop", ""),
    TextureFloat("default_", 0.0f),
};
// Shared by color3, vector2 and vector3, which all take zero in the first three components and 1
// in the fourth. An edit here changes all three types.
constexpr ParamRow kGeompropvalueColor3Rows[] = {
    String("geomprop", ""),
    Texture("default_", {0.0f, 0.0f, 0.0f, 1.0f}),
};
// Differs from the color3 table only in the fourth component of the default, 0 instead of 1. The
// color4 and vector4 types use it.
constexpr ParamRow kGeompropvalueColor4Rows[] = {
    String("geomprop", ""),
    Texture("default_", {0.0f, 0.0f, 0.0f, 0.0f}),
};
constexpr ParamRow kGeompropvalueStringRows[] = {
    String("geomprop", ""),
    String("default_", ""),
};
// Serves the boolean and the integer type, so a boolean default is held as an Int row with 0.
constexpr ParamRow kGeompropvalueBooleanRows[] = {
    String("geomprop", ""),
    Int("default_", 0),
};
constexpr ParamRow kUsdPrimvarReaderFloatRows[] = {
    String("varname", ""),
    TextureFloat("fallback", 0.0f),
};
// Serves vector3 as well as vector2. The default equals the one in the color3 table above, but
// these nodes call their parameters varname and fallback, so that table can't be reused.
constexpr ParamRow kUsdPrimvarReaderVector2Rows[] = {
    String("varname", ""),
    Texture("fallback", {0.0f, 0.0f, 0.0f, 1.0f}),
};
constexpr ParamRow kUsdPrimvarReaderVector4Rows[] = {
    String("varname", ""),
    Texture("fallback", {0.0f, 0.0f, 0.0f, 0.0f}),
};
constexpr ParamRow kUsdPrimvarReaderStringRows[] = {
    String("varname", ""),
    String("fallback", ""),
};
constexpr ParamRow kUsdPrimvarReaderBooleanRows[] = {
    String("varname", ""),
    Int("fallback", 0),
};
// Two-component defaults are written with four numbers, padded with 0 and 1: scale is 1, 1, then
// 0, 1. A scale of 1 with no rotation and no offset makes the default placement the identity.
constexpr ParamRow kPlace2dVector2Rows[] = {
    Texture("texcoord", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("pivot", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("scale", {1.0f, 1.0f, 0.0f, 1.0f}),
    TextureFloat("rotate", 0.0f),
    Texture("offset", {0.0f, 0.0f, 0.0f, 1.0f}),
    Int("operationorder", 0),
};
// Five types use this table: the three geomcolor types and both texcoord types. A parameter added
// for one of them would appear on the other four.
constexpr ParamRow kGeomcolorFloatRows[] = {
    Int("index", 0),
};
constexpr ParamRow kPositionVector3Rows[] = {
    String("space", "object"),
};
// Adds an index to the space parameter, which is why tangent can't share the table of position and
// normal.
constexpr ParamRow kTangentVector3Rows[] = {
    String("space", "object"),
    Int("index", 0),
};
constexpr ParamRow kTimeFloatRows[] = {
    TextureFloat("fps", 24.0f),
};
} // namespace

// The id is a written literal and is not computed from the name here, so changing the string
// leaves the id as it was.
constinit const TypeDesc ND_geompropvalue_float =
    describe("ND_geompropvalue_float", 0x718BB9ABull, CategorySet::Texture, rowsOf(kGeompropvalueFloatRows));
constinit const TypeDesc ND_geompropvalue_color3 =
    describe("ND_geompropvalue_color3", 0x2F7E5B6Cull, CategorySet::Texture, rowsOf(kGeompropvalueColor3Rows));
constinit const TypeDesc ND_geompropvalue_color4 =
    describe("ND_geompropvalue_color4", 0xD434F7BBull, CategorySet::Texture, rowsOf(kGeompropvalueColor4Rows));
constinit const TypeDesc ND_geompropvalue_vector2 =
    describe("ND_geompropvalue_vector2", 0x4436A436ull, CategorySet::Texture, rowsOf(kGeompropvalueColor3Rows));
constinit const TypeDesc ND_geompropvalue_vector3 =
    describe("ND_geompropvalue_vector3", 0x6ABB71EDull, CategorySet::Texture, rowsOf(kGeompropvalueColor3Rows));
constinit const TypeDesc ND_geompropvalue_vector4 =
    describe("ND_geompropvalue_vector4", 0x1E8DCEF2ull, CategorySet::Texture, rowsOf(kGeompropvalueColor4Rows));
constinit const TypeDesc ND_geompropvalue_string =
    describe("ND_geompropvalue_string", 0x63ED9498ull, CategorySet::Texture, rowsOf(kGeompropvalueStringRows));
constinit const TypeDesc ND_geompropvalue_boolean =
    describe("ND_geompropvalue_boolean", 0x87239497ull, CategorySet::Texture, rowsOf(kGeompropvalueBooleanRows));
constinit const TypeDesc ND_geompropvalue_integer =
    describe("ND_geompropvalue_integer", 0x7844F34Dull, CategorySet::Texture, rowsOf(kGeompropvalueBooleanRows));
constinit const TypeDesc ND_UsdPrimvarReader_float =
    describe("ND_UsdPrimvarReader_float", 0x865632EAull, CategorySet::Texture, rowsOf(kUsdPrimvarReaderFloatRows));
constinit const TypeDesc ND_UsdPrimvarReader_vector2 =
    describe("ND_UsdPrimvarReader_vector2", 0xAC52A34Bull, CategorySet::Texture,
             rowsOf(kUsdPrimvarReaderVector2Rows));
constinit const TypeDesc ND_UsdPrimvarReader_vector3 =
    describe("ND_UsdPrimvarReader_vector3", 0xA7B9649Aull, CategorySet::Texture,
             rowsOf(kUsdPrimvarReaderVector2Rows));
constinit const TypeDesc ND_UsdPrimvarReader_vector4 =
    describe("ND_UsdPrimvarReader_vector4", 0xC0EBAC20ull, CategorySet::Texture,
             rowsOf(kUsdPrimvarReaderVector4Rows));
constinit const TypeDesc ND_UsdPrimvarReader_string =
    describe("ND_UsdPrimvarReader_string", 0xEDDD8326ull, CategorySet::Texture, rowsOf(kUsdPrimvarReaderStringRows));
constinit const TypeDesc ND_UsdPrimvarReader_boolean =
    describe("ND_UsdPrimvarReader_boolean", 0x31247E2Bull, CategorySet::Texture,
             rowsOf(kUsdPrimvarReaderBooleanRows));
constinit const TypeDesc ND_UsdPrimvarReader_integer =
    describe("ND_UsdPrimvarReader_integer", 0x4EEB50CFull, CategorySet::Texture,
             rowsOf(kUsdPrimvarReaderBooleanRows));
constinit const TypeDesc ND_place2d_vector2 =
    describe("ND_place2d_vector2", 0xB2281E38ull, CategorySet::Texture, rowsOf(kPlace2dVector2Rows));
constinit const TypeDesc ND_geomcolor_float =
    describe("ND_geomcolor_float", 0xEF489E78ull, CategorySet::Texture, rowsOf(kGeomcolorFloatRows));
constinit const TypeDesc ND_geomcolor_color3 =
    describe("ND_geomcolor_color3", 0x7800012Eull, CategorySet::Texture, rowsOf(kGeomcolorFloatRows));
constinit const TypeDesc ND_geomcolor_color4 =
    describe("ND_geomcolor_color4", 0xB6C64C43ull, CategorySet::Texture, rowsOf(kGeomcolorFloatRows));
constinit const TypeDesc ND_texcoord_vector2 =
    describe("ND_texcoord_vector2", 0xDC42641Cull, CategorySet::Texture, rowsOf(kGeomcolorFloatRows));
constinit const TypeDesc ND_texcoord_vector3 =
    describe("ND_texcoord_vector3", 0xD5754E3Cull, CategorySet::Texture, rowsOf(kGeomcolorFloatRows));
constinit const TypeDesc ND_position_vector3 =
    describe("ND_position_vector3", 0x9F583483ull, CategorySet::Texture, rowsOf(kPositionVector3Rows));
constinit const TypeDesc ND_normal_vector3 =
    describe("ND_normal_vector3", 0xDB6B6CADull, CategorySet::Texture, rowsOf(kPositionVector3Rows));
constinit const TypeDesc ND_tangent_vector3 =
    describe("ND_tangent_vector3", 0x24804C95ull, CategorySet::Texture, rowsOf(kTangentVector3Rows));
constinit const TypeDesc ND_time_float =
    describe("ND_time_float", 0x96F27F01ull, CategorySet::Texture, rowsOf(kTimeFloatRows));
// Takes no parameters, so it passes kNoRows instead of a table; time, by contrast, has an fps row.
constinit const TypeDesc ND_frame_float = describe("ND_frame_float", 0x9695C96Cull, CategorySet::Texture, kNoRows);

namespace {
// Holds pointers, so the descriptions must be defined above it. A type left out still compiles and
// can be named directly, but is absent from the table object below. The unnamed namespace lets
// each source file have its own kTypes without a clash.
const TypeDesc *const kTypes[] = {
    &ND_geompropvalue_float,
    &ND_geompropvalue_color3,
    &ND_geompropvalue_color4,
    &ND_geompropvalue_vector2,
    &ND_geompropvalue_vector3,
    &ND_geompropvalue_vector4,
    &ND_geompropvalue_string,
    &ND_geompropvalue_boolean,
    &ND_geompropvalue_integer,
    &ND_UsdPrimvarReader_float,
    &ND_UsdPrimvarReader_vector2,
    &ND_UsdPrimvarReader_vector3,
    &ND_UsdPrimvarReader_vector4,
    &ND_UsdPrimvarReader_string,
    &ND_UsdPrimvarReader_boolean,
    &ND_UsdPrimvarReader_integer,
    &ND_place2d_vector2,
    &ND_geomcolor_float,
    &ND_geomcolor_color3,
    &ND_geomcolor_color4,
    &ND_texcoord_vector2,
    &ND_texcoord_vector3,
    &ND_position_vector3,
    &ND_normal_vector3,
    &ND_tangent_vector3,
    &ND_time_float,
    &ND_frame_float,
};
} // namespace

constinit const TableFile kGeometryNodeTypesFile = tableFile("GeometryNodeTypes", kTypes);

} // namespace StubDesc::ShaderNode
