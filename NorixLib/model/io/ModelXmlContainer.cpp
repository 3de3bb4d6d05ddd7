/*
 * Stores a model as an XML manifest plus one XML file per stream in a "streams" folder beside it.
 * Reading parses the manifest first, then starts the features, and opens a stream file when it is
 * asked for, checking its root attributes against the manifest entry. Writing sends each stream to
 * a temporary file and records a pending move; writeDescriptor finishes the features, writes the
 * manifest the same way and then carries out the moves. Both backends must be initialized before
 * streams are opened, and the two sides share the layout and checks in the helpers at the top.
 */
#include "NorixLib/model/io/ModelXmlContainer.h"

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/FileStream.h"
#include "NorixLib/io/FileSystem.h"
#include "NorixLib/model/io/ModelContainerFeatures.h"
#include "NorixLib/model/io/ModelXmlStreamOwner.h"
#include "NorixLib/platform/Uuid.h"

namespace Norix {

namespace {

using Detail::ModelContainerFeatureList;
using Entry = ModelXmlContainer::StreamEntry;
using Manifest = ModelXmlContainer::Manifest;

constexpr const char16_t* kManifestRoot = u"model-manifest";
constexpr const char16_t* kStreamRoot = u"model-stream";
constexpr auto kRead = XmlElementReader::ElementHandlingPolicy::ReadCompletely;

// The folder depends on the manifest's directory and not on its file name: "models/car.xml" and
// "models/bus.xml" both give "models/streams".
Io::Path streamFolderOf(const Io::Path& manifest) { return manifest.parentDirectory() / String(u"streams"); }

// Letter case is ignored, so "Mesh" and "mesh" are one stream. Lookup, replacement on writing and
// the check of a stream file's name must all use this same rule.
bool samePath(const Io::Path& a, const Io::Path& b) {
    return StringView::equalsCi(a.genericStr().view(), b.genericStr().view());
}

/// True when the relative path has a ".." component (it would climb out).
bool climbs(const Io::Path& path) {
    // Looks at whole components, so "a..b" and "..." pass. With "a/../b" the slash at index 4
    // closes the component that began at 2; its length is 2 and both characters are dots, so the
    // result is true.
    const StringView text = path.genericStr().view();
    int32_t start = 0;
    // Running to i == length closes the last component, which no slash follows: without that step
    // "a/.." would pass. The end test must come before text[i] to avoid indexing past the end.
    for (int32_t i = 0; i <= text.length(); ++i) {
        if (i == text.length() || text[i] == u'/') {
            if (i - start == 2 && text[start] == u'.' && text[start + 1] == u'.') return true;
            start = i + 1;
        }
    }
    return false;
}

/// Stream names stay inside the stream folder.
void checkStreamName(const Io::Path& name) {
    // The name becomes part of a file path below the stream folder, and an empty one would give a
    // file called just ".xml". Any ".." component is refused, even where the path as a whole would
    // stay inside, as in "a/../b".
    if (name.genericStr().isEmpty() || name.isAbsolute() || climbs(name)) {
        throw Exception(String(u"Invalid stream name ") << name.genericStr().view().quoted()
                                                         << u": stream names must stay inside the stream folder.");
    }
}

/// Stream files named by a manifest lie inside the model's folder: a path
/// taken from a file must not reach any file of the machine.
void checkStreamSource(const Io::Path& source) {
    // This looks at the text alone and runs while the manifest is parsed. Where links lead is
    // examined later, in openStreamFile, when the stream is opened.
    if (source.genericStr().isEmpty() || source.isAbsolute() || climbs(source)) {
        throw Exception(String(u"Invalid stream source ") << source.genericStr().view().quoted()
                                                           << u": stream files must lie inside the model's folder.");
    }
}

/// Opens a file of the model for reading; a FIFO or device is refused
/// before it is opened (opening one may block).
Io::FileInputStream openModelFile(const Io::Path& path) {
    Io::Detail::refuseSpecialFile(path);
    return Io::FileInputStream(path);
}

/// Opens a stream file named by a manifest: the file its links lead to must
/// lie inside the model's folder (the folder's own links resolved too), or
/// a link could open any file of the machine. The resolved path is opened.
Io::FileInputStream openStreamFile(const Io::Path& source, const Io::Path& modelFolder) {
    if (!Io::pathExists(source)) return openModelFile(source); // its own file-access error
    const String target = source.normalized().genericStr();
    // A manifest given as a bare file name has an empty parent path, which stands for the current
    // directory.
    const Io::Path base = modelFolder.genericStr().isEmpty() ? Io::Path(String(u".")) : modelFolder;
    String folder = base.normalized().genericStr();
    // The closing slash makes the prefix test stop at a component boundary. Without it a folder
    // "/m/car" would also accept "/m/car2/a.xml".
    if (!folder.view().endsWith(StringView(u"/"))) folder = folder + StringView(u"/");
    // The target has to be longer than the prefix, so the folder itself does not count as a file
    // inside it.
    if (target.length() <= folder.length() || !target.view().startsWith(folder.view())) {
        throw Exception(String(u"Invalid stream source ") << source.genericStr().view().quoted()
                                                           << u": stream files must lie inside the model's folder.");
    }
    return openModelFile(Io::Path(target));
}

[[noreturn]] void failRoot(const String& actual, const char16_t* expected) {
    throw Exception(String(u"Unexpected root element ") << actual.view().quoted() << u". Expected: "
                                                        << StringView(expected).quoted() << u".");
}

// A missing attribute reads as an empty string. A stream without a name or src is therefore
// refused by the checks above, while a missing id stays empty and has to match the id in the
// stream file.
String attribute(const XmlDeserializer& deserializer, const char16_t* name) {
    const Optional<String> value = deserializer.getAttributeValue(StringView(name));
    return value.hasValue() ? *value : String();
}

// Call this right after the element is opened and before any content is written, since XML holds
// attributes in the start tag.
void writeAttribute(ISerializer& serializer, const String& value, const char* name) {
    serializeObjectType(serializer, value.view(), name);
}

// "car.xml" becomes "car.xml.saving-" plus a UUID. Staying in the target's folder lets the later
// move be a plain rename, and the UUID keeps two saves from sharing a temporary file.
Io::Path temporaryBeside(const Io::Path& path) {
    return Io::Path(path.genericStr() + StringView(u".saving-") + generateUuidAsString().view());
}

} // namespace

// ---- reading ----------------------------------------------------------------

class ModelXmlContainer::ReaderBackend final : public Detail::IModelReaderBackend {
public:
    explicit ReaderBackend(Io::Path manifest) : m_path(std::move(manifest)) {}

    // The manifest is read into a local and stored once it has parsed completely, so a parse error
    // leaves the backend closed. Manifest and features must both be in place before
    // initializeReading, because it receives this backend and may open streams through it.
    void initialize(ModelContainerFeatureList features) override {
        Manifest manifest;
        manifest.streamFolder = streamFolderOf(m_path);
        {
            Io::FileInputStream input = openModelFile(m_path);
            XmlDeserializer deserializer(input);
            if (deserializer.getRootElementName() != StringView(kManifestRoot)) {
                failRoot(deserializer.getRootElementName(), kManifestRoot);
            }
            readManifest(deserializer, manifest);
            deserializer.finalize();
        }
        m_manifest.emplace(std::move(manifest));
        // The required features stay empty, as the manifest has no element for them.
        m_descriptor = Detail::ModelDescriptor{m_manifest->contentType, m_manifest->version, {}};
        ModelContainerFeature::addImplicitFeatures(features);
        m_features.emplace(std::move(features));
        m_features->initializeReading(*this, {});
    }

    // The features finish while the manifest is still there, so they can still reach the streams.
    // Afterwards manifest() throws, and a second call does nothing.
    void finalize() override {
        if (m_features.hasValue()) m_features->finalizeReading(*this);
        m_features.reset();
        m_manifest.reset();
    }

    ModelContainerFlavor getFlavor() const override { return ModelContainerFlavor::Xml; }
    bool hasFeature(StringView name) const override {
        return m_features.hasValue() && m_features->hasActiveFeature(name);
    }
    // No name is ever reported as required, since the manifest records no such list.
    bool isFeatureRequired(StringView) const override { return false; }
    const Detail::ModelDescriptor& getModelDescriptor() const override { return m_descriptor; }
    Optional<int32_t> getStreamCount() const override { return manifest().entries.size(); }

    // Without a content type the name alone decides; with one, both must match.
    bool hasStream(const Io::Path& name, const Optional<Io::ContentType>& contentType) const override {
        const Entry* entry = find(name);
        return entry != nullptr && (!contentType.hasValue() || Detail::sameContentType(entry->contentType, *contentType));
    }

    Stack<std::pair<Io::Path, Io::ContentType>> getStreams() const override {
        Stack<std::pair<Io::Path, Io::ContentType>> streams;
        for (const Entry& entry : manifest().entries) streams.push({entry.name, entry.contentType});
        return streams;
    }

    void openStreamForReading(const Io::Path& name, const Io::ContentType& contentType, const Body& body) override {
        const Entry* entry = find(name);
        if (entry == nullptr) {
            throw Exception(String(u"Stream ") << name.genericStr().view().quoted() << u" does not exist.");
        }
        if (!Detail::sameContentType(entry->contentType, contentType)) {
            throw Exception(String(u"Unexpected content type ") << entry->contentType.text().view().quoted()
                                                                << u" of stream " << name.genericStr().view().quoted()
                                                                << u". Expected: " << contentType.text().view().quoted()
                                                                << u".");
        }
        // The entry's source already includes the model's folder. The second argument is that same
        // folder, the parent of "streams", used as the boundary. Reading m_manifest directly is
        // fine here because find() has already thrown if the container is not open.
        Io::FileInputStream input = openStreamFile(entry->source, m_manifest->streamFolder.parentDirectory());
        XmlDeserializer deserializer(input);
        if (deserializer.getRootElementName() != StringView(kStreamRoot)) {
            failRoot(deserializer.getRootElementName(), kStreamRoot);
        }
        // The stream file repeats what the manifest says of it. The id is generated anew whenever
        // a stream is written, so a file left from another save is noticed even when name and
        // content type agree.
        if (!samePath(Io::Path(attribute(deserializer, u"name")), entry->name) ||
            attribute(deserializer, u"id") != entry->id ||
            !Detail::sameContentType(Io::ContentType(attribute(deserializer, u"content-type")), entry->contentType)) {
            throw Exception(String(u"Mismatched contents of stream ") << name.genericStr().view().quoted() << u".");
        }
        // The decorations must be in place before the body reads its first value, or that value
        // would bypass the features.
        m_features->decorateReader(deserializer);
        body(deserializer);
        deserializer.finalize();
    }

    ArrayView<const std::byte> getPreviewData() const override { return {}; }

private:
    // The single check for an open container: it throws before initialize has stored the manifest
    // and after finalize has cleared it.
    const Manifest& manifest() const {
        if (!m_manifest.hasValue()) throw Exception(u"The model container is not open.");
        return *m_manifest;
    }

    // The first match wins if a manifest lists a name twice. The pointer refers into the
    // manifest's entries and must not be kept beyond finalize.
    const Entry* find(const Io::Path& name) const {
        for (const Entry& entry : manifest().entries) {
            if (samePath(entry.name, name)) return &entry;
        }
        return nullptr;
    }

    // The caller must have set manifest.streamFolder already, since the stream sources are
    // resolved against its parent. An invalid name or source throws and so ends the whole opening.
    void readManifest(XmlDeserializer& deserializer, Manifest& manifest) const {
        XmlElementReader root;
        root.addElementCallback(u"model", [&](XmlDeserializer& model) {
            XmlElementReader fields;
            fields.addElementCallback(u"content-type", [&](XmlDeserializer& value) {
                String text;
                value.deserializeString(text);
                manifest.contentType = Io::ContentType(std::move(text));
            }, kRead);
            fields.addElementCallback(u"version", [&](XmlDeserializer& value) {
                manifest.version = static_cast<int32_t>(value.deserializeInt(4));
            }, kRead);
            fields.process(model);
        }, kRead);
        root.addElementCallback(u"streams", [&](XmlDeserializer& streams) {
            // Each "streams" element starts the list anew, so its entries replace earlier ones
            // instead of adding to them.
            manifest.entries = {};
            XmlElementReader list;
            list.addElementCallback(u"stream", [&](XmlDeserializer& stream) {
                Entry entry;
                entry.name = Io::Path(attribute(stream, u"name"));
                checkStreamName(entry.name);
                entry.id = attribute(stream, u"id");
                entry.contentType = Io::ContentType(attribute(stream, u"content-type"));
                const Io::Path source(attribute(stream, u"src"));
                checkStreamSource(source);
                // The src is relative to the manifest's folder, not to the stream folder: for
                // "models/car.xml", "streams/mesh.xml" becomes "models/streams/mesh.xml".
                entry.source = manifest.streamFolder.parentDirectory() / source;
                manifest.entries.push(std::move(entry));
            }, kRead);
            list.process(streams);
        }, kRead);
        root.process(deserializer);
    }

    Io::Path m_path;
    Optional<Manifest> m_manifest;
    // Not cleared by finalize, so the content type and version can still be asked for after
    // closing.
    Detail::ModelDescriptor m_descriptor;
    Optional<ModelContainerFeatureList> m_features;
};

// ---- writing ----------------------------------------------------------------

class ModelXmlContainer::WriterBackend final : public Detail::IModelWriterBackend {
public:
    WriterBackend(Io::Path manifest, Flags<XmlSerializer::Option> options)
        : m_path(std::move(manifest)), m_options(options) {}

    /// An uncommitted save leaves its temporary files nowhere.
    ~WriterBackend() override {
        // Moves that succeeded have left the list, so what remains are temporaries of an abandoned
        // or failed save. The files at their final places are not touched here.
        for (const Rename& rename : m_renames) Io::removeFile(rename.from);
    }

    void initialize(ModelContainerFeatureList features, Detail::ModelDescriptor descriptor) override {
        Manifest manifest;
        manifest.streamFolder = streamFolderOf(m_path);
        if (!Io::createDirs(manifest.streamFolder)) {
            throw Exception(String(u"Cannot create directory ") << manifest.streamFolder.nativeStr().view().quoted()
                                                                << u".");
        }
        // Content type and version are all that is taken from the descriptor; its required
        // features are not stored in this form.
        manifest.contentType = descriptor.contentType;
        manifest.version = descriptor.version;
        m_manifest.emplace(std::move(manifest));
        // The manifest this save replaces, read once: the stream files it
        // lists are this model's own.
        m_ownManifest = Detail::readManifestText(m_path);
        ModelContainerFeature::addImplicitFeatures(features);
        m_features.emplace(std::move(features));
        // Comes last because the features receive this backend and may write streams at once,
        // which needs the stream folder, the manifest and the text of the old manifest.
        m_features->initializeWriting(*this);
    }

    // Call once, after initialize and after the last stream is written. The features finish first
    // because they may still add streams, and these must be in the entries before the manifest is
    // written.
    void writeDescriptor() override {
        m_features->finalizeWriting(*this);
        m_features.reset();
        const Io::Path temporary = temporaryBeside(m_path);
        // Queued after all the stream files, which is what puts the manifest last when the moves
        // run from the front.
        m_renames.push({temporary, m_path});
        {
            // The block closes the file before the moves start, as some systems refuse to move an
            // open file.
            Io::FileOutputStream output(temporary);
            XmlSerializer serializer(output, String(kManifestRoot), m_options);
            SerializationVisitor visitor(serializer);
            serializer.enterGroup("model");
            String contentType = m_manifest->contentType.text();
            int32_t version = m_manifest->version;
            visitor.namedValue("content-type", contentType);
            visitor.namedValue("version", version);
            serializer.exitGroup("model", ISerializer::GroupType::Plain);
            serializer.enterGroup("streams");
            for (const Entry& entry : m_manifest->entries) {
                serializer.enterGroup("stream");
                writeAttribute(serializer, entry.name.genericStr(), "name");
                writeAttribute(serializer, entry.id, "id");
                writeAttribute(serializer, entry.contentType.text(), "content-type");
                writeAttribute(serializer, sourceText(entry), "src");
                serializer.exitGroup("stream", ISerializer::GroupType::Plain);
            }
            serializer.exitGroup("streams", ISerializer::GroupType::Plain);
            serializer.finalize();
            output.flush();
        }
        // From here on openStreamForWriting throws, so no stream can be added that the written
        // manifest does not list.
        m_manifest.reset();
        // The stream files first, the manifest that lists them last.
        while (!m_renames.isEmpty()) {
            const Rename rename = m_renames.front();
            if (!Io::moveFile(rename.from, rename.to, Io::CopyFile::Overwrite)) {
                throw Exception(String(u"Cannot replace the file ") << rename.to.genericStr().view().quoted() << u".");
            }
            // Removed only after its move succeeded. If a move fails, that entry and those behind
            // it stay in the list, and the destructor deletes their temporary files.
            m_renames.removeAt(0);
        }
    }

    ModelContainerFlavor getFlavor() const override { return ModelContainerFlavor::Xml; }
    bool hasFeature(StringView name) const override {
        return m_features.hasValue() && m_features->hasActiveFeature(name);
    }

    void openStreamForWriting(const Io::Path& name, const Io::ContentType& contentType, const Body& body) override {
        if (!m_manifest.hasValue()) throw Exception(u"The model container is not open.");
        checkStreamName(name);
        // The fresh id goes into both the manifest and the stream's root element, where reading
        // compares them. The extension is appended to the full name: ".entity-data" is stored as
        // "streams/.entity-data.xml".
        Entry entry{name, generateUuidAsString(), contentType,
                    m_manifest->streamFolder / String(name.genericStr() + StringView(u".xml"))};
        refuseOtherModelsStream(entry);
        const Io::Path temporary = temporaryBeside(entry.source);
        // Recorded before the file is created, so that a partly written file is also removed if
        // the body throws.
        m_renames.push({temporary, entry.source});
        {
            Io::FileOutputStream output(temporary);
            XmlSerializer serializer(output, String(kStreamRoot), m_options);
            writeAttribute(serializer, entry.name.genericStr(), "name");
            writeAttribute(serializer, entry.id, "id");
            writeAttribute(serializer, entry.contentType.text(), "content-type");
            // m_features is still set while the features start and finish, so streams they write
            // themselves are decorated as well.
            if (m_features.hasValue()) m_features->decorateWriter(serializer);
            body(serializer);
            serializer.finalize();
            output.flush();
        }
        // Writing a name again replaces its entry, so the manifest lists it once with the newest
        // id. Both moves stay queued in order, and the later file ends up in place.
        for (Entry& existing : m_manifest->entries) {
            if (samePath(existing.name, entry.name)) {
                existing = std::move(entry);
                return;
            }
        }
        m_manifest->entries.push(std::move(entry));
    }

    // The XML form keeps no preview: the bytes are dropped, and the reader returns an empty view.
    void setPreviewData(Stack<std::byte>) override {}

private:
    struct Rename {
        Io::Path from;
        Io::Path to;
    };

    /// Manifests in one folder share its stream folder: a stream file that
    /// another manifest lists is not replaced, or that model would be lost.
    void refuseOtherModelsStream(const Entry& entry) const {
        // Nothing is refused when no stored id is found or when the manifest being replaced lists
        // it. Otherwise the neighbours are searched: if "car.xml" and "bus.xml" share a folder and
        // both have a stream "mesh", saving the second throws, because the id in
        // "streams/mesh.xml" is listed by the first. An id that no other manifest lists does not
        // block the save.
        const Optional<String> stored = Detail::storedXmlStreamId(entry.source);
        if (!stored || Detail::manifestTextListsStream(m_ownManifest, *stored)) return;
        if (const Optional<Io::Path> other = Detail::otherManifestListing(m_path, *stored)) {
            throw Exception(String(u"Stream ") << entry.name.genericStr().view().quoted()
                                               << u" would replace a stream of the model "
                                               << other->genericStr().view().quoted()
                                               << u", which shares its stream folder: save the model in a folder of its own.");
        }
    }

    // Must name the same file as the source built in openStreamForWriting, with the folder name
    // used by streamFolderOf. Being relative, it stays valid when the manifest and its stream
    // folder are moved together.
    String sourceText(const Entry& entry) const {
        return String(u"streams/") << entry.name.genericStr().view() << u".xml";
    }

    Io::Path m_path;
    Flags<XmlSerializer::Option> m_options;
    Optional<Manifest> m_manifest;
    Optional<ModelContainerFeatureList> m_features;
    // Pending moves, oldest first. The temporary files named here belong to this object until they
    // are moved.
    Stack<Rename> m_renames;
    std::string m_ownManifest;
};

// ---- the container ----------------------------------------------------------

ModelXmlContainer::ModelXmlContainer(const Io::Path& manifest) : m_manifest(manifest) {}
ModelXmlContainer::~ModelXmlContainer() = default;

// Each call gives a new backend with its own copy of the path, so nothing carries over from an
// earlier opening.
SharedPtr<Detail::IModelReaderBackend> ModelXmlContainer::createReaderBackend() {
    return SharedPtr<Detail::IModelReaderBackend>(makeSharedPtr<ReaderBackend>(m_manifest));
}

// The options are copied as they stand now; changing them later does not affect a save already
// begun.
SharedPtr<Detail::IModelWriterBackend> ModelXmlContainer::createWriterBackend() {
    return SharedPtr<Detail::IModelWriterBackend>(makeSharedPtr<WriterBackend>(m_manifest, m_options));
}

} // namespace Norix
