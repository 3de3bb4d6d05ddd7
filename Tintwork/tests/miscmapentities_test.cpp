// The entities of the user-property, tonemap-control, debug, bump converter,
// multi and unsupported maps: their declared defaults, evaluators built
// from the data of that moment, the debug map's channel
// reported to the graph walk, stored enumeration values outside their items
// refused when the evaluator is built, the bump converter's constant
// result and channel search, and the multi map's slots chosen by its nested
// randomisation settings.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "LibraryEnvironment.h"
#include "MapTestSupport.h"
#include "NorixLib/common/Exception.h"
#include "Tintwork/maps/BumpConverterMapEntity.h"
#include "Tintwork/maps/MiscMapEntities.h"
#include "Tintwork/maps/MultiMapEntity.h"

namespace {

using namespace Norix;

// Reaches the maps' protected graph walk.
struct ChannelProbe : IMap {
    static int32_t of(const IMap& map) { return (map.*(&ChannelProbe::deduceUvChannelFromGraph))(); }
};
int32_t deducedChannel(const IMap& map) { return ChannelProbe::of(map); }


template <class T>
void write(Entity& entity, const char16_t* path, const T& value) {
    MapEntity::write(*entity.getData(), path, value);
}

TEST(TintworkMiscMapEntities, UserPropertyMapReadsItsNamedPropertyWithItsDefaults) {
    const EntityHolder<UserPropertyMap> map = UserPropertyMap::makeNew();
    EXPECT_EQ(MapEntity::readColorOrMap(*map->getData(), u"defaultColor").color, (Rgb{1, 0, 0, 1}));
    EXPECT_EQ(MapEntity::readColorOrMap(*map->getData(), u"defaultMono").color, (Rgb{0, 0, 0, 1}));
    write(*map, u"name", String(u"tint"));
    const IMap::OptimizedResult built = map->getEvaluator();
    EXPECT_FALSE(built.constant);
    MapTest::Context context;
    EXPECT_EQ(built.evaluator->evalColor(context, nullptr), (RgbAlpha{1, 0, 0, 1}));
    const float value[3] = {0.25f, 0.5f, 1.0f};
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), value, sizeof value);
    context.setUserProperty("tintwk.instUser.tint", bytes);
    EXPECT_EQ(built.evaluator->evalColor(context, nullptr), (RgbAlpha{0.25f, 0.5f, 1, 1}));
}

TEST(TintworkMiscMapEntities, TonemapControlMapPassesItsInputWithAllSwitchesOn) {
    const EntityHolder<TonemapControlMap> map = TonemapControlMap::makeNew();
    MapEntity::setSlotColor(*map->getData(), u"inputMap", 0.25f, 0.5f, 0.75f);
    MapTest::Context context;
    EXPECT_EQ(map->getEvaluator().evaluator->evalColor(context, nullptr), (RgbAlpha{0.25f, 0.5f, 0.75f, 1}));
    EXPECT_FALSE(map->getEvaluator().constant);
}

TEST(TintworkMiscMapEntities, DebugMapReportsItsChannelAndStopsOnUnknownModes) {
    const EntityHolder<DebugMap> debug = DebugMap::makeNew();
    EXPECT_EQ(MapEntity::read<DebugMode>(*debug->getData(), u"mode"), DebugMode::PrimitiveType);
    EXPECT_EQ(debug->getUvwChannel(), Optional<int32_t>(0));
    write(*debug, u"uvwChannel", int32_t(3));
    write(*debug, u"mode", DebugMode::BacksideHit);
    EXPECT_EQ(debug->getUvwChannel(), Optional<int32_t>(3));
    // The graph walk below a bump converter stops at the debug map.
    const EntityHolder<BumpConverterMap> converter = BumpConverterMap::makeNew();
    MapTest::setSlotField(*converter, u"map", &ColorOrMap::map, EntityHolder<IMap>(debug));
    EXPECT_EQ(deducedChannel(*converter), 3);
    MapTest::Context context;
    context.setBacksideHit(true);
    EXPECT_EQ(debug->getEvaluator().evaluator->evalColor(context, nullptr), (RgbAlpha{1, 1, 1, 1}));

    const EntityHolder<DebugMap> bad = DebugMap::makeNew();
    write(*bad, u"mode", DebugMode(kDebugModeCount));
    const IMap::OptimizedResult built = bad->getEvaluator();
    ASSERT_TRUE(built.evaluator) << "built; the mode stops per surface point";
    EXPECT_THROW(built.evaluator->evalColor(context, nullptr), Exception);
}

TEST(TintworkMiscMapEntities, BumpConverterDefaultsRangeAndConstantResult) {
    const EntityHolder<BumpConverterMap> map = BumpConverterMap::makeNew();
    const GenericObject& data = *map->getData();
    EXPECT_EQ(MapEntity::read<int32_t>(data, u"mapChannel"), 0);
    EXPECT_EQ(MapEntity::read<float>(data, u"multiplier"), 1.0f);
    EXPECT_EQ(MapEntity::read<float>(data, u"blurring"), 1.0f);
    EXPECT_EQ(data.getMinimumValue(data.parseUnsafe(u"blurring")).getValue<float>({}), 0.01f);
    EXPECT_EQ(data.getMaximumValue(data.parseUnsafe(u"blurring")).getValue<float>({}), 100.0f);
    EXPECT_FALSE(data.getMinimumValue(data.parseUnsafe(u"multiplier")).isValid());
    EXPECT_FALSE(data.getMaximumValue(data.parseUnsafe(u"multiplier")).isValid());

    // A plain colour is constant; a map is not.
    MapEntity::setSlotColor(*map->getData(), u"map", 0.5f, 0.5f, 0.5f);
    const IMap::OptimizedResult constant = map->getEvaluator();
    ASSERT_TRUE(constant.constant);
    EXPECT_EQ(constant.constant->color, (RgbAlpha{0.5f, 0.5f, 0.5f, 1}));
    const EntityHolder<BumpConverterMap> overMap = BumpConverterMap::makeNew();
    MapTest::setSlotField(*overMap, u"map", &ColorOrMap::map, EntityHolder<IMap>(CheckerMap::makeNew()));
    EXPECT_FALSE(overMap->getEvaluator().constant);
}

TEST(TintworkMiscMapEntities, BumpConverterWithChannelMinusOneSearchesItsInputs) {
    // The checker's mapper looks at channel 2; a converter told -1 takes its
    // steps from that channel's footprint, as one told 2 does, and unlike one
    // told 0 (whose footprint is much smaller than the checker's soft edge).
    const EntityHolder<CheckerMap> checker = CheckerMap::makeNew();
    write(*MapEntity::read<EntityHolder<UvMapper>>(*checker->getData(), u"uvMapper"), u"mapping.uvwMapChannel",
          int32_t(2));
    write(*checker, u"softenFactor", 0.2f);
    MapTest::Context context;
    context.setPixelToWorld(1.0f).setDUvw(2, Dir(0.3f, 0.3f, 0)).setDUvw(0, Dir(0.01f, 0.01f, 0));
    context.setUvw(2, Pos(0.5f, 0.25f, 0));
    context.bumpBase = Matrix33(Float4(1, 0, 0, 0), Float4(0, 1, 0, 0), Float4(0, 0, 1, 0));
    const auto bumpWith = [&](int32_t channel) {
        const EntityHolder<BumpConverterMap> converter = BumpConverterMap::makeNew();
        MapTest::setSlotField(*converter, u"map", &ColorOrMap::map, EntityHolder<IMap>(checker));
        write(*converter, u"mapChannel", channel);
        return converter->getEvaluator().evaluator->evalBump(context, nullptr);
    };
    const Dir searched = bumpWith(-1);
    EXPECT_GT(length3(searched), 0.0f);
    EXPECT_EQ(length3(searched - bumpWith(2)), 0.0f);
    EXPECT_GT(length3(searched - bumpWith(0)), 1e-3f);
}

// A multi map over slots of the given colours and frequencies.
EntityHolder<MultiMap> multiMapOf(std::initializer_list<std::pair<Rgb, float>> slots) {
    EntityHolder<MultiMap> map = MultiMap::makeNew();
    MultiMapSlotValueList list = MapEntity::read<MultiMapSlotValueList>(*map->getData(), u"mapSlots");
    for (const auto& [color, frequency] : slots) {
        MultiMapSlotValue& slot = *static_cast<MultiMapSlotValue*>(list.list.insert(list.list.getCount(), 1));
        slot.map.color = color;
        slot.frequency = frequency;
    }
    write(*map, u"mapSlots", list);
    return map;
}

TEST(TintworkMiscMapEntities, MultiMapChoosesAmongItsSlotsByItsRandomization) {
    const EntityHolder<MultiMap> empty = MultiMap::makeNew();
    const GenericObject& data = *empty->getData();
    EXPECT_EQ(MapEntity::read<float>(data, u"blurMultiplier"), 1.0f);
    EXPECT_TRUE(MapEntity::read<bool>(data, u"randomization.hash_instance"));
    MapTest::Context context;
    EXPECT_EQ(empty->getEvaluator().evaluator->evalColor(context, nullptr), (RgbAlpha{0, 0, 0, 0}));

    // Chosen by the material id alone: the id modulo the count, whatever the frequencies.
    const EntityHolder<MultiMap> byMaterial = multiMapOf({{Rgb{1, 0, 0}, 1}, {Rgb{0, 1, 0}, 1}, {Rgb{0, 0, 1}, 2}});
    write(*byMaterial, u"randomization.hash_instance", false);
    write(*byMaterial, u"randomization.exact_materialId", true);
    const SharedPtr<const IMapEvaluator> evaluator = byMaterial->getEvaluator().evaluator;
    const RgbAlpha expected[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    for (uint64_t material = 0; material < 6; ++material) {
        context.setIdentifier(4, material);
        EXPECT_EQ(evaluator->evalColor(context, nullptr), expected[material % 3]);
    }
    // "mixAmount" 1: the frequency-weighted average everywhere.
    const EntityHolder<MultiMap> averaged = multiMapOf({{Rgb{1, 0, 0}, 1}, {Rgb{0, 0, 1}, 3}});
    write(*averaged, u"randomization.hash_primitive", true);
    write(*averaged, u"mixAmount", 1.0f);
    MapTest::expectColor(averaged->getEvaluator().evaluator->evalColor(context, nullptr), 0.25f, 0, 0.75f, 1);
}

/// A host without colour mapping: un-mapping leaves colours as they are.
class UnmappedContext : public MapTest::Context {
public:
    Rgb colorUnMap(const Rgb& color, Flags<ColorMappingExclude>) const override { return color; }
};

TEST(TintworkMiscMapEntities, UnsupportedMapShowsItsMessageOnRedExceptToGlobalIllumination) {
    const EntityHolder<UnsupportedMap> map = UnsupportedMap::makeNew();
    EXPECT_EQ(MapEntity::read<String>(*map->getData(), u"text"), String(u"Unsupported map"));
    write(*map, u"text", String(u"Distance: no objects"));
    const IMap::OptimizedResult built = map->getEvaluator();
    EXPECT_FALSE(built.constant);
    UnmappedContext context;
    context.rayType = 0;
    EXPECT_EQ(built.evaluator->evalColor(context, nullptr), (RgbAlpha{0, 0, 0, 1}));
    // A point without a screen position shows the message's background.
    context.rayType = 3;
    EXPECT_EQ(built.evaluator->evalColor(context, nullptr), (RgbAlpha{1, 0, 0, 1}));
}

} // namespace
