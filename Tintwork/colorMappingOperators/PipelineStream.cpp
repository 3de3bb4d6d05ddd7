// The stored forms of a pipeline: the model-container stream, its Base64
// text, and the deep copy that goes through the stream.

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/model/io/DataObjectConverter.h"
#include "NorixLib/model/io/ModelBinaryContainer.h"
#include "NorixLib/model/io/ModelContainerFeatures.h"
#include "NorixLib/utility/Base64.h"
#include "Tintwork/colorMappingOperators/ColorMappingPipeline.h"
#include "Tintwork/colorMappingOperators/ObsoleteColorMappingOperators.h"

namespace Norix {
namespace {

// Writer and reader both pass this type, the version and the stream name below; changing one of
// them cuts off pipelines stored earlier.
const char16_t* const kContentType = u"application/vnd.pellam.irrin.color-mapping";
constexpr int32_t kVersion = 20220120;
const char16_t* const kStreamName = u"pipeline";

Io::ContentType contentType() { return Io::ContentType(String(kContentType)); }

} // namespace

void serializePipelineToStream(EntityHolder<const IColorMappingOperator> pipeline, Io::SeekableBinaryOutputStream& out) {
    // The container owns only the forwarding wrapper, so the caller's stream outlives it and stays
    // the caller's to close.
    ModelBinaryContainer container(AutoPtr<Io::SeekableBinaryOutputStream>(new Io::ForwardingSeekableBinaryOutputStream(out)));
    container.setCompression(BinaryContainer::Compression::Deflate);
    // Features are added before the container is opened. The stored type definitions describe the
    // data as it was when written, which the reading side pairs with a type converter.
    container.features.addFeature(makeSharedPtr<ModelContainerFeature::TypeDefinitions>(
        DataObjects::TypeCatalog::DefinitionsFormatVersion::v1));
    ModelWriter writer = container.openForWriting(contentType(), kVersion);
    writer.serializeToStream<IColorMappingOperator>(Io::Path(String(kStreamName)),
                                                    pipeline);
    writer.finalize();
}

ColorMappingPipeline deserializePipelineFromStream(Io::SeekableBinaryInputStream& in, String& log) {
    ModelBinaryContainer container(AutoPtr<Io::SeekableBinaryInputStream>(new Io::ForwardingSeekableBinaryInputStream(in)));
    container.features.addFeature(
        makeSharedPtr<ModelContainerFeature::TypeConversion>(makeSharedPtr<DataObjectConverter>()));
    // The logger holds a reference to the caller's log; that works because the container does not
    // outlive this call.
    container.features.addFeature(makeSharedPtr<ModelContainerFeature::SerializationLogger>(
        Function<void(StringView)>([&log](StringView message) { log << message << u"\n"; })));
    ColorMappingPipeline pipeline;
    {
        ModelReader reader = container.openForReading(contentType(), kVersion, kVersion);
        reader.deserializeFromStream<IColorMappingOperator>(Io::Path(String(kStreamName)), pipeline);
        reader.finalize();
    }
    // Runs only after the reader is finalized and gone, when the whole chain has been loaded and
    // its links can be rewritten.
    const Stack<String> removed = removeObsoleteOperatorsFromPipeline(pipeline);
    if (!removed.isEmpty()) {
        // Assigns rather than appends, so messages collected during the read are discarded in
        // favour of the removal notice.
        log = describeRemovedObsoleteOperators(removed);
    }
    return pipeline;
}

String serializePipelineToString(EntityHolder<const IColorMappingOperator> pipeline) {
    Io::ArrayOutputStream out;
    serializePipelineToStream(std::move(pipeline), out);
    // Only a view into out, which therefore has to live until the encoding is done.
    const ArrayView<const std::byte> bytes = out.data();
    return Base64::encode(bytes.data(), int64_t(bytes.size()));
}

// Empty text means the default pipeline and leaves the log untouched; text that is not valid
// Base64 throws before any container is opened.
ColorMappingPipeline deserializePipelineFromString(const String& text, String& log) {
    if (text.isEmpty()) {
        return createDefaultPipeline();
    }
    Array<std::byte> bytes;
    if (!Base64::decode(text, bytes)) {
        throw Exception(pipelineCorruptedMessage());
    }
    Io::MemoryInputStream in(bytes.data(), int64_t(bytes.size()));
    return deserializePipelineFromStream(in, log);
}

// Copies by writing and reading back, so the copy holds what the stored form carries and shares no
// operator objects with the source. Read messages are dropped.
ColorMappingPipeline createPipelineDeepCopy(ColorMappingPipeline pipeline) {
    Io::ArrayOutputStream out;
    serializePipelineToStream(pipeline, out);
    const ArrayView<const std::byte> bytes = out.data();
    Io::MemoryInputStream in(bytes.data(), int64_t(bytes.size()));
    String discarded;
    return deserializePipelineFromStream(in, discarded);
}

} // namespace Norix
