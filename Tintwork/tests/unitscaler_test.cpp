// Unit scaling: length properties (by their quantity entry) scaled by their
// type's handler, other quantities and handler-less types left alone, the
// UV mapper's rule, the map rules, and each entity scaled once in a
// scaler's life.

#include <gtest/gtest.h>

#include "LibraryEnvironment.h"
#include "MapTestSupport.h"
#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "Tintwork/AnimatedType.h"
#include "Tintwork/DeclaredData.h"
#include "Tintwork/MaterialMapSlot.h"
#include "Tintwork/PropertyMetadata.h"
#include "Tintwork/UnitScaler.h"
#include "Tintwork/UvMapper.h"
#include "Tintwork/maps/AoMapEntity.h"
#include "Tintwork/maps/BumpConverterMapEntity.h"
#include "Tintwork/maps/DistanceMapEntity.h"
#include "Tintwork/maps/MiscMapEntities.h"
#include "Tintwork/maps/TileMap.h"
#include "Tintwork/maps/TriplanarMap.h"

namespace {

using namespace Norix;
using DeclaredData::read;
using DeclaredData::write;

/// A map-like entity with lengths of every handled kind, quantities that
/// are no scene lengths, and a UV mapper.
class LengthEntity final : public Entity {
public:
    // The defaults are the numbers the tests count from. No test writes width before scaling it,
    // so its 1.5 gives 3.0 under a factor of 2 and 6.0 under a factor of 4.
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<float> width{"width", 1.5f};
        DataObjects::PropertyDeclaration<Dir> offset{"offset", Dir(1, 2, 3)};
        DataObjects::PropertyDeclaration<Vector2> tileSize{"tileSize", Vector2{4, 4}};
        DataObjects::PropertyDeclaration<float> angle{"angle", 0.5f};
        DataObjects::PropertyDeclaration<float> metres{"metres", 7.0f};
        DataObjects::PropertyDeclaration<float> plain{"plain", 9.0f};
        DataObjects::PropertyDeclaration<AnimatedType<float>> keys{"keys"};
        DataObjects::PropertyDeclaration<Optional<AnimatedType<float>>> maybe{"maybe"};
        DataObjects::PropertyDeclaration<MaterialMapSlot> slot{"slot"};
        DataObjects::PropertyDeclaration<EntityHolder<UvMapper>> uvMapper{"uvMapper"};
    };

    // Makes an entity with its own data object. The layout must be registered and its quantity
    // entries set before the first one is used, and both belong to the type, so they are done once
    // for the process and not per entity.
    static EntityHolder<LengthEntity> make() {
        static const bool registered = [] {
            if (!DataObjects::Detail::registerObjectType<Data>()) {
                return false;
            }
            const DataObjects::ObjectLayout& layout = Data::getDefinition()->getLayout();
            // tileSize is marked as a length like the others, although no handler takes a Vector2.
            // It shows that the mark alone does not get a value scaled.
            for (const char16_t* length : {u"width", u"offset", u"tileSize", u"keys", u"maybe", u"slot"}) {
                noteSceneLength(*layout.lookupProperty(length));
            }
            // The entry is set by hand here because noteSceneLength would mark the property as a
            // length. An angle carries a Quantity too, so the scaler has to look at the kind of
            // quantity and not just at whether one is present.
            layout.lookupProperty(u"angle")->getMutableUserData().setEntry(String(kQuantityKey),
                                                                          Quantity(AngleUnit(AngleUnit::Kind::Radians)));
            // This is a length, but in a fixed unit. Seven metres stay seven metres when the scene
            // unit changes, so the value must not follow the factor.
            layout.lookupProperty(u"metres")->getMutableUserData().setEntry(
                String(kQuantityKey), Quantity(LengthUnit(LengthUnit::Kind::Meters)));
            // The key holds a plain integer, so code that reads the entry has to check its type
            // before using it as a Quantity.
            layout.lookupProperty(u"plain")->getMutableUserData().setEntry(String(kQuantityKey), 3); // not a Quantity
            return true;
        }();
        // The static keeps the outcome of the first call, so a failed registration is reported by
        // each later call as well.
        EXPECT_TRUE(registered);
        return Entity::create<LengthEntity>(&DeclaredData::makeData<Data>);
    }
    StringView getClassName() const override { return u"Test.LengthEntity"; }
    // The new instance starts from the declared defaults; no values are carried over from this
    // entity.
    EntityHolder<Entity> makeNewInstance() const override { return EntityHolder<Entity>(make()); }
};

// The three scale lanes differ, and so does what is left after each division: lane 1 holds 4,
// which is 2 after one division by 2 and 1 after two. A mapper scaled twice is therefore easy to
// tell from one scaled once.
EntityHolder<UvMapper> worldMapper() {
    EntityHolder<UvMapper> mapper = UvMapper::makeNew();
    write(*mapper->getData(), u"mode", UvMapperMode::World);
    write(*mapper->getData(), u"mapping.scale", Dir(2, 4, 8));
    write(*mapper->getData(), u"mapping.offset", Dir(1, 1, 1));
    return mapper;
}

TEST(TintworkUnitScaler, LengthsScaleByTheirTypesOthersStay) {
    EntityHolder<LengthEntity> entity = LengthEntity::make();
    GenericObject& data = *entity->getData();
    AnimatedType<float> keys;
    // Two keys make the value animated, so the handler has to reach each key. Key 1 goes from 3 to
    // 6.
    keys.resize(2);
    keys.at(0) = 1.0f;
    keys.at(1) = 3.0f;
    write(data, u"keys", keys);

    // No map rules are set up on this scaler, so what changes below comes from the quantity
    // entries and the type handlers alone.
    const UnitScaler scaler(2.0f);
    scaler.apply(EntityHolder<Entity>(entity));
    EXPECT_EQ(read<float>(data, u"width"), 3.0f);
    const Dir offset = read<Dir>(data, u"offset");
    EXPECT_EQ(offset[2], 6.0f);
    EXPECT_EQ(read<Vector2>(data, u"tileSize").x, 4.0f) << "no handler for Vector2";
    EXPECT_EQ(read<float>(data, u"angle"), 0.5f) << "an angle";
    EXPECT_EQ(read<float>(data, u"metres"), 7.0f) << "a length with a named unit";
    EXPECT_EQ(read<float>(data, u"plain"), 9.0f) << "an entry that is no Quantity";
    EXPECT_EQ(read<AnimatedType<float>>(data, u"keys").at(1), 6.0f);
    EXPECT_FALSE(read<Optional<AnimatedType<float>>>(data, u"maybe").hasValue()) << "empty stays empty";
    // A slot is scaled through its multiplier, which goes from 1 to 2.
    EXPECT_EQ(read<MaterialMapSlot>(data, u"slot").intensityMultiplier, 2.0f);

    scaler.apply(EntityHolder<Entity>(entity));
    EXPECT_EQ(read<float>(data, u"width"), 3.0f) << "an entity is scaled once per scaler";
    // The memory of what was scaled lies in the scaler and not in the entity. A second scaler
    // therefore starts afresh and takes width from 3 to 6.
    const UnitScaler another(2.0f);
    another.apply(EntityHolder<Entity>(entity));
    EXPECT_EQ(read<float>(data, u"width"), 6.0f) << "a new scaler for a new change";
}

TEST(TintworkUnitScaler, SinglePropertiesAndEngagedOptionals) {
    EntityHolder<LengthEntity> entity = LengthEntity::make();
    GenericObject& data = *entity->getData();
    // An engaged optional is scaled through the value it holds: 2.5 times 4 gives 10.
    write(data, u"maybe", Optional<AnimatedType<float>>(AnimatedType<float>(2.5f)));
    const UnitScaler scaler(4.0f);
    // A single property can be passed instead of a whole entity. The quantity check still applies
    // on this path, so angle keeps its 0.5 while width becomes 1.5 times 4.
    for (const char16_t* name : {u"maybe", u"angle", u"width"}) {
        GenericPropertyAccessor property(data, name);
        scaler.apply(property);
    }
    EXPECT_EQ(read<Optional<AnimatedType<float>>>(data, u"maybe")->plainValue(), 10.0f);
    EXPECT_EQ(read<float>(data, u"angle"), 0.5f);
    EXPECT_EQ(read<float>(data, u"width"), 6.0f);
}

TEST(TintworkUnitScaler, MapperRuleAndSharedMappersOnce) {
    const EntityHolder<UvMapper> shared = worldMapper();
    EntityHolder<LengthEntity> first = LengthEntity::make();
    EntityHolder<LengthEntity> second = LengthEntity::make();
    // Both entities hold the same mapper object, so the scaler reaches it twice, once through each
    // owner.
    write(*first->getData(), u"uvMapper", shared);
    write(*second->getData(), u"uvMapper", shared);

    UnitScaler scaler(2.0f);
    // The map rules have to be added before the first apply. An entity already scaled is skipped
    // afterwards, so a rule added later would not reach it through this scaler.
    setupMapUnitScaler(scaler);
    scaler.apply(EntityHolder<Entity>(first));
    scaler.apply(EntityHolder<Entity>(second));
    const GenericObject& mapper = *shared->getData();
    // A world-mode scale multiplies positions, so it shrinks as the scene's numbers grow, while
    // the offset grows with them.
    EXPECT_EQ(read<Dir>(mapper, u"mapping.scale")[1], 2.0f) << "divided once";
    EXPECT_EQ(read<Dir>(mapper, u"mapping.offset")[0], 2.0f) << "multiplied once";
    EXPECT_EQ(read<float>(mapper, u"dome_radius"), 4.0f);
    // Skipping the shared mapper does not skip its second owner, whose own width still goes from
    // 1.5 to 3.
    EXPECT_EQ(read<float>(*second->getData(), u"width"), 3.0f);

    // In uvw mode without real-world scale only the dome settings change.
    EntityHolder<UvMapper> uvw = UvMapper::makeNew();
    write(*uvw->getData(), u"mapping.scale", Dir(2, 2, 2));
    write(*uvw->getData(), u"dome_origin", Pos(1, 2, 3));
    scaler.apply(EntityHolder<Entity>(uvw));
    EXPECT_EQ(read<Dir>(*uvw->getData(), u"mapping.scale")[0], 2.0f);
    // The default camera height of 0.2 doubles, although the mapping scale above was left alone.
    EXPECT_EQ(read<float>(*uvw->getData(), u"dome_cameraHeight"), 0.4f);
    EXPECT_EQ(read<Pos>(*uvw->getData(), u"dome_origin")[2], 6.0f);

    EntityHolder<UvMapper> realWorld = UvMapper::makeNew();
    // The flag alone makes the mapper count as working in scene units. Its mode is left at the
    // default, just as in uvw, for which the answer is no.
    write(*realWorld->getData(), u"mapping.useRealWorldScale", true);
    EXPECT_TRUE(worksInSceneUnits(*realWorld));
    EXPECT_FALSE(worksInSceneUnits(*uvw));
}

/// A checker map whose mapper works in world (scene) units or in plain uvw.
EntityHolder<IMap> checkerIn(UvMapperMode mode) {
    // The new checker already holds a mapper. The holder read from its data refers to that same
    // mapper, so the writes below change what the checker uses.
    EntityHolder<CheckerMap> checker = CheckerMap::makeNew();
    const EntityHolder<UvMapper> mapper = read<EntityHolder<UvMapper>>(*checker->getData(), u"uvMapper");
    write(*mapper->getData(), u"mode", mode);
    write(*mapper->getData(), u"mapping.scale", Dir(2, 2, 2));
    return EntityHolder<IMap>(checker);
}

EntityHolder<UvMapper> mapperOf(const EntityHolder<IMap>& map) {
    return read<EntityHolder<UvMapper>>(*map->getData(), u"uvMapper");
}

TEST(TintworkUnitScaler, TheMapsLengthsAndRules) {
    UnitScaler scaler(2.0f);
    setupMapUnitScaler(scaler);

    EntityHolder<TileMap> tile = TileMap::makeNew();
    write(*tile->getData(), u"gapBlur", 0.25f);
    write(*tile->getData(), u"cornerRadius", 0.5f);
    scaler.apply(EntityHolder<Entity>(tile));
    // This one was not written beforehand: its default of 0.1 doubles.
    EXPECT_EQ(read<float>(*tile->getData(), u"gapThickness"), 0.2f);
    EXPECT_EQ(read<float>(*tile->getData(), u"gapBlur"), 0.5f);
    EXPECT_EQ(read<float>(*tile->getData(), u"cornerRadius"), 1.0f);
    EXPECT_EQ(read<Vector2>(*tile->getData(), u"tileSize").x, 4.0f) << "a Vector2 has no handler";

    // Under a triplanar map only its own transform and lengths change.
    EntityHolder<TriplanarMap> triplanar = TriplanarMap::makeNew();
    const EntityHolder<IMap> below = checkerIn(UvMapperMode::World);
    MapTest::setSlotField(*triplanar->getData(), u"inputMaps.x", &ColorOrMap::map, below);
    AffineTm custom;
    // Lane 3 of a row is the translation. Only that part is a length, so 1.5 becomes 3 while the
    // diagonal keeps its 1.
    custom.rows[0].set(3, 1.5f);
    write(*triplanar->getData(), u"customTransform", custom);
    scaler.apply(EntityHolder<Entity>(triplanar));
    EXPECT_EQ(read<AffineTm>(*triplanar->getData(), u"customTransform").rows[0][3], 3.0f);
    EXPECT_EQ(read<AffineTm>(*triplanar->getData(), u"customTransform").rows[0][0], 1.0f);
    EXPECT_EQ(read<float>(*triplanar->getData(), u"uvwScale"), 2.0f);
    // On its own, a world-mode mapper's scale of 2 would be halved to 1, so reading 2 here shows
    // that the triplanar rule leaves the map below with no net change.
    EXPECT_EQ(read<Dir>(*mapperOf(below)->getData(), u"mapping.scale")[0], 2.0f) << "scaled back and forth";

    // The bump converter's height follows a mapper in scene units only.
    for (const auto& [mode, multiplier] : {std::pair{UvMapperMode::World, 2.0f}, std::pair{UvMapperMode::Uvw, 1.0f}}) {
        // A fresh map and mapper for each mode are needed because the scaler skips entities it has
        // already handled.
        EntityHolder<BumpConverterMap> bump = BumpConverterMap::makeNew();
        MapTest::setSlotField(*bump->getData(), u"map", &ColorOrMap::map, checkerIn(mode));
        scaler.apply(EntityHolder<Entity>(bump));
        EXPECT_EQ(read<float>(*bump->getData(), u"multiplier"), multiplier) << int(mode);
    }

    EntityHolder<DistanceMap> distance = DistanceMap::makeNew();
    // The point and both direction vectors span the triangle in scene units. All of them must
    // scale, or the triangle would move without changing size.
    DistanceMap::setDistanceFrom(*distance->getData(),
                                 Stack<TriangleGeometry>{TriangleGeometry{Pos(1, 2, 3), Dir(1, 0, 0), Dir(0, 1, 0)}});
    scaler.apply(EntityHolder<Entity>(distance));
    const Stack<TriangleGeometry> triangles = DistanceMap::getDistanceFrom(*distance->getData());
    // The checks below index element 0, so the test has to stop here if the list came back empty.
    ASSERT_EQ(triangles.size(), 1);
    EXPECT_EQ(triangles[0].point[2], 6.0f);
    EXPECT_EQ(triangles[0].dir1[0], 2.0f);
    EXPECT_EQ(read<float>(*distance->getData(), u"distanceFar"), 2.0f);

    // The occlusion map's reach is a length too.
    EntityHolder<AoMap> occlusion = AoMap::makeNew();
    // The value written differs from 1, so the result of 1.5 can only come from multiplying what
    // was stored.
    write(*occlusion->getData(), u"distanceMultiplier", 0.75f);
    scaler.apply(EntityHolder<Entity>(occlusion));
    EXPECT_EQ(read<float>(*occlusion->getData(), u"distanceMultiplier"), 1.5f);
    EXPECT_EQ(read<float>(*occlusion->getData(), u"colorSpread"), 0.0f);
}

} // namespace
