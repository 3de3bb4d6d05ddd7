// The XML model container: manifest and stream files, their checks, stream
// names, and saves that fail or are abandoned.

#include <filesystem>
#include <set>

#include <sys/stat.h>

#include "ModelTestSupport.h"
#include "NorixLib/model/controllers/AnimationContext.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"

using namespace Norix;
using namespace NorixTest;

namespace {

// Drives the XML container through real files: text goes into named streams through a writer, and
// the tests then read it back, or first damage, replace or relink files on disk. A save takes
// effect with finalize(); a writer dropped before that leaves the earlier model in place. Opening
// a reader checks the manifest, while a stream's own file is checked when that stream is read, so
// manifest errors are expected from openForReading() and stream errors from readText(). Inner
// blocks end a reader or writer before the container is opened again.
class XmlModelTest : public ModelTest {
protected:
    Io::Path manifest() const { return path(folder / "model.xml"); }

    // Puts one named text value into a stream. The text goes through a local String because
    // namedValue() takes a variable, which it reads from here and fills in readText().
    static void writeText(ModelWriter& writer, const char16_t* stream, const char16_t* text) {
        writer.serializeToStream(name(stream), type(u"text/plain"), [&](ISerializer& serializer) {
            String value(text);
            SerializationVisitor(serializer).namedValue("text", value);
        });
    }
    // Mirrors writeText() with the same value name and content type. Errors about a missing or
    // unfitting stream pass out to the caller, where messageOf() picks them up.
    static std::string readText(ModelReader& reader, const char16_t* stream) {
        String value;
        reader.deserializeFromStream(name(stream), type(u"text/plain"), [&](IDeserializer& deserializer) {
            SerializationVisitor(deserializer).namedValue("text", value);
        });
        return utf8(value);
    }
    /// The files in the stream folder, sorted.
    std::string files() const {
        // Directory iteration has no fixed order, so the set supplies one. A dot sorts before
        // letters, which puts the container's own dotted files first. Each name is followed by a
        // blank, the last one too, hence the trailing blank in the expected strings.
        std::set<std::string> sorted;
        for (const auto& entry : std::filesystem::directory_iterator(folder / "streams")) {
            sorted.insert(entry.path().filename().string());
        }
        std::string names;
        for (const std::string& file : sorted) names += file + " ";
        return names;
    }
};

} // namespace

TEST_F(XmlModelTest, ManifestAndStreamFiles) {
    ModelXmlContainer container(manifest());
    {
        ModelWriter writer = container.openForWriting(type(), 4);
        EXPECT_EQ(writer.getFlavor(), ModelContainerFlavor::Xml);
        writeText(writer, u"a", u"first a");
        writeText(writer, u"b", u"b");
        writeText(writer, u"a", u"second a");
        writer.finalize();
    }
    // The test wrote only a and b; the two dotted streams come from the container, even though no
    // entity was saved.
    EXPECT_EQ(files(), ".entity-data.xml .type-definitions.xml a.xml b.xml ");
    // The model type is given in another letter case than it was written with, and the reader
    // still accepts it.
    ModelReader reader = container.openForReading(type(u"Application/X-TEST"), 4);
    const Stack<std::pair<Io::Path, Io::ContentType>> streams = reader.getStreams();
    ASSERT_EQ(streams.size(), 4);
    EXPECT_EQ(utf8(streams[0].first.genericStr()), "a") << "a rewritten stream keeps its place";
    EXPECT_EQ(utf8(streams[1].first.genericStr()), "b");
    EXPECT_EQ(utf8(streams[2].first.genericStr()), ".entity-data");
    EXPECT_EQ(utf8(streams[3].first.genericStr()), ".type-definitions");
    EXPECT_EQ(readText(reader, u"a"), "second a");
    EXPECT_EQ(readText(reader, u"B"), "b") << "stream names ignore letter case";
    EXPECT_TRUE(reader.hasStream(name(u"A"), type(u"TEXT/plain")));
    // Name and content type must both match: a stream "a" exists, but as text/plain.
    EXPECT_FALSE(reader.hasStream(name(u"a"), type()));
    EXPECT_TRUE(reader.getPreviewData().isEmpty());
    EXPECT_TRUE(reader.hasFeature(u"TypeDefinitions"));
    EXPECT_TRUE(reader.hasFeature(u"EntityReferences"));
    EXPECT_EQ(messageOf([&] { readText(reader, u"c"); }), "Stream \"c\" does not exist.");
    EXPECT_EQ(messageOf([&] {
                  reader.deserializeFromStream(name(u"a"), type(), [](IDeserializer&) {});
              }),
              "Unexpected content type \"text/plain\" of stream \"a\". Expected: \"application/x-test\".");
}

TEST_F(XmlModelTest, AGraphRoundTrips) {
    ModelXmlContainer container(manifest());
    // The feature is switched on although nothing in this graph is animated: plain members must
    // come back the same with it.
    container.features.addFeature(makeSharedPtr<ModelContainerFeature::PropertyControllers>());
    save(container, Graph().root);
    EXPECT_EQ(describe(load(container)), kGraph);
}

// The node's data object is not controlled itself, only its member "value":
// the stored data element carries no "controller" attribute, the member's
// element does.
TEST_F(XmlModelTest, AnAnimatedMemberRoundTrips) {
    Graph graph;
    const auto key = [](const Holder& entity, int64_t time, float value) {
        // The member is made animated at this time before the value is loaded under a context of
        // the same time, so the two calls together set one key.
        as(entity).getData()->makeAnimated(GraphNode::types.value, time);
        const DataObjects::ControllerContext at = makeTimeContext(time);
        as(entity).data().loadValue({GraphNode::types.flt32.get(), &value}, GraphNode::types.value, &at);
    };
    key(graph.a, 0, 1.0f);
    key(graph.a, 10, 5.0f);
    ModelXmlContainer container(manifest());
    container.features.addFeature(makeSharedPtr<ModelContainerFeature::PropertyControllers>());
    save(container, graph.root);

    const Holder root = load(container);
    const Holder a = as(root).getChildren()[0];
    const Stack<int64_t> times = as(a).getData()->getAnimationKeyTimes(GraphNode::types.value);
    ASSERT_EQ(times.size(), 2);
    EXPECT_EQ(times[0], 0);
    EXPECT_EQ(times[1], 10);
    float value = 0;
    const DataObjects::ControllerContext at = makeTimeContext(5);
    // Neither key holds 3.0, so it can only come from interpolating between both: halfway from 1.0
    // to 5.0.
    as(a).data().storeValue({GraphNode::types.flt32.get(), &value}, GraphNode::types.value, &at);
    EXPECT_FLOAT_EQ(value, 3.0f);
    // Only the child was animated, so the root's value is still plain and can be read without a
    // time.
    EXPECT_EQ(as(root).getValue(), 1.0f);
    EXPECT_EQ(utf8(as(a).getName()), "a");
    EXPECT_EQ(as(a).getChildren().size(), 1);
}

TEST_F(XmlModelTest, StreamFilesMustBelongToTheManifest) {
    ModelXmlContainer container(manifest());
    {
        ModelWriter writer = container.openForWriting(type(), 1);
        writeText(writer, u"a", u"one");
        writer.finalize();
    }
    // Kept to be put back after the second save: a well-formed stream file with the right name,
    // but from another write.
    const std::string first = readAll(folder / "streams/a.xml");
    {
        ModelWriter writer = container.openForWriting(type(), 1);
        writeText(writer, u"a", u"two");
        writer.finalize();
    }
    folder.write("streams/a.xml", first); // the file of the earlier write: another id
    {
        ModelReader reader = container.openForReading();
        EXPECT_EQ(messageOf([&] { readText(reader, u"a"); }), "Mismatched contents of stream \"a\".");
    }
    // Well-formed XML of a different kind. The error names the root element and not mismatched
    // contents, so the two faults can be told apart.
    folder.write("streams/a.xml", "<other/>");
    {
        ModelReader reader = container.openForReading();
        EXPECT_EQ(messageOf([&] { readText(reader, u"a"); }),
                  "Unexpected root element \"other\". Expected: \"model-stream\".");
    }
    // The same root check for the manifest, which already fails on opening, so no reader comes
    // into being.
    folder.write("model.xml", "<manifest/>");
    EXPECT_EQ(messageOf([&] { container.openForReading(); }),
              "Unexpected root element \"manifest\". Expected: \"model-manifest\".");
}

TEST_F(XmlModelTest, StreamNamesStayInsideTheStreamFolder) {
    ModelXmlContainer container(manifest());
    {
        ModelWriter writer = container.openForWriting(type(), 1);
        for (const char16_t* bad : {u"../x", u"a/../../x", u"/tmp/x", u".."}) {
            // The four names climb directly, climb behind an inner folder, are absolute, or are
            // the bare parent. For instance, a/../../x enters a, leaves it again and then goes one
            // above the stream folder. A refused name throws but leaves the writer usable: the
            // same writer goes on to write and finalize the good stream below.
            EXPECT_EQ(messageOf([&] { writeText(writer, bad, u"x"); }),
                      "Invalid stream name \"" + utf8(StringView(bad)) +
                          "\": stream names must stay inside the stream folder.");
        }
        writeText(writer, u"..a", u"dots in a name are fine");
        writer.finalize();
    }
    // This is where ../x, taken from the stream folder, would have landed.
    EXPECT_FALSE(std::filesystem::exists(folder / "x.xml"));
    const std::string text = readAll(folder / "model.xml");
    // The piece name="..a" is 10 characters long, quotes included. With ../a in its place the
    // manifest carries a name the writer would have refused, so names must be checked on reading
    // too.
    const std::string climbing = std::string(text).replace(text.find("name=\"..a\""), 10, "name=\"../a\"");
    folder.write("model.xml", climbing);
    EXPECT_EQ(messageOf([&] { container.openForReading(); }),
              "Invalid stream name \"../a\": stream names must stay inside the stream folder.");

    // A "src" names a file inside the model's folder: an absolute one, or
    // one that climbs out, would let a manifest open any file of the machine.
    for (const std::string& source : {folder / "elsewhere.xml", std::string("/dev/zero"), std::string("../x.xml")}) {
        // Each round starts from the untouched manifest text, so the three sources do not build on
        // each other; the replaced src="streams/..a.xml" is 21 characters long. The first source
        // shows that an absolute path is refused even if it points into the model's own folder.
        std::string outside = text;
        outside.replace(outside.find("src=\"streams/..a.xml\""), 21, "src=\"" + source + "\"");
        folder.write("model.xml", outside);
        EXPECT_EQ(messageOf([&] { container.openForReading(); }),
                  "Invalid stream source \"" + source + "\": stream files must lie inside the model's folder.");
    }
}

TEST_F(XmlModelTest, OnlyRegularFilesAreOpened) {
    ModelXmlContainer container(manifest());
    {
        ModelWriter writer = container.openForWriting(type(), 1);
        writeText(writer, u"a", u"one");
        writer.finalize();
    }
    // A FIFO in place of a stream file or of the manifest is refused at once
    // (opening one would wait for a writer).
    const std::string stream = folder / "streams/a.xml";
    // mkfifo() fails on a name that already exists, so the regular file has to go first.
    std::filesystem::remove(stream);
    ASSERT_EQ(::mkfifo(stream.c_str(), 0600), 0);
    {
        // The manifest is still a regular file at this point, so opening succeeds and the refusal
        // belongs to the stream alone.
        ModelReader reader = container.openForReading();
        EXPECT_EQ(messageOf([&] { readText(reader, u"a"); }),
                  "Cannot open/read/write file \"" + stream + "\": not a regular file (a FIFO, socket or device)");
    }
    const std::string manifestFile = folder / "model.xml";
    std::filesystem::remove(manifestFile);
    ASSERT_EQ(::mkfifo(manifestFile.c_str(), 0600), 0);
    EXPECT_EQ(messageOf([&] { container.openForReading(); }),
              "Cannot open/read/write file \"" + manifestFile +
                  "\": not a regular file (a FIFO, socket or device)");
}

// A stream file is found through its links: one that leads out of the
// model's folder is refused before it is opened, one that stays inside it
// reads as the file it leads to.
TEST_F(XmlModelTest, AStreamLinkedOutOfTheModelsFolderIsRefused) {
    ModelXmlContainer container(manifest());
    {
        ModelWriter writer = container.openForWriting(type(), 1);
        writeText(writer, u"a", u"one");
        writer.finalize();
    }
    const std::string stream = folder / "streams/a.xml";
    const TempFolder outside;
    // The copy has exactly the contents the manifest expects, so the refusal can only come from
    // where the link leads and not from a mismatch.
    const std::string copy = outside.write("a.xml", readAll(stream));
    std::filesystem::remove(stream);
    std::filesystem::create_symlink(copy, stream);
    {
        ModelReader reader = container.openForReading();
        EXPECT_EQ(messageOf([&] { readText(reader, u"a"); }),
                  "Invalid stream source \"" + stream + "\": stream files must lie inside the model's folder.");
    }
    // Through a linked folder inside the model's folder: the same refusal.
    std::filesystem::remove(stream);
    std::filesystem::create_directory_symlink(outside.path(), folder / "linked");
    // A relative link target counts from the folder that holds the link: from streams,
    // ../linked/a.xml is linked/a.xml in the model's folder. That path looks as if it stayed
    // inside, but linked itself leads out, so all links on the way have to be followed before the
    // place is judged.
    std::filesystem::create_symlink("../linked/a.xml", stream);
    {
        ModelReader reader = container.openForReading();
        EXPECT_EQ(messageOf([&] { readText(reader, u"a"); }),
                  "Invalid stream source \"" + stream + "\": stream files must lie inside the model's folder.");
    }
    std::filesystem::remove(stream);
    const std::string inside = folder.write("kept/a.xml", readAll(copy));
    // The same contents once more, now kept under the model's folder. The manifest has not changed
    // since the first save, so the place the link leads to makes the difference.
    std::filesystem::create_symlink(inside, stream);
    ModelReader reader = container.openForReading();
    EXPECT_EQ(readText(reader, u"a"), "one");
}

TEST_F(XmlModelTest, ASaveDoesNotReplaceTheStreamsOfAnotherModelInTheFolder) {
    ModelXmlContainer first(manifest());
    {
        ModelWriter writer = first.openForWriting(type(), 1);
        writeText(writer, u"a", u"first");
        writer.finalize();
    }
    const std::string firstManifest = readAll(folder / "model.xml");
    // A second manifest in the same folder shares the folder streams with the first, so both
    // models would need streams/a.xml for their stream "a".
    ModelXmlContainer second(path(folder / "other.xml"));
    EXPECT_EQ(messageOf([&] {
                  ModelWriter writer = second.openForWriting(type(), 1);
                  writeText(writer, u"a", u"second");
                  writer.finalize();
              }),
              "Stream \"a\" would replace a stream of the model \"" + (folder / "model.xml") +
                  "\", which shares its stream folder: save the model in a folder of its own.");
    // The refusal must leave everything as it was: no second manifest, the first manifest
    // unchanged, and the first model's stream still readable with its old text.
    EXPECT_FALSE(std::filesystem::exists(folder / "other.xml"));
    EXPECT_EQ(readAll(folder / "model.xml"), firstManifest);
    {
        ModelReader reader = first.openForReading(type(), 1);
        EXPECT_EQ(readText(reader, u"a"), "first");
    }
    // The model's own streams are replaced as always, also a stream that an
    // earlier save wrote and a later one did not list.
    for (const char16_t* stream : {u"a", u"b", u"a"}) {
        // The order a, b, a builds the second case: round two lists only b, and round three writes
        // a again over whatever the first round left.
        ModelWriter writer = first.openForWriting(type(), 1);
        writeText(writer, stream, u"again");
        writer.finalize();
    }
    ModelReader reader = first.openForReading(type(), 1);
    EXPECT_EQ(readText(reader, u"a"), "again");
}

TEST_F(XmlModelTest, AFailedOrAbandonedSaveKeepsTheOldModel) {
    ModelXmlContainer container(manifest());
    {
        ModelWriter writer = container.openForWriting(type(), 1);
        writeText(writer, u"a", u"kept");
        writer.finalize();
    }
    const std::string before = readAll(folder / "model.xml");
    EXPECT_EQ(messageOf([&] {
                  // The exception from b leaves the lambda past the writer, which is destroyed
                  // without finalize(). Stream a had been written completely by then, so even a
                  // finished stream must not reach the model before the save as a whole is done.
                  ModelWriter writer = container.openForWriting(type(), 2);
                  writeText(writer, u"a", u"lost");
                  writer.serializeToStream(name(u"b"), type(), [](ISerializer&) { throw Exception(u"Stopped."); });
              }),
              "Stopped.");
    {
        // No error happens here: the block simply ends without finalize(), and that alone discards
        // the save.
        ModelWriter abandoned = container.openForWriting(type(), 3);
        writeText(abandoned, u"a", u"lost too");
    }
    EXPECT_EQ(readAll(folder / "model.xml"), before);
    // Neither a b.xml nor any leftover of the two unfinished saves remains in the stream folder.
    EXPECT_EQ(files(), ".entity-data.xml .type-definitions.xml a.xml ");
    ModelReader reader = container.openForReading(type(), 1);
    EXPECT_EQ(readText(reader, u"a"), "kept");
}

TEST_F(XmlModelTest, AStreamFolderThatCannotBeMadeIsAnError) {
    // A regular file takes the name that the stream folder needs, so the folder cannot be created.
    folder.write("streams", "a file in the way");
    ModelXmlContainer container(manifest());
    EXPECT_EQ(messageOf([&] { container.openForWriting(type(), 1); }),
              "Cannot create directory \"" + (folder / "streams") + "\".");
    // Opening failed and returned no writer that could close the container later, so the container
    // itself must be back in its closed state.
    EXPECT_FALSE(container.isOpenForWriting());
}

TEST_F(XmlModelTest, DamagedEntityDataIsAnError) {
    ModelXmlContainer container(manifest());
    save(container, Graph().root);
    const std::string good = readAll(folder / "streams/.entity-data.xml");
    struct Case {
        const char* name;
        std::string from, to;
    };
    // The first case breaks the XML itself, the other two leave it well-formed but wrong in
    // meaning. The second puts a 9 before an id, so that 2, for instance, would become 92, an id
    // without a record; the third puts a word where a number is parsed.
    const Case cases[] = {
        {"a list element closed by the wrong tag", "</entity_reference></item>", "</entity_reference></itemX>"},
        {"a child without a record", "<item><entity_reference class=\"NorixTest.GraphNode\"><id>",
         "<item><entity_reference class=\"NorixTest.GraphNode\"><id>9"},
        {"a value that is no number", "<value>2</value>", "<value>two</value>"},
    };
    for (const Case& c : cases) {
        std::string bad = good;
        // Only the first match is changed. The assertion guards the test itself: if the stored
        // form no longer held this text, nothing would be damaged and the case would prove
        // nothing.
        const size_t at = bad.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.name;
        bad.replace(at, c.from.size(), c.to);
        folder.write("streams/.entity-data.xml", bad);
        // Any error will do here, as the wording is not compared; a load that quietly succeeds
        // gives an empty message and fails the check.
        EXPECT_NE(messageOf([&] { load(container); }), "") << c.name;
        // The load stopped midway, yet the container must be closed again, also because the next
        // case loads through the same object.
        EXPECT_FALSE(container.isOpenForReading()) << c.name;
    }
}

