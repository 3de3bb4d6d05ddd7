/*
 * Stores a model in a binary container, as named streams plus a descriptor stream that marks the
 * container as a model and lists the features needed to read it. The container object merely holds
 * the source, a path or a stream, and shares it with the reader and writer backends it creates;
 * they open the storage in initialize. Reading checks the descriptor first, then activates
 * features, serves streams and ends with finalize. Writing goes the other way: features start,
 * streams are added, and writeDescriptor comes last and commits the result. A stream source is
 * used up by the first opening, a path can be opened again.
 */
#include "NorixLib/model/io/ModelBinaryContainer.h"

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/FileSystem.h"
#include "NorixLib/model/io/ModelContainerFeatures.h"
#include "NorixLib/platform/Uuid.h"

namespace Norix {

namespace {

using Detail::ModelDescriptor;
using Detail::ModelContainerFeatureList;

const Io::Path kDescriptorStream{String(ModelStreams::kModelDescriptor)};

// A path is left in place and can be opened many times. An input stream is moved out and the
// source set to monostate, so a second call ends in the exception below, as does an output stream.
AutoPtr<BinaryContainer> openStorageForReading(ModelBinaryContainer::Source& source) {
    if (const auto* path = std::get_if<Io::Path>(&source)) {
        return makeAutoPtr<BinaryContainer>(*path, BinaryContainer::Open::Read);
    }
    if (auto* input = std::get_if<AutoPtr<Io::SeekableBinaryInputStream>>(&source)) {
        // The stream has to be moved out before the source is reassigned, since that assignment
        // destroys the alternative that input points to.
        AutoPtr<Io::SeekableBinaryInputStream> stream = std::move(*input);
        source = std::monostate();
        return makeAutoPtr<BinaryContainer>(std::move(stream));
    }
    throw Exception(u"The model container cannot be opened for reading.");
}

// A missing content type matches nothing.
bool sameText(const Optional<Io::ContentType>& record, const char16_t* expected) {
    return record.hasValue() && StringView::equalsCi(record->text().view(), StringView(expected));
}

} // namespace

namespace Detail {

// The order of the fields is part of the format: deserializeModelDescriptor reads content type,
// version and features in the same sequence, so both must change together.
void serializeModelDescriptor(ISerializer& serializer, const ModelDescriptor& descriptor) {
    SerializationVisitor visitor(serializer);
    // namedValue also fills values when reading, so it is given local copies instead of parts of
    // the const descriptor.
    String contentType = descriptor.contentType.text();
    int32_t version = descriptor.version;
    visitor.namedValue("contentType", contentType);
    visitor.namedValue("version", version);
    serializer.enterList("requiredFeatures", descriptor.requiredFeatures.size());
    for (const String& name : descriptor.requiredFeatures) {
        String item = name;
        visitor.namedValue("item", item);
    }
    serializer.exitGroup("requiredFeatures", ISerializer::GroupType::List);
}

ModelDescriptor deserializeModelDescriptor(IDeserializer& deserializer) {
    SerializationVisitor visitor(deserializer);
    ModelDescriptor descriptor;
    String contentType;
    visitor.namedValue("contentType", contentType);
    descriptor.contentType = Io::ContentType(std::move(contentType));
    visitor.namedValue("version", descriptor.version);
    // Items are read one by one, so a stored count larger than the data
    // fails at the end of the stream instead of reserving anything.
    const int32_t count = deserializer.enterList("requiredFeatures");
    // A negative count means that the number of items isn't known in advance, and reading goes on
    // to the end of the group. With a count of 2 the loop runs for i = 0 and 1; with 0 it doesn't
    // run. Names go into a set, so repeated ones collapse into one.
    for (int32_t i = 0; count < 0 ? !deserializer.isEndOfGroup("requiredFeatures") : i < count; ++i) {
        String item;
        visitor.namedValue("item", item);
        descriptor.requiredFeatures.insert(std::move(item));
    }
    deserializer.exitGroup("requiredFeatures", IDeserializer::GroupType::List);
    return descriptor;
}

// Tests the stream's name, type and version before parsing any of its content. The version must be
// equal to kDescriptorVersion, so older, newer and missing ones are all refused. The version field
// inside the descriptor is a separate number, returned to the caller untested.
ModelDescriptor readModelDescriptor(const BinaryContainer& container) {
    const SharedPtr<BinaryContainer::DataStream> stream = container.getDataStreamList().getStream(kDescriptorStream);
    if (!stream || !sameText(stream->getContentType(), ModelStreams::kModelDescriptorType)) {
        throw Exception(u"The binary container does not contain a model.");
    }
    const Optional<int32_t> version = stream->getContentVersion();
    if (!version.hasValue() || *version != ModelBinaryContainer::kDescriptorVersion) {
        throw Exception(u"The binary container contains a model of unsupported version.");
    }
    AutoPtr<Io::BinaryInputStream> data = stream->openForReading();
    BinaryDeserializer deserializer(*data, stream->getSize());
    return deserializeModelDescriptor(deserializer);
}

} // namespace Detail

// ---- reading ----------------------------------------------------------------

class ModelBinaryContainer::ReaderBackend final : public Detail::IModelReaderBackend {
public:
    explicit ReaderBackend(SharedPtr<Source> source) : m_source(std::move(source)) {}

    // The order matters: the descriptor comes from the open container, and the features need its
    // list of required names. Implicit features are added before the list is moved into the
    // member. initializeReading receives this backend, so container, descriptor and features are
    // all in place by then.
    void initialize(ModelContainerFeatureList features) override {
        m_container = openStorageForReading(*m_source);
        m_descriptor = Detail::readModelDescriptor(*m_container);
        ModelContainerFeature::addImplicitFeatures(features);
        m_features.emplace(std::move(features));
        m_features->initializeReading(*this, m_descriptor->requiredFeatures);
    }

    // Features finish first, while the container and descriptor they can reach through this
    // backend still exist. The test lets this run after an initialize that failed early, or a
    // second time, without effect on features.
    void finalize() override {
        if (m_features.hasValue()) {
            m_features->finalizeReading(*this);
        }
        m_features.reset();
        m_descriptor.reset();
        m_container = nullptr;
    }

    ModelContainerFlavor getFlavor() const override { return ModelContainerFlavor::Binary; }
    bool hasFeature(StringView name) const override {
        return m_features.hasValue() && m_features->hasActiveFeature(name);
    }
    // Answers from the names stored in the file, while hasFeature asks which features are active
    // in this session.
    bool isFeatureRequired(StringView name) const override {
        return m_descriptor.hasValue() && m_descriptor->requiredFeatures.contains(String(name));
    }
    // Valid between initialize and finalize alone, as the descriptor is absent outside of them.
    // The reference ends with finalize.
    const Detail::ModelDescriptor& getModelDescriptor() const override { return *m_descriptor; }
    // The descriptor stream is in the same list, so it is counted here and appears in getStreams
    // as well.
    Optional<int32_t> getStreamCount() const override { return container().getDataStreamList().size(); }

    bool hasStream(const Io::Path& name, const Optional<Io::ContentType>& contentType) const override {
        const SharedPtr<BinaryContainer::DataStream> stream = container().getDataStreamList().getStream(name);
        if (!stream) return false;
        if (!contentType.hasValue()) return true;
        const Optional<Io::ContentType> stored = stream->getContentType();
        // When a type is asked for, a stream stored without one doesn't match.
        return stored.hasValue() && Detail::sameContentType(*stored, *contentType);
    }

    Stack<std::pair<Io::Path, Io::ContentType>> getStreams() const override {
        Stack<std::pair<Io::Path, Io::ContentType>> streams;
        for (const SharedPtr<BinaryContainer::DataStream>& stream : container().getDataStreamList()) {
            const Optional<Io::Path> name = stream->getName();
            const Optional<Io::ContentType> type = stream->getContentType();
            // A stream without a name or type is still listed, with an empty value in its place,
            // so the result has as many entries as getStreamCount reports.
            streams.push({name.hasValue() ? *name : Io::Path(), type.hasValue() ? *type : Io::ContentType()});
        }
        return streams;
    }

    // Runs the body on a stream after checking that it exists and has the expected type. Needs a
    // finished or running initialize, since the features are used without a test. The deserializer
    // lives just as long as the call, so the body must not keep a reference to it.
    void openStreamForReading(const Io::Path& name, const Io::ContentType& contentType, const Body& body) override {
        const SharedPtr<BinaryContainer::DataStream> stream = container().getDataStreamList().getStream(name);
        if (!stream) {
            throw Exception(String(u"Stream ") << name.genericStr().view().quoted() << u" does not exist.");
        }
        const Optional<Io::ContentType> stored = stream->getContentType();
        if (!stored.hasValue() || !Detail::sameContentType(*stored, contentType)) {
            const String actual = stored.hasValue() ? stored->text() : String(u"(none)");
            throw Exception(String(u"Unexpected content type ") << actual.view().quoted() << u" of stream "
                                                                << name.genericStr().view().quoted() << u". Expected: "
                                                                << contentType.text().view().quoted() << u".");
        }
        AutoPtr<Io::BinaryInputStream> data = stream->openForReading();
        BinaryDeserializer deserializer(*data, stream->getSize());
        // Features get hold of the deserializer before the body reads its first value, so what
        // they add or change applies to the whole stream.
        m_features->decorateReader(deserializer);
        // Gives code called by the body a way to the underlying data stream through the
        // deserializer's contexts. The attached pointer doesn't own the stream; the local shared
        // pointer keeps it alive.
        deserializer.contexts().attach<BinaryContainer::DataStream>(stream.get());
        body(deserializer);
    }

    // The view doesn't own its bytes, so use it before finalize releases the container.
    ArrayView<const std::byte> getPreviewData() const override { return container().getPreviewImage(); }

private:
    // Turns a call before initialize or after finalize into an exception instead of a null access.
    const BinaryContainer& container() const {
        if (!m_container) throw Exception(u"The model container is not open.");
        return *m_container;
    }

    SharedPtr<Source> m_source;
    AutoPtr<BinaryContainer> m_container;
    Optional<Detail::ModelDescriptor> m_descriptor;
    Optional<ModelContainerFeatureList> m_features;
};

// ---- writing ----------------------------------------------------------------

class ModelBinaryContainer::WriterBackend final : public Detail::IModelWriterBackend {
public:
    WriterBackend(SharedPtr<Source> source, Optional<BinaryContainer::Compression> compression)
        : m_source(std::move(source)), m_compression(compression) {}

    /// An uncommitted save leaves nothing behind: its temporary file goes.
    ~WriterBackend() override {
        // The container goes first so that its file is closed before it is removed; some platforms
        // refuse to delete an open file. The name is empty after a commit and when writing to a
        // stream, and then nothing is removed.
        m_container = nullptr;
        if (!m_temporary.genericStr().isEmpty()) {
            Io::removeFile(m_temporary);
        }
    }

    void initialize(ModelContainerFeatureList features, Detail::ModelDescriptor descriptor) override {
        openStorage();
        ModelContainerFeature::addImplicitFeatures(features);
        m_features.emplace(std::move(features));
        // Replaces whatever list the caller's descriptor carried: the features that take part in
        // this save decide what a reader will need.
        descriptor.requiredFeatures = m_features->initializeWriting(*this);
        m_descriptor.emplace(std::move(descriptor));
    }

    // Completes the save, and no streams can be added afterwards. Features finish first because
    // they may still write through this backend. The descriptor follows, then the container is
    // finalized and closed, and at last the file takes its final name.
    void writeDescriptor() override {
        m_features->finalizeWriting(*this);
        m_features.reset();
        const SharedPtr<BinaryContainer::DataStream> stream = m_container->getDataStreamList().addStream(kDescriptorStream);
        stream->setContentType(Io::ContentType(String(ModelStreams::kModelDescriptorType)));
        stream->setContentVersion(kDescriptorVersion);
        {
            AutoPtr<Io::BinaryOutputStream> data = stream->openForWriting(m_compression);
            // Unlike in openStreamForWriting, no feature decorates this serializer. The reader has
            // to parse the descriptor before it knows which features to activate, so it must stay
            // plain.
            BinarySerializer serializer(*data);
            Detail::serializeModelDescriptor(serializer, *m_descriptor);
        }
        m_descriptor.reset();
        m_container->finalize();
        // Closes the temporary file before it is moved.
        m_container = nullptr;
        if (!m_temporary.genericStr().isEmpty()) {
            // Until this move an existing target keeps its old content. If the move fails,
            // m_temporary is still set and the destructor removes the file.
            if (!Io::moveFile(m_temporary, m_target, Io::CopyFile::Overwrite)) {
                throw Exception(String(u"Cannot replace the file ") << m_target.genericStr().view().quoted() << u".");
            }
            // Marks the save as committed; the destructor would otherwise try to remove the file
            // under its temporary name.
            m_temporary.clear();
        }
    }

    ModelContainerFlavor getFlavor() const override { return ModelContainerFlavor::Binary; }
    bool hasFeature(StringView name) const override {
        return m_features.hasValue() && m_features->hasActiveFeature(name);
    }

    void openStreamForWriting(const Io::Path& name, const Io::ContentType& contentType, const Body& body) override {
        if (!m_container) throw Exception(u"The model container is not open.");
        const SharedPtr<BinaryContainer::DataStream> stream = m_container->getDataStreamList().addStream(name);
        stream->setContentType(contentType);
        // The locals are destroyed in reverse order, so the serializer goes before the stream it
        // writes to.
        AutoPtr<Io::BinaryOutputStream> data = stream->openForWriting(m_compression);
        BinarySerializer serializer(*data);
        if (m_features.hasValue()) {
            m_features->decorateWriter(serializer);
        }
        serializer.contexts().attach<BinaryContainer::DataStream>(stream.get());
        body(serializer);
    }

    // Has to be called between initialize and writeDescriptor, while the container is open.
    void setPreviewData(Stack<std::byte> bytes) override {
        if (!m_container) throw Exception(u"The model container is not open.");
        m_container->setPreviewImage(std::move(bytes));
    }

private:
    void openStorage() {
        if (const auto* path = std::get_if<Io::Path>(m_source.get())) {
            m_target = *path;
            // The temporary file stands beside the target, so "dir/a.bin" is written as
            // "dir/a.bin.saving-" plus a new UUID. The same directory lets the move be a plain
            // rename, and the UUID keeps parallel saves apart. The name is stored before the file
            // is opened, so the destructor can clean up after a failed opening too.
            m_temporary = Io::Path(path->genericStr() + StringView(u".saving-") + generateUuidAsString().view());
            m_container = makeAutoPtr<BinaryContainer>(m_temporary, BinaryContainer::Open::Write);
            return;
        }
        if (auto* output = std::get_if<AutoPtr<Io::SeekableBinaryOutputStream>>(m_source.get())) {
            // A stream is written directly, without a temporary stage, so an abandoned save may
            // leave partial output in it. Emptying the source makes a second writer fail below.
            AutoPtr<Io::SeekableBinaryOutputStream> stream = std::move(*output);
            *m_source = std::monostate();
            m_container = makeAutoPtr<BinaryContainer>(std::move(stream));
            return;
        }
        // Reached with an input stream or a source that is already used up.
        throw Exception(u"The model container cannot be opened for writing.");
    }

    SharedPtr<Source> m_source;
    Optional<BinaryContainer::Compression> m_compression;
    Io::Path m_target;
    Io::Path m_temporary;
    AutoPtr<BinaryContainer> m_container;
    Optional<Detail::ModelDescriptor> m_descriptor;
    Optional<ModelContainerFeatureList> m_features;
};

// ---- the container ----------------------------------------------------------

ModelBinaryContainer::ModelBinaryContainer(const Io::Path& path) : m_source(makeSharedPtr<Source>(path)) {}
ModelBinaryContainer::ModelBinaryContainer(AutoPtr<Io::SeekableBinaryInputStream> input)
    : m_source(makeSharedPtr<Source>(std::move(input))) {}
ModelBinaryContainer::ModelBinaryContainer(AutoPtr<Io::SeekableBinaryOutputStream> output)
    : m_source(makeSharedPtr<Source>(std::move(output))) {}
ModelBinaryContainer::~ModelBinaryContainer() = default;

// Opens the storage just to read the descriptor and closes it on return. For a stream source this
// uses up the stream, so no reader can be initialized on it afterwards.
FlatSet<String> ModelBinaryContainer::getRequiredFeatures() {
    if (isOpenForWriting()) {
        throw Exception(u"The container is opened for writing!");
    }
    const AutoPtr<BinaryContainer> container = openStorageForReading(*m_source);
    return Detail::readModelDescriptor(*container).requiredFeatures;
}

// Opens nothing yet, so a bad path or a used source shows up in the backend's initialize.
SharedPtr<Detail::IModelReaderBackend> ModelBinaryContainer::createReaderBackend() {
    return SharedPtr<Detail::IModelReaderBackend>(makeSharedPtr<ReaderBackend>(m_source));
}

// The compression setting is copied into the backend, which applies it to the model's streams and
// the descriptor; changing it later doesn't affect a writer that already exists.
SharedPtr<Detail::IModelWriterBackend> ModelBinaryContainer::createWriterBackend() {
    return SharedPtr<Detail::IModelWriterBackend>(makeSharedPtr<WriterBackend>(m_source, m_compression));
}

} // namespace Norix
