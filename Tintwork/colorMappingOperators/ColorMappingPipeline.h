#pragma once
// Colour-mapping pipelines: a pipeline is held by its last operator (null:
// empty). Building links operators first to last and inserts the display
// converters where one operator's output encoding differs from the next
// one's input; the default pipeline carries the same six ids throughout a
// process; overrides reach the overridable settings of every operator of a
// type, first operator first.

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/string/String.h"
#include "Tintwork/colorMappingOperators/ColorMappingOperator.h"

namespace Norix {

using ColorMappingPipeline = SharedPtr<UnaryColorMappingOperator>;

/// SimpleExposure, WhiteBalance, GreenMagentaTint, Contrast, Saturation,
/// AcesOt, with one id per type for the whole process.
TINTWORK_API ColorMappingPipeline createDefaultPipeline();
/// Links the operators in order (overwriting their predecessors) and puts a
/// LinearToSrgb operator before an sRGB input (also at the start) and an
/// SrgbToLinear one before a linear input after an sRGB output.
TINTWORK_API ColorMappingPipeline linkPipeline(ArrayView<const ColorMappingPipeline> operators);
/// New default operators of the named types, linked; an unknown type throws
/// "The color-mapping pipeline data is corrupted.".
TINTWORK_API ColorMappingPipeline createPipeline(ArrayView<const String> typeNames);
/// The operators first to last.
TINTWORK_API Stack<ColorMappingPipeline> getPipelineOperators(const ColorMappingPipeline& pipeline);
/// No id occurs twice along the chain (true for an empty one).
TINTWORK_API bool hasUniqueIds(const ColorMappingPipeline& pipeline);
/// The message of pipelines that cannot be built or read.
TINTWORK_API String pipelineCorruptedMessage();

/// Offers the overrides to every operator, first to last; an override taken
/// twice is ambiguous, one taken by none unmatched.
TINTWORK_API ToneMappingOverrideErrorInfo applyOverrides(const ColorMappingPipeline& pipeline,
                                                         Stack<ToneMappingPropertyOverride>& overrides);

} // namespace Norix
