// The user-interface notes of the maps' and the mapper's settings: UI flags,
// enable conditions (asked with data whose switches are set one way and the
// other), colour editing modes, display names, help texts, visibility, and
// the occlusion map's reach as a scene length.

#include <gtest/gtest.h>

#include <functional>
#include <span>

#include "LibraryEnvironment.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "Tintwork/DeclaredData.h"
#include "Tintwork/PropertyMetadata.h"
#include "Tintwork/UvMapper.h"
#include "Tintwork/maps/AoMapEntity.h"
#include "Tintwork/maps/DistanceMapEntity.h"
#include "Tintwork/maps/MappingRandomizerMapEntity.h"
#include "Tintwork/maps/MixMapEntity.h"
#include "Tintwork/maps/NoiseMapEntity.h"
#include "Tintwork/maps/RoundEdgesMap.h"
#include "Tintwork/maps/TriplanarMap.h"
#include "Tintwork/maps/WireframeMap.h"

namespace Norix {
namespace {

using Definition = SharedPtr<DataObjects::ObjectDefinition> (*)();
using Data = std::function<GenericObject()>;

// Turns a data type into a plain function pointer, so that tables can hold properties of different
// data types in one column. The lambda must stay without captures, because only such a lambda
// converts to Definition; D reaches it through the template argument instead. The definition is
// fetched when the pointer is called, not when a table is built.
template <class D>
Definition definitionOf() {
    return [] { return D::getDefinition(); };
}

// Looks a property up by its key in the layout of the definition. The local pointer ends with the
// call, so the reference returned is good only while another owner, such as the layout, still
// holds the property.
const DataObjects::PropertyDefinition& property(Definition definition, const char16_t* key) {
    const SharedPtr<DataObjects::PropertyDefinition> found = definition()->getLayout().lookupProperty(key);
    EXPECT_TRUE(found) << String(key).toUtf8('?').text();
    return *found;
}

// Names the key in a failure message. The rows of a table share the same assertion line, so the
// key is what tells them apart.
std::string text(const char16_t* key) { return String(key).toUtf8('?').text(); }

// Walks a table of properties whose flags entry must be exactly 1, then asks one property that
// must have no such entry. The last check matters because a flag put on every property would
// satisfy the whole table.
TEST(MapUiNotes, FlagsOne) {
    const struct {
        Definition definition;
        const char16_t* key;
    } cases[] = {
        {definitionOf<MixMap::Data>(), u"topMultiplier"},
        {definitionOf<MixMap::Data>(), u"topContrast"},
        {definitionOf<MixMap::Data>(), u"bottomMultiplier"},
        {definitionOf<MixMap::Data>(), u"bottomContrast"},
        {definitionOf<WireframeMap::Data>(), u"edgeWidthWorld"},
        {definitionOf<WireframeMap::Data>(), u"vertexWidthWorld"},
        {definitionOf<UvMapper::Data>(), u"blur"},
        {definitionOf<UvMapper::Data>(), u"dome_radius"},
        {definitionOf<UvMapper::Data>(), u"dome_cameraHeight"},
        {definitionOf<MappingRandomizerMap::Data>(), u"tiling_count"},
    };
    for (const auto& c : cases) {
        const int32_t* flags = property(c.definition, c.key).getUserData().getEntry<int32_t>(u"Pellam.Ui.Flags");
        // Stops the test before the null pointer would be read below. A wrong value, in contrast,
        // is only recorded, and the loop goes on to the next row.
        ASSERT_NE(flags, nullptr) << text(c.key);
        EXPECT_EQ(*flags, 1) << text(c.key);
    }
    // Flags only where they are noted.
    EXPECT_EQ(property(definitionOf<WireframeMap::Data>(), u"edgeWidthScreen")
                  .getUserData()
                  .getEntry<int32_t>(u"Pellam.Ui.Flags"),
              nullptr);
}

// Makes a factory for data of type D rather than the data itself. Each call builds a new object
// and then applies the setter, so no row sees what another has written. Without a setter the
// object keeps its declared defaults.
template <class D>
Data dataWith(std::function<void(GenericObject&)> set = {}) {
    // The setter is captured by copy, since the factory is called long after dataWith has
    // returned.
    return [set] {
        GenericObject data = DeclaredData::makeValue<D>();
        // An empty std::function throws when called, and the default argument is an empty one.
        if (set) {
            set(data);
        }
        return data;
    };
}

// One question to an enable condition: the property that carries it, the data it is asked with and
// the answer expected. A property may stand in several rows with different data, which shows that
// its answer really follows the switch.
struct Case {
    Definition definition;
    const char16_t* key;
    Data data;
    bool enabled;
};

// Asks the enable condition of each row with data made for that row. A property without a
// condition ends this function at the assertion, leaving later rows unasked, but the calling test
// carries on after the call.
void check(std::span<const Case> cases) {
    for (const Case& c : cases) {
        const UiEnabledIf* condition =
            property(c.definition, c.key).getUserData().getEntry<UiEnabledIf>(kUiEnabledIfKey);
        ASSERT_NE(condition, nullptr) << text(c.key);
        EXPECT_EQ(condition->predicate(c.data()), c.enabled) << text(c.key);
    }
}

// Covers conditions that hang on one switch and those of the wireframe widths, which need two. For
// example, edgeWidthWorld is enabled with edges shown and World widths, but not when only vertices
// are shown; edgeWidthScreen is disabled with edges shown once the space is World.
TEST(MapUiNotes, EnabledIfFollowsItsSwitches) {
    using WidthSpace = WireframeMap::WidthSpace;
    // Sets all three switches each time, so no wireframe row depends on a default. The inner
    // lambda copies them because it runs only when check asks for the data.
    const auto wire = [](bool edges, bool vertices, WidthSpace space) {
        return dataWith<WireframeMap::Data>([=](GenericObject& d) {
            DeclaredData::write(d, u"showEdges", edges);
            DeclaredData::write(d, u"showVertices", vertices);
            DeclaredData::write(d, u"widthSpace", space);
        });
    };
    // Rows without a setter also pin the defaults: the mixing curve's position, the noise levels
    // and the inside colour must start out disabled.
    const Case cases[] = {
        {definitionOf<MixMap::Data>(), u"mixingCurve_topSaturationPosition", dataWith<MixMap::Data>(), false},
        {definitionOf<MixMap::Data>(), u"mixingCurve_bottomSaturationPosition",
         dataWith<MixMap::Data>([](GenericObject& d) { DeclaredData::write(d, u"mixingCurve_enable", true); }), true},
        {definitionOf<MixMap::Data>(), u"mixingCurve_topSaturationPosition",
         dataWith<MixMap::Data>([](GenericObject& d) { DeclaredData::write(d, u"mixingCurve_enable", true); }), true},
        {definitionOf<NoiseMap::Data>(), u"levels", dataWith<NoiseMap::Data>(), false},
        {definitionOf<NoiseMap::Data>(), u"levels",
         dataWith<NoiseMap::Data>([](GenericObject& d) { DeclaredData::write(d, u"type", NoiseType::Fractal); }), true},
        {definitionOf<DistanceMap::Data>(), u"colorInside", dataWith<DistanceMap::Data>(), false},
        {definitionOf<DistanceMap::Data>(), u"normalInsideDetection",
         dataWith<DistanceMap::Data>([](GenericObject& d) { DeclaredData::write(d, u"useColorInside", true); }), true},
        {definitionOf<WireframeMap::Data>(), u"allEdges", wire(true, false, WidthSpace::Screen), true},
        {definitionOf<WireframeMap::Data>(), u"edgeMap", wire(false, true, WidthSpace::Screen), false},
        {definitionOf<WireframeMap::Data>(), u"edgeWidthScreen", wire(true, false, WidthSpace::Screen), true},
        {definitionOf<WireframeMap::Data>(), u"edgeWidthScreen", wire(true, false, WidthSpace::World), false},
        {definitionOf<WireframeMap::Data>(), u"edgeWidthWorld", wire(true, false, WidthSpace::World), true},
        {definitionOf<WireframeMap::Data>(), u"edgeWidthWorld", wire(false, true, WidthSpace::World), false},
        {definitionOf<WireframeMap::Data>(), u"verticesMap", wire(false, true, WidthSpace::Screen), true},
        {definitionOf<WireframeMap::Data>(), u"verticesMap", wire(true, false, WidthSpace::Screen), false},
        {definitionOf<WireframeMap::Data>(), u"vertexWidthScreen", wire(false, true, WidthSpace::Screen), true},
        {definitionOf<WireframeMap::Data>(), u"vertexWidthScreen", wire(false, true, WidthSpace::World), false},
        {definitionOf<WireframeMap::Data>(), u"vertexWidthWorld", wire(false, true, WidthSpace::World), true},
        {definitionOf<WireframeMap::Data>(), u"vertexWidthWorld", wire(true, false, WidthSpace::World), false},
    };
    check(cases);
}

// Asks four properties under both answers, then makes sure that the others listed have no
// condition at all.
TEST(MapUiNotes, RoundEdgesExclusionAndSamplingFollowTheRaytracedAlgorithm) {
    using Algorithm = RoundEdgesMap::Algorithm;
    const auto with = [](Algorithm algorithm) {
        return dataWith<RoundEdgesMap::Data>(
            [=](GenericObject& d) { DeclaredData::write(d, u"algorithm", algorithm); });
    };
    const Definition round = definitionOf<RoundEdgesMap::Data>();
    // The first raytraced_samplesCount row uses untouched data, so it also fails if Geometry
    // becomes the default algorithm.
    const Case cases[] = {
        {round, u"excludeMode", with(Algorithm::Raytraced), true},
        {round, u"excludeMode", with(Algorithm::Geometry), false},
        {round, u"excludeList", with(Algorithm::Raytraced), true},
        {round, u"excludeList", with(Algorithm::Geometry), false},
        {round, u"raytraced_samplesCount", dataWith<RoundEdgesMap::Data>(), true},
        {round, u"raytraced_samplesCount", with(Algorithm::Geometry), false},
        {round, u"raytraced_legacyMode", with(Algorithm::Raytraced), true},
        {round, u"raytraced_legacyMode", with(Algorithm::Geometry), false},
    };
    check(cases);
    // Only those four carry a condition.
    for (const char16_t* key : {u"algorithm", u"radius", u"radiusMultiplier", u"overallBumpMultiplier",
                                u"additionalBump", u"additionalBumpStrength"})
        EXPECT_EQ(property(round, key).getUserData().getEntry<UiEnabledIf>(kUiEnabledIfKey), nullptr) << text(key);

    const UiColorOrMapMode* multiplier =
        property(round, u"radiusMultiplier").getUserData().getEntry<UiColorOrMapMode>(kUiColorOrMapFlagsKey);
    ASSERT_NE(multiplier, nullptr);
    EXPECT_EQ(*multiplier, UiColorOrMapMode::MapOnly);
    // A map-only mode belongs to the multiplier; the bump property must have no entry under the
    // same key.
    EXPECT_EQ(property(round, u"additionalBump").getUserData().getEntry<UiColorOrMapMode>(kUiColorOrMapFlagsKey),
              nullptr);
}

// Reads one example of each remaining kind of note. Each pointer is asserted before it is read, so
// a missing note ends the test there and hides the checks after it.
TEST(MapUiNotes, ModesNamesTextsAndVisibility) {
    const UiColorMode* mix =
        property(definitionOf<MixMap::Data>(), u"mixMap").getUserData().getEntry<UiColorMode>(kUiColorFlagsKey);
    ASSERT_NE(mix, nullptr);
    EXPECT_EQ(*mix, UiColorMode::MonoSpinner);

    const UiColorOrMapMode* reach = property(definitionOf<AoMap::Data>(), u"distanceMap")
                                        .getUserData()
                                        .getEntry<UiColorOrMapMode>(kUiColorOrMapFlagsKey);
    ASSERT_NE(reach, nullptr);
    EXPECT_EQ(*reach, UiColorOrMapMode::MapOnly);

    const String* help = property(definitionOf<AoMap::Data>(), u"occlusionSource")
                             .getUserData()
                             .getEntry<String>(u"Pellam.Ui.Description");
    ASSERT_NE(help, nullptr);
    // Compares the whole text, line breaks and quotes included, so any rewording of the help has
    // to be repeated here.
    EXPECT_EQ(*help, String(u"Different ways to limit the effect.\n\n-\"Everything\" calculates full occlusion.\n"
                            u"-\"Use exclude list\" excludes particular selected objects.\n-\"Only the same object\" "
                            u"calculates the occlusion only using the same object, completely ignoring all "
                            u"neighbouring objects.\n-\"Only other objects\" is the exact opposite of the previous "
                            u"one."));

    // This name is fetched as a generic value object, not as a typed entry, and so has to be
    // copied out before it can be compared.
    const DataObjects::ValueObject* name = property(definitionOf<TriplanarMap::Data>(), u"useOnlyMap0")
                                               .getUserData()
                                               .lookupMetadata(u"Pellam.Ui.Name");
    ASSERT_NE(name, nullptr);
    String shown;
    // The target pairs the value's own type with the address of a String, which fits only while
    // the name is stored as a String.
    name->storeValue({name->getType().get(), &shown});
    EXPECT_EQ(shown, String(u"Use Only Map X"));

    // The note must exist while its predicate is empty. The last check tests the predicate for
    // being set and does not call it.
    const UiVisibleIf* planes =
        property(definitionOf<TriplanarMap::Data>(), u"planes").getUserData().getEntry<UiVisibleIf>(kUiVisibleIfKey);
    ASSERT_NE(planes, nullptr);
    EXPECT_FALSE(planes->predicate) << "no condition of its own";
}

TEST(MapUiNotes, TheOcclusionReachIsASceneLength) {
    EXPECT_TRUE(isSceneLength(property(definitionOf<AoMap::Data>(), u"distanceMultiplier")));
    // The counterexample: without it, an isSceneLength that answered true for everything would
    // pass.
    EXPECT_FALSE(isSceneLength(property(definitionOf<AoMap::Data>(), u"colorSpread")));
    // Moved beside the distance map's other notes: its lengths stay noted.
    EXPECT_TRUE(isSceneLength(property(definitionOf<DistanceMap::Data>(), u"distanceNear")));
    EXPECT_TRUE(isSceneLength(property(definitionOf<DistanceMap::Data>(), u"distanceFar")));
    EXPECT_TRUE(isSceneLength(property(definitionOf<WireframeMap::Data>(), u"edgeWidthWorld")));
}

} // namespace
} // namespace Norix
