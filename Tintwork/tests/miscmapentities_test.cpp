// The entities of the user-property, tonemap-control, debug and bump
// converter maps: registered and made by name with their declared defaults,
// evaluators built from the data of that moment, the debug map's channel
// reported to the graph walk, stored enumeration values outside their items
// refused when the evaluator is built, and the bump converter's constant
// result and channel search.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LibraryEnvironment.h"
#include "MapTestSupport.h"
#include "NorixLib/common/Exception.h"
#include "Tintwork/ClassRegistration.h"
#include "Tintwork/maps/BumpConverterMapEntity.h"
#include "Tintwork/maps/MiscMapEntities.h"

namespace {

using namespace Norix;

std::string utf8(StringView text) { return String(text).toUtf8('?').text(); }

template <class T>
void write(Entity& entity, const char16_t* path, const T& value) {
    MapEntity::write(*entity.getData(), path, value);
}

EntityHolder<IMap> makeMap(const char* name) { return Entity::makeEntityByClassName<IMap>(String::fromAscii(name)); }

TEST(TintworkMiscMapEntities, EveryClassIsRegisteredUnderItsNameAndMadeByIt) {
    const Stack<StringView> registered = Tintwork::getRegisteredClassNames();
    for (const char* name : {"Pellam.UserPropertyMap", "Pellam.TonemapControlMap", "Pellam.DebugMap",
                             "Pellam.BumpConverterMap"}) {
        SCOPED_TRACE(name);
        bool found = false;
        for (const StringView entry : registered) {
            found = found || utf8(entry) == name;
        }
        EXPECT_TRUE(found);
        const EntityHolder<IMap> map = makeMap(name);
        ASSERT_TRUE(map);
        EXPECT_EQ(utf8(map->getClassName()), name);
        EXPECT_EQ(utf8(map->makeNewInstance()->getClassName()), name);
        EXPECT_TRUE(map->getEvaluator().evaluator);
    }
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

TEST(TintworkMiscMapEntities, DebugMapReportsItsChannelAndRefusesUnknownModes) {
    const EntityHolder<DebugMap> debug = DebugMap::makeNew();
    EXPECT_EQ(MapEntity::read<DebugMode>(*debug->getData(), u"mode"), DebugMode::PrimitiveType);
    EXPECT_EQ(debug->getUvwChannel(), Optional<int32_t>(0));
    write(*debug, u"uvwChannel", int32_t(3));
    write(*debug, u"mode", DebugMode::BacksideHit);
    EXPECT_EQ(debug->getUvwChannel(), Optional<int32_t>(3));
    // The graph walk below a bump converter stops at the debug map.
    const EntityHolder<BumpConverterMap> converter = BumpConverterMap::makeNew();
    write(*converter, u"map.map", EntityHolder<IMap>(debug));
    EXPECT_EQ(MapEntity::deduceUvChannelFromGraph(*converter), 3);
    MapTest::Context context;
    context.setBacksideHit(true);
    EXPECT_EQ(debug->getEvaluator().evaluator->evalColor(context, nullptr), (RgbAlpha{1, 1, 1, 1}));

    const EntityHolder<DebugMap> bad = DebugMap::makeNew();
    write(*bad, u"mode", DebugMode(kDebugModeCount));
    EXPECT_THROW(bad->getEvaluator(), Exception);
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
    write(*overMap, u"map.map", EntityHolder<IMap>(CheckerMap::makeNew()));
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
        write(*converter, u"map.map", EntityHolder<IMap>(checker));
        write(*converter, u"mapChannel", channel);
        return converter->getEvaluator().evaluator->evalBump(context, nullptr);
    };
    const Dir searched = bumpWith(-1);
    EXPECT_GT(length3(searched), 0.0f);
    EXPECT_EQ(length3(searched - bumpWith(2)), 0.0f);
    EXPECT_GT(length3(searched - bumpWith(0)), 1e-3f);
}

} // namespace
