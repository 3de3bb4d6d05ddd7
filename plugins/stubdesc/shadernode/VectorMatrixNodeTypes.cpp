/*
 * Builds the constant descriptions of the vector and matrix node types. Arrays of parameter rows
 * come first; describe() then joins a name, a class id, a category set and one row array into a
 * TypeDesc, and kTypes gathers the addresses for the exported table. Types with identical inputs
 * share one row array, so editing a row changes every type that uses it. constinit makes the
 * compiler reject a description that would need run-time initialisation, so nothing here depends
 * on the initialisation order of other sources.
 */
#include "shadernode/VectorMatrixNodeTypes.h"

#include "shadernode/CategorySets.h"
#include "zuno/PluginCategory.h"

namespace StubDesc::ShaderNode {

using namespace StubDesc::Rows;

namespace {
// Serves both the vector2 and the vector3 types, since their zero defaults coincide: (0, 0, 0, 1)
// either way. A unit default would differ, (1, 1, 0, 1) against (1, 1, 1, 1), and would need
// separate arrays.
constexpr ParamRow kNormalizeVector2Rows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 1.0f}),
};
// All four components belong to a vector4 value, so its zero default has 0 in the fourth place,
// where the shorter vectors carry a fixed 1.
constexpr ParamRow kNormalizeVector4Rows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 0.0f}),
};
// Shared by the dot products of vector2 and vector3 and by the cross product, which all take two
// vectors defaulting to (0, 0, 0, 1).
constexpr ParamRow kDotproductVector2Rows[] = {
    Texture("in1", {0.0f, 0.0f, 0.0f, 1.0f}),
    Texture("in2", {0.0f, 0.0f, 0.0f, 1.0f}),
};
constexpr ParamRow kDotproductVector4Rows[] = {
    Texture("in1", {0.0f, 0.0f, 0.0f, 0.0f}),
    Texture("in2", {0.0f, 0.0f, 0.0f, 0.0f}),
};
constexpr ParamRow kTransformmatrixVector3Rows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 1.0f}),
    TextureMatrix("mat", kIdentityMatrix),
};
// The vector stays a three-component one with 1 in the fourth place; only the matrix input
// changes, from a matrix row to a transform row with an offset.
constexpr ParamRow kTransformmatrixVector3M4Rows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 1.0f}),
    TextureTransform("mat", kIdentityTransform),
};
constexpr ParamRow kTransformmatrixVector4Rows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 0.0f}),
    TextureTransform("mat", kIdentityTransform),
};
// Used by transpose, determinant and inverse alike. The identity is a default that each of them
// can work on: its determinant is 1 and it is its own inverse, whereas a zero matrix has no
// inverse.
constexpr ParamRow kTransposeMatrix33Rows[] = {
    TextureMatrix("in", kIdentityMatrix),
};
constexpr ParamRow kTransposeMatrix44Rows[] = {
    TextureTransform("in", kIdentityTransform),
};
constexpr ParamRow kRotate2dVector2Rows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 1.0f}),
    TextureFloat("amount", 0.0f),
};
// The axis starts as (0, 1, 0), the unit y direction. valueInput() could not yield this, because
// it puts the same level in x, y and z, and a zero axis would give no direction to rotate about.
constexpr ParamRow kRotate3dVector3Rows[] = {
    Texture("in", {0.0f, 0.0f, 0.0f, 1.0f}),
    TextureFloat("amount", 0.0f),
    Texture("axis", {0.0f, 1.0f, 0.0f, 1.0f}),
};
} // namespace

// The declaration in the included header gives this const definition external linkage. The name
// string is separate from the identifier, so a rename has to change both.
constinit const TypeDesc ND_normalize_vector2 =
    describe("ND_normalize_vector2", 0xD5396348ull, CategorySet::Texture, rowsOf(kNormalizeVector2Rows));
constinit const TypeDesc ND_normalize_vector3 =
    describe("ND_normalize_vector3", 0x4FA4FE7Aull, CategorySet::Texture, rowsOf(kNormalizeVector2Rows));
constinit const TypeDesc ND_normalize_vector4 =
    describe("ND_normalize_vector4", 0xE33BD887ull, CategorySet::Texture, rowsOf(kNormalizeVector4Rows));
constinit const TypeDesc ND_magnitude_vector2 =
    describe("ND_magnitude_vector2", 0xE244B3C4ull, CategorySet::Texture, rowsOf(kNormalizeVector2Rows));
constinit const TypeDesc ND_magnitude_vector3 =
    describe("ND_magnitude_vector3", 0x00664D53ull, CategorySet::Texture, rowsOf(kNormalizeVector2Rows));
constinit const TypeDesc ND_magnitude_vector4 =
    describe("ND_magnitude_vector4", 0x1B273398ull, CategorySet::Texture, rowsOf(kNormalizeVector4Rows));
constinit const TypeDesc ND_dotproduct_vector2 =
    describe("ND_dotproduct_vector2", 0x64FAFC9Eull, CategorySet::Texture, rowsOf(kDotproductVector2Rows));
constinit const TypeDesc ND_dotproduct_vector3 =
    describe("ND_dotproduct_vector3", 0xF6A1269Bull, CategorySet::Texture, rowsOf(kDotproductVector2Rows));
constinit const TypeDesc ND_dotproduct_vector4 =
    describe("ND_dotproduct_vector4", 0x16FD9B84ull, CategorySet::Texture, rowsOf(kDotproductVector4Rows));
constinit const TypeDesc ND_crossproduct_vector3 =
    describe("ND_crossproduct_vector3", 0x34C65BE0ull, CategorySet::Texture, rowsOf(kDotproductVector2Rows));
constinit const TypeDesc ND_transformmatrix_vector3 =
    describe("ND_transformmatrix_vector3", 0x30C2D944ull, CategorySet::Color, rowsOf(kTransformmatrixVector3Rows));
constinit const TypeDesc ND_transformmatrix_vector3M4 =
    describe("ND_transformmatrix_vector3M4", 0x0C83B0A0ull, CategorySet::Color,
             rowsOf(kTransformmatrixVector3M4Rows));
constinit const TypeDesc ND_transformmatrix_vector4 =
    describe("ND_transformmatrix_vector4", 0xB4F354BFull, CategorySet::Color, rowsOf(kTransformmatrixVector4Rows));
constinit const TypeDesc ND_transpose_matrix33 =
    describe("ND_transpose_matrix33", 0x6CCA13AAull, CategorySet::Matrix, rowsOf(kTransposeMatrix33Rows));
constinit const TypeDesc ND_transpose_matrix44 =
    describe("ND_transpose_matrix44", 0x2D0F5D12ull, CategorySet::Transform, rowsOf(kTransposeMatrix44Rows));
// Takes the same matrix row as the transpose but gets the Float set, so the category set cannot be
// derived from the input rows.
constinit const TypeDesc ND_determinant_matrix33 =
    describe("ND_determinant_matrix33", 0xA39156C4ull, CategorySet::Float, rowsOf(kTransposeMatrix33Rows));
constinit const TypeDesc ND_invertmatrix_matrix33 =
    describe("ND_invertmatrix_matrix33", 0x166F24ACull, CategorySet::Matrix, rowsOf(kTransposeMatrix33Rows));
constinit const TypeDesc ND_invertmatrix_matrix44 =
    describe("ND_invertmatrix_matrix44", 0xEECE2C82ull, CategorySet::Transform, rowsOf(kTransposeMatrix44Rows));
constinit const TypeDesc ND_rotate2d_vector2 =
    describe("ND_rotate2d_vector2", 0x938B1B73ull, CategorySet::Color, rowsOf(kRotate2dVector2Rows));
constinit const TypeDesc ND_rotate3d_vector3 =
    describe("ND_rotate3d_vector3", 0xB75C7B57ull, CategorySet::Color, rowsOf(kRotate3dVector3Rows));

namespace {
// Registration order. A Library enumerates the latest registration first, so the later entries
// here are visited before the earlier ones. A type that is defined above but not entered here is
// not part of the exported table.
const TypeDesc *const kTypes[] = {
    &ND_normalize_vector2,
    &ND_normalize_vector3,
    &ND_normalize_vector4,
    &ND_magnitude_vector2,
    &ND_magnitude_vector3,
    &ND_magnitude_vector4,
    &ND_dotproduct_vector2,
    &ND_dotproduct_vector3,
    &ND_dotproduct_vector4,
    &ND_crossproduct_vector3,
    &ND_transformmatrix_vector3,
    &ND_transformmatrix_vector3M4,
    &ND_transformmatrix_vector4,
    &ND_transpose_matrix33,
    &ND_transpose_matrix44,
    &ND_determinant_matrix33,
    &ND_invertmatrix_matrix33,
    &ND_invertmatrix_matrix44,
    &ND_rotate2d_vector2,
    &ND_rotate3d_vector3,
};
} // namespace

constinit const TableFile kVectorMatrixNodeTypesFile = tableFile("VectorMatrixNodeTypes", kTypes);

} // namespace StubDesc::ShaderNode
