#pragma once
// Colour-mapping pipelines: a pipeline is held by its last operator (empty:
// no pipeline). Building links operators first to last and inserts the
// display converters where one operator's output encoding differs from the
// next one's input; the default pipeline carries the same six ids
// throughout a process; overrides reach the overridable settings of every
// operator of a type, first operator first. The data-object form is one copy
// of each operator's data, first operator first, with empty predecessors.

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/io/BinaryStream.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/string/String.h"
#include "Tintwork/colorMappingOperators/ColorMappingOperator.h"

namespace Norix {

/// Whether the data-object form keeps the hidden operators (converters,
/// identity).
enum class HiddenItemsTreatment : int32_t { Exclude = 0, Include = 1 };

/// SimpleExposure, WhiteBalance, GreenMagentaTint, Contrast, Saturation,
/// AcesOt, with one id per type for the whole process.
TINTWORK_API ColorMappingPipeline createDefaultPipeline();
/// Links the operators in order (overwriting their predecessors) and puts a
/// LinearToSrgb operator before an sRGB input (also at the start) and an
/// SrgbToLinear one before a linear input after an sRGB output.
TINTWORK_API ColorMappingPipeline linkPipeline(ArrayView<const ColorMappingPipeline> operators);
/// New operators made by the factory from the data objects (their ids kept),
/// linked as `linkPipeline` does; a type the factory does not know throws
/// "The color-mapping pipeline data is corrupted.".
TINTWORK_API ColorMappingPipeline createPipeline(ArrayView<const GenericObject> data);
/// A new chain of new operators with every id and setting (written to a
/// stream and read back).
TINTWORK_API ColorMappingPipeline createPipelineDeepCopy(ColorMappingPipeline pipeline);
/// One copy of each operator's data, first operator first, "predecessor"
/// emptied; hidden operators left out under `Exclude`.
TINTWORK_API Stack<GenericObject> convertPipelineToDataObjects(EntityHolder<const IColorMappingOperator> pipeline,
                                                               HiddenItemsTreatment treatment);
/// Gives the last object to the last operator, the one before it to its
/// predecessor, and so on (each through `update`). A list longer than the
/// chain, or an object of another type than its operator's data, throws
/// "The color-mapping pipeline data is corrupted." before anything changes.
TINTWORK_API void updatePipelineWithData(ColorMappingPipeline pipeline, const Stack<GenericObject>& data);
/// Same types pairwise and equal leaf properties, "predecessor" and "id" aside.
TINTWORK_API bool areOperatorsDataSame(ArrayView<const GenericObject> a, ArrayView<const GenericObject> b);
/// The visible operators' data compared (converters and ids never differ).
TINTWORK_API bool arePipelinesSame(EntityHolder<const IColorMappingOperator> a, EntityHolder<const IColorMappingOperator> b);
/// Another count, or another id at some position.
TINTWORK_API bool hasPipelineTopologyChanged(ArrayView<const GenericObject> a, ArrayView<const GenericObject> b);
/// The operators first to last.
TINTWORK_API Stack<ColorMappingPipeline> getPipelineOperators(const ColorMappingPipeline& pipeline);
/// No id occurs twice along the chain (true for an empty one).
TINTWORK_API bool hasUniqueIds(EntityHolder<const IColorMappingOperator> pipeline);
/// The message of pipelines that cannot be built or read.
TINTWORK_API String pipelineCorruptedMessage();

/// Offers the overrides to every operator, first to last; an override taken
/// twice is ambiguous, one taken by none unmatched.
TINTWORK_API ToneMappingOverrideErrorInfo applyOverrides(ColorMappingPipeline pipeline,
                                                         Stack<ToneMappingPropertyOverride>& overrides);

/// The pipeline stream: a model container ("application/vnd.pellam.irrin.color-mapping",
/// version 20220120, deflated) whose stream "pipeline" holds the reference
/// to the last operator.
TINTWORK_API void serializePipelineToStream(EntityHolder<const IColorMappingOperator> pipeline,
                                            Io::SeekableBinaryOutputStream& out);
/// Reads a pipeline stream; the container's messages are appended to `log`
/// (each with "\n"), which is replaced by the legacy-operator text when
/// legacy operators were removed. Container errors pass to the caller.
TINTWORK_API ColorMappingPipeline deserializePipelineFromStream(Io::SeekableBinaryInputStream& in, String& log);
/// The Base64 text of the pipeline stream.
TINTWORK_API String serializePipelineToString(EntityHolder<const IColorMappingOperator> pipeline);
/// The empty text gives a new default pipeline; text that is no padded
/// Base64 throws "The color-mapping pipeline data is corrupted.".
TINTWORK_API ColorMappingPipeline deserializePipelineFromString(const String& text, String& log);

} // namespace Norix
