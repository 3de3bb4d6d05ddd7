// The gradient, fractal and cellular map entities: registered under their
// names, a new map's mapper and stops as declared, the evaluator built from
// the data of that moment (constant folding of the gradient by its stops,
// a single stop's map taken as the map itself), stored enumeration values
// refused at build, and the finite-difference bumps of the fractal and
// cellular values.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "LibraryEnvironment.h"
#include "MapTestSupport.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "Tintwork/PropertyMetadata.h"
#include "Tintwork/maps/CellularMapEntity.h"
#include "Tintwork/maps/ColorCorrectMapEntity.h"
#include "Tintwork/maps/FractalMapEntity.h"
#include "Tintwork/maps/GradientMapEntity.h"
#include "Tintwork/maps/MappingRandomizerMapEntity.h"
#include "Tintwork/maps/MiscMapEntities.h"

namespace {

using namespace Norix;

// Returns an owning std::string, so the result outlives the temporary conversions and can be
// compared with plain literals in the expectations.
std::string utf8(StringView text) { return String(text).toUtf8('?').text(); }

// T is deduced from the argument, so callers spell out types such as int32_t(9) or
// EntityHolder<UvMapper>(...) where the bare argument would have another type. It serves maps and
// their mappers alike, since both are entities with data.
template <class T>
void write(Entity& entity, const char16_t* path, const T& value) {
    MapEntity::write(*entity.getData(), path, value);
}

// The holder is empty when the map has no mapper, as with a new fractal map, so tests check it
// before reading settings through it.
EntityHolder<UvMapper> mapperOf(const Entity& map) {
    return MapEntity::read<EntityHolder<UvMapper>>(*map.getData(), u"uvMapper");
}

// Gives the list as a value to work on. Tests that edit it write it back under "stops" before they
// ask for an evaluator.
GradientMap::StopList stopsOf(const GradientMap& map) {
    return MapEntity::read<GradientMap::StopList>(*map.getData(), u"stops");
}

// The static_cast is unchecked: the index must lie inside the list and the element must be a
// ValueObject. To change a stop, callers edit the returned object, put it back into its element
// with setValue, then write the whole list to the map.
GenericObject stopAt(const GradientMap::StopList& stops, int64_t index) {
    return GenericObject(*static_cast<const DataObjects::ValueObject*>(stops.list.getElement(index)));
}

// Keeps the first `count` stops of the map.
void keepStops(GradientMap& map, int64_t count) {
    // The stops removed are those at the end, so a new map cut to one stop keeps the black one at
    // position 0. A count of 0 leaves an empty list.
    GradientMap::StopList stops = stopsOf(map);
    stops.list.resize(count);
    write(map, u"stops", stops);
}

TEST(TintworkProceduralMapEntities, EachClassIsRegisteredAndMadeByItsName) {
    for (const char* name : {"Pellam.GradientMap", "Pellam.FractalMap", "Pellam.CellularMap",
                             "Pellam.MappingRandomizerMap", "Pellam.ColorCorrectMap"}) {
        SCOPED_TRACE(name);
        const EntityHolder<IMap> map = Entity::makeEntityByClassName<IMap>(String::fromAscii(name));
        ASSERT_TRUE(map);
        EXPECT_EQ(utf8(map->getClassName()), name);
        EXPECT_EQ(utf8(map->makeNewInstance()->getClassName()), name);
        // Nothing has been set on the map here, so this also requires the declared defaults to
        // pass the checks made when an evaluator is built.
        EXPECT_TRUE(map->getEvaluator().evaluator);
    }
}

TEST(TintworkProceduralMapEntities, NewMapsHoldTheirMappersAndStops) {
    const EntityHolder<GradientMap> gradient = GradientMap::makeNew();
    ASSERT_TRUE(mapperOf(*gradient));
    EXPECT_EQ(mapperOf(*gradient)->getSettings().mode, UvMapperMode::Uvw);
    EXPECT_EQ(mapperOf(*gradient)->getSettings().mapping.uvwMapChannel, 1);
    const GradientMap::StopList stops = stopsOf(*gradient);
    ASSERT_EQ(stops.list.getCount(), 3);
    const char* names[3] = {"Stop #1", "Stop #2", "Stop #3"};
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const GenericObject stop = stopAt(stops, i);
        // Position and colour share this number: 0, 0.5 and 1 for the three stops. All three are
        // exact in float, so the comparisons below need no tolerance.
        const float grey = 0.5f * float(i);
        EXPECT_EQ(utf8(MapEntity::read<String>(stop, u"name")), names[i]);
        EXPECT_EQ(MapEntity::read<float>(stop, u"position"), grey);
        EXPECT_EQ(MapEntity::read<GradientInterpolation>(stop, u"interpolation"), GradientInterpolation::Linear);
        const ColorOrMap color = MapEntity::readColorOrMap(stop, u"color");
        EXPECT_EQ(color.color, (Rgb{grey, grey, grey, 1}));
        // The map switch of the slot is on although no map is set, so the colour alone decides
        // until a map is put in.
        EXPECT_TRUE(color.mapOn);
        EXPECT_FALSE(color.map);
    }

    const EntityHolder<CellularMap> cellular = CellularMap::makeNew();
    ASSERT_TRUE(mapperOf(*cellular));
    EXPECT_EQ(mapperOf(*cellular)->getSettings().mode, UvMapperMode::Local);
    EXPECT_EQ(MapEntity::readColorOrMap(*cellular->getData(), u"midColor").color, (Rgb{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(MapEntity::readColorOrMap(*cellular->getData(), u"highColor").color, (Rgb{1, 1, 1, 1}));
    // Two new maps must not share a mapper, or editing one map's mapping would change the other.
    // Both maps stay alive until the comparison is done, so equal addresses could not come from
    // reused memory.
    EXPECT_NE(mapperOf(*cellular).get(), mapperOf(*CellularMap::makeNew()).get());

    const EntityHolder<FractalMap> fractal = FractalMap::makeNew();
    // Unlike the other two maps, a new fractal map has no mapper, yet it is still evaluated from
    // uvw coordinates in the tests further down.
    EXPECT_FALSE(mapperOf(*fractal));
    const Vector2 julia = MapEntity::read<Vector2>(*fractal->getData(), u"julia_constant");
    EXPECT_EQ(julia.x, -0.74543f);
    EXPECT_EQ(julia.y, -0.11301f);
}

TEST(TintworkProceduralMapEntities, GradientEvaluatesItsDataOnUvwChannelOne) {
    const EntityHolder<GradientMap> gradient = GradientMap::makeNew();
    const Zuno::HostShadeContext quarter = MapTest::surfaceAt(0.0f, 0.25f);
    // With v = 0.25 the lookup falls halfway between the stops at 0 and 0.5, whose greys are 0 and
    // 0.5, which gives 0.25.
    MapTest::expectColor(gradient->getEvaluator().evaluator->evalColor(quarter, nullptr), 0.25f, 0.25f, 0.25f, 1.0f);
    EXPECT_FALSE(gradient->getEvaluator().constant);

    const EntityHolder<GradientMap> box = GradientMap::makeNew();
    write(*box, u"type", GradientType::Box);
    write(*box, u"defaultInterpolation", GradientInterpolation::Solid);
    // Box at (0.5, 0.75) is 0.5: "solid" shows the stop before.
    const Zuno::HostShadeContext point = MapTest::surfaceAt(0.5f, 0.75f);
    // The lookup lands exactly on the second stop's position and still expects the first stop's
    // black. The stops themselves hold Linear, so this also shows that the map's
    // defaultInterpolation is the one applied.
    MapTest::expectColor(box->getEvaluator().evaluator->evalColor(point, nullptr), 0.0f, 0.0f, 0.0f, 1.0f);

    // "mapped" reads the source's mono value.
    const EntityHolder<GradientMap> mapped = GradientMap::makeNew();
    write(*mapped, u"type", GradientType::Mapped);
    MapEntity::setSlotColor(*mapped->getData(), u"sourceMap", 0.75f, 0.75f, 0.75f);
    // A source of 0.75 lies halfway between the stops at 0.5 and 1, so linear blending gives 0.5 +
    // 0.5 * 0.5 = 0.75. The surface point plays no part in this type.
    MapTest::expectColor(mapped->getEvaluator().evaluator->evalColor(point, nullptr), 0.75f, 0.75f, 0.75f, 1.0f,
                         1e-6f);
}

TEST(TintworkProceduralMapEntities, GradientFoldsByItsNumberOfStops) {
    const EntityHolder<GradientMap> none = GradientMap::makeNew();
    keepStops(*none, 0);
    // Without stops there is nothing to look up, and the gradient folds to opaque black. The
    // ASSERT guards the dereference of the constant on the next line.
    ASSERT_TRUE(none->getEvaluator().constant);
    EXPECT_EQ(none->getEvaluator().constant->color, (RgbAlpha{0, 0, 0, 1}));

    const EntityHolder<GradientMap> plain = GradientMap::makeNew();
    keepStops(*plain, 1);
    GradientMap::StopList stops = stopsOf(*plain);
    GenericObject first = stopAt(stops, 0);
    MapEntity::setSlotColor(first, u"color", 0.25f, 0.5f, 1.0f);
    // The edited stop has to travel back in two steps: into its list element here, then with the
    // list into the map's data. Leaving out the second would have the map evaluate its old stop.
    static_cast<DataObjects::ValueObject*>(stops.list.getElement(0))->setValue(first.getValueObject());
    write(*plain, u"stops", stops);
    ASSERT_TRUE(plain->getEvaluator().constant);
    EXPECT_EQ(plain->getEvaluator().constant->color, (RgbAlpha{0.25f, 0.5f, 1, 1}));

    // One stop with a map: that map's own result, constant part included.
    const EntityHolder<ConstantColorMap> constant = ConstantColorMap::makeNew();
    // The fourth component of this colour is 0, while the alpha expected below is 0.5, so the
    // opacity comes from the separate "alpha" property and not from the colour.
    write(*constant, u"color", Rgb{0.1f, 0.2f, 0.3f, 0});
    write(*constant, u"alpha", 0.5f);
    // Only the map field of the slot changes. The stop keeps its colour from before, and the
    // constants below show that the map takes precedence over it.
    MapTest::setSlotField(first, u"color", &ColorOrMap::map, EntityHolder<IMap>(constant));
    static_cast<DataObjects::ValueObject*>(stops.list.getElement(0))->setValue(first.getValueObject());
    const EntityHolder<GradientMap> overMap = GradientMap::makeNew();
    write(*overMap, u"stops", stops);
    const IMap::OptimizedResult result = overMap->getEvaluator();
    // This compares identity, not equal values: the gradient must pass on the very evaluator of
    // the stop's map. It relies on the constant map returning the same evaluator for repeated
    // calls on unchanged data.
    EXPECT_EQ(result.evaluator.get(), constant->getEvaluator().evaluator.get());
    ASSERT_TRUE(result.constant);
    EXPECT_EQ(result.constant->color, (RgbAlpha{0.1f, 0.2f, 0.3f, 0.5f}));
    // The gradient's own settings are not read then: a stored type outside
    // its items, which no lookup of that map meets, is not refused.
    const EntityHolder<GradientMap> overMapOddType = GradientMap::makeNew();
    write(*overMapOddType, u"stops", stops);
    write(*overMapOddType, u"type", GradientType(12));
    EXPECT_EQ(overMapOddType->getEvaluator().evaluator.get(), constant->getEvaluator().evaluator.get());

    // Among several stops a constant map keeps its alpha.
    const EntityHolder<GradientMap> several = GradientMap::makeNew();
    GradientMap::StopList three = stopsOf(*several);
    GenericObject last = stopAt(three, 2);
    MapTest::setSlotField(last, u"color", &ColorOrMap::map, EntityHolder<IMap>(constant));
    static_cast<DataObjects::ValueObject*>(three.list.getElement(2))->setValue(last.getValueObject());
    write(*several, u"stops", three);
    const Zuno::HostShadeContext top = MapTest::surfaceAt(0.0f, 0.99f);
    // Position 0.99 lies between the stops at 0.5 and 1, so the last stop weighs (0.99 - 0.5) /
    // 0.5 = 0.98 and the opaque middle one 0.02, an alpha of about 0.51. The comparison is exact,
    // so reordering the blend arithmetic can make it fail in the last bit.
    EXPECT_EQ(several->getEvaluator().evaluator->evalColor(top, nullptr).a, 0.5f * 0.98f + 0.02f * 1.0f);
}

TEST(TintworkProceduralMapEntities, StoredEnumerationValuesOutsideTheirItemsAreRefusedAtBuild) {
    const EntityHolder<GradientMap> gradient = GradientMap::makeNew();
    // Writing the value is accepted; the exception comes only when an evaluator is built from the
    // data.
    write(*gradient, u"type", GradientType(9));
    EXPECT_THROW(gradient->getEvaluator(), Exception);
    // The same map must build again once its type is valid, so a refused build may not leave a
    // lasting failure behind.
    write(*gradient, u"type", GradientType::Radial);
    EXPECT_TRUE(gradient->getEvaluator().evaluator);

    const EntityHolder<GradientMap> custom = GradientMap::makeNew();
    // With this switch on, the interpolation stored in each stop counts, so a bad value in a
    // single stop has to stop the build.
    write(*custom, u"customInterpolation", true);
    GradientMap::StopList stops = stopsOf(*custom);
    GenericObject first = stopAt(stops, 0);
    MapEntity::write(first, u"interpolation", GradientInterpolation(5));
    static_cast<DataObjects::ValueObject*>(stops.list.getElement(0))->setValue(first.getValueObject());
    write(*custom, u"stops", stops);
    EXPECT_THROW(custom->getEvaluator(), Exception);

    const EntityHolder<FractalMap> fractal = FractalMap::makeNew();
    write(*fractal, u"type", FractalType(3));
    EXPECT_THROW(fractal->getEvaluator(), Exception);

    const EntityHolder<CellularMap> cellular = CellularMap::makeNew();
    // A negative value covers the lower end of the range; the other cases here lie above the
    // items.
    write(*cellular, u"shape", CellShape(-1));
    EXPECT_THROW(cellular->getEvaluator(), Exception);
    const EntityHolder<CellularMap> badMapper = CellularMap::makeNew();
    // The mapper is an entity of its own that the map refers to, so writing to it needs no write
    // back to the map. The error still has to surface when the map's evaluator is built.
    write(*mapperOf(*badMapper), u"mode", UvMapperMode(17));
    EXPECT_THROW(badMapper->getEvaluator(), Exception);
}

TEST(TintworkProceduralMapEntities, FractalAndCellularReadTheirData) {
    const EntityHolder<FractalMap> fractal = FractalMap::makeNew();
    // A single iteration leaves just the two outcomes checked here: 0 for a point that escapes at
    // once and 1 for one that does not. For c = (-2, -2) the squared length is 8, beyond the
    // escape limit of 4.
    write(*fractal, u"iterations", int32_t(1));
    MapTest::Context context;
    context.uv(0.0f, 0.0f); // c = (-2, -2): the first step escapes
    EXPECT_EQ(fractal->getEvaluator().evaluator->evalMono(context, nullptr), (MonoAlpha{0, 1}));
    context.uv(0.5f, 0.5f); // the main cardioid
    EXPECT_EQ(fractal->getEvaluator().evaluator->evalMono(context, nullptr), (MonoAlpha{1, 1}));

    const EntityHolder<CellularMap> cellular = CellularMap::makeNew();
    // A new cellular map has a mapper in Local mode. Replacing it with a plain new one makes the
    // lookup read the uvw set on the context, which the last check depends on.
    write(*cellular, u"uvMapper", EntityHolder<UvMapper>(UvMapper::makeNew()));
    write(*cellular, u"shape", CellShape::Chips);
    write(*cellular, u"size", 0.5f);
    const CellularMapSettings settings = cellular->getSettings();
    EXPECT_EQ(settings.shape, CellShape::Chips);
    EXPECT_EQ(settings.size, 0.5f);
    // This shared pointer keeps the evaluator alive while the raw pointer from the dynamic_cast is
    // used.
    const SharedPtr<const IMapEvaluator> evaluator = cellular->getEvaluator().evaluator;
    const auto* cells = dynamic_cast<const CellularMapEvaluator*>(evaluator.get());
    ASSERT_NE(cells, nullptr);
    context.uv(0.3f, 0.7f, 0.1f);
    // The lookup divides the coordinates by the size: (0.3, 0.7, 0.1) / 0.5 = (0.6, 1.4, 0.2).
    // valueAt takes positions that are already scaled this way.
    EXPECT_EQ(cells->value(context), cells->valueAt(Pos(0.6f, 1.4f, 0.2f)));
}

TEST(TintworkProceduralMapEntities, MappingRandomizerReadsItsRangesAndRandomization) {
    const EntityHolder<MappingRandomizerMap> map = MappingRandomizerMap::makeNew();
    const MappingRandomizerSettings defaults = map->getSettings();
    EXPECT_EQ(defaults.scaleV, (RandomizedParam{1, 1, 0}));
    EXPECT_EQ(defaults.offsetW, (RandomizedParam{0, 0, 0}));
    EXPECT_TRUE(defaults.randomization.hashInstance);
    EXPECT_EQ(defaults.tilingBlending, 0.25f);
    EXPECT_TRUE(defaults.tilingHighQualityBlending);
    EXPECT_EQ(defaults.tilingTileSize.x, 1.0f);

    // Dotted paths reach into the nested randomization settings. Instance hashing is switched off
    // so that the primitive is the only source left for the lookups below.
    write(*map, u"randomization.hash_instance", false);
    write(*map, u"randomization.hash_primitive", true);
    write(*map, u"randomization.seed", int32_t(9));
    // Both ends of the range are 0.5, so the offset is half a square whatever the hash and seed
    // give, and the expected colour can be exact.
    write(*map, u"offset_u", RandomizedParam{0.5f, 0.5f, 0});
    write(*map, u"tiling_blending", 0.0f);
    MapTest::setSlotField(*map, u"input", &ColorOrMap::map, EntityHolder<IMap>(CheckerMap::makeNew()));
    const MappingRandomizerSettings settings = map->getSettings();
    EXPECT_FALSE(settings.randomization.hashInstance);
    EXPECT_TRUE(settings.randomization.hashPrimitive);
    EXPECT_EQ(settings.randomization.seed, 9);
    // The checker's white square moves half a square on: black at (0.25, 0.25).
    MapTest::Context context;
    // The identifier supplies the primitive to hash. The second context below leaves it out, and
    // then even this fixed offset is not applied.
    context.uv(0.25f, 0.25f).setIdentifier(0, 3);
    EXPECT_EQ(map->getEvaluator().evaluator->evalColor(context, nullptr), (RgbAlpha{0, 0, 0, 1}));
    // Without a primitive to hash the checker shows as it is.
    MapTest::Context plain;
    plain.uv(0.25f, 0.25f);
    EXPECT_EQ(map->getEvaluator().evaluator->evalColor(plain, nullptr), (RgbAlpha{1, 1, 1, 1}));
}

// Whether the user interface enables `property` of the map's data now; a
// property without a condition is always enabled.
bool enabled(const Entity& map, const SharedPtr<DataObjects::ObjectDefinition>& type, const char16_t* property) {
    const SharedPtr<DataObjects::PropertyDefinition> definition = type->getLayout().lookupProperty(property);
    EXPECT_TRUE(definition) << utf8(property);
    // A null entry means that the property declares no condition, which the return line counts as
    // enabled. Otherwise the predicate runs on the map's current data, so every write shows at the
    // next call.
    const UiEnabledIf* condition = definition->getUserData().getEntry<UiEnabledIf>(kUiEnabledIfKey);
    return condition == nullptr || condition->predicate(*map.getData());
}

TEST(TintworkProceduralMapEntities, UserInterfaceConditionsFollowTheSwitchingProperties) {
    const EntityHolder<FractalMap> fractal = FractalMap::makeNew();
    // The definition belongs to the class and not to one map, so it is fetched once and queried
    // again after each change of the data.
    const auto fractalType = FractalMap::Data::getDefinition();
    EXPECT_TRUE(enabled(*fractal, fractalType, u"mandelbrot_power"));
    EXPECT_FALSE(enabled(*fractal, fractalType, u"julia_constant"));
    write(*fractal, u"type", FractalType::Julia);
    EXPECT_FALSE(enabled(*fractal, fractalType, u"mandelbrot_power"));
    EXPECT_FALSE(enabled(*fractal, fractalType, u"mandelrect_r"));
    EXPECT_TRUE(enabled(*fractal, fractalType, u"julia_constant"));

    const EntityHolder<MappingRandomizerMap> randomizer = MappingRandomizerMap::makeNew();
    const auto randomizerType = MappingRandomizerMap::Data::getDefinition();
    EXPECT_TRUE(enabled(*randomizer, randomizerType, u"scale_v"));
    // Locking the scale leaves U as the one axis to edit: W is disabled and U must stay enabled.
    write(*randomizer, u"scale_lock", true);
    EXPECT_FALSE(enabled(*randomizer, randomizerType, u"scale_w"));
    EXPECT_TRUE(enabled(*randomizer, randomizerType, u"scale_u"));

    const EntityHolder<ColorCorrectMap> correct = ColorCorrectMap::makeNew();
    const auto correctType = ColorCorrectMap::Data::getDefinition();
    EXPECT_FALSE(enabled(*correct, correctType, u"settingsMap"));
    EXPECT_TRUE(enabled(*correct, correctType, u"toneMapping_gamma"));
    EXPECT_FALSE(enabled(*correct, correctType, u"lut_opacity"));
    EXPECT_FALSE(enabled(*correct, correctType, u"curves_colorCurve"));
    write(*correct, u"lut_enable", true);
    write(*correct, u"curves_enable", true);
    EXPECT_TRUE(enabled(*correct, correctType, u"lut_opacity"));
    EXPECT_TRUE(enabled(*correct, correctType, u"curves_colorCurve"));
    // Taking the settings from another map overrides the local switches. curves_enable is still
    // true here, yet the curve is disabled, so its condition depends on both properties. The input
    // map is not one of the borrowed settings and stays enabled.
    write(*correct, u"settingsSource", ColorCorrectSettingsSource::AnotherMap);
    EXPECT_TRUE(enabled(*correct, correctType, u"settingsMap"));
    EXPECT_FALSE(enabled(*correct, correctType, u"toneMapping_gamma"));
    EXPECT_FALSE(enabled(*correct, correctType, u"curves_colorCurve"));
    EXPECT_TRUE(enabled(*correct, correctType, u"inputMap"));
}

// The negative gradient of f at p by central differences along x and y.
template <class F>
Float4 downhill(F f, float x, float y) {
    constexpr float h = 1e-3f;
    // Subtracting the forward value from the backward one gives the downhill sign. The result is
    // not divided by 2h, so f = x yields -0.002 and not -1; callers use its direction, and
    // thresholds on its length must allow for that factor.
    return Float4(f(x - h, y) - f(x + h, y), f(x, y - h) - f(x, y + h), 0.0f, 0.0f);
}

float cosine(const Float4& a, const Float4& b) {
    // Only x and y count. If either vector has no length there, this is 0/0 and gives NaN, for
    // which every ordered comparison is false, so callers sort out flat points first.
    return (a[0] * b[0] + a[1] * b[1]) / std::sqrt((a[0] * a[0] + a[1] * a[1]) * (b[0] * b[0] + b[1] * b[1]));
}

// A surface hit with uvw (u, v, 0) on channel 0, its footprint and a pixel size.
MapTest::Context bumpContext(float u, float v) {
    MapTest::Context context;
    // The footprint of 0.001 in u and v is as large as the step h in downhill, whose slopes the
    // bumps are compared with.
    context.uv(u, v).setDUvw(0, Dir(0.001f, 0.001f, 0)).setPixelToWorld(1.0f);
    return context;
}

TEST(TintworkProceduralMapEntities, FractalBumpFollowsItsValueDownhill) {
    FractalMapSettings settings;
    // One settings object serves all three evaluators, so the type has to be set before each
    // create, and the iterations raised further down apply to Mandelrect only.
    settings.type = FractalType::Julia;
    const SharedPtr<const FractalMapEvaluator> julia = FractalMapEvaluator::create(settings).value();
    // Inside the main cardioid the value is flat: no bump.
    settings.type = FractalType::Mandelbrot;
    const SharedPtr<const FractalMapEvaluator> mandelbrot = FractalMapEvaluator::create(settings).value();
    const Dir flat = mandelbrot->evalBump(bumpContext(0.5f, 0.5f), nullptr);
    EXPECT_EQ(flat[0], 0.0f);
    EXPECT_EQ(flat[1], 0.0f);

    // Far outside the set the escape count varies smoothly enough to compare
    // with the value's own slope.
    settings.type = FractalType::Mandelrect;
    settings.iterations = 999;
    const SharedPtr<const FractalMapEvaluator> rect = FractalMapEvaluator::create(settings).value();
    int agreeing = 0, compared = 0;
    for (const FractalMapEvaluator* e : {julia.get(), rect.get()}) {
        // Ten points from 0.05 to 0.95 on one row, for each of the two evaluators, so at most 20
        // comparisons.
        for (float u = 0.05f; u < 1.0f; u += 0.1f) {
            const float v = 0.37f;
            const Float4 slope = downhill([&](float x, float y) { return e->valueAt(x, y); }, u, v);
            const Dir bump = e->evalBump(bumpContext(u, v), nullptr);
            // Where the escape count is the same on both sides there is no direction to compare,
            // and cosine would divide by zero. Such points count neither for nor against.
            if (std::fabs(slope[0]) + std::fabs(slope[1]) == 0.0f || std::fabs(bump[0]) + std::fabs(bump[1]) == 0.0f)
                continue;
            // A positive cosine means that the two directions are less than 90° apart, which is
            // all that can be asked of a value that changes in steps.
            agreeing += cosine(slope, bump) > 0.0f ? 1 : 0;
            ++compared;
        }
    }
    // The count moves in whole iterations, so single points may disagree.
    EXPECT_GE(compared, 10);
    // The division is in integers: 10 compared points need 30 / 4 = 7 in agreement, 20 need 15.
    // The lower limit on compared keeps this from passing on a nearly empty sample.
    EXPECT_GE(agreeing, compared * 3 / 4) << agreeing << " of " << compared;
}

TEST(TintworkProceduralMapEntities, CellularBumpPointsTowardsTheNearestFeature) {
    const SharedPtr<const CellularMapEvaluator> cells =
        CellularMapEvaluator::create(CellularMapSettings{}).value(); // uvw channel 0, size 0.3
    int checked = 0;
    // The steps give 11 values of u and 8 of v, 88 points in all, of which the last check needs
    // more than 50 to be off the ridges.
    for (float u = 0.013f; u < 1.0f; u += 0.097f) {
        for (float v = 0.021f; v < 1.0f; v += 0.131f) {
            SCOPED_TRACE(testing::Message() << u << ", " << v);
            const float scale = 1.0f / cells->size();
            // The steps are taken in uv and scaled inside the function, because valueAt expects
            // coordinates already divided by the size. The slope is then measured along the same
            // axes as the bump.
            const Float4 slope = downhill(
                [&](float x, float y) { return cells->valueAt(Pos(x * scale, y * scale, 0.0f)); }, u, v);
            // The threshold applies to the undivided difference over 2h = 0.002, so it leaves out
            // points whose value changes by less than 0.5 per unit of uv. On a ridge the two sides
            // largely cancel and the direction means little.
            if (std::sqrt(slope[0] * slope[0] + slope[1] * slope[1]) < 1e-3f)
                continue; // on a ridge between two features
            const Dir bump = cells->evalBump(bumpContext(u, v), nullptr);
            // A cosine of 0.99 allows about 8° between the directions. The limit is much tighter
            // than for the fractals, and every point has to meet it, because this value varies
            // smoothly away from the ridges.
            EXPECT_GT(cosine(slope, bump), 0.99f);
            ++checked;
        }
    }
    EXPECT_GT(checked, 50);
}

} // namespace
