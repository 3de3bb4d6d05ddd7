// Pipelines, the operator factory and overrides: converters between
// encodings, the default pipeline's shared ids, unknown types, descriptor
// order and first-wins registration, override matching and its reports.

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "LibraryEnvironment.h"
#include "NorixLib/common/Exception.h"
#include "Tintwork/colorMappingOperators/ColorMappingOperatorFactory.h"
#include "Tintwork/colorMappingOperators/ColorMappingPipeline.h"
#include "Tintwork/colorMappingOperators/ExposureOperators.h"
#include "Tintwork/colorMappingOperators/GradingOperators.h"
#include "Tintwork/colorMappingOperators/ObsoleteColorMappingOperators.h"

namespace {

using namespace Norix;

// Lists the operators from first to last, converters included, so the expected names show exactly
// where one was inserted.
std::vector<std::string> typeNames(const ColorMappingPipeline& pipeline) {
    std::vector<std::string> names;
    for (const ColorMappingPipeline& op : getPipelineOperators(pipeline)) {
        // Cuts off the seven characters of "Pellam."; the expected names are written without it.
        names.emplace_back(String(op->getClassName().getSubstr(7)).toUtf8('?').text());
    }
    return names;
}

/// The data type name of an operator class named without "Pellam.".
String dataType(const char16_t* name) { return String(u"Pellam.") << name << u".Data"; }

// Goes the way stored settings go: data objects made by type name with default values, then
// createPipeline, which makes the operators, links them and inserts converters.
ColorMappingPipeline build(std::initializer_list<const char16_t*> names) {
    Stack<GenericObject> list;
    for (const char16_t* name : names) {
        list.push(GenericObject::construct(dataType(name)));
    }
    return createPipeline(ArrayView<const GenericObject>(list.data(), list.size()));
}

// A chain starts from linear values, so curves in first place need a converter before them.
// Nothing is added behind the last operator: a chain of curves alone ends in sRGB values.
TEST(ColorMappingPipeline, InsertsConvertersBetweenEncodings) {
    // No data objects give an empty pipeline, not a chain with an identity in it.
    EXPECT_FALSE(build({}));
    EXPECT_EQ(typeNames(build({u"CurvesOperator"})), (std::vector<std::string>{"LinearToSrgbOperator", "CurvesOperator"}));
    EXPECT_EQ(typeNames(build({u"CurvesOperator", u"ContrastOperator"})),
              (std::vector<std::string>{"LinearToSrgbOperator", "CurvesOperator", "SrgbToLinearOperator",
                                        "ContrastOperator"}));
    // Identity passes its predecessor's encoding on.
    EXPECT_EQ(typeNames(build({u"CurvesOperator", u"IdentityOperator", u"ReinhardOperator"})),
              (std::vector<std::string>{"LinearToSrgbOperator", "CurvesOperator", "IdentityOperator",
                                        "SrgbToLinearOperator", "ReinhardOperator"}));
}

// Covers the base operator type, an empty object and a type that is no operator. Each stands
// behind a known operator, so one bad element must refuse the whole list.
TEST(ColorMappingPipeline, UnknownTypesAreRefusedAsCorrupted) {
    const GenericObject known = GenericObject::construct(dataType(u"ReinhardOperator"));
    for (const GenericObject& unknown : {DeclaredData::makeValue<UnaryColorMappingOperator::Data>(), GenericObject(),
                                         GenericObject::construct(StringView(u"Pellam.UvMapper.Data"))}) {
        const GenericObject list[] = {known, unknown};
        // A try block instead of EXPECT_THROW, because the text of the exception is checked too;
        // the failure after the call catches a list that is accepted.
        try {
            createPipeline(ArrayView<const GenericObject>(list));
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.whatString(), String(u"The color-mapping pipeline data is corrupted."));
        }
    }
}

// Two default pipelines are separate objects, yet operators at the same position have the same id,
// so settings made from either can be matched by id.
TEST(ColorMappingPipeline, DefaultPipelinesShareTheirIds) {
    const ColorMappingPipeline a = createDefaultPipeline();
    const ColorMappingPipeline b = createDefaultPipeline();
    EXPECT_EQ(typeNames(a), (std::vector<std::string>{"SimpleExposureOperator", "WhiteBalanceOperator",
                                                      "GreenMagentaTintOperator", "ContrastOperator",
                                                      "SaturationOperator", "AcesOtOperator"}));
    const Stack<ColorMappingPipeline> first = getPipelineOperators(a);
    const Stack<ColorMappingPipeline> second = getPipelineOperators(b);
    for (int32_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i]->getId(), second[i]->getId()) << i;
    }
    EXPECT_TRUE(hasUniqueIds(a));
    // An empty pipeline counts as having unique ids.
    EXPECT_TRUE(hasUniqueIds({}));
    // The stack holds the chain's own operators, so giving the second one the fourth one's id
    // changes the pipeline itself and makes the next check fail to find it unique.
    first[1]->setId(first[3]->getId());
    EXPECT_FALSE(hasUniqueIds(a));
}

// Hosts link against these forms: pipelines by value, const where only read.
using ConstPipeline = EntityHolder<const IColorMappingOperator>;
// These are checked at compile time. Taking a function's address this way also refuses a second
// overload, and a parameter turned into a reference would no longer match.
static_assert(std::is_same_v<decltype(&convertPipelineToDataObjects),
                             Stack<GenericObject> (*)(ConstPipeline, HiddenItemsTreatment)>);
static_assert(std::is_same_v<decltype(&arePipelinesSame), bool (*)(ConstPipeline, ConstPipeline)>);
static_assert(std::is_same_v<decltype(&hasUniqueIds), bool (*)(ConstPipeline)>);
static_assert(std::is_same_v<decltype(&serializePipelineToString), String (*)(ConstPipeline)>);
static_assert(std::is_same_v<decltype(&serializePipelineToStream),
                             void (*)(ConstPipeline, Io::SeekableBinaryOutputStream&)>);
static_assert(std::is_same_v<decltype(&createPipelineDeepCopy), ColorMappingPipeline (*)(ColorMappingPipeline)>);
static_assert(std::is_same_v<decltype(&updatePipelineWithData),
                             void (*)(ColorMappingPipeline, const Stack<GenericObject>&)>);
// The pipeline is not const because overrides are written into its operators' data. The overrides
// come by reference because each one's "applied" flag is set in the caller's stack.
static_assert(std::is_same_v<decltype(&applyOverrides), ToneMappingOverrideErrorInfo (*)(
                                                             ColorMappingPipeline, Stack<ToneMappingPropertyOverride>&)>);

// The factory is one shared object, so what a test registers here is seen by the tests after it;
// the checks rely on a repeated registration changing nothing.
TEST(ColorMappingOperatorFactory, HoldsEighteenSortedDescriptorsFirstWins) {
    ColorMappingOperatorFactory& factory = ColorMappingOperatorFactory::getInstance();
    const ColorMappingOperatorFactory::Registry& all = factory.getAllDescriptors();
    EXPECT_EQ(&all, &ColorMappingOperatorFactory::getInstance().getAllDescriptors()); // the registry itself
    ASSERT_EQ(all.size(), 18);
    // Strictly less, so the check covers order and uniqueness at once: two equal neighbouring
    // names would fail it.
    for (int32_t i = 1; i < all.size(); ++i) {
        EXPECT_LT(StringView(all.begin()[i - 1].first), StringView(all.begin()[i].first));
    }
    EXPECT_TRUE(factory.containsDescriptor(dataType(u"CurvesOperator")));
    EXPECT_FALSE(factory.containsDescriptor(u""));
    EXPECT_FALSE(factory.containsDescriptor(u"Pellam.AcesRrtOperator"));
    // Descriptors are keyed by the data type's name, which ends in ".Data", and not by the
    // operator's class name.
    const auto* reinhard = all.find(StringView(dataType(u"ReinhardOperator")));
    ASSERT_NE(reinhard, nullptr);
    EXPECT_EQ(reinhard->second.displayName, String(u"Reinhard Highlight Compression"));
    EXPECT_EQ(reinhard->second.category, OperatorCategory::HighlightControl);
    EXPECT_EQ(all.find(StringView(dataType(u"IdentityOperator")))->second.category, OperatorCategory::Hidden);

    // A second registration for the same type must be ignored. The name stays "Contrast", which
    // the table in the next test depends on as well.
    factory.registerDescriptor<ContrastOperator>(String(u"Another Contrast"));
    EXPECT_EQ(factory.getAllDescriptors().find(StringView(dataType(u"ContrastOperator")))->second.displayName,
              String(u"Contrast"));
    // The operator is made from this object alone: its type picks the class, and its contrast of 2
    // and id of 77 must reach the new operator's data.
    GenericObject data = GenericObject::construct(dataType(u"ContrastOperator"));
    DeclaredData::write(data, u"contrast", 2.0f);
    DeclaredData::write(data, u"id", int32_t(77));
    const EntityHolder<UnaryColorMappingOperator> made = factory.createOperator(data);
    ASSERT_TRUE(made);
    EXPECT_NE(dynamic_cast<ContrastOperator*>(made.get()), nullptr);
    EXPECT_EQ(DeclaredData::read<float>(*made->getData(), u"contrast"), 2.0f);
    EXPECT_EQ(made->getId(), 77);
    // The factory makes single operators; linking them to a chain is left to the pipeline
    // functions.
    EXPECT_FALSE(made->getPredecessor());
    // An unknown type gives an empty holder here, whereas createPipeline turns the same data into
    // an exception.
    EXPECT_FALSE(factory.createOperator(DeclaredData::makeValue<UnaryColorMappingOperator::Data>()));
}

// The one complete table of operators in these tests: an operator added, renamed or moved to
// another category needs its row changed here.
TEST(ColorMappingOperatorFactory, EveryDescriptorRowWithItsNameCategoryAndClass) {
    struct Row {
        const char16_t* operatorClass;
        const char16_t* displayName;
        OperatorCategory category;
    };
    const Row rows[] = {
        {u"AcesOtOperator", u"ACES Output Transform", OperatorCategory::FinalLook},
        {u"AdvancedFilmicOperator", u"Advanced Filmic Mapping", OperatorCategory::CurveControl},
        {u"ContrastOperator", u"Contrast", OperatorCategory::Basic},
        {u"CurvesOperator", u"Curves", OperatorCategory::CurveControl},
        {u"FilmicOperator", u"Filmic Mapping", OperatorCategory::CurveControl},
        {u"GreenMagentaTintOperator", u"Green-Magenta Tint", OperatorCategory::Basic},
        {u"IdentityOperator", u"Identity", OperatorCategory::Hidden},
        {u"LinearToSrgbOperator", u"Linear to sRGB", OperatorCategory::Hidden},
        {u"LutOperator", u"LUT", OperatorCategory::FinalLook},
        {u"PhotographicExposureOperator", u"Photographic Exposure", OperatorCategory::Basic},
        {u"ReinhardOperator", u"Reinhard Highlight Compression", OperatorCategory::HighlightControl},
        {u"SaturationOperator", u"Saturation", OperatorCategory::Basic},
        {u"SimpleExposureOperator", u"Simple Exposure", OperatorCategory::Basic},
        {u"SrgbToLinearOperator", u"sRGB to Linear", OperatorCategory::Hidden},
        {u"TintOperator", u"Tint", OperatorCategory::Basic},
        {u"VignetteOperator", u"Vignette", OperatorCategory::Basic},
        {u"ToneCurveOperator", u"Tone Curve", OperatorCategory::CurveControl},
        {u"WhiteBalanceOperator", u"White Balance", OperatorCategory::Basic},
    };
    const ColorMappingOperatorFactory& factory = ColorMappingOperatorFactory::getInstance();
    // With eighteen distinct rows each found below, equal counts also prove that no descriptor
    // exists outside the table.
    ASSERT_EQ(factory.getAllDescriptors().size(), int32_t(std::size(rows)));
    for (const Row& row : rows) {
        const std::string name = String(row.operatorClass).toUtf8('?').text();
        const auto* found = factory.getAllDescriptors().find(StringView(dataType(row.operatorClass)));
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(found->second.displayName, String(row.displayName)) << name;
        EXPECT_EQ(found->second.category, row.category) << name;
        // Calls the descriptor's own creation function, so a row registered with the wrong class
        // shows up by the class name of what it makes.
        const EntityHolder<UnaryColorMappingOperator> made =
            found->second.create(GenericObject::construct(dataType(row.operatorClass)));
        ASSERT_TRUE(made) << name;
        EXPECT_EQ(made->getClassName(), String(u"Pellam.") << row.operatorClass) << name;
        // The category is held twice, in the descriptor and in the operator class, and the two
        // must agree.
        EXPECT_EQ(made->getCategory(), row.category) << name;
    }
}

// Two of the four overrides find operators. Tint matches both tint operators, which is reported as
// ambiguous but still applied to each; saturation and vignette match none and are reported as
// unmatched.
TEST(PropertyOverrides, ReachEveryOperatorOfTheTypeAndReportTheRest) {
    const ColorMappingPipeline pipeline = build({u"TintOperator", u"SimpleExposureOperator", u"TintOperator"});
    Stack<ToneMappingPropertyOverride> overrides;
    // A row holds the data type, the property's key, the value and the "applied" flag, which
    // starts as false.
    overrides.push({dataType(u"TintOperator"), String(u"tint"), Any::make(Rgb{0.5f, 1, 1, 1}), false});
    overrides.push({dataType(u"SimpleExposureOperator"), String(u"simpleExposure"), Any::make(2.0f), false});
    overrides.push({dataType(u"SaturationOperator"), String(u"saturation"), Any::make(1.0f), false});
    overrides.push({dataType(u"VignetteOperator"), String(u"intensity"), Any::make(1.0f), false});
    const ToneMappingOverrideErrorInfo errors = applyOverrides(pipeline, overrides);
    ASSERT_EQ(errors.ambiguousOperators.items().size(), 1);
    EXPECT_EQ(errors.ambiguousOperators.items()[0], dataType(u"TintOperator"));
    ASSERT_EQ(errors.unmatchedOperators.items().size(), 2);
    EXPECT_EQ(errors.unmatchedOperators.items()[0], dataType(u"SaturationOperator"));
    EXPECT_EQ(errors.unmatchedOperators.items()[1], dataType(u"VignetteOperator"));

    const Stack<ColorMappingPipeline> ops = getPipelineOperators(pipeline);
    // Positions 0 and 2 are the tint operators: all three work on linear values, so no converter
    // shifts the indices.
    for (int32_t i : {0, 2}) {
        const auto tint = DeclaredData::read<Overridable<Rgb>>(*ops[i]->getData(), u"tint");
        EXPECT_TRUE(tint.isOverridden);
        EXPECT_EQ(tint.overrideValue, (Rgb{0.5f, 1, 1, 1}));
        // The setting's own value stays beside the override, so switching the flag off brings it
        // back.
        EXPECT_EQ(tint.value, (Rgb{1, 1, 1, 1}));
    }
    const auto exposure = DeclaredData::read<Overridable<float>>(*ops[1]->getData(), u"simpleExposure");
    EXPECT_EQ(exposure.value, 0.0f);
    EXPECT_EQ(exposure.overrideValue, 2.0f);
    // The operators must be prepared after the overrides are written and before map is called, so
    // that they work with the overriding values.
    pipeline->prepareForApplication({});
    // The first channel is halved by each tint and multiplied by 4 by the exposure of 2: 1 * 0.5 *
    // 4 * 0.5 = 1. The other channels have a tint of 1 and become 4.
    EXPECT_EQ(pipeline->map(Rgb{1, 1, 1, 1}, {}), (Rgb{1, 4, 4, 4}));
    // With an empty pipeline nothing is looked up, so the overrides are not reported as unmatched
    // either.
    EXPECT_TRUE(applyOverrides({}, overrides).unmatchedOperators.items().empty());
}

TEST(PropertyOverrides, AValueOfAnotherKindOverridesWithTheValueKept) {
    const ColorMappingPipeline exposure = build({u"SimpleExposureOperator"});
    // The override value 3 is set but switched off, which makes it possible to see whether a
    // mismatched value overwrites it.
    DeclaredData::write(*exposure->getData(), u"simpleExposure", Overridable<float>{1, 3, false});
    // None of these is a float: 2.0 is a double, the second is empty and the third is a colour.
    // The loop variable is a copy, as the elements of a braced list are const and could not be
    // moved from.
    for (Any value : {Any::make(2.0), Any(), Any::make(Rgb{2, 2, 2, 2})}) {
        Stack<ToneMappingPropertyOverride> overrides;
        overrides.push({dataType(u"SimpleExposureOperator"), String(u"simpleExposure"), std::move(value), false});
        applyOverrides(exposure, overrides);
        // The override still counts as applied: the flag is switched on while the value of the
        // wrong kind is dropped, so the setting takes effect with the 3 stored before.
        EXPECT_TRUE(overrides[0].applied);
        const auto setting = DeclaredData::read<Overridable<float>>(*exposure->getData(), u"simpleExposure");
        EXPECT_EQ(setting.overrideValue, 3.0f);
        EXPECT_TRUE(setting.isOverridden);
    }
}

/// The enable condition of the property's user interface, asked with the data.
bool editable(const GenericObject& data, const char16_t* key) {
    const UiEnabledIf* condition = data.getUserData(data.parseUnsafe(key)).getEntry<UiEnabledIf>(kUiEnabledIfKey);
    // A property without a condition counts as editable, so a true result alone does not prove
    // that a condition is attached.
    return condition == nullptr || condition->predicate(data);
}

// Editing depends on two things, both followed here: the setting's override flag and the
// operator's own "enabled" switch.
TEST(PropertyOverrides, AnOverriddenSettingIsNotEditable) {
    const ColorMappingPipeline exposure = build({u"SimpleExposureOperator"});
    GenericObject& data = *exposure->getData();
    EXPECT_TRUE(editable(data, u"simpleExposure"));
    Stack<ToneMappingPropertyOverride> overrides;
    overrides.push({dataType(u"SimpleExposureOperator"), String(u"simpleExposure"), Any::make(2.0f), false});
    const ToneMappingOverrideErrorInfo errors = applyOverrides(exposure, overrides);
    // One operator of the type and one override for it: neither ambiguous nor unmatched, so both
    // report sets stay empty.
    EXPECT_TRUE(errors.ambiguousOperators.items().isEmpty() && errors.unmatchedOperators.items().isEmpty());
    EXPECT_FALSE(editable(data, u"simpleExposure"));
    // Only the flag is cleared while the override value 2 stays, which shows that the condition
    // looks at the flag and not at a leftover value.
    DeclaredData::write(data, u"simpleExposure", Overridable<float>{0, 2, false});
    EXPECT_TRUE(editable(data, u"simpleExposure"));
    DeclaredData::write(data, u"enabled", false);
    EXPECT_FALSE(editable(data, u"simpleExposure")) << "a switched-off operator";

    // The notes for a user interface belong to the property's definition, so newly constructed
    // data is enough and no operator is needed.
    const GenericObject toneCurve = GenericObject::construct(dataType(u"ToneCurveOperator"));
    const DataObjects::UserData& highlights = toneCurve.getUserData(toneCurve.parseUnsafe(u"highlights"));
    // Entries are read by key and exact type, so the flags have to be stored as int32_t to be
    // found.
    ASSERT_NE(highlights.getEntry<int32_t>(u"Pellam.Ui.Flags"), nullptr);
    EXPECT_EQ(*highlights.getEntry<int32_t>(u"Pellam.Ui.Flags"), 1);
    ASSERT_NE(highlights.getEntry<String>(u"Pellam.Ui.Description"), nullptr);
    EXPECT_TRUE(highlights.getEntry<String>(u"Pellam.Ui.Description")->view().startsWith(u"Adjusts the brightest"));
}

// Five inserts with "Abc" twice leave four items. "Ab" precedes "Abc" as its prefix, and "Abc"
// precedes "Ac" because b is less than c at the second position, whatever the lengths.
TEST(PropertyOverrides, SortedSetsOrderByCodeUnits) {
    SortedStringSet set;
    for (const char16_t* text : {u"Ac", u"Abc", u"Ab", u"Abc", u"B"}) {
        set.insert(String(text));
    }
    ASSERT_EQ(set.items().size(), 4);
    EXPECT_EQ(set.items()[0], String(u"Ab"));
    EXPECT_EQ(set.items()[1], String(u"Abc"));
    EXPECT_EQ(set.items()[2], String(u"Ac"));
    EXPECT_EQ(set.items()[3], String(u"B"));
}

// Makes the operator that loading puts in place of a legacy class: base operator data plus the
// stored class name, which is all that is known of it.
ColorMappingPipeline placeholder(const char16_t* name) {
    return ColorMappingPipeline(Entity::create<ObsoleteUnaryColorMappingOperator>(
        &DeclaredData::makeData<UnaryColorMappingOperator::Data>, String(name)));
}

// Keeps the order of the names, because the order in which removed operators are reported is part
// of what is tested.
std::vector<std::string> utf8(const Stack<String>& names) {
    std::vector<std::string> out;
    for (const String& name : names) out.emplace_back(name.toUtf8('?').text());
    return out;
}

// Names are collected from the end of the chain to its start, each once. For A, AcesOtOperator2,
// AcesRrtOperator the result is AcesRrtOperator first, then AcesOtOperator2.
TEST(ObsoleteOperators, AreTakenOutOfTheChainAndNamedOnce) {
    const std::string rrt = "Pellam.AcesRrtOperator", ot2 = "Pellam.AcesOtOperator2";
    struct Case {
        const char* name;
        std::vector<const char16_t*> chain; // first to last; "A", "B", "C" are real operators
        // Labels of the operators left in the chain, first to last; the links around a removed one
        // must be closed for both neighbours to appear.
        std::vector<std::string> remaining;
        // The removed class names, in the order of the walk from the last operator back to the
        // first.
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"inside", {u"A", u"Pellam.AcesRrtOperator", u"B"}, {"A", "B"}, {rrt}},
        {"at the end", {u"A", u"Pellam.AcesOtOperator2", u"Pellam.AcesRrtOperator"}, {"A"}, {rrt, ot2}},
        {"twice", {u"Pellam.AcesRrtOperator", u"A", u"Pellam.AcesRrtOperator", u"B"}, {"A", "B"}, {rrt}},
        {"end, then inside", {u"A", u"Pellam.AcesOtOperator2", u"B", u"Pellam.AcesRrtOperator"}, {"A", "B"}, {rrt, ot2}},
        {"none", {u"A", u"B", u"C"}, {"A", "B", "C"}, {}},
        {"only placeholders", {u"Pellam.AcesRrtOperator", u"Pellam.AcesOtOperator2"}, {}, {ot2, rrt}},
        {"empty", {}, {}, {}},
    };
    for (const Case& c : cases) {
        ColorMappingPipeline pipeline;
        // The operator with id n has its label at index n - 1, which lets the remaining operators
        // be named although they are all identities.
        std::vector<std::string> labels; // by operator id
        for (const char16_t* name : c.chain) {
            // Real operators have one-character names, so the terminating zero at index 1 tells
            // them from the placeholders' class names.
            const bool real = name[1] == 0;
            ColorMappingPipeline op = real ? makeOperator<IdentityOperator>() : placeholder(name);
            // Has to run before the label is added: the first operator sees an empty vector and
            // gets id 1, the second gets 2.
            op->setId(int32_t(labels.size()) + 1);
            // A placeholder's label is empty, so one left in the chain would appear as a blank
            // entry in the result and fail the comparison.
            labels.emplace_back(real ? String(name).toUtf8('?').text() : "");
            // Each operator points back to the one before it, so the variable ends up holding the
            // last of the chain.
            op->setPredecessor(pipeline);
            pipeline = op;
        }
        // The holder is passed by reference, since removing operators at the end moves it to the
        // last one that remains. With placeholders only, it becomes empty.
        const Stack<String> names = removeObsoleteOperatorsFromPipeline(pipeline);
        EXPECT_EQ(utf8(names), c.names) << c.name;
        std::vector<std::string> remaining;
        for (const ColorMappingPipeline& op : getPipelineOperators(pipeline)) {
            remaining.push_back(labels[size_t(op->getId()) - 1]);
        }
        EXPECT_EQ(remaining, c.remaining) << c.name;
    }
}

TEST(ObsoleteOperators, AChainThatClosesACycleIsWalkedOnce) {
    // A read chain may come back to itself: A after B, B after a placeholder,
    // the placeholder after A.
    const ColorMappingPipeline a = makeOperator<IdentityOperator>();
    // Seen from b, the links run b, placeholder, a and back to b. A walk that waited for an
    // operator without a predecessor would never end.
    const ColorMappingPipeline b = makeOperator<IdentityOperator>();
    const ColorMappingPipeline legacy = placeholder(u"Pellam.AcesRrtOperator");
    b->setPredecessor(legacy);
    legacy->setPredecessor(a);
    a->setPredecessor(b);
    ColorMappingPipeline pipeline = b;
    // The call has to stop when it meets an operator it has already seen, and report the
    // placeholder once.
    EXPECT_EQ(utf8(removeObsoleteOperatorsFromPipeline(pipeline)), std::vector<std::string>{"Pellam.AcesRrtOperator"});
    EXPECT_EQ(pipeline.get(), b.get());
    // Only the placeholder is cut out: b now points to a, and a still points to b, so the cycle
    // itself is left as it was.
    EXPECT_EQ(b->getPredecessor().get(), a.get());
    EXPECT_EQ(a->getPredecessor().get(), b.get());
    a->setPredecessor({}); // the cycle would keep both alive
}

// Placeholders only carry data until they are removed, so one that stays in a chain must fail
// loudly in mapping, in its inverse and in preparation.
TEST(ObsoleteOperators, PlaceholdersAreNeverAppliedAndTheLogNamesThem) {
    const ColorMappingPipeline legacy = placeholder(u"Pellam.AcesRrtOperator");
    // Base operator data starts with id 0; a loaded placeholder has the id stored with it instead.
    EXPECT_EQ(legacy->getId(), 0);
    EXPECT_THROW(legacy->map(Rgb{1, 1, 1, 1}, {}), Exception);
    EXPECT_THROW(legacy->unmap(Rgb{1, 1, 1, 1}, {}), Exception);
    EXPECT_THROW(legacy->prepareForApplication({}), Exception);
    // Legacy names are kept apart from the factory, so they can be neither offered in a menu nor
    // made from a descriptor.
    EXPECT_FALSE(ColorMappingOperatorFactory::getInstance().containsDescriptor(u"Pellam.AcesOtOperator2"));
    // The order is that of the fixed list of legacy names and is not sorted: AcesRrtOperator comes
    // before AcesOtOperator2.
    EXPECT_EQ(utf8(getObsoleteOperatorClassNames()),
              (std::vector<std::string>{"Pellam.AcesRrtOperator", "Pellam.AcesOtOperator2"}));
    // With one name the text has one line between its opening and closing sentences. The whole
    // message is compared, line breaks included.
    const Stack<String> names{String(u"Pellam.AcesRrtOperator")};
    EXPECT_EQ(std::string(describeRemovedObsoleteOperators(names).toUtf8('?').text()),
              "The loaded tone mapping settings contained the following legacy operators:\n"
              "Pellam.AcesRrtOperator\n"
              "They were removed and the tone mapping settings are now correct.");
}

} // namespace
