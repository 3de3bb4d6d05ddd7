#ifndef STUBDESC_SHADERNODE_SHADER_NODE_TYPES_H
#define STUBDESC_SHADERNODE_SHADER_NODE_TYPES_H

// Every table file of the shader-node descriptions, in registration order.

#include "shadernode/ImageNodeTypes.h"
#include "shadernode/ShadingNodeTypes.h"
#include "shadernode/GeometryNodeTypes.h"
#include "shadernode/ChannelNodeTypes.h"
#include "shadernode/ConstantNodeTypes.h"
#include "shadernode/ArithmeticNodeTypes.h"
#include "shadernode/MathNodeTypes.h"
#include "shadernode/VectorMatrixNodeTypes.h"
#include "shadernode/AdjustmentNodeTypes.h"
#include "shadernode/ConditionalNodeTypes.h"
#include "shadernode/ProceduralNodeTypes.h"
#include "shadernode/CompositingNodeTypes.h"

namespace StubDesc::ShaderNode {

/// The table files above, in registration order.
inline constexpr const TableFile *kShaderNodeTableFiles[] = {
    &kImageNodeTypesFile,
    &kShadingNodeTypesFile,
    &kGeometryNodeTypesFile,
    &kChannelNodeTypesFile,
    &kConstantNodeTypesFile,
    &kArithmeticNodeTypesFile,
    &kMathNodeTypesFile,
    &kVectorMatrixNodeTypesFile,
    &kAdjustmentNodeTypesFile,
    &kConditionalNodeTypesFile,
    &kProceduralNodeTypesFile,
    &kCompositingNodeTypesFile,
};

} // namespace StubDesc::ShaderNode

#endif // STUBDESC_SHADERNODE_SHADER_NODE_TYPES_H
