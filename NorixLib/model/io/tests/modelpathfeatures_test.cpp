// The path features of the model containers: paths stored relative to a
// base folder and read back absolute against another, and the collector
// that sees every path a save writes.

#include "ModelTestSupport.h"
#include "NorixLib/io/AssetCollector.h"
#include "NorixLib/io/PathResolvers.h"
#include "NorixLib/testing/ObjectTypeBuilder.h"

using namespace Norix;
using namespace Norix::DataObjects;
using namespace NorixTest;

namespace {

// Stores one object with a single path member in a stream and reads it back, so that what a
// container's features do to a path shows in the stored text or in the returned value. The write
// helper opens, serializes and finalizes; the read helper builds an empty object of the same type
// and fills it from the stream of the same name. Both work with the features the container holds
// at that moment, so a test swaps the feature list between the two calls.
class PathFeatureTest : public ModelTest {
protected:
    SharedPtr<ObjectDefinition> pathType() const {
        return makeObjectType(String(u"Asset"), {{String(u"file"), TypeDatabase::lookupTypeDefinition(String(u"path"))}});
    }
    void write(ModelContainer& container, const Io::Path& file) const {
        GenericObject asset = GenericObject::construct(pathType());
        asset.setValue<Io::Path>(file, asset.parseUnsafe(u"file"));
        ModelWriter writer = container.openForWriting(type(), 1);
        writer.serializeToStream(name(u"asset"), type(u"application/x-asset"), [&](ISerializer& serializer) {
            // OmitType is passed here and in read(), so the object that is read into must already
            // have the right type from pathType().
            asset.getValueObject().serialize(serializer, ValueObject::SerializationFlag::OmitType);
        });
        writer.finalize();
    }
    Io::Path read(ModelContainer& container) const {
        GenericObject asset = GenericObject::construct(pathType());
        ModelReader reader = container.openForReading(type(), 1);
        reader.deserializeFromStream(name(u"asset"), type(u"application/x-asset"), [&](IDeserializer& deserializer) {
            asset.getValueObject().deserialize(deserializer, ValueObject::SerializationFlag::OmitType);
        });
        reader.finalize();
        return asset.getValue<Io::Path>(asset.parseUnsafe(u"file"));
    }
};

} // namespace

TEST_F(PathFeatureTest, RelativePathsMoveWithTheirBase) {
    ModelXmlContainer container(path(folder / "model.xml"));
    container.features.addFeature(makeSharedPtr<ModelContainerFeature::ResolveRelativePaths>(path("/projects/a/")));
    write(container, path("/projects/a/textures/wood.png"));
    // The base /projects/a/ is cut off before storing, which leaves textures/wood.png; the next
    // check makes sure that no trace of the base stays in the file.
    EXPECT_NE(readAll(folder / "streams/asset.xml").find("textures/wood.png"), std::string::npos);
    EXPECT_EQ(readAll(folder / "streams/asset.xml").find("/projects/a"), std::string::npos);
    // The list is emptied first because the first path resolver in it serves: the old base would
    // otherwise win over the new one.
    container.features = {};
    container.features.addFeature(makeSharedPtr<ModelContainerFeature::ResolveRelativePaths>(path("/elsewhere/b/")));
    EXPECT_EQ(utf8(read(container).genericStr()), "/elsewhere/b/textures/wood.png");
}

TEST_F(PathFeatureTest, TheFirstResolverServesAndCollectingKeepsOthersOut) {
    Stack<String> seen;
    const auto collector = makeSharedPtr<Io::AssetCollector>(
        path(folder.path() + "/"),
        [&](const Io::Path& source) -> Optional<Io::Path> {
            seen.push(source.genericStr());
            return NONE; // leave it where it is
        },
        [](const Io::Path&, const Io::Path&) { return false; });
    ModelBinaryContainer container(path(folder / "model.bin"));
    container.features.addFeature(makeSharedPtr<ModelContainerFeature::CollectAssets>(collector));
    container.features.addFeature(makeSharedPtr<ModelContainerFeature::ResolveRelativePaths>(path("/projects/a/")));
    {
        // This writer only answers which features are active. It goes out of scope without
        // finalize() and is given no path, so seen is still empty for the count further down.
        ModelWriter writer = container.openForWriting(type(), 1);
        EXPECT_TRUE(writer.hasFeature(u"CollectAssets"));
        EXPECT_FALSE(writer.hasFeature(u"ResolveRelativePaths")) << "the collector already resolves paths";
    }
    write(container, path("/projects/a/textures/wood.png"));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(utf8(seen[0]), "/projects/a/textures/wood.png");
    // Without a resolver the stored text comes back as it is. The collector's callback returned
    // NONE, so the absolute path had been written unchanged.
    container.features = {};
    EXPECT_EQ(utf8(read(container).genericStr()), "/projects/a/textures/wood.png");
}
