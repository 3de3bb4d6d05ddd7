// The model container front over the binary form: layout, descriptor,
// opening rules, features, and saves that fail or are abandoned.

#include <algorithm>
#include <filesystem>
#include <vector>

#include "ModelTestSupport.h"
#include "NorixLib/model/controllers/AnimationContext.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/AssetCollector.h"
#include "NorixLib/io/PathResolvers.h"
#include "NorixLib/io/SerializationLogger.h"
#include "NorixLib/model/controllers/PropertyControllerSerialization.h"
#include "NorixLib/model/dataObjects/types/ITypeDefinitionLoader.h"
#include "NorixLib/model/dataObjects/types/ITypeDefinitionSaver.h"
#include "NorixLib/model/dataObjects/types/IValueObjectConverter.h"
#include "NorixLib/model/io/DataObjectConverter.h"

using namespace Norix;
using namespace NorixTest;

namespace {

// The tests work on one file, model.bin, in the fixture's folder. The helpers look at it from
// below the model container: they list its raw streams, write a file with nothing but a
// descriptor, or check what else lies in the folder.
class BinaryModelTest : public ModelTest {
protected:
    Io::Path file() const { return path(folder / "model.bin"); }

    // Reads the file as a plain binary container, so the streams whose names start with a dot show
    // up too, in stored order. Each stream must have a name, since the result of getName is
    // dereferenced.
    Stack<String> streamNames() const {
        BinaryContainer container(file(), BinaryContainer::Open::Read);
        Stack<String> names;
        for (const SharedPtr<BinaryContainer::DataStream>& stream : container.getDataStreamList()) {
            names.push(stream->getName()->genericStr());
        }
        return names;
    }

    // A container file holding only a descriptor stream as given.
    void writeDescriptor(const char16_t* contentType, Optional<int32_t> version, FlatSet<String> required) const {
        BinaryContainer container(file(), BinaryContainer::Open::Write);
        const SharedPtr<BinaryContainer::DataStream> stream = container.getDataStreamList().addStream(name(u".model-descriptor"));
        stream->setContentType(Io::ContentType(String(contentType)));
        // Without a version the stream keeps none at all, which is a case of its own in the
        // descriptor checks.
        if (version.hasValue()) stream->setContentVersion(*version);
        {
            // The inner block destroys the serializer and then the stream before the container is
            // finalized.
            AutoPtr<Io::BinaryOutputStream> data = stream->openForWriting();
            BinarySerializer serializer(*data);
            // The descriptor names the test content type and model version 1, so callers that
            // check the model open it with type() and 1.
            Detail::serializeModelDescriptor(serializer, {type(), 1, std::move(required)});
        }
        container.finalize();
    }

    // Lists whatever else is in the folder, so a temporary file left behind by a save appears by
    // name in the failure message. An empty string means that only model.bin is there, if
    // anything.
    std::string leftovers() const {
        std::string names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            if (entry.path().filename() != "model.bin") names += entry.path().filename().string() + " ";
        }
        return names;
    }
};

} // namespace

TEST_F(BinaryModelTest, AGraphRoundTripsWithTheImplicitFeatures) {
    const Graph graph;
    ModelBinaryContainer container(file());
    save(container, graph.root);
    // Saving finalizes the writer, so the container is free for the next opening.
    EXPECT_FALSE(container.isOpenForWriting());
    const Stack<String> names = streamNames();
    // The caller's stream comes first, then the streams of the features, with the type definitions
    // after the entity data. The descriptor is last.
    ASSERT_EQ(names.size(), 4);
    EXPECT_EQ(utf8(names[0]), "root");
    EXPECT_EQ(utf8(names[1]), ".entity-data");
    EXPECT_EQ(utf8(names[2]), ".type-definitions");
    EXPECT_EQ(utf8(names[3]), ".model-descriptor");
    const FlatSet<String> required = container.getRequiredFeatures();
    // Both features are active without having been added by the test, and both are recorded as
    // required. The set is expected in alphabetical order.
    ASSERT_EQ(required.size(), 2);
    EXPECT_EQ(utf8(required[0]), "EntityReferences");
    EXPECT_EQ(utf8(required[1]), "TypeDefinitions");

    const Holder root = load(container);
    ASSERT_TRUE(root);
    EXPECT_EQ(describe(root), kGraph);
    // Equal descriptions with different addresses: loading has built a new graph and not handed
    // back the saved one.
    EXPECT_NE(root.get(), graph.root.get());
    // The load helper has let its reader go, so the container is not left open.
    EXPECT_FALSE(container.isOpenForReading());
    EXPECT_EQ(leftovers(), "");
}

TEST_F(BinaryModelTest, ContentTypeAndVersionChecks) {
    ModelBinaryContainer container(file());
    // The model is saved with version 5, which the ranges in the table are measured against.
    save(container, Graph().root, 5);
    struct Case {
        const char16_t* contentType;
        int32_t low, high;
        const char* message;
    };
    // Both ends of the version range are inclusive: 5..9 and 1..5 accept version 5, while 6..9 and
    // 1..4 refuse it. Content types compare without regard to case. An empty message stands for a
    // successful opening.
    const Case cases[] = {
        {u"APPLICATION/X-Test", 5, 5, ""},
        {u"application/x-test", 5, 9, ""},
        {u"application/x-test", 1, 5, ""},
        {u"application/x-test", 6, 9, "Unexpected model version \"5\"."},
        {u"application/x-test", 1, 4, "Unexpected model version \"5\"."},
        {u"application/x-other", 5, 5,
         "Unexpected model content type \"application/x-test\". Expected: \"application/x-other\"."},
    };
    for (const Case& c : cases) {
        // Finalizing at once releases the reader, so that the next row starts with a closed
        // container.
        EXPECT_EQ(messageOf([&] { container.openForReading(type(c.contentType), c.low, c.high).finalize(); }), c.message)
            << utf8(StringView(c.contentType)) << " " << c.low << ".." << c.high;
        EXPECT_FALSE(container.isOpenForReading()) << "a refused opening leaves no reader";
    }
    {
        ModelWriter writer = container.openForWriting(type(), 5);
        // This save replaces the model from above, adding three bytes of preview data and keeping
        // version 5.
        writer.setPreviewData(Stack<std::byte>{std::byte{1}, std::byte{2}, std::byte{3}});
        writer.serializeToStream<Entity>(name(u"root"), EntityHolder<const Entity>(Graph().root));
        writer.finalize();
    }
    // Without arguments the opening accepts whatever content type and version the model has, and
    // the reader reports them afterwards.
    ModelReader any = container.openForReading();
    EXPECT_EQ(any.getPreviewData().size(), 3u);
    EXPECT_EQ(any.getVersion(), 5);
    EXPECT_EQ(any.getFlavor(), ModelContainerFlavor::Binary);
    EXPECT_TRUE(any.hasStream(name(u"root")));
    // The stream "root" holds a reference to the entity and not the entity itself, so its content
    // type is that of a reference. The test's own type therefore does not match, although the name
    // does.
    EXPECT_TRUE(any.hasStream(name(u"root"), type(u"Application/Vnd.Pellam.Entity-Reference")));
    EXPECT_FALSE(any.hasStream(name(u"root"), type()));
    EXPECT_FALSE(any.hasStream(name(u"nothing")));
    // A missing stream and a stream of another type are reported with different messages. The
    // callbacks are empty because both calls are expected to throw.
    EXPECT_EQ(messageOf([&] { any.deserializeFromStream(name(u"nothing"), type(), [](IDeserializer&) {}); }),
              "Stream \"nothing\" does not exist.");
    EXPECT_EQ(messageOf([&] { any.deserializeFromStream(name(u"root"), type(), [](IDeserializer&) {}); }),
              "Unexpected content type \"application/vnd.pellam.entity-reference\" of stream \"root\". Expected: "
              "\"application/x-test\".");
}

TEST_F(BinaryModelTest, ReadersShareOneBackendAndExcludeWriters) {
    ModelBinaryContainer container(file());
    save(container, Graph().root);
    ModelReader first = container.openForReading(type(), 1);
    // Added while "first" is open. The second opening joins the backend that already exists and so
    // gets the features fixed when that backend was made.
    container.features.addFeature(makeSharedPtr<ModelContainerFeature::PropertyControllers>());
    ModelReader second = container.openForReading(type(), 1);
    EXPECT_FALSE(second.hasFeature(u"PropertyControllers")) << "features added later reach later openings only";
    EXPECT_TRUE(second.hasFeature(u"EntityReferences"));
    // One open reader is enough to refuse a writer.
    EXPECT_EQ(messageOf([&] { container.openForWriting(type(), 1); }), "The container is opened for reading!");
    // A clone is a reader in its own right. Finalizing it, and then the second reader, leaves the
    // container open, because "first" still holds the backend; only the last finalize closes it.
    AutoPtr<ModelReader> clone = first.clone();
    clone->finalize();
    second.finalize();
    EXPECT_TRUE(container.isOpenForReading());
    first.finalize();
    EXPECT_FALSE(container.isOpenForReading());
    first.finalize(); // a second finalize does nothing
    // After finalize a reader can no longer be queried, though finalizing it again is allowed.
    EXPECT_EQ(messageOf([&] { first.getVersion(); }), "The model reader or writer has been finalized.");

    // A writer excludes everything else: readers, a second writer, and even the query for the
    // required features, which has to read the file.
    ModelWriter writer = container.openForWriting(type(), 2);
    EXPECT_EQ(messageOf([&] { container.openForReading(); }), "The container is opened for writing!");
    EXPECT_EQ(messageOf([&] { container.openForWriting(type(), 2); }), "The container is already opened for writing!");
    EXPECT_EQ(messageOf([&] { container.getRequiredFeatures(); }), "The container is opened for writing!");
}

TEST_F(BinaryModelTest, AFailedOrAbandonedSaveKeepsTheOldModel) {
    ModelBinaryContainer container(file());
    save(container, Graph().root);
    // The raw bytes of the file, so that the comparison below also catches a rewrite that would
    // still load as the same model.
    const std::string before = readAll(folder / "model.bin");
    EXPECT_EQ(messageOf([&] {
                  ModelWriter writer = container.openForWriting(type(), 2);
                  writer.serializeToStream(name(u"half"), type(), [](ISerializer& serializer) {
                      // Something is serialized before the exception, so the save fails with a
                      // stream half written.
                      serializer.serializeInt(1, 4);
                      throw Exception(u"Stopped.");
                  });
                  // Not reached: the exception passes through serializeToStream and destroys the
                  // writer on its way out.
                  writer.finalize();
              }),
              "Stopped.");
    {
        // This opening also shows that the failed save has released the container.
        ModelWriter abandoned = container.openForWriting(type(), 3);
        abandoned.serializeToStream<Entity>(name(u"root"), EntityHolder<const Entity>(Graph().root));
    } // destroyed without finalize: nothing is written
    EXPECT_FALSE(container.isOpenForWriting());
    EXPECT_EQ(readAll(folder / "model.bin"), before);
    // Neither the failed save nor the abandoned one may leave a temporary file next to the model.
    EXPECT_EQ(leftovers(), "");
    EXPECT_EQ(describe(load(container)), kGraph);
}

TEST_F(BinaryModelTest, DescriptorChecks) {
    struct Case {
        const char16_t* contentType;
        Optional<int32_t> version;
        const char* message;
    };
    // The descriptor version must match exactly: 20211214 is accepted, the numbers just below and
    // just above are refused. A missing version counts as unsupported, whereas a wrong content
    // type means that there is no model at all.
    const Case cases[] = {
        {u"application/vnd.pellam.model-descriptor", 20211214, ""},
        {u"Application/Vnd.Pellam.Model-Descriptor", 20211214, ""},
        {u"application/x-other", 20211214, "The binary container does not contain a model."},
        {u"application/vnd.pellam.model-descriptor", 20211213,
         "The binary container contains a model of unsupported version."},
        {u"application/vnd.pellam.model-descriptor", 20211215,
         "The binary container contains a model of unsupported version."},
        {u"application/vnd.pellam.model-descriptor", NONE,
         "The binary container contains a model of unsupported version."},
    };
    for (const Case& c : cases) {
        // Each row rewrites the same file and then opens it with a new container, so nothing
        // carries over from the row before.
        writeDescriptor(c.contentType, c.version, {});
        ModelBinaryContainer container(file());
        EXPECT_EQ(messageOf([&] { container.openForReading(type(), 1).finalize(); }), c.message)
            << utf8(StringView(c.contentType));
    }
    {
        // A valid container without any stream, hence without a descriptor, gives the same message
        // as a descriptor of the wrong type.
        BinaryContainer empty(file(), BinaryContainer::Open::Write);
        empty.finalize();
    }
    ModelBinaryContainer container(file());
    EXPECT_EQ(messageOf([&] { container.openForReading(); }), "The binary container does not contain a model.");
}

TEST_F(BinaryModelTest, RequiredFeaturesMustBeActive) {
    // "Zeta" is inserted first, yet the first message names "PropertyControllers": the features
    // are checked in the sorted order of the set, and the first one not active stops the opening.
    FlatSet<String> required;
    required.insert(String(u"Zeta"));
    required.insert(String(u"PropertyControllers"));
    writeDescriptor(u"application/vnd.pellam.model-descriptor", 20211214, required);
    ModelBinaryContainer container(file());
    EXPECT_EQ(messageOf([&] { container.openForReading(); }),
              "The required container feature \"PropertyControllers\" is not supported.");
    // With this feature active the check gets past it and stops at "Zeta", which no feature here
    // provides.
    container.features.addFeature(makeSharedPtr<ModelContainerFeature::PropertyControllers>());
    EXPECT_EQ(messageOf([&] { container.openForReading(); }), "The required container feature \"Zeta\" is not supported.");

    // Without ".type-definitions" TypeDefinitions stays pending and
    // EntityReferences waits for it.
    required = {};
    required.insert(String(u"EntityReferences"));
    writeDescriptor(u"application/vnd.pellam.model-descriptor", 20211214, required);
    // A new container with only the implicit features, because the one above has had
    // PropertyControllers added.
    ModelBinaryContainer bare(file());
    EXPECT_EQ(messageOf([&] { bare.openForReading(); }),
              "The required container feature \"EntityReferences\" is not supported.");
}

// A model written with an animated member needs PropertyControllers to be
// read; a reader without it is told so.
TEST_F(BinaryModelTest, AModelWithControllersReadWithoutTheFeature) {
    Graph graph;
    // Two keys on one member: value 1.0 at time 0 and 5.0 at time 10.
    for (const auto& [time, number] : {std::pair{int64_t(0), 1.0f}, std::pair{int64_t(10), 5.0f}}) {
        as(graph.a).getData()->makeAnimated(GraphNode::types.value, time);
        // The time context tells loadValue which time the number belongs to; without one there
        // would be no telling the two keys apart.
        const DataObjects::ControllerContext at = makeTimeContext(time);
        as(graph.a).data().loadValue({GraphNode::types.flt32.get(), &number}, GraphNode::types.value, &at);
    }
    ModelBinaryContainer written(file());
    // Features belong to the container object and not to the file. The writer has this one and
    // records it as required; the second container opens the same file without it.
    written.features.addFeature(makeSharedPtr<ModelContainerFeature::PropertyControllers>());
    save(written, graph.root);
    ModelBinaryContainer reader(file());
    EXPECT_EQ(messageOf([&] { load(reader); }),
              "The required container feature \"PropertyControllers\" is not supported.");
}

TEST_F(BinaryModelTest, TypeMetadataIsWrittenBetweenTheOtherFeatureStreams) {
    ModelBinaryContainer container(file());
    // Must be added before the save, since an opening uses the features present when it starts.
    container.features.addFeature(makeSharedPtr<ModelContainerFeature::TypeMetadata>());
    save(container, Graph().root);
    const Stack<String> names = streamNames();
    // One stream more than in a plain save, placed between the entity data and the type
    // definitions.
    ASSERT_EQ(names.size(), 5);
    EXPECT_EQ(utf8(names[1]), ".entity-data");
    EXPECT_EQ(utf8(names[2]), ".type-metadata");
    EXPECT_EQ(utf8(names[3]), ".type-definitions");
    EXPECT_EQ(describe(load(container)), kGraph);

    // Reading with TypeMetadata from a model that has none: the feature
    // stays pending, and with it EntityReferences, which this model requires.
    ModelBinaryContainer plain(path(folder / "plain.bin"));
    // Saved before the feature is added, so plain.bin has no metadata stream for it to read.
    save(plain, Graph().root);
    plain.features.addFeature(makeSharedPtr<ModelContainerFeature::TypeMetadata>());
    // The message names EntityReferences and not TypeMetadata, because only required features are
    // checked and TypeMetadata is not one.
    EXPECT_EQ(messageOf([&] { plain.openForReading(); }),
              "The required container feature \"EntityReferences\" is not supported.");

    // A model that requires nothing of the kind opens.
    writeDescriptor(u"application/vnd.pellam.model-descriptor", 20211214, {});
    ModelBinaryContainer bare(file());
    bare.features.addFeature(makeSharedPtr<ModelContainerFeature::TypeMetadata>());
    // An active feature that stays pending does not refuse the opening by itself; it takes a
    // required feature that is not ready.
    EXPECT_EQ(messageOf([&] { bare.openForReading().finalize(); }), "");
}

TEST_F(BinaryModelTest, InlineReferencesReplaceTheEntityDataStream) {
    ModelBinaryContainer container(file());
    container.features.addFeature(makeSharedPtr<ModelContainerFeature::InlineEntityReferences>());
    save(container, Graph().root);
    const Stack<String> names = streamNames();
    // The entity data stream is gone, leaving root, the type definitions and the descriptor.
    ASSERT_EQ(names.size(), 3);
    EXPECT_EQ(utf8(names[1]), ".type-definitions");
    const FlatSet<String> required = container.getRequiredFeatures();
    // The inline feature takes the place of EntityReferences in the requirements too, so a reader
    // must have the inline one active.
    EXPECT_FALSE(required.contains(String(u"EntityReferences")));
    EXPECT_TRUE(required.contains(String(u"InlineEntityReferences")));
    // The same container reads the model back, so the inline feature is active here as well.
    const Holder root = load(container);
    ASSERT_TRUE(root);
    EXPECT_EQ(utf8(as(root).getName()), "root");
    EXPECT_EQ(as(root).getChildren().size(), 2);
}

TEST_F(BinaryModelTest, StreamSourcesOpenOnce) {
    // The container owns the stream and drops it when the save ends.
    struct KeptOutput final : Io::ArrayOutputStream {
        explicit KeptOutput(Stack<std::byte>& kept) : kept(kept) {}
        // The destructor is the last moment at which the written bytes can be taken out, as the
        // test has no other access to the stream.
        ~KeptOutput() override { kept = takeData(); }
        Stack<std::byte>& kept;
    };
    // Declared before the container, so that it outlives the stream that refers to it and fills it
    // on destruction.
    Stack<std::byte> bytes;
    ModelBinaryContainer writing{AutoPtr<Io::SeekableBinaryOutputStream>(makeAutoPtr<KeptOutput>(bytes))};
    // The reading container below is not told about the compression; it has to find it out from
    // the data.
    writing.setCompression(BinaryContainer::Compression::Deflate);
    save(writing, Graph().root);
    // The save has used up the only stream, so neither a second writer nor a reader can be opened
    // on this container.
    EXPECT_EQ(messageOf([&] { writing.openForWriting(type(), 1); }), "The model container cannot be opened for writing.");
    EXPECT_EQ(messageOf([&] { writing.openForReading(); }), "The model container cannot be opened for reading.");

    // The bytes are moved into the input stream. They are complete by now, because the save has
    // already destroyed the output stream.
    ModelBinaryContainer reading{AutoPtr<Io::SeekableBinaryInputStream>(makeAutoPtr<Io::ArrayInputStream>(std::move(bytes)))};
    // Asking for the required features reads the stream and counts as its one opening, so the
    // following openForReading is refused.
    EXPECT_EQ(reading.getRequiredFeatures().size(), 2);
    EXPECT_EQ(messageOf([&] { reading.openForReading(); }), "The model container cannot be opened for reading.");
}

namespace {

// The features by name, whether a model written with them requires them,
// and the decoration interfaces they answer for, one row per feature.
TEST(ModelContainerFeatureTable, NamesRequiredAndDecorations) {
    using namespace ModelContainerFeature;
    using Feature = SharedPtr<Detail::IModelContainerFeature>;
    const TypeIndex loader = TypeIndex::of<DataObjects::ITypeDefinitionLoader>();
    const TypeIndex saver = TypeIndex::of<DataObjects::ITypeDefinitionSaver>();
    const TypeIndex referenceLoader = TypeIndex::of<IEntityReferenceLoader>();
    const TypeIndex referenceSaver = TypeIndex::of<IEntityReferenceSaver>();
    const TypeIndex controllerLoader = TypeIndex::of<DataObjects::IControllerLoader>();
    const TypeIndex controllerSaver = TypeIndex::of<DataObjects::IControllerSaver>();
    const TypeIndex converter = TypeIndex::of<DataObjects::IValueObjectConverter>();
    const TypeIndex pathLoader = TypeIndex::of<Io::IPathLoader>();
    const TypeIndex pathSaver = TypeIndex::of<Io::IPathSaver>();
    const TypeIndex resolver = TypeIndex::of<Io::IPathResolver>();
    const TypeIndex logger = TypeIndex::of<Io::ISerializationLogger>();
    // Every feature is asked about all of these interfaces, so one that answers for an interface
    // outside its row fails as well. A new decoration interface has to be added here, or wrong
    // answers for it go unnoticed.
    const TypeIndex all[] = {loader,          saver,           converter, pathLoader, pathSaver, resolver,
                             referenceLoader, referenceSaver, controllerLoader, controllerSaver, logger};
    // Some features get empty arguments, such as a null collector or an empty log function. That
    // is enough here, since only the name, the required flag and the decorations are queried and
    // no model is opened.
    const struct {
        Feature feature;
        const char* name;
        bool required;
        std::vector<TypeIndex> decorations;
    } rows[] = {
        {makeSharedPtr<TypeDefinitions>(), "TypeDefinitions", true, {loader, saver}},
        {makeSharedPtr<TypeMetadata>(), "TypeMetadata", false, {}},
        {makeSharedPtr<EntityReferences>(), "EntityReferences", true, {referenceLoader, referenceSaver}},
        {makeSharedPtr<InlineEntityReferences>(), "InlineEntityReferences", true, {referenceLoader, referenceSaver}},
        {makeSharedPtr<PropertyControllers>(), "PropertyControllers", true, {controllerLoader, controllerSaver}},
        {makeSharedPtr<TypeConversion>(makeSharedPtr<DataObjectConverter>()), "TypeConversion", false, {converter}},
        {makeSharedPtr<PathSerializationFormat>(Io::PathFormat::Generic), "PathSerializationFormat", false,
         {pathLoader, pathSaver}},
        {makeSharedPtr<ResolveRelativePaths>(Io::Path(String(u"/base"))), "ResolveRelativePaths", false, {resolver}},
        {makeSharedPtr<CollectAssets>(SharedPtr<Io::AssetCollector>()), "CollectAssets", false, {resolver}},
        {makeSharedPtr<SerializationLogger>(Function<void(StringView)>()), "SerializationLogger", false, {logger}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(utf8(String(row.feature->getName())), row.name);
        EXPECT_EQ(row.feature->isRequired(), row.required) << row.name;
        for (const TypeIndex type : all) {
            // Compared for equality with the answer of hasDecoration, so a missing decoration and
            // a surplus one are both errors.
            const bool listed = std::find(row.decorations.begin(), row.decorations.end(), type) != row.decorations.end();
            EXPECT_EQ(row.feature->hasDecoration(type), listed) << row.name << " " << type.getName().toStdString();
        }
    }
}

} // namespace

namespace {

// Counts the reading finalizations of the openings it serves.
class CountingFeature final : public Detail::IModelContainerFeature {
public:
    int finalized = 0;
    StringView getName() const override { return u"Counting"; }
    // Not being required, the feature does not have to be known to whoever opens a model.
    bool isRequired() const override { return false; }
    bool initializeReading(Detail::IModelReaderBackend&, const Detail::ModelContainerFeatureList&,
                           Detail::ModelContainerFeatureContextData&) override {
        return true;
    }
    void finalizeReading(Detail::IModelReaderBackend&) override { ++finalized; }
    // Not exercised by the test below, which saves its model through a container without this
    // feature.
    bool initializeWriting(Detail::IModelWriterBackend&, const Detail::ModelContainerFeatureList&,
                           Detail::ModelContainerFeatureContextData&) override {
        return false;
    }
};

// A reader let go normally finalizes the reading; one destroyed while an
// exception passes lets go without it.
TEST_F(BinaryModelTest, AReaderDestroyedWhileUnwindingDoesNotFinalize) {
    {
        // The model is saved by a container of its own, so the counter sees nothing but the two
        // readings that follow.
        ModelBinaryContainer container(file());
        save(container, Graph().root);
    }
    // The test keeps its own shared pointer to the feature, which lets it read the count while the
    // container uses the same object.
    const auto counting = makeSharedPtr<CountingFeature>();
    {
        ModelBinaryContainer container(file());
        container.features.addFeature(counting);
        { ModelReader reader = container.openForReading(type(), 1); }
        // The reader in the block above ended without an exception, so the reading was finalized
        // once.
        EXPECT_EQ(counting->finalized, 1);
        EXPECT_FALSE(container.isOpenForReading());
        try {
            ModelReader reader = container.openForReading(type(), 1);
            // Unwinding destroys the reader before the handler is entered, so its destructor runs
            // while the exception is still in flight.
            throw std::runtime_error("unwinding");
        } catch (const std::runtime_error&) {
        }
        // Still 1: the second reader has gone without finalizing.
        EXPECT_EQ(counting->finalized, 1);
        // Skipping the finalization must not skip the release, or the container would stay open
        // for reading and refuse later writers.
        EXPECT_FALSE(container.isOpenForReading());
    }
}

} // namespace
