// The colour mapping a renderer applies: its two output forms, the prepared
// form, curve inputs, rebuilds and the add-operator menu with its texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "LibraryEnvironment.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/model/io/ModelBinaryContainer.h"
#include "Tintwork/ColorMappingWithObservers.h"
#include "Tintwork/ToneMappingPresets.h"
#include "Tintwork/UiMetadata.h"
#include "Tintwork/colorMappingOperators/LutOperator.h"
#include "Tintwork/colorMappingOperators/ObsoleteColorMappingOperators.h"
#include "Tintwork/ColorMapping.h"
#include "Tintwork/colorMappingOperators/ExposureOperators.h"
#include "Tintwork/colorMappingOperators/GradingOperators.h"
#include "Tintwork/colorMappingOperators/OperatorDescriptions.h"

namespace {

using namespace Norix;

// Expected values below are narrow literals, so texts are turned into std::string; gtest can then
// compare them directly and print both sides when a check fails.
std::string utf8(StringView text) { return String(text).toUtf8('?').text(); }

/// The list's data objects, in order.
Stack<GenericObject> readOperatorList(const GenericList& list) {
    // The elements come out of the list object one by one, first to last, so index i in the result
    // is position i in the list.
    const DataObjects::ListObject& elements = list.getListObject();
    Stack<GenericObject> objects;
    for (int64_t i = 0; i < elements.getCount(); ++i) {
        // The cast is unchecked: it holds because the list's elements are GenericObject values,
        // and a list of another element type must not be passed here.
        objects.push(*static_cast<const GenericObject*>(elements.getElement(i)));
    }
    return objects;
}

/// Replaces the list's content by the objects, in order.
void assignOperatorList(GenericList& list, const Stack<GenericObject>& objects) {
    DataObjects::ListObject& elements = list.getListObject();
    // Sizing first gives each index below an element to write to, and it cuts off the rest of a
    // longer previous content. A list of six given two objects ends with exactly two.
    elements.resize(objects.size());
    for (int32_t i = 0; i < objects.size(); ++i) {
        *static_cast<GenericObject*>(elements.getElement(i)) = GenericObject(objects[i]);
    }
}

/// The default "toneMapping" list: empty.
GenericList emptyOperatorList() {
    // The list is read from a newly made settings object, so a test gets the declared default and
    // no state left by another test.
    const EntityHolder<ColorMappingWithObservers> settings = ColorMappingWithObservers::makeNew();
    return DeclaredData::read<GenericList>(*settings->getData(), u"toneMapping");
}
// Drops the seven characters of "Pellam.", so "Pellam.CurvesOperator" is compared as
// "CurvesOperator". A class name with another prefix length would be cut in the wrong place.
std::string className(const ColorMappingPipeline& op) { return utf8(String(op->getClassName().getSubstr(7))); }
// Compares the objects' addresses, not their settings: the checks built on it prove that a form
// reuses the very operator, where an equal copy would fail.
bool same(const ColorMappingPipeline& a, const ColorMappingPipeline& b) { return a.get() == b.get(); }

// Covers both directions of the derivation. The default mapping ends in linear values, so its sRGB
// form is the one with a converter; with curves at the end it is the linear form. The prepared
// form is in both cases the one that ends in the converter.
TEST(ColorMapping, DerivesLinearAndSrgbForms) {
    const ColorMapping identity;
    EXPECT_EQ(className(identity.getLinearOutputPipeline()), "IdentityOperator");
    EXPECT_EQ(className(identity.getSrgbOutputPipeline()), "LinearToSrgbOperator");
    EXPECT_TRUE(same(identity.getPreparedPipeline(), identity.getSrgbOutputPipeline()));

    // A pipeline ending in sRGB values gets the converter on its linear form.
    const ColorMappingPipeline operators[] = {makeOperator<CurvesOperator>()};
    // Linking also puts a LinearToSrgbOperator in front of the curves, because the chain starts
    // from linear values; the curve input checked at the end of this test is that converter.
    const ColorMappingPipeline curves = linkPipeline(ArrayView<const ColorMappingPipeline>(operators));
    ColorMapping mapping(curves);
    EXPECT_TRUE(same(mapping.getSrgbOutputPipeline(), curves));
    EXPECT_EQ(className(mapping.getLinearOutputPipeline()), "SrgbToLinearOperator");
    EXPECT_TRUE(same(mapping.getPreparedPipeline(), mapping.getLinearOutputPipeline()));
    const FlatMap<int32_t, ColorMappingPipeline> inputs = mapping.getCurveInputs();
    // Two entries: one under the curves operator's id, and one under the key -1, which holds the
    // pipeline's end in sRGB values. Here that end is the curves operator itself.
    ASSERT_EQ(inputs.size(), 2);
    EXPECT_TRUE(same(inputs.find(-1)->second, curves));
    // Asserted before the lookup is dereferenced in the next check, since find gives null for a
    // key that is not there.
    ASSERT_NE(inputs.find(curves->getId()), nullptr);
    EXPECT_EQ(className(inputs.find(curves->getId())->second), "LinearToSrgbOperator");
}

TEST(ColorMapping, PreparesWithItsEnableSwitchAndRebuildsOnAChangeOfItsPipeline) {
    const ColorMappingPipeline exposure = makeOperator<SimpleExposureOperator>();
    // The three parts are the setting's own value, the override value and the override flag. With
    // the flag off the own value 1 counts, a factor of 2 to the power of 1, so 1 maps to 2 once
    // the mapping is enabled.
    DeclaredData::write(*exposure->getData(), u"simpleExposure", Overridable<float>{1, 1, false});
    // The last argument starts the mapping switched off, so the exposure has no effect yet and 1
    // stays 1.
    ColorMapping mapping(exposure, CommonColorMappingContext(), false);
    EXPECT_EQ(mapping.getLinearOutputPipeline()->map(Rgb{1, 1, 1, 1}, {}), (Rgb{1, 1, 1, 1}));
    DeclaredData::write(*mapping.getData(), u"enabled", true);
    // Taken after the switch was written and compared with a second read; only a write to
    // "pipeline" is expected to replace the form objects.
    const ColorMappingPipeline prepared = mapping.getPreparedPipeline();
    EXPECT_TRUE(same(mapping.getPreparedPipeline(), prepared)) << "another setting keeps the forms";
    // The new switch value reaches the operators through this call. The forms are still the same
    // objects, but from here on they apply the exposure.
    mapping.prepare(CommonColorMappingContext());
    EXPECT_EQ(mapping.getLinearOutputPipeline()->map(Rgb{1, 1, 1, 1}, {}), (Rgb{2, 2, 2, 2}));

    // Each change of "pipeline" rebuilds the forms at once.
    for (const bool curves : {true, false, true}) {
        // The round goes to curves, to identity and back to curves, so a form left over from the
        // previous pipeline would show in either direction.
        DeclaredData::write(*mapping.getData(), u"pipeline",
                            curves ? makeOperator<CurvesOperator>() : makeOperator<IdentityOperator>());
        // The sRGB form ends in sRGB values whichever pipeline is set: the curves produce them
        // themselves, while the identity gets a converter behind it.
        EXPECT_EQ(mapping.getSrgbOutputPipeline()->getOutputEncoding(), ColorEncoding::Srgb);
        EXPECT_EQ(className(mapping.getSrgbOutputPipeline()), curves ? "CurvesOperator" : "LinearToSrgbOperator");
        EXPECT_EQ(className(mapping.getLinearOutputPipeline()), curves ? "SrgbToLinearOperator" : "IdentityOperator");
        if (curves) {
            // First in its chain: an identity stands for its input.
            const ColorMappingPipeline first = mapping.getPipeline();
            // This operator was written straight into the data without linking, so nothing stands
            // in front of it. That is why its input is an identity here and not the converter seen
            // in the test above.
            const FlatMap<int32_t, ColorMappingPipeline> inputs = mapping.getCurveInputs();
            const auto* input = inputs.find(first->getId());
            ASSERT_NE(input, nullptr);
            EXPECT_EQ(className(input->second), "IdentityOperator");
            EXPECT_FALSE(first->getPredecessor());
        }
    }
    // An empty pipeline is a legal value of the property: the forms are then built on an identity,
    // so the accessors still return an operator.
    DeclaredData::write(*mapping.getData(), u"pipeline", ColorMappingPipeline());
    EXPECT_EQ(className(mapping.getLinearOutputPipeline()), "IdentityOperator");
}

/// The add-operator menu as a user interface finds it on the list's definition.
Stack<UiListItemAdder::AddMenuItem> addOperatorMenu(const GenericList& list) {
    // The menu source hangs on the user data of the "toneMapping" property, not on the list
    // itself. The settings object must live until the source has been called, as the adder is
    // reached through its data.
    const EntityHolder<ColorMappingWithObservers> settings = ColorMappingWithObservers::makeNew();
    const GenericObject& data = *settings->getData();
    const UiListItemAdder* adder =
        data.getUserData(data.parseUnsafe(u"toneMapping")).getEntry<UiListItemAdder>(kUiListItemAdderKey);
    // Only recorded as a failure: a fatal gtest assertion needs a function returning void. The
    // return below therefore checks the pointer and the source again and falls back to an empty
    // menu.
    EXPECT_TRUE(adder && adder->source);
    return adder && adder->source ? adder->source(list) : Stack<UiListItemAdder::AddMenuItem>();
}

// Fifteen follows from the factory's eighteen descriptors less the three in the Hidden category:
// the identity and the two converters between linear and sRGB.
TEST(ColorMappingMenu, FourGroupsOfFifteenOperatorsWithTheirHelp) {
    const Stack<UiListItemAdder::AddMenuItem> menu = addOperatorMenu(emptyOperatorList());
    std::vector<std::string> titles;
    int operators = 0;
    for (const UiListItemAdder::AddMenuItem& item : menu) {
        // An entry carries an action exactly when it is not a group title, so a user interface can
        // tell the two apart by either field.
        EXPECT_EQ(bool(item.action), item.isGroupTitle == 0);
        if (item.isGroupTitle == 1) {
            titles.push_back(utf8(item.label));
            EXPECT_TRUE(item.tooltip.isEmpty());
        } else {
            ++operators;
        }
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Basic", "Curve Control", "Highlight Control", "Final Look"}));
    EXPECT_EQ(operators, 15);
    // The index is 1 because the group's title takes up an entry of its own in front of its first
    // operator.
    EXPECT_EQ(utf8(menu[1].label), "Contrast");
    const std::string toneCurveHelp = utf8(getOperatorDescription(u"ToneCurveOperator"));
    EXPECT_EQ(menu[1].tooltip, getOperatorDescription(u"ContrastOperator")) << "help from the Data type's user data";
    EXPECT_TRUE(toneCurveHelp.starts_with("Allows independent control of different tones"));
    EXPECT_TRUE(toneCurveHelp.ends_with("combining those elements back together."));
    EXPECT_EQ(utf8(getOperatorUiName(u"ToneCurveOperator")), "Tone Curve");
    // The texts do not simply repeat the factory's descriptors: the identity has a display name
    // there but no text here, and the converter has a name but no description.
    EXPECT_TRUE(getOperatorUiName(u"IdentityOperator").isEmpty());
    EXPECT_TRUE(getOperatorDescription(u"LinearToSrgbOperator").isEmpty());
    EXPECT_EQ(utf8(getOperatorUiName(u"LinearToSrgbOperator")), "Linear to sRGB");
    EXPECT_EQ(utf8(getOperatorDescription(u"SimpleExposureOperator")), "Changes the overall exposure of the image.");
}

} // namespace

namespace {

using namespace Norix;

// An operator stored under a legacy class name (as older versions wrote it).
class LegacyOperator : public IdentityOperator {
public:
    // The writer stores this name as the class of the operator. On reading, it matches one of the
    // obsolete class names, so a placeholder is made instead of an identity.
    StringView getClassName() const override { return u"Pellam.AcesOtOperator2"; }
};

/// The mapping written to a model container and read back.
EntityHolder<ColorMapping> roundTrip(const EntityHolder<ColorMapping>& mapping) {
    // The buffer stays in this function, outside the container's scope, because the bytes written
    // to it are read back further down.
    Io::ArrayOutputStream out;
    {
        // The container owns only the forwarding wrapper, so destroying it leaves the buffer and
        // its bytes in place.
        ModelBinaryContainer container(
            AutoPtr<Io::SeekableBinaryOutputStream>(new Io::ForwardingSeekableBinaryOutputStream(out)));
        // The content type and the version 1 must agree with those given to openForReading below,
        // where 1 is both the lowest and the highest version passed.
        ModelWriter writer = container.openForWriting(Io::ContentType(String(u"application/x-test")), 1);
        writer.serializeToStream<ColorMapping>(Io::Path(String(u"mapping")), EntityHolder<const ColorMapping>(mapping));
        writer.finalize();
    }
    // Taken only after the block above has destroyed the writer and its container. The view points
    // into the output buffer, which must therefore outlive the input stream.
    const ArrayView<const std::byte> bytes = out.data();
    Io::MemoryInputStream in(bytes.data(), int64_t(bytes.size()));
    // Declared outside the reader's block, so the loaded mapping outlives the reader and container
    // that fill it.
    EntityHolder<ColorMapping> loaded;
    {
        ModelBinaryContainer container(AutoPtr<Io::SeekableBinaryInputStream>(new Io::ForwardingSeekableBinaryInputStream(in)));
        ModelReader reader = container.openForReading(Io::ContentType(String(u"application/x-test")), 1, 1);
        reader.deserializeFromStream<ColorMapping>(Io::Path(String(u"mapping")), loaded);
        reader.finalize();
    }
    return loaded;
}

// Linking curves, contrast and curves puts a converter before each of them, since each needs the
// other encoding from what precedes it. The six operators are: to sRGB, curves, to linear,
// contrast, to sRGB, curves. Curve inputs exist for the two curves operators and the key -1 alone.
TEST(ColorMappingEntity, ALoadedMappingDerivesItsFormsFromTheLoadedPipeline) {
    // Made as a new default instance and then read in place; once prepared
    // the forms and the curve inputs are those of the whole chain read.
    const ColorMappingPipeline operators[] = {makeOperator<CurvesOperator>(), makeOperator<ContrastOperator>(),
                                              makeOperator<CurvesOperator>()};
    const EntityHolder<ColorMapping> loaded =
        roundTrip(ColorMapping::makeNew(linkPipeline(ArrayView<const ColorMappingPipeline>(operators))));
    ASSERT_TRUE(loaded && loaded->getPipeline());
    // Needed before the forms are read: loading fills the data in place, and the forms made for
    // the default instance do not describe the chain that was read.
    loaded->prepare({});
    const ColorMappingPipeline last = loaded->getPipeline();
    // Loaded operators are new objects, so they can be matched with the written ones by id only,
    // not by address.
    EXPECT_EQ(last->getId(), operators[2]->getId());
    EXPECT_TRUE(same(loaded->getSrgbOutputPipeline(), last));
    EXPECT_EQ(className(loaded->getLinearOutputPipeline()), "SrgbToLinearOperator");
    // The converter is appended behind the loaded end, so the linear form runs through the whole
    // chain and not through a copy of it.
    EXPECT_TRUE(same(loaded->getLinearOutputPipeline()->getPredecessor(), last));
    const FlatMap<int32_t, ColorMappingPipeline> inputs = loaded->getCurveInputs();
    std::vector<int32_t> keys;
    for (const auto& entry : inputs) keys.push_back(entry.first);
    // The ids' order is not known beforehand, while the map yields its keys in ascending order;
    // the expected keys are sorted to match.
    std::vector<int32_t> expected{-1, operators[0]->getId(), operators[2]->getId()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected);
    ASSERT_NE(inputs.find(operators[0]->getId()), nullptr);
    EXPECT_EQ(className(inputs.find(operators[0]->getId())->second), "LinearToSrgbOperator") << "behind the converter";
    ASSERT_NE(inputs.find(operators[2]->getId()), nullptr);
    // Unlike the first curves operator, this one is reached through the loaded chain, so its input
    // can be checked as the very object in front of it.
    EXPECT_TRUE(same(inputs.find(operators[2]->getId())->second, last->getPredecessor()));
}

// Follows a mapping from direct edits of its data through saving and loading. A legacy operator
// survives the edit and the loading, and goes when the loaded mapping is prepared.
TEST(ColorMappingEntity, RebuildsOnItsDataAndDropsLegacyOperatorsItLoads) {
    const EntityHolder<ColorMapping> mapping = ColorMapping::makeNew(makeOperator<ContrastOperator>());
    EXPECT_EQ(utf8(mapping->getClassName()), "Pellam.ColorMapping");
    DeclaredData::write(*mapping->getData(), u"pipeline", ColorMappingPipeline());
    EXPECT_EQ(className(mapping->getLinearOutputPipeline()), "IdentityOperator") << "empty: an identity in its place";
    EXPECT_FALSE(mapping->getPipeline()) << "the data itself stays empty";
    // A default-made mapping holds an identity in its data from the start, in contrast to the
    // empty pipeline written above, which stays empty.
    EXPECT_EQ(className(ColorMapping().getPipeline()), "IdentityOperator");

    const ColorMappingPipeline first = makeOperator<ContrastOperator>();
    // The data is plain identity data; only the class name is a legacy one, so the name alone
    // decides what happens on loading.
    const ColorMappingPipeline legacy(Entity::create<LegacyOperator>(&DeclaredData::makeData<IdentityOperator::Data>));
    legacy->setPredecessor(first);
    // A distinctive id, so the check after loading can tell that the placeholder took it from the
    // stored data.
    legacy->setId(4242);
    DeclaredData::write(*mapping->getData(), u"pipeline", legacy);
    EXPECT_TRUE(same(mapping->getPipeline(), legacy)) << "set directly, the chain is the caller's";

    const EntityHolder<ColorMapping> loaded = roundTrip(mapping);
    ASSERT_TRUE(loaded);
    {
        // Until preparation the placeholder holds the legacy data's id and link.
        const ColorMappingPipeline read = loaded->getPipeline();
        ASSERT_TRUE(read);
        // The class stored by name cannot be made again, so a placeholder stands in its position
        // and keeps the chain connected.
        EXPECT_NE(dynamic_cast<const ObsoleteUnaryColorMappingOperator*>(read.get()), nullptr);
        EXPECT_EQ(read->getId(), 4242);
        ASSERT_TRUE(read->getPredecessor());
        EXPECT_EQ(read->getPredecessor()->getId(), first->getId());
    }
    // Preparation takes the placeholder out and moves the pipeline's end back to the contrast
    // operator. Contrast gives linear values, so the linear form is that operator with no
    // converter behind it.
    loaded->prepare({});
    ASSERT_TRUE(loaded->getPipeline());
    EXPECT_EQ(className(loaded->getPipeline()), "ContrastOperator");
    EXPECT_EQ(loaded->getPipeline()->getId(), first->getId());
    EXPECT_EQ(className(loaded->getLinearOutputPipeline()), "ContrastOperator");
}

// Gives the names of the data types, such as "Pellam.TintOperator.Data", in list order. The list
// holds operators' data objects, not the operators.
std::vector<std::string> listedTypes(const GenericList& list) {
    std::vector<std::string> types;
    for (const GenericObject& object : readOperatorList(list)) {
        types.push_back(utf8(object.getValueObject().getTypeName()));
    }
    return types;
}

TEST(ColorMappingWithObservers, EditsAListOfOperatorDataObjects) {
    const EntityHolder<ColorMappingWithObservers> settings = ColorMappingWithObservers::makeNew();
    GenericObject& data = *settings->getData();
    // Only the source that has a name in front of "(Time override)" locks the settings; the same
    // text standing alone, a plain name and an empty source leave them editable.
    for (const auto& [source, editable] : std::vector<std::pair<const char16_t*, bool>>{
             {u"", true}, {u"Camera 1", true}, {u"Camera 1 (Time override)", false}, {u"(Time override)", true}}) {
        // The condition is asked with the data object itself, so each newly written source must
        // change the answer without fetching another definition.
        DeclaredData::write(data, u"settingsSource", String(source));
        for (const char16_t* key : {u"enabled", u"toneMapping"}) {
            const UiEnabledIf* condition =
                data.getUserData(data.parseUnsafe(key)).getEntry<UiEnabledIf>(kUiEnabledIfKey);
            ASSERT_NE(condition, nullptr);
            EXPECT_EQ(condition->predicate(data), editable) << utf8(String(source));
        }
    }

    // The list's menus as a user interface finds them on the definition.
    const DataObjects::UserData& notes = data.getUserData(data.parseUnsafe(u"toneMapping"));
    // The entries are found by key and type together. All three must be there, as the rest of the
    // test calls their functions.
    const UiListItemAdder* adder = notes.getEntry<UiListItemAdder>(kUiListItemAdderKey);
    const UiListPresets* presets = notes.getEntry<UiListPresets>(kUiListPresetsKey);
    const UiListDefaultValue* defaults = notes.getEntry<UiListDefaultValue>(kUiListDefaultValueKey);
    ASSERT_TRUE(adder && presets && defaults);
    EXPECT_EQ(adder->flags, 2);
    ASSERT_TRUE(adder->source && presets->presets && defaults->defaultValue);
    {
        EXPECT_EQ(presets->presets().size(), getToneMappingPresets().size());
        EXPECT_EQ(defaults->defaultValue().size(), createDefaultToneMapping().size());
    }

    int overridden = 0;
    // The hook is static and the lambda refers to a local counter, so it has to be cleared before
    // this test ends; a later list edit would otherwise write to a dead variable.
    ColorMappingWithObservers::sOverrideSetter = [&overridden](GenericObject&) { ++overridden; };
    GenericList list = DeclaredData::read<GenericList>(data, u"toneMapping");
    EXPECT_TRUE(readOperatorList(list).isEmpty());
    assignOperatorList(list, createDefaultToneMapping());
    // One call for each object placed in the list: the default tone mapping has six operators.
    EXPECT_EQ(overridden, 6);
    EXPECT_EQ(listedTypes(list).front(), "Pellam.SimpleExposureOperator.Data");
    EXPECT_EQ(listedTypes(list).back(), "Pellam.AcesOtOperator.Data");

    const Stack<UiListItemAdder::AddMenuItem> menu = adder->source(list);
    // Points into the menu above, which must stay alive until the action has been called.
    const UiListItemAdder::AddMenuItem* lut = nullptr;
    for (const UiListItemAdder::AddMenuItem& item : menu) {
        EXPECT_EQ(bool(item.action), item.isGroupTitle == 0);
        if (item.label == String(u"LUT")) lut = &item;
    }
    ASSERT_NE(lut, nullptr);
    // The same action runs twice to show that each call appends a new object: the six defaults
    // stay at 0 to 5 and the LUTs land at 6 and 7.
    lut->action(list);
    lut->action(list);
    const Stack<GenericObject> objects = readOperatorList(list);
    ASSERT_EQ(objects.size(), 8);
    EXPECT_EQ(DeclaredData::read<Io::Path>(objects[7], u"path"), getDefaultLut());
    // Ids must differ even between two additions from one menu entry, because operators are told
    // apart by id within a pipeline.
    EXPECT_NE(DeclaredData::read<int32_t>(objects[6], u"id"), DeclaredData::read<int32_t>(objects[7], u"id"));
    EXPECT_EQ(overridden, 8);
    // Writes the edited list back to the property and reads it again, so the eight objects are
    // checked in the settings and not just in the local list.
    DeclaredData::write(data, u"toneMapping", list);
    EXPECT_EQ(readOperatorList(DeclaredData::read<GenericList>(data, u"toneMapping")).size(), 8);
    ColorMappingWithObservers::sOverrideSetter = {};

    Io::ArrayOutputStream out;
    ModelBinaryContainer container(
        AutoPtr<Io::SeekableBinaryOutputStream>(new Io::ForwardingSeekableBinaryOutputStream(out)));
    ModelWriter writer = container.openForWriting(Io::ContentType(String(u"application/x-test")), 1);
    // Writing and finalizing stand in one statement, so the refusal may come from either of them.
    EXPECT_THROW(
        {
            writer.serializeToStream<ColorMappingWithObservers>(
                Io::Path(String(u"settings")), EntityHolder<const ColorMappingWithObservers>(settings));
            writer.finalize();
        },
        Exception)
        << "never saved as an entity";
}

/// A workspace whose preset folder holds W (UTF-8 with a byte-order mark), U
/// (the same in UTF-16), C (empty), bad (not Base64) and a file of another
/// extension, set before the process first scans it.
class PresetWorkspace : public ::testing::Environment {
public:
    // gtest runs this before the first test, so the folder and the environment variable are in
    // place when the presets are first asked for.
    void SetUp() override {
        const std::filesystem::path folder = m_root / "resources" / "IrrinCommonInstallerResources" / "toneMapping";
        std::filesystem::create_directories(folder);
        const auto write = [&](const char* name, const std::string& text) {
            std::ofstream(folder / name, std::ios::binary) << text;
        };
        // The pipeline mixes a linear and an sRGB operator, so linking puts a converter between
        // them; the preset test shows that a loaded list leaves it out.
        const ColorMappingPipeline operators[] = {makeOperator<TintOperator>(), makeOperator<CurvesOperator>()};
        const String text = serializePipelineToString(linkPipeline(ArrayView<const ColorMappingPipeline>(operators)));
        write("W.ctm", "\xEF\xBB\xBF" + utf8(text));
        std::string utf16 = "\xFF\xFE";
        // Adds a zero byte after each character, which gives little-endian UTF-16 only because the
        // text is ASCII: "A" becomes 41 00. The braces build a two-character string, so the zero
        // is kept.
        for (const char c : utf8(text)) utf16 += std::string{c, '\0'};
        write("U.ctm", utf16);
        write("C.ctm", "");
        // The upper-case extension is deliberate: the file must be listed like the others, and it
        // fails only when its preset is loaded.
        write("bad.CTM", "not base64");
        write("other.txt", utf8(text));
        // The last argument replaces a value already set, so a developer's own workspace cannot
        // leak into the test.
        setenv("NORIX_WORKSPACE_DIR", m_root.string().c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

private:
    // The process id keeps test processes running at the same time from writing to, or removing,
    // each other's folder.
    std::filesystem::path m_root =
        std::filesystem::temp_directory_path() / ("tintwork_presets_" + std::to_string(getpid()));
};

::testing::Environment* const kPresetWorkspace = ::testing::AddGlobalTestEnvironment(new PresetWorkspace);

// Loads four presets into one list in turn, so each result also shows that nothing of the one
// before remains.
TEST(ColorMappingWithObservers, PresetsReplaceTheWholeList) {
    const EntityHolder<ColorMappingWithObservers> settings = ColorMappingWithObservers::makeNew();
    const GenericObject& data = *settings->getData();
    const UiListPresets* menu =
        data.getUserData(data.parseUnsafe(u"toneMapping")).getEntry<UiListPresets>(kUiListPresetsKey);
    ASSERT_TRUE(menu && menu->presets);
    const FlatMap<String, ColorMappingWithObservers::ListAction> presets = menu->presets();
    std::vector<std::string> names;
    for (const auto& entry : presets) names.push_back(utf8(entry.first));
    // Names come without their extension and in code-unit order, which puts "bad" after the
    // upper-case names. The assertion is fatal because the lookups below are dereferenced
    // unchecked.
    ASSERT_EQ(names, (std::vector<std::string>{"C", "U", "W", "bad"}));

    int overridden = 0;
    ColorMappingWithObservers::sOverrideSetter = [&overridden](GenericObject&) { ++overridden; };
    GenericList list = emptyOperatorList();
    assignOperatorList(list, createDefaultToneMapping());
    // Filling the list has already called the hook, so the counter starts again and the 2 below
    // belongs to the preset alone.
    overridden = 0;
    presets.find(StringView(u"W"))->second(list);
    EXPECT_EQ(listedTypes(list), (std::vector<std::string>{"Pellam.TintOperator.Data", "Pellam.CurvesOperator.Data"}))
        << "the whole previous content replaced";
    EXPECT_EQ(overridden, 2);
    // The text must be decoded before the list is touched, or the failure would leave it empty or
    // half filled.
    EXPECT_THROW(presets.find(StringView(u"bad"))->second(list), Exception);
    EXPECT_EQ(listedTypes(list).size(), 2u) << "a failed load leaves the list";
    presets.find(StringView(u"C"))->second(list);
    EXPECT_EQ(listedTypes(list).size(), 6u) << "an empty file: the default pipeline";
    presets.find(StringView(u"U"))->second(list);
    EXPECT_EQ(listedTypes(list), (std::vector<std::string>{"Pellam.TintOperator.Data", "Pellam.CurvesOperator.Data"}))
        << "UTF-16 with a byte-order mark";
    ColorMappingWithObservers::sOverrideSetter = {};
}

} // namespace
