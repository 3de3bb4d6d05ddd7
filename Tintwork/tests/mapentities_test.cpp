// The map entities: each registered under its own name and made through the
// database, slot colours and mappers as the classes declare them, the
// evaluator built once from the data of that moment, enumeration values that
// name no item refused when the evaluator is built, colour math folded to a
// constant on a plain input, and the uvw channel the mix map finds in its
// input graph.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "LibraryEnvironment.h"
#include "MapTestSupport.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "NorixLib/model/entities/EntitySerialization.h"
#include "NorixLib/model/EntityDatabase.h"
#include "Tintwork/ClassRegistration.h"
#include "Tintwork/maps/MiscMapEntities.h"
#include "Tintwork/maps/MixMapEntity.h"
#include "Tintwork/maps/NoiseMapEntity.h"

namespace {

using namespace Norix;

// Reaches the maps' protected graph walk.
struct ChannelProbe : IMap {
    // Protected access requires naming the member through the derived class, but the resulting
    // pointer has the type of the base that declares it, so it can be applied to a plain IMap. No
    // ChannelProbe object is made. Redeclaring the function in this struct would change the
    // pointer's type and break the call.
    static int32_t of(const IMap& map) { return (map.*(&ChannelProbe::deduceUvChannelFromGraph))(); }
};
int32_t deducedChannel(const IMap& map) { return ChannelProbe::of(map); }


std::string utf8(StringView text) { return String(text).toUtf8('?').text(); }

// T is deduced from the argument, so callers spell out the exact field type, as in int32_t(3) or
// UvWrapMode(9).
template <class T>
void write(Entity& entity, const char16_t* path, const T& value) {
    MapEntity::write(*entity.getData(), path, value);
}

EntityHolder<IMap> makeMap(const char* name) {
    return Entity::makeEntityByClassName<IMap>(String::fromAscii(name));
}

// The list is kept by hand: a registered class missing from it goes unnoticed here, since the
// search only asks whether each listed name is present.
TEST(TintworkMapEntities, EveryClassIsRegisteredUnderItsNameAndMadeByIt) {
    const Stack<StringView> registered = Tintwork::getRegisteredClassNames();
    for (const char* name : {"Pellam.CheckerMap", "Pellam.FalloffMap", "Pellam.FresnelMap", "Pellam.FrontBackMap",
                             "Pellam.RaySwitcherMap", "Pellam.ColorMathMap", "Pellam.NoiseMap", "Pellam.MixMap", "Pellam.ConstantColorMap", "Pellam.SelectMap",
                             "Pellam.UserPropertyMap", "Pellam.TonemapControlMap", "Pellam.DebugMap",
                             "Pellam.BumpConverterMap", "Pellam.MultiMap", "Pellam.UnsupportedMap", "Pellam.NormalMap"}) {
        SCOPED_TRACE(name);
        bool found = false;
        for (const StringView entry : registered) {
            found = found || utf8(entry) == name;
        }
        EXPECT_TRUE(found);
        const EntityHolder<IMap> map = makeMap(name);
        // A failed ASSERT leaves the whole test, not just this pass, so the holder is not
        // dereferenced when empty and the names after it are not tried.
        ASSERT_TRUE(map);
        EXPECT_EQ(utf8(map->getClassName()), name);
        EXPECT_EQ(utf8(map->makeNewInstance()->getClassName()), name);
        // The untouched default data has to be enough to build an evaluator.
        EXPECT_TRUE(map->getEvaluator().evaluator);
    }
}

TEST(TintworkMapEntities, SlotColoursAndMappersAsDeclared) {
    const EntityHolder<CheckerMap> checker = CheckerMap::makeNew();
    const GenericObject& data = *checker->getData();
    // The extra parentheses around the braced value keep the macro from splitting it at its
    // commas.
    EXPECT_EQ(MapEntity::readColorOrMap(data, u"color1").color, (Rgb{0, 0, 0, 1}));
    EXPECT_EQ(MapEntity::readColorOrMap(data, u"color2").color, (Rgb{1, 1, 1, 1}));
    EXPECT_TRUE(MapEntity::readColorOrMap(data, u"color2").mapOn);
    EXPECT_TRUE(MapEntity::read<EntityHolder<UvMapper>>(data, u"uvMapper"));
    // Two checkers never share a mapper.
    EXPECT_NE(MapEntity::read<EntityHolder<UvMapper>>(data, u"uvMapper").get(),
              MapEntity::read<EntityHolder<UvMapper>>(*CheckerMap::makeNew()->getData(), u"uvMapper").get());

    const EntityHolder<NoiseMap> noise = NoiseMap::makeNew();
    const EntityHolder<UvMapper> noiseMapper = MapEntity::read<EntityHolder<UvMapper>>(*noise->getData(), u"uvMapper");
    ASSERT_TRUE(noiseMapper);
    // The channel test further down relies on this default mode to end its walk.
    EXPECT_EQ(noiseMapper->getSettings().mode, UvMapperMode::Local);

    EXPECT_EQ(MapEntity::readColorOrMap(*FalloffMap::makeNew()->getData(), u"colorFacing").color, (Rgb{1, 1, 1, 1}));
    EXPECT_EQ(MapEntity::readColorOrMap(*FresnelMap::makeNew()->getData(), u"perpendicularMap").color,
              (Rgb{1, 1, 1, 1}));
    EXPECT_EQ(MapEntity::readColorOrMap(*MixMap::makeNew()->getData(), u"mixMap").color, (Rgb{1, 1, 1, 1}));
    // Pins the names at positions 0 and 3, so reordering that moves either of them fails here.
    EXPECT_EQ(utf8(RaySwitcherMap::SLOT_NAMES[0]), "base");
    EXPECT_EQ(utf8(RaySwitcherMap::SLOT_NAMES[3]), "direct");
}

TEST(TintworkMapEntities, TheEvaluatorIsBuiltOnceFromTheDataOfThatMoment) {
    const EntityHolder<CheckerMap> checker = CheckerMap::makeNew();
    const IMap::OptimizedResult first = checker->getEvaluator();
    // Written after the first build, so the evaluator already made must not show this red.
    MapEntity::setSlotColor(*checker->getData(), u"color2", 1.0f, 0.0f, 0.0f);
    const IMap::OptimizedResult second = checker->getEvaluator();
    EXPECT_EQ(first.evaluator.get(), second.evaluator.get());
    MapTest::Context context;
    // This point lies in a color2 cell: the white expected next is the default of color2, while
    // color1 is black.
    context.uv(0.25f, 0.25f);
    EXPECT_EQ(second.evaluator->evalColor(context, nullptr), (RgbAlpha{1, 1, 1, 1}));
    // A new instance reads the data as it is now.
    const EntityHolder<Entity> copy = checker->makeNewInstance();
    // Red is written to the copy itself, so the check does not depend on whether makeNewInstance
    // carries over the edited data. It has to come before the copy's first getEvaluator.
    MapEntity::setSlotColor(*copy->getData(), u"color2", 1.0f, 0.0f, 0.0f);
    // makeNewInstance returns a plain Entity holder. The cast is unchecked and relies on the new
    // instance having the class of its source, which the registration test verifies.
    const IMap::OptimizedResult fresh = static_cast<const IMap&>(*copy).getEvaluator();
    EXPECT_EQ(fresh.evaluator->evalColor(context, nullptr), (RgbAlpha{1, 0, 0, 1}));
}

TEST(TintworkMapEntities, StoredEnumerationValuesOutsideTheirItemsAreRefusedAtBuild) {
    const EntityHolder<FalloffMap> falloff = FalloffMap::makeNew();
    // Storing the value must succeed: a throw from this write would fall outside the EXPECT_THROW
    // and fail the test.
    write(*falloff, u"mode", FalloffMode(7));
    EXPECT_THROW(falloff->getEvaluator(), Exception);
    // The noise map has no stop for its type: a stored one outside its items
    // builds, and sums one octave.
    const EntityHolder<NoiseMap> noise = NoiseMap::makeNew();
    write(*noise, u"type", NoiseType(-1));
    EXPECT_TRUE(noise->getEvaluator().evaluator);
    const EntityHolder<MixMap> mix = MixMap::makeNew();
    // Uses the count itself as the mode, to probe the edge of the range and not a value far
    // outside it.
    write(*mix, u"mode", MixMode(kMixModeCount));
    EXPECT_THROW(mix->getEvaluator(), Exception);
    // A refused build leaves nothing behind: mended data builds.
    write(*mix, u"mode", MixMode::Mix);
    // The same entity is asked again, so a failed build must not be remembered the way a
    // successful one is.
    EXPECT_TRUE(mix->getEvaluator().evaluator);
    const EntityHolder<CheckerMap> checker = CheckerMap::makeNew();
    const EntityHolder<UvMapper> mapper = MapEntity::read<EntityHolder<UvMapper>>(*checker->getData(), u"uvMapper");
    // The bad value sits in the mapper, not in the checker's own data. Building the checker must
    // reach it and let the exception through.
    write(*mapper, u"mapping.wrapU", UvWrapMode(9));
    EXPECT_THROW(checker->getEvaluator(), Exception);
}

TEST(TintworkMapEntities, ConstantColourAndColourMathOfAPlainColourAreConstantAndOfAMapNot) {
    const EntityHolder<ColorMathMap> math = ColorMathMap::makeNew();
    MapEntity::setSlotColor(*math->getData(), u"input", 0.5f, 0.25f, 1.0f);
    // The product is taken per channel and not clamped: 0.5 * 2 = 1, 0.25 * 2 = 0.5 and 1 * 2 = 2,
    // with alpha staying 1.
    write(*math, u"multiplier_rgb", Rgb{2, 2, 2, 0});
    const IMap::OptimizedResult folded = math->getEvaluator();
    ASSERT_TRUE(folded.constant);
    EXPECT_EQ(folded.constant->color, (RgbAlpha{1, 0.5f, 2, 1}));

    const EntityHolder<ConstantColorMap> constant = ConstantColorMap::makeNew();
    // The fourth component is 0 here, yet the result's alpha is 0.5: it comes from the separate
    // alpha field.
    write(*constant, u"color", Rgb{0.3f, 0.6f, 0.9f, 0});
    write(*constant, u"alpha", 0.5f);
    ASSERT_TRUE(constant->getEvaluator().constant);
    EXPECT_EQ(constant->getEvaluator().constant->color, (RgbAlpha{0.3f, 0.6f, 0.9f, 0.5f}));
    EXPECT_EQ(constant->getEvaluator().constant->mono.alpha, 0.5f);

    const EntityHolder<ColorMathMap> overMap = ColorMathMap::makeNew();
    // The explicit EntityHolder<IMap> gives the value the slot field's type, as the new map is
    // held by its concrete class.
    MapTest::setSlotField(*overMap, u"input", &ColorOrMap::map, EntityHolder<IMap>(CheckerMap::makeNew()));
    EXPECT_FALSE(overMap->getEvaluator().constant);
    // A slot whose input folds to a constant folds with it.
    const EntityHolder<CheckerMap> checker = CheckerMap::makeNew();
    // color2 is the slot seen at (0.25, 0.25), so the lookup below must return the folded colour
    // (1, 0.5, 2, 1).
    MapTest::setSlotField(*checker, u"color2", &ColorOrMap::map, EntityHolder<IMap>(math));
    MapTest::Context context;
    context.uv(0.25f, 0.25f);
    EXPECT_EQ(checker->getEvaluator().evaluator->evalColor(context, nullptr), (RgbAlpha{1, 0.5f, 2, 1}));
}

TEST(TintworkMapEntities, TheMixMapFindsTheUvwChannelOfItsInputGraph) {
    const EntityHolder<MixMap> mix = MixMap::makeNew();
    EXPECT_EQ(deducedChannel(*mix), 0);
    const EntityHolder<CheckerMap> checker = CheckerMap::makeNew();
    // The channel belongs to the checker's mapper, so finding it takes the walk from the mix map
    // through topMap and the checker to that mapper.
    write(*MapEntity::read<EntityHolder<UvMapper>>(*checker->getData(), u"uvMapper"), u"mapping.uvwMapChannel",
          int32_t(3));
    MapTest::setSlotField(*mix, u"topMap", &ColorOrMap::map, EntityHolder<IMap>(checker));
    // The same mix map answered 0 before its slot was filled, so the channel is worked out from
    // current data and not kept from the first call.
    EXPECT_EQ(deducedChannel(*mix), 3);
    // The walk follows the declaration order; a mapper in another mode (the
    // noise map's local one) ends it with channel 0.
    const EntityHolder<MixMap> overNoise = MixMap::makeNew();
    MapTest::setSlotField(*overNoise, u"topMap", &ColorOrMap::map, EntityHolder<IMap>(NoiseMap::makeNew()));
    // This checker still carries channel 3. A walk that went on past the noise map would return 3,
    // which is what the expected 0 rules out.
    MapTest::setSlotField(*overNoise, u"bottomMap", &ColorOrMap::map, EntityHolder<IMap>(checker));
    EXPECT_EQ(deducedChannel(*overNoise), 0);
}

TEST(TintworkMapEntities, TheSelectMapTakesTheIndexedEntryOrTheLastOrRed) {
    const EntityHolder<SelectMap> empty = SelectMap::makeNew();
    MapTest::Context context;
    EXPECT_EQ(empty->getEvaluator().evaluator->evalColor(context, nullptr), (RgbAlpha{1, 0, 0, 1}));

    MapEntity::ColorOrMapList inputs = MapEntity::read<MapEntity::ColorOrMapList>(*empty->getData(), u"inputMaps");
    const Rgb colors[] = {{0, 1, 0, 0}, {0, 0, 1, 0}};
    // Inserting at getCount() appends, so green gets index 0 and blue index 1.
    for (const Rgb& color : colors) {
        *static_cast<ColorOrMap*>(inputs.list.insert(inputs.list.getCount(), 1)) = ColorOrMap{color, {}, true};
    }
    // Index 7 lies past the two entries and must give the last one, blue. Alpha is 1 in each
    // result although the stored colours have 0 as their fourth component.
    for (const auto& [index, expected] : {std::pair{0, RgbAlpha{0, 1, 0, 1}}, std::pair{1, RgbAlpha{0, 0, 1, 1}},
                                          std::pair{7, RgbAlpha{0, 0, 1, 1}}}) {
        SCOPED_TRACE(index);
        // Each case needs its own map, since an evaluator is built once and a later index would
        // not be seen.
        const EntityHolder<SelectMap> select = SelectMap::makeNew();
        write(*select, u"inputMaps", inputs);
        write(*select, u"index", int32_t(index));
        EXPECT_EQ(select->getEvaluator().evaluator->evalColor(context, nullptr), expected);
    }
}

// The data of `from` in the binary stored form (without entity references:
// the mix map holds none), read into the data of `to`.
void storeAndRead(const Entity& from, Entity& to) {
    EntityReferenceSaver saver;
    Io::ArrayOutputStream bytes;
    {
        // The block destroys the serializer before the bytes are read. The saver and the stream
        // are declared outside it because the serializer uses both.
        BinarySerializer serializer(bytes);
        // The explicit template argument attaches the saver under its interface type, not its
        // concrete class.
        serializer.contexts().attach<IEntityReferenceSaver>(&saver);
        from.getData()->getValueObject().serializeValue(serializer);
    }
    EntityReferenceLoader loader;
    Io::MemoryInputStream in(bytes.data().data(), int64_t(bytes.data().size()));
    BinaryDeserializer deserializer(in, int64_t(bytes.data().size()));
    deserializer.contexts().attach<IEntityReferenceLoader>(&loader);
    // Reads into the existing data of the target, so it must run before the target's first
    // getEvaluator, which fixes the evaluator.
    to.getData()->getValueObject().deserializeValue(deserializer);
}

TEST(TintworkMapEntities, DataReadBackFromTheStoredFormBuildsTheSameMap) {
    const EntityHolder<MixMap> stored = MixMap::makeNew();
    write(*stored, u"mode", MixMode::Mix);
    // With mode Mix and the default white mixMap the top colour comes through whole, so the result
    // must equal these three values with alpha 1.
    MapEntity::setSlotColor(*stored->getData(), u"topMap", 0.25f, 0.5f, 1.0f);
    const EntityHolder<MixMap> read = MixMap::makeNew();
    storeAndRead(*stored, *read);
    MapTest::Context context;
    EXPECT_EQ(read->getEvaluator().evaluator->evalColor(context, nullptr), (RgbAlpha{0.25f, 0.5f, 1, 1}));
}

} // namespace
