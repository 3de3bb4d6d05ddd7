#pragma once
// A model in one container file: every model stream is a data stream of a
// BinaryContainer, written with the binary serializer, and the stream
// ".model-descriptor" (content version 20211214) holds the content type, the
// version and the features a reader must activate. A model saved to a path
// is written to a temporary file beside it and renamed over the path when
// the writer finalizes, so a failed or abandoned save keeps the old file.

#include <variant>

#include "NorixLib/io/BinaryContainer.h"
#include "NorixLib/model/io/ModelContainer.h"

namespace Norix {

class NORIX_API ModelBinaryContainer final : public ModelContainer {
public:
    /// Empty (std::monostate) once a stream has been handed to a backend.
    using Source = std::variant<std::monostate, Io::Path, AutoPtr<Io::SeekableBinaryInputStream>,
                                AutoPtr<Io::SeekableBinaryOutputStream>>;

    static constexpr int32_t kDescriptorVersion = 20211214;

    explicit ModelBinaryContainer(const Io::Path& path);
    /// Opens for reading once.
    explicit ModelBinaryContainer(AutoPtr<Io::SeekableBinaryInputStream> input);
    /// Opens for writing once.
    explicit ModelBinaryContainer(AutoPtr<Io::SeekableBinaryOutputStream> output);
    ~ModelBinaryContainer() override;

    /// For writers created afterwards.
    void setCompression(BinaryContainer::Compression compression) { m_compression = compression; }
    /// Reads the stored descriptor on its own (over an input stream this consumes it).
    FlatSet<String> getRequiredFeatures();

    class ReaderBackend;
    class WriterBackend;

private:
    SharedPtr<Detail::IModelReaderBackend> createReaderBackend() override;
    SharedPtr<Detail::IModelWriterBackend> createWriterBackend() override;

    SharedPtr<Source> m_source;
    Optional<BinaryContainer::Compression> m_compression;
};

namespace Detail {
/// The descriptor stream of an opened container; throws when it is absent,
/// mistyped or of another version.
NORIX_API ModelDescriptor readModelDescriptor(const BinaryContainer& container);
NORIX_API void serializeModelDescriptor(ISerializer& serializer, const ModelDescriptor& descriptor);
NORIX_API ModelDescriptor deserializeModelDescriptor(IDeserializer& deserializer);
} // namespace Detail

} // namespace Norix
