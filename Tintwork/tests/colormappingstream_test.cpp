// Pipelines as data objects and streams: the data-object form with and
// without converters, comparisons, updates in place (and the refusal of a
// list longer than the chain), the container stream and its Base64 text,
// deep copies, legacy operators met while reading, and refused versions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LibraryEnvironment.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/io/BinaryContainer.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/model/io/ModelBinaryContainer.h"
#include "NorixLib/utility/Base64.h"
#include "Tintwork/colorMappingOperators/ColorMappingPipeline.h"
#include "Tintwork/colorMappingOperators/ExposureOperators.h"
#include "Tintwork/colorMappingOperators/GradingOperators.h"
#include "Tintwork/colorMappingOperators/UniqueIdGenerator.h"

namespace {

using namespace Norix;

// The result is copied into a std::string before the temporary converted text goes away.
std::string utf8(StringView text) { return String(text).toUtf8('?').text(); }

// A pipeline is a handle to its last operator. The names come out in processing order, first
// operator first, with inserted converters included.
std::vector<std::string> classNames(const ColorMappingPipeline& pipeline) {
    std::vector<std::string> names;
    for (const ColorMappingPipeline& op : getPipelineOperators(pipeline)) {
        // Seven characters are the length of "Pellam.", so "Pellam.TintOperator" becomes
        // "TintOperator".
        names.push_back(utf8(op->getClassName().getSubstr(7)));
    }
    return names;
}

// Runs in the same order as classNames, so one index means the same operator in both lists.
std::vector<int32_t> ids(const ColorMappingPipeline& pipeline) {
    std::vector<int32_t> out;
    for (const ColorMappingPipeline& op : getPipelineOperators(pipeline)) {
        out.push_back(op->getId());
    }
    return out;
}

/// A new data object of the operator class, with a fresh id.
GenericObject data(const char16_t* name) {
    // The data type's name is the operator's class name plus ".Data", for example
    // "Pellam.TintOperator.Data".
    GenericObject object = GenericObject::construct(String(u"Pellam.") << name << u".Data");
    // Without distinct ids, two objects with equal settings could not be told apart by the
    // topology comparison.
    DeclaredData::write(object, u"id", UniqueIdGenerator::getInstance().getNext());
    return object;
}

// Names are given in processing order. The chain can be longer than the list, because
// createPipeline adds converters around operators that need them.
ColorMappingPipeline build(std::initializer_list<const char16_t*> names) {
    Stack<GenericObject> list;
    for (const char16_t* name : names) {
        list.push(data(name));
    }
    return createPipeline(ArrayView<const GenericObject>(list.data(), list.size()));
}

// The view borrows the list's storage, so the list must outlive it. A temporary list is fine as a
// call argument, since it lives to the end of the full expression.
ArrayView<const GenericObject> view(const Stack<GenericObject>& list) {
    return ArrayView<const GenericObject>(list.data(), list.size());
}

// Returns an empty string when the body does not throw, so comparing with "" tells whether an
// error was reported. Exceptions not derived from std::exception pass through.
std::string messageOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        return utf8(exceptionToString(e));
    }
    return "";
}

// Compared by content, because messageOf supplies a std::string on the other side.
const char* const kCorrupted = "The color-mapping pipeline data is corrupted.";

TEST(PipelineDataObjects, KeepIdsAndRestoreTheConvertersWhenBuiltAgain) {
    const ColorMappingPipeline pipeline = build({u"CurvesOperator", u"ContrastOperator"});
    // Two names give four operators: the curves operator is enclosed by a converter to sRGB and
    // one back to linear. The requested operators therefore sit at indices 1 and 3.
    const std::vector<std::string> shape{"LinearToSrgbOperator", "CurvesOperator", "SrgbToLinearOperator",
                                         "ContrastOperator"};
    ASSERT_EQ(classNames(pipeline), shape);
    const Stack<GenericObject> visible = convertPipelineToDataObjects(pipeline, HiddenItemsTreatment::Exclude);
    const Stack<GenericObject> all = convertPipelineToDataObjects(pipeline, HiddenItemsTreatment::Include);
    ASSERT_EQ(visible.size(), 2);
    ASSERT_EQ(all.size(), 4);
    for (const GenericObject& object : all) {
        // The list order alone carries the chain; an exported data object must not still refer to
        // the operator before it.
        EXPECT_FALSE(DeclaredData::read<ColorMappingPipeline>(object, u"predecessor"));
    }
    // Built from the two visible objects, so the converters in the result have to be made anew.
    const ColorMappingPipeline rebuilt = createPipeline(view(visible));
    EXPECT_EQ(classNames(rebuilt), shape);
    // Ids are compared at the positions of the requested operators, not at those of the
    // converters.
    EXPECT_EQ(ids(rebuilt)[1], ids(pipeline)[1]);
    EXPECT_EQ(ids(rebuilt)[3], ids(pipeline)[3]);
    // A null pipeline is valid input and gives an empty list.
    EXPECT_TRUE(convertPipelineToDataObjects({}, HiddenItemsTreatment::Include).isEmpty());
}

TEST(PipelineDataObjects, ComparisonsLookAtSettingsOrAtIds) {
    // Each call to build draws fresh ids, so both lists have equal settings but no common id.
    const Stack<GenericObject> a = convertPipelineToDataObjects(build({u"ContrastOperator", u"TintOperator"}),
                                                                HiddenItemsTreatment::Include);
    Stack<GenericObject> b = convertPipelineToDataObjects(build({u"ContrastOperator", u"TintOperator"}),
                                                          HiddenItemsTreatment::Include);
    EXPECT_TRUE(areOperatorsDataSame(view(a), view(b))) << "only the ids differ";
    // Topology is judged by ids, so the same pair that counts as equal in settings counts as
    // changed here.
    EXPECT_TRUE(hasPipelineTopologyChanged(view(a), view(b)));
    // Two entries against one: a shorter list is not accepted as a matching prefix.
    EXPECT_FALSE(areOperatorsDataSame(view(a), ArrayView<const GenericObject>(a.data(), 1)));
    EXPECT_TRUE(areOperatorsDataSame({}, {}));
    // Changes the green part of one tint value from the second list and leaves everything else
    // alone, so this setting must decide the next comparison.
    DeclaredData::write(b[1], u"tint", Overridable<Rgb>{{1, 0.5f, 1, 1}, {1, 1, 1, 1}, false});
    EXPECT_FALSE(areOperatorsDataSame(view(a), view(b)));
    // The same two objects in the other order. Entries are compared position by position, not as a
    // set.
    const Stack<GenericObject> swapped{a[1], a[0]};
    EXPECT_FALSE(areOperatorsDataSame(view(a), view(swapped))) << "types differ pairwise";

    const ColorMappingPipeline first = createDefaultPipeline();
    const ColorMappingPipeline second = createDefaultPipeline();
    EXPECT_TRUE(arePipelinesSame(first, second));
    // Default pipelines get the same ids on each of these two calls, unlike those from build.
    // Otherwise the topology would be reported as changed.
    EXPECT_FALSE(hasPipelineTopologyChanged(view(convertPipelineToDataObjects(first, HiddenItemsTreatment::Include)),
                                            view(convertPipelineToDataObjects(second, HiddenItemsTreatment::Include))));
    // Writes through the live operator's data. The first pipeline must not share that object, or
    // the two would still compare equal.
    DeclaredData::write(*second->getData(), u"opacity", 0.5f);
    EXPECT_FALSE(arePipelinesSame(first, second));
}

TEST(PipelineDataObjects, UpdatesPairFromTheEndAndRefuseWhatDoesNotFit) {
    const ColorMappingPipeline pipeline = build({u"SaturationOperator", u"ContrastOperator"});
    const std::vector<int32_t> before = ids(pipeline);
    GenericObject contrast = data(u"ContrastOperator");
    DeclaredData::write(contrast, u"contrast", 3.0f);
    // A known id makes it visible that the update replaces the id along with the settings.
    DeclaredData::write(contrast, u"id", int32_t(5));
    // One entry for a chain of two: pairing starts at the end, so the entry goes to the contrast
    // operator and the saturation operator keeps its data.
    updatePipelineWithData(pipeline, Stack<GenericObject>{contrast});
    EXPECT_EQ(DeclaredData::read<float>(*pipeline->getData(), u"contrast"), 3.0f);
    EXPECT_EQ(pipeline->getId(), 5);
    EXPECT_EQ(pipeline->getPredecessor()->getId(), before[0]) << "the chain stays";

    struct Case {
        const char* name;
        Stack<GenericObject> list;
    };
    // The first list has three entries for two operators. The second has the right length, and its
    // last entry fits, but its first pairs tint data with the saturation operator.
    const Case cases[] = {
        {"longer than the chain", {data(u"SaturationOperator"), data(u"SaturationOperator"), contrast}},
        {"another type", {data(u"TintOperator"), contrast}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageOf([&] { updatePipelineWithData(pipeline, c.list); }), kCorrupted) << c.name;
        EXPECT_EQ(pipeline->getId(), 5) << c.name << ": nothing changed";
    }
}

TEST(PipelineStream, RoundTripsThroughBase64KeepingIdsAndSettings) {
    const ColorMappingPipeline pipeline = build({u"SimpleExposureOperator", u"CurvesOperator", u"TintOperator"});
    const Stack<ColorMappingPipeline> ops = getPipelineOperators(pipeline);
    // The stored value is 1.5 while an active override of 3.0 lies over it, so the reader shows
    // which of the two was written.
    DeclaredData::write(*ops[0]->getData(), u"simpleExposure", Overridable<float>{1.5f, 3.0f, true});
    // Index 2 is the curves operator: exposure is at 0 and the converter placed before the curves
    // is at 1.
    DeclaredData::write(*ops[2]->getData(), u"flag", CurvesData::InitializeFlag::single_threaded);
    const String text = serializePipelineToString(pipeline);
    String log;
    const ColorMappingPipeline read = deserializePipelineFromString(text, log);
    EXPECT_EQ(classNames(read), classNames(pipeline));
    EXPECT_EQ(ids(read), ids(pipeline));
    // Equal ids do not mean shared objects; reading creates new operators.
    EXPECT_NE(read.get(), pipeline.get());
    const auto exposure = DeclaredData::read<Overridable<float>>(*getPipelineOperators(read)[0]->getData(),
                                                                 u"simpleExposure");
    EXPECT_EQ(exposure.value, 1.5f);
    EXPECT_FALSE(exposure.isOverridden) << "a host's override is not stored";
    // The override is dropped from the original first, so that the comparison is made on the
    // settings the text can carry.
    DeclaredData::write(*ops[0]->getData(), u"simpleExposure", Overridable<float>{1.5f, 0.0f, false});
    EXPECT_TRUE(arePipelinesSame(read, pipeline));

    // A deep copy keeps the ids but has operator objects of its own, so editing one chain does not
    // reach the other.
    const ColorMappingPipeline copy = createPipelineDeepCopy(pipeline);
    EXPECT_EQ(ids(copy), ids(pipeline));
    EXPECT_NE(getPipelineOperators(copy)[0].get(), ops[0].get());
    EXPECT_TRUE(arePipelinesSame(copy, pipeline));

    String none;
    // A null pipeline is written as real text and comes back null. That text must not be empty,
    // since empty text is read as the default pipeline.
    EXPECT_FALSE(deserializePipelineFromString(serializePipelineToString({}), none));
    EXPECT_EQ(classNames(deserializePipelineFromString(String(), none)), classNames(createDefaultPipeline()));
    // The log stays untouched when no legacy operator has been dropped.
    EXPECT_TRUE(none.isEmpty());
}

TEST(PipelineStream, MalformedTextIsRefusedAsCorrupted) {
    const String valid = serializePipelineToString(createDefaultPipeline());
    // Four Base64 characters are one whole group, so the shortened text is still well formed; what
    // it lacks is the end of the container.
    const std::string cut = utf8(valid).substr(0, utf8(valid).size() - 4);
    // The cases cover wrong lengths ("abc", "AAAAA"), characters outside the alphabet (a space,
    // "-"), too much padding ("AAA===", "===="), and data after padding ("A===A", "AA=A").
    for (const char* text : {"abc", "ab c", "-AAA", "AAA===", "A===A", "====", "AAAAA", "AA=A"}) {
        String log;
        EXPECT_EQ(messageOf([&] { deserializePipelineFromString(String::fromUtf8(text, '?'), log); }), kCorrupted)
            << text;
    }
    // Well-formed Base64 of bytes that are no container: the container's own error.
    String log;
    EXPECT_NE(messageOf([&] { deserializePipelineFromString(String::fromUtf8(cut.c_str(), '?'), log); }), "");
    // "AAAA" decodes to three zero bytes.
    EXPECT_NE(messageOf([&] { deserializePipelineFromString(String(u"AAAA"), log); }), "");
    // One character and three "=" decode to no bytes: no container either.
    const std::string noBytes = messageOf([&] { deserializePipelineFromString(String(u"A==="), log); });
    EXPECT_NE(noBytes, "");
    // A different message shows that the text passed the Base64 check and failed later.
    EXPECT_NE(noBytes, kCorrupted);
}

// An operator stored under a legacy class name (as older versions wrote it).
class LegacyOperator : public IdentityOperator {
public:
    // This is the name under which the operator is stored; the rest of its behaviour is inherited
    // from the identity operator.
    StringView getClassName() const override { return u"Pellam.AcesRrtOperator"; }
};

TEST(PipelineStream, LegacyOperatorsAreRemovedAndNamed) {
    const ColorMappingPipeline first = makeOperator<ContrastOperator>();
    // The data is plain identity data, so the class name is what marks the operator as legacy.
    const ColorMappingPipeline legacy(Entity::create<LegacyOperator>(&DeclaredData::makeData<IdentityOperator::Data>));
    const ColorMappingPipeline last = makeOperator<SaturationOperator>();
    // Both links must be set before saving, because the chain is reached from its last operator
    // through the predecessors.
    legacy->setPredecessor(first);
    last->setPredecessor(legacy);
    Io::ArrayOutputStream out;
    serializePipelineToStream(last, out);
    const ArrayView<const std::byte> bytes = out.data();
    Io::MemoryInputStream in(bytes.data(), int64_t(bytes.size()));
    // The log is filled beforehand to show that the message replaces earlier text and is not
    // appended to it.
    String log(u"earlier text\n");
    const ColorMappingPipeline read = deserializePipelineFromStream(in, log);
    // The gap is closed: saturation now follows contrast directly.
    EXPECT_EQ(classNames(read), (std::vector<std::string>{"ContrastOperator", "SaturationOperator"}));
    EXPECT_EQ(getPipelineOperators(read)[0]->getId(), first->getId());
    EXPECT_EQ(utf8(log), "The loaded tone mapping settings contained the following legacy operators:\n"
                         "Pellam.AcesRrtOperator\n"
                         "They were removed and the tone mapping settings are now correct.");
}

TEST(PipelineStream, WritesItsContainerConstants) {
    Io::ArrayOutputStream out;
    serializePipelineToStream(createDefaultPipeline(), out);
    const ArrayView<const std::byte> bytes = out.data();
    {
        // The container's own streams: every one deflated.
        BinaryContainer raw(AutoPtr<Io::SeekableBinaryInputStream>(new Io::MemoryInputStream(bytes.data(), int64_t(bytes.size()))));
        int32_t streams = 0;
        for (const SharedPtr<BinaryContainer::DataStream>& stream : raw.getDataStreamList()) {
            EXPECT_EQ(stream->getCompression(), BinaryContainer::Compression::Deflate) << utf8(stream->getDescription());
            ++streams;
        }
        // Guards the loop above, which would pass without checking anything if the container
        // listed no streams.
        EXPECT_GT(streams, 0);
    }
    Io::MemoryInputStream in(bytes.data(), int64_t(bytes.size()));
    // The container owns the forwarding wrapper but not the stream behind it, so "in" has to
    // outlive the container.
    ModelBinaryContainer container(AutoPtr<Io::SeekableBinaryInputStream>(new Io::ForwardingSeekableBinaryInputStream(in)));
    ModelReader reader = container.openForReading();
    EXPECT_EQ(utf8(reader.getContentType().text()), "application/vnd.pellam.irrin.color-mapping");
    // The reader demands this exact number, so changing it makes pipelines saved earlier
    // unreadable.
    EXPECT_EQ(reader.getVersion(), 20220120);
    EXPECT_TRUE(reader.hasStream(Io::Path(String(u"pipeline")),
                                 Io::ContentType(String(u"application/vnd.pellam.entity-reference"))));
    EXPECT_TRUE(reader.hasFeature(u"TypeDefinitions"));
    reader.finalize();
}

TEST(PipelineStream, OtherVersionsAndContentTypesAreRefused) {
    struct Case {
        const char16_t* contentType;
        int32_t version;
    };
    // One version below, one above, and the right version with a foreign content type. The version
    // must match exactly; a newer or older neighbour is not enough.
    for (const Case& c : {Case{u"application/vnd.pellam.irrin.color-mapping", 20220119},
                          Case{u"application/vnd.pellam.irrin.color-mapping", 20220121},
                          Case{u"application/x-other", 20220120}}) {
        Io::ArrayOutputStream out;
        {
            ModelBinaryContainer container(
                AutoPtr<Io::SeekableBinaryOutputStream>(new Io::ForwardingSeekableBinaryOutputStream(out)));
            ModelWriter writer = container.openForWriting(Io::ContentType(String(c.contentType)), c.version);
            // The body is a default pipeline under the stream name the regular writer uses, so the
            // cases differ from a good file in their header.
            writer.serializeToStream<IColorMappingOperator>(
                Io::Path(String(u"pipeline")), EntityHolder<const IColorMappingOperator>(createDefaultPipeline()));
            // Finalized, and the container closed by the end of the block, before the bytes are
            // taken from the output stream.
            writer.finalize();
        }
        const ArrayView<const std::byte> bytes = out.data();
        Io::MemoryInputStream in(bytes.data(), int64_t(bytes.size()));
        String log;
        // Any error text will do here; the wording is not fixed by this test.
        EXPECT_NE(messageOf([&] { deserializePipelineFromStream(in, log); }), "") << c.version;
    }
}

} // namespace
