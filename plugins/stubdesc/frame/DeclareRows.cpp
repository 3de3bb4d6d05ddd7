/*
 * Turns constant parameter rows into calls on a parameter-list description. `declareRows` walks a
 * span in order, and `declareRow` picks the call from the row's kind, rebuilding colour, vector
 * and matrix defaults from the row's plain floats. A block row leads back into `declareRows`, so
 * nested spans come out as one flat sequence of calls. Nothing is remembered between rows; the
 * description passed in collects the result.
 */
#include "frame/DeclareRows.h"

#include "zuno/ZunoParameterListDesc.h"

namespace StubDesc {

namespace {

ZnUtils::Color colorOf(const ParamRow &r) { return {r.values[0], r.values[1], r.values[2]}; }
ZnUtils::AColor acolorOf(const ParamRow &r) { return {colorOf(r), r.values[3]}; }
ZnUtils::Vector vectorOf(const ParamRow &r) { return {r.values[0], r.values[1], r.values[2]}; }
ZnUtils::Vector vectorAt(const float *f) { return {f[0], f[1], f[2]}; }
// A null `wide` falls back to identity, so a zero matrix has to be asked for with `kZeroMatrix`.
// The nine floats are read in threes: `f + 3` starts the second column.
ZnUtils::Matrix matrixOf(const ParamRow &r) {
  const float *f = r.wide ? r.wide : kIdentityMatrix;
  return {vectorAt(f), vectorAt(f + 3), vectorAt(f + 6)};
}
// Floats 0 to 8 are the matrix columns and 9 to 11 the offset, so a default must point at twelve
// floats, not nine.
ZnUtils::Transform transformOf(const ParamRow &r) {
  const float *f = r.wide ? r.wide : kIdentityTransform;
  return {{vectorAt(f), vectorAt(f + 3), vectorAt(f + 6)}, vectorAt(f + 9)};
}

// The switch has no default branch: a new `RowCall` without a case here declares nothing and
// raises no error at run time.
void declareRow(ZnUtils::ZunoParameterListDesc &d, const ParamRow &r) {
  const char *n = r.name;
  switch (r.call) {
  case RowCall::Bool:
    d.addParamBool(n, r.number != 0, r.count, r.desc, r.guides);
    break;
  case RowCall::Int:
    d.addParamInt(n, r.number, r.count, r.desc, r.guides);
    break;
  case RowCall::Float:
    d.addParamFloat(n, r.values[0], r.count, r.desc, r.guides);
    break;
  case RowCall::Double:
    d.addParamDouble(n, r.dvalue, r.count, r.desc, r.guides);
    break;
  case RowCall::String:
    d.addParamString(n, r.text, r.count, r.desc, r.guides);
    break;
  case RowCall::Color:
    d.addParamColor(n, colorOf(r), r.count, r.desc, r.guides);
    break;
  case RowCall::AColor:
    d.addParamAColor(n, acolorOf(r), r.count, r.desc, r.guides);
    break;
  case RowCall::Vector:
    d.addParamVector(n, vectorOf(r), r.count, r.desc, r.guides);
    break;
  case RowCall::Matrix:
    d.addParamMatrix(n, matrixOf(r), r.count, r.desc, r.guides);
    break;
  case RowCall::Transform:
    d.addParamTransform(n, r.number, transformOf(r), r.count, r.desc, r.guides);
    break;
  case RowCall::Plugin:
    d.addParamPlugin(n, r.id, r.count, r.desc, r.guides);
    break;
  case RowCall::Texture:
    // The fourth value is the alpha: {0, 0, 0, 1} arrives as black with alpha 1.
    d.addParamTexture(n, acolorOf(r), r.count, r.desc, r.guides);
    break;
  case RowCall::TextureNoDefault:
    d.addParamTexture(n, r.count, r.desc, r.guides);
    break;
  case RowCall::TextureFloat:
    d.addParamTextureFloat(n, r.values[0], r.count, r.desc, r.guides);
    break;
  case RowCall::TextureFloatNoDefault:
    d.addParamTextureFloat(n, r.count, r.desc, r.guides);
    break;
  case RowCall::TextureInt:
    d.addParamTextureInt(n, r.number, r.count, r.desc, r.guides);
    break;
  case RowCall::TextureIntNoDefault:
    d.addParamTextureInt(n, r.count, r.desc, r.guides);
    break;
  case RowCall::TextureVector:
    d.addParamTextureVector(n, vectorOf(r), r.count, r.desc, r.guides);
    break;
  case RowCall::TextureMatrix:
    d.addParamTextureMatrix(n, matrixOf(r), r.count, r.desc, r.guides);
    break;
  case RowCall::TextureTransform:
    d.addParamTextureTransform(n, transformOf(r), r.count, r.desc, r.guides);
    break;
  case RowCall::OutputTexture:
    d.addOutputParamTexture(n, r.desc, r.guides);
    break;
  case RowCall::OutputTextureFloat:
    d.addOutputParamTextureFloat(n, r.desc, r.guides);
    break;
  case RowCall::OutputTextureInt:
    d.addOutputParamTextureInt(n, r.desc, r.guides);
    break;
  case RowCall::OutputTextureVector:
    d.addOutputParamTextureVector(n, r.desc, r.guides);
    break;
  case RowCall::OutputTextureTransform:
    d.addOutputParamTextureTransform(n, r.desc, r.guides);
    break;
  case RowCall::Generic:
    // `number` is the parameter type here, not a default: a `kListType` row passes 12.
    d.addParam(n, r.number, r.count, r.desc, r.guides);
    break;
  case RowCall::Alias:
    // On an alias row `text` holds the alias and `name` the parameter that gets it.
    d.setParamAliases(n, r.text);
    break;
  case RowCall::Block:
    // Recursing here keeps the block's rows at this point in the order. A null block is skipped; a
    // span must not reach itself through its blocks, since nothing bounds the depth.
    if (r.block)
      declareRows(d, *r.block);
    break;
  }
}

} // namespace

void declareRows(ZnUtils::ZunoParameterListDesc &desc, const RowSpan &rows) {
  for (size_t i = 0; i < rows.count; ++i)
    declareRow(desc, rows.rows[i]);
}

} // namespace StubDesc
