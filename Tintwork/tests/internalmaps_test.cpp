// The internal maps of converted scenes: max falloff (directions, types,
// the Fresnel term, distance blend, amounts), Blinn-to-GGX (the table, its
// bounds, the constant result), slot multiply, top/bottom and the two hair
// strand maps.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "LibraryEnvironment.h"
#include "NorixLib/common/Exception.h"
#include "MapTestSupport.h"
#include "Tintwork/maps/MapEntity.h"
#include "Tintwork/maps/MiscMapEntities.h"
#include "Tintwork/maps/internal/BlinnToGgxMap.h"
#include "Tintwork/maps/internal/HairFurMap.h"
#include "Tintwork/maps/internal/MaxFalloffMap.h"
#include "Tintwork/maps/internal/MaxParticleAgeMap.h"
#include "Tintwork/maps/internal/SlotMultiplyMap.h"

namespace {

using namespace Norix;
using MapTest::Context;
using MapTest::expectColor;

// Runs the internal maps on a hand-built shading context and compares their results with values
// worked out by hand. Most tests make a map entity, write its parameters by path through the
// helpers here, ask it for an evaluator and then query that evaluator at points set on the
// context. Parameters must be written before getEvaluator is called, since the evaluator is built
// from them, while the context may change between queries. The falloff tests also build evaluators
// straight from a settings struct, and several tests feed non-finite numbers or enum values
// without an item to pin down the fallback results.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// T has to be the type the parameter at that path is declared with, as the value is written as it
// stands.
template <class T>
void set(Entity& map, const char16_t* path, const T& value) {
    MapEntity::write(*map.getData(), path, value);
}

// Reads the current list, resizes it to the number of values, fills the elements and writes the
// whole list back under the same path. The elements are reached through an untyped pointer cast to
// T, so T must be exactly the list's element type; this is why callers pass float literals for a
// FloatList.
template <class List, class T>
void setList(Entity& map, const char16_t* path, std::initializer_list<T> values) {
    List list = MapEntity::read<List>(*map.getData(), path);
    list.list.resize(int64_t(values.size()));
    int64_t i = 0;
    for (const T& value : values) {
        *static_cast<T*>(list.list.getElement(i++)) = value;
    }
    set(map, path, list);
}

// Goes straight to the constructor, so the checks that make create refuse a type or direction do
// not show up as a result here; use it with valid settings.
MaxFalloffMap::Evaluator falloffOf(MaxFalloffMap::Settings settings) {
    return MaxFalloffMap::Evaluator(std::move(settings));
}

// ---- max falloff --------------------------------------------------------------

TEST(TintworkMaxFalloffMap, DefaultsBlendBlackToWhiteAwayFromTheCamera) {
    const EntityHolder<MaxFalloffMap> map = MaxFalloffMap::makeNew();
    const IMap::OptimizedResult built = map->getEvaluator();
    ASSERT_FALSE(built.constant);
    Context context;
    context.setNormal(Dir(0, 0, 1));
    // The three results fit t = (1 + ray · normal) / 2: a ray against the normal gives (1 - 1) / 2
    // = 0, a grazing one 0.5, and one along the normal 1. With the default black and white, t is
    // also the grey level.
    const struct {
        Dir ray;
        float expected;
    } cases[] = {{Dir(0, 0, -1), 0.0f}, {Dir(1, 0, 0), 0.5f}, {Dir(0, 0, 1), 1.0f}};
    for (const auto& c : cases) {
        context.setRay(PrecisePos{}, c.ray);
        const RgbAlpha color = built.evaluator->evalColor(context, nullptr);
        expectColor(color, c.expected, c.expected, c.expected, 1.0f, 1e-5f);
        EXPECT_NEAR(built.evaluator->evalMono(context, nullptr).value, c.expected, 1e-5f);
    }
    // In an environment lookup the ray is ignored: the last one would give white, yet the result
    // is black with alpha 1.
    context.setContextType(IShadeContext::kEnvironmentLookup);
    expectColor(built.evaluator->evalColor(context, nullptr), 0, 0, 0, 1);
}

TEST(TintworkMaxFalloffMap, FalloffByTypeAndDirection) {
    using Type = MaxFalloffMap::Type;
    using Direction = MaxFalloffMap::Direction;
    Context context;
    context.setNormal(Dir(0, 0, 1));
    // The first position is the one the world directions measure and the second the one the local
    // directions measure. Their coordinates differ so that a mix-up changes the result: x is 2
    // against 0.5, y is 0.25 against 1.
    context.setPosition(PrecisePos{2, 0.25, 3}, PrecisePos{0.5, 1, 0});
    // The distance rows follow (far - d) / (far - near), held to 0..1 unless extrapolation is on.
    // With d = 2, near 1 and far 3 give (3 - 2) / 2 = 0.5, and near 1 and far 1.5 give -0.5 / 0.5
    // = -1 when extrapolated. Equal distances give the finite 10000 instead of a division by zero.
    // The local y row uses d = 1, so (2 - 1) / 2 = 0.5; the world y of 0.25 would give 0.875.
    const struct {
        const char* name;
        Type type;
        Direction direction;
        Dir ray;
        float nearDistance, farDistance;
        bool extrapolation;
        float expected;
    } cases[] = {
        {"perpendicular at grazing", Type::PerpendicularParallel, Direction::CameraZ, Dir(1, 0, 0), 0, 1, false, 1.0f},
        {"parallel facing", Type::PerpendicularParallel, Direction::CameraZ, Dir(0, 0, -1), 0, 1, false, 0.0f},
        {"shadow/light is the cosine", Type::ShadowLight, Direction::WorldZ, Dir(), 0, 1, false, 1.0f},
        {"fresnel at normal incidence", Type::Fresnel, Direction::CameraZ, Dir(0, 0, -1), 0, 1, false,
         0.5f * (0.6f / 2.6f) * (0.6f / 2.6f) * (1.0f + (1.6f * 1.6f) / (3.6f * 3.6f))},
        {"fresnel grazing", Type::Fresnel, Direction::CameraZ, Dir(1, 0, 0), 0, 1, false, 1.0f},
        {"distance within near", Type::DistanceBlend, Direction::WorldX, Dir(), 2, 4, false, 1.0f},
        {"distance beyond far", Type::DistanceBlend, Direction::WorldX, Dir(), 0, 1.5f, false, 0.0f},
        {"distance halfway", Type::DistanceBlend, Direction::WorldX, Dir(), 1, 3, false, 0.5f},
        {"extrapolated below", Type::DistanceBlend, Direction::WorldX, Dir(), 1, 1.5f, true, -1.0f},
        {"equal distances extrapolated", Type::DistanceBlend, Direction::WorldX, Dir(), 1, 1, true, 10000.0f},
        {"local y: object position", Type::DistanceBlend, Direction::LocalY, Dir(), 0, 2, false, 0.5f},
    };
    for (const auto& c : cases) {
        // Fresh settings for each row, so fields not set below keep their defaults; the Fresnel
        // rows rely on this for their index of refraction.
        MaxFalloffMap::Settings s;
        s.type = c.type;
        s.direction = c.direction;
        s.nearDistance = c.nearDistance;
        s.farDistance = c.farDistance;
        s.extrapolationOn = c.extrapolation;
        context.setRay(PrecisePos{}, c.ray);
        EXPECT_NEAR(falloffOf(std::move(s)).falloff(context), c.expected, 1e-5f) << c.name;
    }
    MaxFalloffMap::Settings ior1;
    ior1.type = Type::Fresnel;
    ior1.fresnelIor = 1.0f;
    context.setRay(PrecisePos{}, Dir(0, 0, -1));
    EXPECT_EQ(falloffOf(std::move(ior1)).falloff(context), 0.0f) << "no reflection at an index of 1";

    // A type or direction that names no item is refused by create, which returns an empty result
    // instead of an evaluator. The two are tested apart, each with the other left at its default.
    MaxFalloffMap::Settings bad;
    bad.type = Type(5);
    EXPECT_FALSE(MaxFalloffMap::Evaluator::create(std::move(bad)));
    MaxFalloffMap::Settings badDirection;
    badDirection.direction = Direction(-1);
    EXPECT_FALSE(MaxFalloffMap::Evaluator::create(std::move(badDirection)));
}

TEST(TintworkMaxFalloffMap, AmountsMixTheMaps) {
    const SharedPtr<MapTest::FixedEvaluator> input =
        MapTest::fixed(RgbAlpha{0, 1, 0, 1}, Dir(1, 2, 3), NormalFilteringData{Float4(1, 1, 1, 1), Float4(2, 2, 2, 2)});
    Context context;
    context.setNormal(Dir(0, 0, 1));
    context.setRay(PrecisePos{}, Dir(0, 0, -1)); // t = 0: the near value alone
    // A NaN amount must act like 0. If it reached the blend, it would turn the colour and the bump
    // into NaN.
    for (const float amount : {0.0f, kNaN}) {
        MaxFalloffMap::Settings s;
        s.nearMap = MapTest::slotOf(input);
        s.nearColor = Rgb{0.25f, 0.5f, 0.75f};
        s.nearAmount = amount;
        const MaxFalloffMap::Evaluator e = falloffOf(std::move(s));
        expectColor(e.evalColor(context, nullptr), 0.25f, 0.5f, 0.75f, 1.0f);
        // The mono value is the mean of the near colour: (0.25 + 0.5 + 0.75) / 3 = 0.5.
        EXPECT_NEAR(e.evalMono(context, nullptr).value, 0.5f, 1e-6f);
        EXPECT_EQ(e.evalBump(context, nullptr)[2], 0.0f);
    }
    MaxFalloffMap::Settings half;
    half.nearMap = MapTest::slotOf(input);
    half.nearColor = Rgb{1, 0, 0};
    half.nearAmount = 0.5f;
    const MaxFalloffMap::Evaluator e = falloffOf(std::move(half));
    // Half of the red near colour plus half of the green input gives (0.5, 0.5, 0). The bump has
    // no colour to mix with, so it is just scaled: 3 * 0.5 = 1.5 in z.
    expectColor(e.evalColor(context, nullptr), 0.5f, 0.5f, 0.0f, 1.0f);
    EXPECT_NEAR(e.evalBump(context, nullptr)[2], 1.5f, 1e-6f);
    EXPECT_NEAR(e.evalSlopeMoments(context, nullptr).moments[0], 1.0f, 1e-6f);
}

// ---- Blinn to GGX -------------------------------------------------------------

TEST(TintworkBlinnToGgxMap, TableAndBounds) {
    // Small steps out of range clamp to the ends of the table: -3 gives 0.01 and 1.5 gives 1. NaN,
    // the infinities and values beyond a 32-bit integer give 1 whatever their sign, so -3e9 ends
    // at 1 although -3 ends at 0.01. Keep both negative rows, as they take different outcomes.
    const struct {
        float glossiness, expected;
    } cases[] = {{1.0f, 1.0f},  {0.995f, 0.99f}, {0.985f, 0.98f}, {0.5f, 0.35f}, {0.19f, 0.01f},
                 {0.0f, 0.01f}, {-3.0f, 0.01f},  {1.5f, 1.0f},    {kNaN, 1.0f},  {kInf, 1.0f},
                 {-kInf, 1.0f}, {3e9f, 1.0f},    {-3e9f, 1.0f}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(BlinnToGgxMap::convert(c.glossiness), c.expected) << c.glossiness;
    }
}

TEST(TintworkBlinnToGgxMap, PlainGlossinessIsAConstant) {
    const EntityHolder<BlinnToGgxMap> map = BlinnToGgxMap::makeNew();
    MapTest::setSlotField(*map, u"blinnGlossiness", &MaterialMapSlot::color, Rgb{0.5f, 0.5f, 0.5f, 0.0f});
    const IMap::OptimizedResult built = map->getEvaluator();
    ASSERT_TRUE(built.constant);
    // A folded result still carries an evaluator, so callers that ignore the constant get the same
    // 0.35.
    ASSERT_TRUE(built.evaluator);
    expectColor(built.constant->color, 0.35f, 0.35f, 0.35f, 1.0f);
    EXPECT_NEAR(built.constant->mono.value, 0.35f, 1e-6f);
    Context context;
    EXPECT_FLOAT_EQ(built.evaluator->evalMono(context, nullptr).value, 0.35f);
    // The evaluator answers mono queries only; colour exists solely in the constant, where the
    // mono value is spread over the three channels.
    EXPECT_THROW(built.evaluator->evalColor(context, nullptr), std::exception);
    EXPECT_THROW(built.evaluator->evalBump(context, nullptr), std::exception);

    const EntityHolder<BlinnToGgxMap> mapped = BlinnToGgxMap::makeNew();
    const EntityHolder<CheckerMap> checker = CheckerMap::makeNew();
    MapTest::setSlotField(*mapped, u"blinnGlossiness", &MaterialMapSlot::map, EntityHolder<IMap>(checker));
    // Without interpolation the checker's squares reach the table as plain 1 and 0, so the results
    // are the two end entries, 1 and 0.01.
    MapTest::setSlotField(*mapped, u"blinnGlossiness", &MaterialMapSlot::interpolationMode,
                          MaterialMapSlot::Interpolation::None);
    // With a map in the slot the glossiness differs from point to point, so the conversion has to
    // run per query and nothing can be folded.
    const IMap::OptimizedResult varying = mapped->getEvaluator();
    EXPECT_FALSE(varying.constant);
    context.uv(0.25f, 0.25f); // the checker's white square
    EXPECT_FLOAT_EQ(varying.evaluator->evalMono(context, nullptr).value, 1.0f);
    context.uv(0.75f, 0.25f);
    EXPECT_FLOAT_EQ(varying.evaluator->evalMono(context, nullptr).value, 0.01f);
}

// The text of the stop a call ends with, or "" when it returns.
std::string stopOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Exception& e) {
        return e.what();
    }
    return {};
}

// The text is compared as a whole, including the number in brackets, so a stop raised at another
// place in the slot code does not match.
constexpr const char* kSlotModeStop = "NORIX_STOP @ Tintwork/MaterialMapSlot(217)";

TEST(TintworkBlinnToGgxMap, AModeThatNamesNoItemStopsOnlyWhereAMapIsCombined) {
    const EntityHolder<BlinnToGgxMap> plain = BlinnToGgxMap::makeNew();
    MapTest::setSlotField(*plain, u"blinnGlossiness", &MaterialMapSlot::color, Rgb{0.5f, 0.5f, 0.5f, 0.0f});
    // The value 9 is cast in without a check and the write accepts it; whether it matters is
    // decided later, when the slot is evaluated.
    MapTest::setSlotField(*plain, u"blinnGlossiness", &MaterialMapSlot::interpolationMode,
                          MaterialMapSlot::Interpolation(9));
    const IMap::OptimizedResult built = plain->getEvaluator();
    ASSERT_TRUE(built.constant) << "without a map the mode is never used";
    EXPECT_FLOAT_EQ(built.constant->color.r, 0.35f);

    const EntityHolder<BlinnToGgxMap> mapped = BlinnToGgxMap::makeNew();
    MapTest::setSlotField(*mapped, u"blinnGlossiness", &MaterialMapSlot::map,
                          EntityHolder<IMap>(CheckerMap::makeNew()));
    MapTest::setSlotField(*mapped, u"blinnGlossiness", &MaterialMapSlot::interpolationMode,
                          MaterialMapSlot::Interpolation(9));
    const IMap::OptimizedResult varying = mapped->getEvaluator();
    // Building succeeds in spite of the mode. The stop belongs to the evaluation, so it is the
    // evalMono call, not getEvaluator, that is wrapped in stopOf.
    ASSERT_TRUE(varying.evaluator);
    Context context;
    EXPECT_EQ(stopOf([&] { varying.evaluator->evalMono(context, nullptr); }), kSlotModeStop);
}

// ---- slot multiply, top/bottom ------------------------------------------------

TEST(TintworkSlotMultiplyMap, MultipliesTheSlots) {
    const EntityHolder<SlotMultiplyMap> map = SlotMultiplyMap::makeNew();
    MapTest::setSlotField(*map, u"first", &MaterialMapSlot::color, Rgb{0.5f, 0.5f, 0.5f, 0.0f});
    MapTest::setSlotField(*map, u"second", &MaterialMapSlot::color, Rgb{1.0f, 0.0f, 0.0f, 0.0f});
    const IMap::OptimizedResult built = map->getEvaluator();
    // Both slots are plain colours here, so folding would be possible; the map still reports no
    // constant and callers must go through the evaluator.
    EXPECT_FALSE(built.constant) << "never folded";
    Context context;
    expectColor(built.evaluator->evalColor(context, nullptr), 0.5f, 0.0f, 0.0f, 1.0f);
    // The mono value of pure red is its mean, 1/3, which is then multiplied by the first slot's
    // 0.5.
    EXPECT_NEAR(built.evaluator->evalMono(context, nullptr).value, 0.5f * (1.0f / 3.0f), 1e-6f);
    EXPECT_THROW(built.evaluator->evalBump(context, nullptr), std::exception);

    // A mode that names no item stops the slot's evaluation only where it
    // combines a map; the plain slot keeps its constant.
    const EntityHolder<SlotMultiplyMap> odd = SlotMultiplyMap::makeNew();
    MapTest::setSlotField(*odd, u"first", &MaterialMapSlot::color, Rgb{0.5f, 0.5f, 0.5f, 0.0f});
    MapTest::setSlotField(*odd, u"first", &MaterialMapSlot::interpolationMode, MaterialMapSlot::Interpolation(9));
    MapTest::setSlotField(*odd, u"second", &MaterialMapSlot::map, EntityHolder<IMap>(CheckerMap::makeNew()));
    const IMap::OptimizedResult oddBuilt = odd->getEvaluator();
    ASSERT_TRUE(oddBuilt.evaluator);
    context.uv(0.25f, 0.25f);
    // The white square contributes 1, so the first slot's grey comes through unchanged: 0.5 * 1.
    expectColor(oddBuilt.evaluator->evalColor(context, nullptr), 0.5f, 0.5f, 0.5f, 1.0f);
    const EntityHolder<SlotMultiplyMap> oddMapped = SlotMultiplyMap::makeNew();
    MapTest::setSlotField(*oddMapped, u"first", &MaterialMapSlot::map, EntityHolder<IMap>(CheckerMap::makeNew()));
    MapTest::setSlotField(*oddMapped, u"first", &MaterialMapSlot::interpolationMode,
                          MaterialMapSlot::Interpolation(9));
    const IMap::OptimizedResult both = oddMapped->getEvaluator();
    ASSERT_TRUE(both.evaluator) << "built; the mode stops per point";
    EXPECT_EQ(stopOf([&] { both.evaluator->evalColor(context, nullptr); }), kSlotModeStop);
}

TEST(TintworkTopBottomMap, MaskAlongZ) {
    // The mask rises linearly from threshold - width to threshold + width: (nz - threshold +
    // width) / (2 * width). For threshold 0.5, width 0.1 and nz 0.45 this is 0.05 / 0.2 = 0.25. In
    // the last row the width is 0, which would divide by zero; there the mask is a step, and 0.5
    // above a threshold of 0 gives 1.
    const struct {
        float threshold, width, nz, expected;
    } cases[] = {{0, 1, 1, 1},          {0, 1, 0, 0.5f},       {0, 1, -1, 0},     {0.5f, 0.1f, 0.45f, 0.25f},
                 {0.5f, 0.1f, 0.6f, 1}, {0.5f, 0.1f, 0.4f, 0}, {0, 0, 0.5f, 1.0f}};
    for (const auto& c : cases) {
        const EntityHolder<TopBottomMap> map = TopBottomMap::makeNew();
        set(*map, u"threshold", c.threshold);
        set(*map, u"width", c.width);
        Context context;
        // Fills x so that the normal has length 1 for the wanted z; otherwise any normalizing
        // would shift nz and with it the mask. The max keeps rounding from handing a negative
        // number to sqrt.
        const float nx = std::sqrt(std::max(0.0f, 1.0f - c.nz * c.nz));
        context.setNormal(Dir(nx, 0, c.nz));
        EXPECT_NEAR(map->getEvaluator().evaluator->evalMono(context, nullptr).value, c.expected, 1e-5f)
            << c.threshold << " " << c.width << " " << c.nz;
    }
    const EntityHolder<TopBottomMap> local = TopBottomMap::makeNew();
    set(*local, u"useLocalCoords", true);
    Context context;
    context.setNormal(Dir(0, 1, 0));
    // A rotation carrying y to z: the mask sees the normal pointing up.
    context.setObjectTransform(AffineTm(Float4(1, 0, 0, 0), Float4(0, 0, -1, 0), Float4(0, 1, 0, 0)));
    // Each Float4 is a row of the transform, with the translation last. The third row (0, 1, 0)
    // picks y, so the normal (0, 1, 0) gets z = 1 and the mask is 1; without the transform z would
    // be 0 and the mask 0.5.
    EXPECT_NEAR(local->getEvaluator().evaluator->evalMono(context, nullptr).value, 1.0f, 1e-6f);
    // The normal keeps its direction under this transform, so z stays 0 and the mask is 0.5. The
    // translation (1, 2, 3) must not leak in either: added to the normal, it would make z
    // positive.
    context.setObjectTransform(AffineTm(Float4(3, 0, 0, 1), Float4(0, 3, 0, 2), Float4(0, 0, 3, 3)));
    EXPECT_NEAR(local->getEvaluator().evaluator->evalMono(context, nullptr).value, 0.5f, 1e-6f)
        << "a uniform scale changes nothing";
    EXPECT_THROW(local->getEvaluator().evaluator->evalColor(context, nullptr), std::exception);
}

// ---- hair strands -------------------------------------------------------------

TEST(TintworkHairFurMaps, StrandColorsByPrimitive) {
    const EntityHolder<HairFurStrandColorMap> map = HairFurStrandColorMap::makeNew();
    Context context;
    context.setIdentifier(0, 0);
    expectColor(map->getEvaluator().evaluator->evalColor(context, nullptr), 1, 0, 0, 1); // an empty list: red

    const EntityHolder<HairFurStrandColorMap> colors = HairFurStrandColorMap::makeNew();
    // The first colour of an entry applies at w = 0 and the second at w = 1. The third entry holds
    // an infinity to reach the fallback for non-finite results.
    setList<HairStrandColorList>(*colors, u"strandColors",
                                 {HairStrandColor{Rgb{0, 0, 0}, Rgb{1, 1, 1}},
                                  HairStrandColor{Rgb{0, 0, 1}, Rgb{0, 1, 0}},
                                  HairStrandColor{Rgb{kInf, 0, 0}, Rgb{0, 0, 0}}});
    const SharedPtr<const IMapEvaluator> e = colors->getEvaluator().evaluator;
    // The blend is first + w * (second - first) and w is not clamped: entry 1 at w = 2 gives (0,
    // 0, 1) + 2 * (0, 1, -1) = (0, 2, -1). Index 3 is one past the list and uint64_t(-1) far past
    // it; both give red, as does the entry with the infinity.
    const struct {
        uint64_t id;
        float w;
        RgbAlpha expected;
    } cases[] = {{0, 0.0f, {0, 0, 0, 1}},           {0, 1.0f, {1, 1, 1, 1}}, {0, 0.5f, {0.5f, 0.5f, 0.5f, 1}},
                 {1, 2.0f, {0, 2, -1, 1}},          {2, 0.5f, {1, 0, 0, 1}}, {3, 0.5f, {1, 0, 0, 1}},
                 {uint64_t(-1), 0.5f, {1, 0, 0, 1}}};
    for (const auto& c : cases) {
        context.setIdentifier(0, c.id);
        context.setUvw(0, Pos(0, 0, c.w));
        EXPECT_EQ(e->evalColor(context, nullptr), c.expected) << c.id << " " << c.w;
        // Mono is 0 with alpha 1 in each row, even where the colour is white, so this map carries
        // no usable mono value.
        EXPECT_EQ(e->evalMono(context, nullptr), (MonoAlpha{0, 1}));
    }
    EXPECT_THROW(e->evalBump(context, nullptr), std::exception);
}

TEST(TintworkHairFurMaps, StrandDataByPrimitive) {
    const EntityHolder<HairFurStrandDataMap> map = HairFurStrandDataMap::makeNew();
    // The second entry is NaN, to show that a stored value which is not finite is treated like an
    // index beyond the list.
    setList<FloatList>(*map, u"strandData", {0.25f, kNaN});
    const SharedPtr<const IMapEvaluator> e = map->getEvaluator().evaluator;
    Context context;
    context.setIdentifier(0, 0);
    EXPECT_EQ(e->evalColor(context, nullptr), (RgbAlpha{0.25f, 0.25f, 0.25f, 1}));
    EXPECT_EQ(e->evalMono(context, nullptr), (MonoAlpha{0.25f, 1}));
    context.setIdentifier(0, 1);
    EXPECT_EQ(e->evalColor(context, nullptr), (RgbAlpha{1, 0, 0, 1}));
    // The fallback differs by query: red for colour, but 0 for mono rather than the mean of red.
    EXPECT_EQ(e->evalMono(context, nullptr), (MonoAlpha{0, 1}));
    context.setIdentifier(0, 2);
    EXPECT_EQ(e->evalColor(context, nullptr), (RgbAlpha{1, 0, 0, 1}));
    // A context on which no identifier was set takes the fallback as well, instead of reading
    // entry 0.
    Context noIdentifier;
    EXPECT_EQ(e->evalMono(noIdentifier, nullptr), (MonoAlpha{0, 1}));
}

// ---- particle age ---------------------------------------------------------------

EntityHolder<MaxParticleAgeMap> ageMap(std::initializer_list<std::pair<float, Rgb>> keys) {
    EntityHolder<MaxParticleAgeMap> map = MaxParticleAgeMap::makeNew();
    MaxParticleAgeKeyList list = MapEntity::read<MaxParticleAgeKeyList>(*map->getData(), u"keys");
    for (const auto& [position, color] : keys) {
        GenericObject key = DeclaredData::makeValue<MaxParticleAgeKey>();
        MapEntity::write(key, u"position", position);
        MapTest::setSlotField(key, u"map", &ColorOrMap::color, color);
        static_cast<DataObjects::ValueObject*>(list.list.insert(list.list.getCount(), 1))
            ->setValue(key.getValueObject());
    }
    set(*map, u"keys", list);
    return map;
}

// Packs the integers into raw bytes in the machine's own byte order, the form in which the user
// properties are set. In each group of three, the second number is the age and the third the life
// span. The count is not checked, which lets a test pass an incomplete group.
std::vector<uint8_t> triples(std::initializer_list<int32_t> values) {
    std::vector<uint8_t> bytes(values.size() * sizeof(int32_t));
    std::memcpy(bytes.data(), std::data(values), bytes.size());
    return bytes;
}

TEST(TintworkMaxParticleAgeMap, KeysByAgeRatio) {
    const Rgb red{1, 0, 0}, green{0, 1, 0}, blue{0, 0, 1};
    // The holder returned by ageMap is a temporary and is released at the end of this statement;
    // the evaluator is used long after, so it must hold what it needs by itself.
    const SharedPtr<const IMapEvaluator> e =
        ageMap({{1.0f, blue}, {0.0f, red}, {0.5f, green}})->getEvaluator().evaluator; // used sorted
    // Age 25 of 100 gives 0.25, midway between red at 0 and green at 0.5, hence (0.5, 0.5, 0).
    // Ages past the life span stay at the last key and negative ages at the first. A life span of
    // 0 must not be divided by: a positive age counts as the end, age 0 as the start.
    const struct {
        int32_t age, lifeSpan;
        RgbAlpha expected;
    } cases[] = {{25, 100, {0.5f, 0.5f, 0, 1}}, {100, 100, {0, 0, 1, 1}}, {150, 100, {0, 0, 1, 1}},
                 {5, 0, {0, 0, 1, 1}},          {0, 0, {1, 0, 0, 1}},     {-5, 100, {1, 0, 0, 1}}};
    for (const auto& c : cases) {
        Context context;
        context.setUserProperty("max.pflow.inst", triples({0, c.age, c.lifeSpan}));
        SCOPED_TRACE(std::to_string(c.age) + "/" + std::to_string(c.lifeSpan));
        expectColor(e->evalColor(context, nullptr), c.expected.r, c.expected.g, c.expected.b, 1.0f);
    }
    Context none;
    expectColor(e->evalColor(none, nullptr), 1, 0, 0, 1); // no property: ratio 0
    // The property now says full age, which would give blue, but an environment lookup answers
    // black before the keys matter.
    none.setContextType(IShadeContext::kEnvironmentLookup);
    none.setUserProperty("max.pflow.inst", triples({0, 100, 100}));
    expectColor(e->evalColor(none, nullptr), 0, 0, 0, 1);

    const SharedPtr<const IMapEvaluator> percent =
        ageMap({{0, red}, {50, green}, {100, blue}})->getEvaluator().evaluator;
    Context quarter;
    quarter.setUserProperty("max.pflow.inst", triples({0, 25, 100}));
    // Key positions are compared with the ratio as they are, not read as percentages: 0.25 between
    // the keys at 0 and 50 gives a green part of 0.25 / 50 = 0.005, not the 0.5 that a percentage
    // would give.
    EXPECT_NEAR(percent->evalColor(quarter, nullptr).g, 0.25f / 50.0f, 1e-6f);
    const SharedPtr<const IMapEvaluator> four =
        ageMap({{0.5f, green}, {2.0f, Rgb{1, 1, 1}}, {0.0f, red}, {1.0f, blue}})->getEvaluator().evaluator;
    Context full;
    full.setUserProperty("max.pflow.inst", triples({0, 150, 100}));
    // Sorted, the positions are 0, 0.5, 1 and 2; the white key at 2 is dropped, so age 150 of 100
    // ends at pure blue.
    expectColor(four->evalColor(full, nullptr), 0, 0, 1, 1); // the three smallest positions
}

TEST(TintworkMaxParticleAgeMap, PrimitiveTableReadWithinItsLength) {
    Context context;
    context.setUserProperty("max.pflow.inst", triples({0, 3, 4}));
    // Two groups, for primitives 0 and 1, with ratios 1/4 and 2/4. The instance value 3/4 differs
    // from both, so each result shows which property it was read from.
    context.setUserProperty("max.pflow.prim", triples({0, 1, 4, 0, 2, 4}));
    // The index is the identifier cut to a signed 32-bit number: 0x100000001 becomes 1 and reads
    // the second group, while 0xFFFFFFFF becomes -1 and must fall back to the instance instead of
    // reading before the table.
    const struct {
        Optional<uint64_t> identifier;
        float expected;
    } cases[] = {{uint64_t(0), 0.25f},
                 {uint64_t(1), 0.5f},
                 {uint64_t(2), 0.75f} /* beyond: the instance */,
                 {uint64_t(0xFFFFFFFFu), 0.75f} /* -1 */,
                 {uint64_t(0x100000001ull), 0.5f} /* low 32 bits */,
                 {NONE, 0.75f}};
    for (const auto& c : cases) {
        // A copy per row, so an identifier set for one row cannot carry over to the last row,
        // which needs a context without one.
        Context at = context;
        if (c.identifier) {
            at.setIdentifier(0, *c.identifier);
        }
        EXPECT_FLOAT_EQ(MaxParticleAgeMap::ageRatio(at), c.expected);
    }
    Context shortValue;
    shortValue.setUserProperty("max.pflow.inst", triples({0, 3}));
    EXPECT_EQ(MaxParticleAgeMap::ageRatio(shortValue), 0.0f) << "shorter than a triple: missing";
    const SharedPtr<const IMapEvaluator> empty = MaxParticleAgeMap::makeNew()->getEvaluator().evaluator;
    // A map without keys gives black even though the context has a valid ratio; this differs from
    // a missing property, which counts as ratio 0 and still uses the keys.
    expectColor(empty->evalColor(context, nullptr), 0, 0, 0, 1);
}

} // namespace
