// The tile map: finding the cell of a point (rows, shifted columns, the
// pattern period), the gap insets and the gap colour, joints moved at random
// and shared by both tiles at them, shrinking, offset and rotation limits,
// rounded corners and gap blur, what the tile colour's input sees through the
// tile context, border distortion, the mapper modes, memoising in the
// caller's cache, and the entity (its own mapper, refusals when built).

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "LibraryEnvironment.h"
#include "MapTestSupport.h"
#include "NorixLib/common/Exception.h"
#include "Tintwork/PropertyMetadata.h"
#include "Tintwork/maps/MapEntity.h"
#include "Tintwork/maps/TileMap.h"
#include "Tintwork/maps/TileMapContext.h"
#include "Tintwork/maps/TileRandom.h"

namespace {

using namespace Norix;
using MapTest::expectColor;

constexpr RgbAlpha kTile{1.0f, 0.0f, 0.0f, 1.0f};
constexpr RgbAlpha kGap{0.0f, 0.0f, 1.0f, 1.0f};

UvMapperEvaluation mapperIn(UvMapperMode mode) {
    UvMapperSettings settings;
    settings.mode = mode;
    return UvMapperEvaluation::prepare(settings).value();
}

TileMapSettings stack(float size = 1.0f, float gap = 0.1f) {
    TileMapSettings s;
    s.patternType = PatternType::StackBond;
    s.tileSize = Vector2{size, size};
    s.gapThickness = gap;
    return s;
}

SharedPtr<TileMapEvaluator> make(const TileMapSettings& s, UvMapperMode mode = UvMapperMode::World,
                                 ColorOrMapEvaluator tile = ColorOrMapEvaluator(Rgb{1, 0, 0}),
                                 ColorOrMapEvaluator distortion = ColorOrMapEvaluator(Rgb{0.5f, 0.5f, 0.5f})) {
    Expected<SharedPtr<TileMapEvaluator>, String> e =
        TileMapEvaluator::create(mapperIn(mode), s, std::move(tile), ColorOrMapEvaluator(Rgb{0, 0, 1}),
                                 std::move(distortion));
    EXPECT_TRUE(e.hasValue()) << (e ? "" : String(e.error()).toUtf8('?').text());
    return e ? *e : SharedPtr<TileMapEvaluator>();
}

MapTest::Context at(float x, float y, float z = 0.0f) {
    MapTest::Context c;
    c.setPosition(PrecisePos{x, y, z}, PrecisePos{x, y, z});
    return c;
}

RgbAlpha colorAt(const TileMapEvaluator& e, float x, float y) {
    const MapTest::Context c = at(x, y);
    return e.evalColor(c, nullptr);
}

/// The answers of the tile context: colour (u, v, identifier kind 9 as a
/// small number), mono u.
class TileContextProbe final : public IMapEvaluator {
public:
    RgbAlpha evalColor(const IShadeContext& c, MapCache*) const override {
        const Pos uvw = c.getUvw(0);
        return RgbAlpha{uvw[0], uvw[1], float(c.getIdentifier(9).valueOr(0) % 1000003), 1.0f};
    }
    MonoAlpha evalMono(const IShadeContext& c, MapCache*) const override { return MonoAlpha{c.getUvw(0)[0], 1}; }
};

TEST(TintworkTileMap, StackBondCellGapInsetsAndGapColour) {
    const auto e = make(stack());
    const Optional<TileCell> cell = e->findTile(0.5f, 0.5f);
    ASSERT_TRUE(cell);
    EXPECT_FLOAT_EQ(cell->rect.minU, 0.0f);
    EXPECT_FLOAT_EQ(cell->rect.minV, 0.0f);
    EXPECT_FLOAT_EQ(cell->rect.maxU, 1.1f);
    EXPECT_FLOAT_EQ(cell->rect.maxV, 1.1f);
    const TileShape tile = e->shapeTile(*cell, Pos(0.5f, 0.5f, 0.0f));
    EXPECT_FLOAT_EQ(tile.rect.minU, 0.05f);
    EXPECT_FLOAT_EQ(tile.rect.minV, 0.05f);
    EXPECT_FLOAT_EQ(tile.rect.maxU, 1.05f);
    EXPECT_FLOAT_EQ(tile.rect.maxV, 1.05f);
    expectColor(colorAt(*e, 0.5f, 0.5f), 1, 0, 0, 1);
    expectColor(colorAt(*e, 1.08f, 0.5f), 0, 0, 1, 1);
    expectColor(colorAt(*e, 0.5f, 1.07f), 0, 0, 1, 1);
    // The pattern repeats: one pitch on, the next tile; negative positions by floor.
    expectColor(colorAt(*e, 1.6f, -0.5f), 1, 0, 0, 1);
    expectColor(colorAt(*e, -0.03f, 0.5f), 0, 0, 1, 1);
    expectColor(colorAt(*e, -0.08f, 0.5f), 1, 0, 0, 1);
}

TEST(TintworkTileMap, StretcherBondShiftsEverySecondRowByHalfAPitch) {
    TileMapSettings s = stack();
    s.patternType = PatternType::StretcherBond;
    const auto e = make(s);
    const Optional<TileCell> row0 = e->findTile(0.5f, 0.5f);
    const Optional<TileCell> row1 = e->findTile(0.5f, 1.5f);
    ASSERT_TRUE(row0 && row1);
    EXPECT_FLOAT_EQ(row0->shift, 0.0f);
    EXPECT_FLOAT_EQ(row1->shift, 0.55f);
    // Shifted coordinates: the point 0.5 lies at 1.05, in the cell [0, 1.1).
    EXPECT_FLOAT_EQ(row1->rect.minU, 0.0f);
    EXPECT_FLOAT_EQ(row1->rect.maxU, 1.1f);
    EXPECT_NE(row0->tileId, row1->tileId);
    // At u 0.5 the joint of row 1 (shifted 1.1) lies at u 0.55: gap there, tile in row 0.
    expectColor(colorAt(*e, 0.56f, 1.5f), 0, 0, 1, 1);
    expectColor(colorAt(*e, 0.56f, 0.5f), 1, 0, 0, 1);
}

TEST(TintworkTileMap, UnparsableCustomPatternFallsBackToStretcherBondAndEmptyShowsTheGap) {
    TileMapSettings s = stack();
    s.patternType = PatternType::CustomPattern;
    s.customPattern = String::fromAscii("0 1");
    const auto fallback = make(s);
    EXPECT_FLOAT_EQ(fallback->findTile(0.5f, 1.5f)->shift, 0.55f);
    s.customPattern = String();
    const auto empty = make(s);
    EXPECT_FALSE(empty->findTile(0.5f, 0.5f));
    expectColor(colorAt(*empty, 0.5f, 0.5f), 0, 0, 1, 1);
    EXPECT_EQ(TileMap::getGapCount(PatternType::CustomPattern, String()).x, 0.0f);
    EXPECT_EQ(TileMap::getGapCount(PatternType::MonkBond, String()).x, 3.5f);
    EXPECT_EQ(String(TileMap::parsePatternString(String::fromAscii("0 1 1 | 0 1")).error()), String(u" 0 1"));
}

TEST(TintworkTileMap, MovedJointsAreSharedByTheTilesOnBothSides) {
    TileMapSettings s = stack(1.0f, 0.1f);
    s.patternType = PatternType::StretcherBond;
    s.tileSizeVariance = Vector2{1.0f, 1.0f};
    const auto e = make(s);
    int jointsMoved = 0;
    // Along u in one row, and along v in one column: consecutive cells touch,
    // and every point lies in the cell found for it.
    for (const bool alongU : {true, false}) {
        Optional<TileCell> previous;
        for (int i = 0; i < 4000; ++i) {
            const float t = -5.0f + float(i) * 0.0025f;
            const float u = alongU ? t : 0.3f, v = alongU ? 0.4f : t;
            const Optional<TileCell> cell = e->findTile(u, v);
            ASSERT_TRUE(cell) << u << "," << v;
            const float x = alongU ? u + cell->shift : v;
            const float lo = alongU ? cell->rect.minU : cell->rect.minV;
            const float hi = alongU ? cell->rect.maxU : cell->rect.maxV;
            EXPECT_LE(lo, x);
            EXPECT_LE(x, hi);
            if (previous && previous->tileId != cell->tileId && alongU) {
                EXPECT_FLOAT_EQ(previous->rect.maxU, cell->rect.minU) << u;
                jointsMoved += std::fabs(std::remainder(cell->rect.minU, 1.1f)) > 1e-3f;
            }
            if (previous && previous->tileId != cell->tileId && !alongU) {
                EXPECT_FLOAT_EQ(previous->rect.maxV, cell->rect.minV) << v;
                jointsMoved += std::fabs(std::remainder(cell->rect.minV, 1.1f)) > 1e-3f;
            }
            previous = cell;
        }
    }
    EXPECT_GT(jointsMoved, 6);
}

// Worked values of the random draws, derived in python3 from their
// definitions: Bob Jenkins' 1996 96-bit mix of (low half, high half, 0x1337)
// whose top 23 bits make the mantissa of a float in [1, 2), minus 1; the
// hash-combine ((h >> 2) + seed + 0x9E3779B9 + (h << 6)) ^ h; FNV-1a 64 over
// the float's four bytes; joints quantised to the nearest step (each float
// operation rounded to single precision, as the map computes it).
TEST(TintworkTileMap, RandomDrawsHaveTheirWorkedValues) {
    using namespace TileRandom;
    const struct {
        uint64_t hash;
        float unit;
    } units[] = {{0u, 0.256978035f}, {1u, 0.157089114f}, {0x123456789ABCDEF0ull, 0.414597869f},
                 {0xFFFFFFFFFFFFFFFFull, 0.982220411f}};
    for (const auto& c : units) {
        EXPECT_FLOAT_EQ(unitValue(c.hash), c.unit) << c.hash;
    }
    EXPECT_EQ(floatHash(0.0f), 0x4D25767F9DCE13F5ull);
    EXPECT_EQ(floatHash(1.1f), 0x83B0EBDCE187497Dull);
    EXPECT_EQ(floatHash(-2.5f), 0x4CB8F67F9D721B95ull);
    // 1.1 in steps of 0.25 is the key 1; 0.1 and NaN are the key 0.
    EXPECT_EQ(jointHash(1.1f, 0.0f, 0.25f, 1234), 0xA41C36B800065FE9ull);
    EXPECT_EQ(jointHash(0.1f, 0.0f, 0.25f, 5678), 0x11838BF864FE01D1ull);
    EXPECT_EQ(jointHash(std::nanf(""), 0.0f, 0.25f, 5678), 0x11838BF864FE01D1ull);
    EXPECT_EQ(jointHash(-2.6f, 0.1f, 0.5f, 1234), 0x0DD32BF87F68F125ull);
    // Per-tile streams: shrink u (seed 1122) and shrink v (-3344) over [0, 1], the column joints' seed over [-1, 1].
    EXPECT_FLOAT_EQ((Stream{1122, 0.0f, 1.0f}.ofTile(0)), 0.686860919f);
    EXPECT_FLOAT_EQ((Stream{-3344, 0.0f, 1.0f}.ofTile(7)), 0.608653665f);
    EXPECT_FLOAT_EQ((Stream{1234, -1.0f, 1.0f}.ofTile(123456789)), 0.490092278f);

    // Through the map: a stack bond of unit tiles and gap 0.1 (pitch 1.1, joint
    // step 0.0011). Column joints (variance 1) of the tile at (0.5, 0.5): the
    // joint at 0 draws r = 0.6767485 and the one at 1.1 r = -0.1442506, each moved
    // by 1.0 r / 2.
    TileMapSettings joints = stack(1.0f, 0.1f);
    joints.tileSizeVariance = Vector2{1.0f, 0.0f};
    const Optional<TileCell> cell = make(joints)->findTile(0.5f, 0.5f);
    ASSERT_TRUE(cell);
    EXPECT_NEAR(cell->rect.minU, 0.338374257f, 2e-6f);
    EXPECT_NEAR(cell->rect.maxU, 1.027874708f, 2e-6f);
    EXPECT_NEAR(cell->rect.minV, 0.0f, 1e-6f);
    EXPECT_NEAR(cell->rect.maxV, 1.1f, 2e-6f);
    // Shrinking u of tile (0, 0), identifier 0x9E3779B9: r = 0.7416651 takes
    // r (1.05 - 0.05) / 2 off both sides of its inset rect.
    TileMapSettings shrink = stack(1.0f, 0.1f);
    shrink.tileShrinking = Vector2{1.0f, 0.0f};
    const auto shrunk = make(shrink);
    const Optional<TileCell> first = shrunk->findTile(0.5f, 0.5f);
    ASSERT_TRUE(first);
    const TileShape tile = shrunk->shapeTile(*first, Pos(0.5f, 0.5f, 0.0f));
    EXPECT_NEAR(tile.rect.minU, 0.420832562f, 2e-6f);
    EXPECT_NEAR(tile.rect.maxU, 0.679167438f, 2e-6f);
}

TEST(TintworkTileMap, ShrinkingAndOffsetKeepTheTileInsideItsCell) {
    TileMapSettings s = stack(1.0f, 0.2f);
    s.tileShrinking = Vector2{1.0f, 1.0f};
    s.tileOffset = Vector2{1.0f, 1.0f};
    const auto e = make(s);
    for (int i = 0; i < 50; ++i) {
        const float u = 0.6f + 1.2f * float(i);
        const Optional<TileCell> cell = e->findTile(u, 0.6f);
        ASSERT_TRUE(cell);
        const TileShape tile = e->shapeTile(*cell, Pos(u, 0.6f, 0.0f));
        EXPECT_GE(tile.rect.minU, cell->rect.minU - 1e-5f);
        EXPECT_LE(tile.rect.maxU, cell->rect.maxU + 1e-5f);
        EXPECT_LE(tile.rect.minU, tile.rect.maxU);
        EXPECT_NEAR(tile.insets[0], tile.rect.minU - cell->rect.minU, 1e-5f);
        EXPECT_NEAR(tile.insets[2], cell->rect.maxU - tile.rect.maxU, 1e-5f);
        EXPECT_NEAR(tile.insets[1], tile.rect.minV - cell->rect.minV, 1e-5f);
        EXPECT_NEAR(tile.insets[3], cell->rect.maxV - tile.rect.maxV, 1e-5f);
    }
}

TEST(TintworkTileMap, RotationStaysWithinTheLimitOfTheGapAndNeedsAGap) {
    TileMapSettings s = stack(1.0f, 0.2f);
    s.tileRotation = 1.0f;
    const auto e = make(s);
    const float limit = std::atan(0.1f / 0.4f); // smaller inset over the half size
    float largest = 0.0f;
    for (int i = 0; i < 200; ++i) {
        const float u = 0.6f + 1.2f * float(i);
        const Optional<TileCell> cell = e->findTile(u, 0.6f);
        const TileShape tile = e->shapeTile(*cell, Pos(u + 0.3f, 0.6f, 0.0f));
        // The point 0.3 right of the centre, turned about it.
        const float angle = std::atan2(tile.point[1] - 0.6f, tile.point[0] - u);
        EXPECT_LE(std::fabs(angle), limit + 1e-5f);
        largest = std::max(largest, std::fabs(angle));
    }
    EXPECT_GT(largest, 0.5f * limit);
    s.gapThickness = 0.0f;
    const auto noGap = make(s);
    const TileShape flat = noGap->shapeTile(*noGap->findTile(0.5f, 0.5f), Pos(0.8f, 0.5f, 0.0f));
    EXPECT_FLOAT_EQ(flat.point[0], 0.8f);
    EXPECT_FLOAT_EQ(flat.point[1], 0.5f);
}

TEST(TintworkTileMap, GapBlurBlendsByTheDistanceToTheBorder) {
    TileMapSettings s = stack(1.0f, 0.1f);
    expectColor(colorAt(*make(s), 0.051f, 0.5f), 1, 0, 0, 1);
    s.gapBlur = 2.0f; // more than half the tile: every point mixes in the gap colour
    const auto e = make(s);
    // 0.2 from the left border, 0.25 from the bottom one: distance 0.2.
    expectColor(colorAt(*e, 0.25f, 0.3f), 0.1f, 0, 0.9f, 1, 1e-5f);
    expectColor(colorAt(*e, 0.55f, 0.55f), 0.25f, 0, 0.75f, 1, 1e-5f);
    // Rounded corners: the corner of the rectangle lies in the gap.
    s.gapBlur = 0.0f;
    s.cornerRadius = 0.3f;
    expectColor(colorAt(*make(s), 0.07f, 0.07f), 0, 0, 1, 1);
    expectColor(colorAt(*make(s), 0.35f, 0.35f), 1, 0, 0, 1);
}

TEST(TintworkTileMap, TheTileInputSeesTileCoordinatesTheCentreOrThePoint) {
    const auto probe = makeSharedPtr<TileContextProbe>();
    TileMapSettings s = stack(1.0f, 0.1f);
    s.placement = TexturePlacement::Stretch;
    const auto perTile = make(s, UvMapperMode::World, ColorOrMapEvaluator(Rgb{}, probe));
    // Tile rect (0.05, 0.05)-(1.05, 1.05): its centre at uv (0.5, 0.5).
    expectColor(colorAt(*perTile, 0.55f, 0.55f), 0.5f, 0.5f, colorAt(*perTile, 0.55f, 0.55f).b, 1, 1e-6f);
    expectColor(colorAt(*perTile, 0.3f, 0.8f), 0.25f, 0.75f, colorAt(*perTile, 0.3f, 0.8f).b, 1, 1e-6f);
    // Identifier kind 9 differs between neighbouring tiles and is the same inside one.
    EXPECT_EQ(colorAt(*perTile, 0.3f, 0.3f).b, colorAt(*perTile, 0.9f, 0.9f).b);
    EXPECT_NE(colorAt(*perTile, 0.5f, 0.5f).b, colorAt(*perTile, 1.6f, 0.5f).b);
    EXPECT_NE(colorAt(*perTile, 0.5f, 0.5f).b, colorAt(*perTile, 0.5f, 1.6f).b);

    // Crop: one aspect for every tile; a square ratio over square tiles spans the tile.
    s.placement = TexturePlacement::Crop;
    const auto crop = make(s, UvMapperMode::World, ColorOrMapEvaluator(Rgb{}, probe));
    expectColor(colorAt(*crop, 0.55f, 0.55f), 0.5f, 0.5f, colorAt(*crop, 0.55f, 0.55f).b, 1, 1e-6f);

    // Center: one flat value per tile (the centre mapped back through the mapper).
    s.tileColorMapping = TileColorMapping::Center;
    const auto centre = make(s, UvMapperMode::World, ColorOrMapEvaluator(Rgb{}, probe));
    const RgbAlpha a = colorAt(*centre, 0.2f, 0.3f), b = colorAt(*centre, 0.9f, 0.7f);
    EXPECT_EQ(a.r, b.r);
    EXPECT_EQ(a.g, b.g);
    EXPECT_FLOAT_EQ(a.r, 0.55f);
    EXPECT_NE(colorAt(*centre, 1.6f, 0.5f).r, a.r);

    // Original: the point's own uvw.
    s.tileColorMapping = TileColorMapping::Original;
    const auto original = make(s, UvMapperMode::World, ColorOrMapEvaluator(Rgb{}, probe));
    MapTest::Context c = at(0.3f, 0.4f);
    c.uv(0.125f, 0.75f);
    expectColor(original->evalColor(c, nullptr), 0.125f, 0.75f, original->evalColor(c, nullptr).b, 1);
}

TEST(TintworkTileMap, CentrePositionTurnsByTheObjectToWorldMatrix) {
    TileMapSettings s = stack(1.0f, 0.1f);
    s.tileColorMapping = TileColorMapping::Center;
    const auto e = make(s, UvMapperMode::World);
    // The host's object-to-world transform takes object x to world y; the
    // shade context's object matrix is its linear part (no translation).
    Zuno::HostShadeContext host;
    host.setContextType(IShadeContext::kSurfaceHit);
    host.setObjectToWorld(AffineTm(Float4(0, -1, 0, 7), Float4(1, 0, 0, -3), Float4(0, 0, 1, 2)));
    TileShape shape;
    shape.rect = TileRect{0.0f, 0.0f, 2.0f, 4.0f}; // centre (1, 2)
    const TileMapContext context(host, *e, shape, Vector2{1.0f, 1.0f});
    const PrecisePos p = context.getPosition(false);
    EXPECT_FLOAT_EQ(float(p.x), -2.0f);
    EXPECT_FLOAT_EQ(float(p.y), 1.0f);
    EXPECT_FLOAT_EQ(float(p.z), 0.0f);
}

TEST(TintworkTileMap, DistortionMovesTheBorderByTheMapsMonoValue) {
    TileMapSettings s = stack(1.0f, 0.1f);
    const auto neutral = make(s, UvMapperMode::World, ColorOrMapEvaluator(Rgb{1, 0, 0}),
                              ColorOrMapEvaluator(Rgb{}, MapTest::fixedMap(kTile, MonoAlpha{0.5f, 1})));
    expectColor(colorAt(*neutral, 0.1f, 0.5f), 1, 0, 0, 1);
    // Mono 1: each border moves inwards by the scale, 0.5.
    const auto full = make(s, UvMapperMode::World, ColorOrMapEvaluator(Rgb{1, 0, 0}),
                           ColorOrMapEvaluator(Rgb{}, MapTest::fixedMap(kTile, MonoAlpha{1.0f, 1})));
    expectColor(colorAt(*full, 0.4f, 0.5f), 0, 0, 1, 1);
    expectColor(colorAt(*full, 0.56f, 0.56f), 1, 0, 0, 1);
    s.distortionEnable = false;
    const auto off = make(s, UvMapperMode::World, ColorOrMapEvaluator(Rgb{1, 0, 0}),
                          ColorOrMapEvaluator(Rgb{}, MapTest::fixedMap(kTile, MonoAlpha{1.0f, 1})));
    expectColor(colorAt(*off, 0.4f, 0.5f), 1, 0, 0, 1);
}

TEST(TintworkTileMap, MapperModesPlaceThePatternAndForceEnviroStops) {
    // uvw: uv 0 to 1 spans one pattern period.
    const auto uvw = make(stack(1.0f, 0.1f), UvMapperMode::Uvw);
    Vector2 scale;
    MapTest::Context c = at(0, 0);
    c.uv(0.5f, 0.25f);
    const Pos p = uvw->patternPoint(c, scale);
    EXPECT_FLOAT_EQ(scale.x, 1.1f);
    EXPECT_FLOAT_EQ(p[0], 0.55f);
    EXPECT_FLOAT_EQ(p[1], 0.275f);
    // local: the object position less the box's minimum corner.
    const auto local = make(stack(), UvMapperMode::Local);
    MapTest::Context o = at(0, 0);
    o.setPosition(PrecisePos{}, PrecisePos{3.0, 4.0, 0.0});
    o.setObjectBbox(BoundingBox<Pos>{Pos(2.0f, 2.0f, 0.0f), Pos(9.0f, 9.0f, 9.0f)});
    const Pos q = local->patternPoint(o, scale);
    EXPECT_FLOAT_EQ(q[0], 1.0f);
    EXPECT_FLOAT_EQ(q[1], 2.0f);
    const auto enviro = make(stack(), UvMapperMode::ForceEnviro);
    EXPECT_THROW((void)colorAt(*enviro, 0.5f, 0.5f), std::exception);
}

TEST(TintworkTileMap, ColourMonoAndBumpAreMemoisedInTheCallersCache) {
    const auto e = make(stack(), UvMapperMode::World, ColorOrMapEvaluator(Rgb{}, MapTest::fixed(kTile, Dir(0, 1, 0))));
    const MapTest::Context c = at(0.5f, 0.5f);
    MapCache cache{};
    expectColor(e->evalColor(c, &cache), 1, 0, 0, 1);
    EXPECT_FLOAT_EQ(e->evalMono(c, &cache).value, monoOf(1, 0, 0));
    EXPECT_EQ(e->evalBump(c, &cache)[1], 1.0f);
    (void)e->evalSlopeMoments(c, &cache);
    ASSERT_EQ(cache.count, 3);
    EXPECT_EQ(cache.tags[0], reinterpret_cast<uintptr_t>(e.get()));
    EXPECT_EQ(cache.tags[2], reinterpret_cast<uintptr_t>(e.get()) + 2);
    // A hit answers the stored value.
    const RgbAlpha stored{0.25f, 0.5f, 0.75f, 1.0f};
    std::memcpy(cache.entries[0].bytes, &stored, sizeof stored);
    expectColor(e->evalColor(c, &cache), 0.25f, 0.5f, 0.75f, 1);
    // The gap's input gets the caller's cache; the tile's a fresh one.
    expectColor(e->evalColor(at(1.08f, 0.5f), nullptr), 0, 0, 1, 1);
}

TEST(TintworkTileMap, NegativeOrNaNSizesAreRefusedWhenBuilt) {
    const float nan = std::nanf("");
    for (const Vector2 size : {Vector2{-1.0f, 1.0f}, Vector2{1.0f, -0.5f}, Vector2{nan, 1.0f},
                               Vector2{1.0f, __builtin_huge_valf()}}) {
        TileMapSettings s = stack();
        s.tileSize = size;
        const auto e = TileMapEvaluator::create(mapperIn(UvMapperMode::World), s, MapTest::grey(1),
                                                MapTest::grey(0), MapTest::grey(0.5f));
        ASSERT_FALSE(e);
        EXPECT_NE(std::string(String(e.error()).toUtf8('?').text()).find("\"tileSize\" must be 0 or above"),
                  std::string::npos);
    }
    for (const char* pattern : {"0 -1 1", "0 1 1 -0.5", "0 1 1 | 0 1 nan"}) {
        TileMapSettings s = stack();
        s.patternType = PatternType::CustomPattern;
        s.customPattern = String::fromAscii(pattern);
        const auto e = TileMapEvaluator::create(mapperIn(UvMapperMode::World), s, MapTest::grey(1),
                                                MapTest::grey(0), MapTest::grey(0.5f));
        ASSERT_FALSE(e) << pattern;
        EXPECT_NE(std::string(String(e.error()).toUtf8('?').text()).find("must be 0 or above"), std::string::npos);
    }
    TileMapSettings s = stack();
    s.tileColorMapping = TileColorMapping(7);
    EXPECT_FALSE(TileMapEvaluator::create(mapperIn(UvMapperMode::World), s, MapTest::grey(1), MapTest::grey(0),
                                          MapTest::grey(0.5f)));
    s = stack();
    s.patternType = PatternType(11);
    // The pattern is resolved while the evaluator is built: an unknown type stops there.
    EXPECT_ANY_THROW((void)TileMapEvaluator::create(mapperIn(UvMapperMode::World), s, MapTest::grey(1),
                                                    MapTest::grey(0), MapTest::grey(0.5f)));
}

// A size of 0 is legal: a tile or row of no size is all gap, with or without a gap thickness; a
// zero-width entry among others takes no room.
TEST(TintworkTileMap, ZeroSizesEvaluateToTheGap) {
    struct Case {
        Vector2 size;
        float gap;
        const char* pattern; // custom pattern, or StackBond when null
        float x, y;
        RgbAlpha expected;
    } cases[] = {
        {{0.0f, 0.0f}, 0.1f, nullptr, 0.5f, 0.5f, kGap},  {{0.0f, 2.0f}, 0.1f, nullptr, 0.5f, 0.5f, kGap},
        {{2.0f, 0.0f}, 0.0f, nullptr, 0.5f, 0.5f, kGap},  {{0.0f, 0.0f}, 0.0f, nullptr, 0.5f, 0.5f, kGap},
        {{0.0f, 0.0f}, 0.0f, nullptr, -3.0f, 7.0f, kGap}, {{1.0f, 1.0f}, 0.0f, "0 1 0", 0.5f, 0.5f, kGap},
        {{1.0f, 1.0f}, 0.0f, "0 0 1", 0.5f, 0.5f, kGap},
        // Widths 0, 1: the point at u 0.5 lies in the second entry's tile, inset by the gap 0.1.
        {{1.0f, 1.0f}, 0.1f, "0 1 0 1", 0.55f, 0.55f, kTile},
        {{1.0f, 1.0f}, 0.1f, "0 1 0 1", 0.02f, 0.55f, kGap},
    };
    for (const Case& c : cases) {
        TileMapSettings s = stack(1.0f, c.gap);
        s.tileSize = c.size;
        if (c.pattern) {
            s.patternType = PatternType::CustomPattern;
            s.customPattern = String::fromAscii(c.pattern);
        }
        const auto e = make(s);
        ASSERT_TRUE(e);
        const RgbAlpha got = colorAt(*e, c.x, c.y);
        SCOPED_TRACE(testing::Message() << c.size.x << "," << c.size.y << " gap " << c.gap << " at " << c.x);
        expectColor(got, c.expected.r, c.expected.g, c.expected.b, c.expected.a);
        const MapTest::Context point = at(c.x, c.y);
        EXPECT_FLOAT_EQ(e->evalMono(point, nullptr).value, monoOf(c.expected.r, c.expected.g, c.expected.b));
    }
}

TEST(TintworkTileMap, FarAwayAndNonFinitePointsAnswerWithoutFault) {
    TileMapSettings s = stack();
    s.tileSizeVariance = Vector2{1.0f, 1.0f};
    s.tileShrinking = Vector2{0.5f, 0.5f};
    s.tileRotation = 1.0f;
    const auto e = make(s);
    for (const float x : {1e30f, -1e30f, 3e38f, std::nanf(""), __builtin_huge_valf()}) {
        (void)colorAt(*e, x, 0.5f);
        (void)colorAt(*e, 0.5f, x);
    }
}

TEST(TintworkTileMap, EntityStartsWithoutAMapperAndSlotColours) {
    const EntityHolder<IMap> map = Entity::makeEntityByClassName<IMap>(u"Pellam.TileMap");
    ASSERT_TRUE(map);
    EXPECT_EQ(String(map->getClassName()), String(u"Pellam.TileMap"));
    EXPECT_FALSE(MapEntity::read<EntityHolder<UvMapper>>(*map->getData(), u"uvMapper")) << "empty by default";
    EXPECT_FALSE(MapEntity::read<EntityHolder<UvMapper>>(*TileMap::makeNew()->getData(), u"uvMapper"));
    const ColorOrMap tile = MapEntity::readColorOrMap(*map->getData(), u"tileColor");
    EXPECT_FLOAT_EQ(tile.color.r, 67.0f / 255.0f);
    const TileMapSettings defaults = dynamic_cast<const TileMap&>(*map).getSettings();
    EXPECT_EQ(defaults.patternType, PatternType::StretcherBond);
    EXPECT_EQ(defaults.tileSize.x, 4.0f);
    EXPECT_EQ(defaults.tileColorMapping, TileColorMapping::PerTile);
    // uv (0.125, 0.25) of the default 2-row stretcher lies inside row 0's first brick.
    const IMap::OptimizedResult built = map->getEvaluator();
    MapTest::Context c;
    c.uv(0.125f, 0.25f);
    expectColor(built.evaluator->evalColor(c, nullptr), 67.0f / 255.0f, 36.0f / 255.0f, 23.0f / 255.0f, 1);
    // The evaluator above was built with a default mapper (uvw channel 1);
    // a mapper set on the map is the one that places the pattern.
    const EntityHolder<IMap> placed = Entity::makeEntityByClassName<IMap>(u"Pellam.TileMap");
    EntityHolder<UvMapper> mapper = UvMapper::makeNew();
    MapEntity::write(*mapper->getData(), u"mode", UvMapperMode::World);
    MapEntity::write(*placed->getData(), u"uvMapper", mapper);
    MapTest::Context w;
    w.setPosition(PrecisePos{0.5, 0.5, 0}, PrecisePos{});
    expectColor(placed->getEvaluator().evaluator->evalColor(w, nullptr), 67.0f / 255.0f, 36.0f / 255.0f,
                23.0f / 255.0f, 1);
    w.setPosition(PrecisePos{4.08, 0.5, 0}, PrecisePos{}); // the mortar after the first 4-unit brick
    const ColorOrMap mortar = MapEntity::readColorOrMap(*placed->getData(), u"gapColor");
    expectColor(placed->getEvaluator().evaluator->evalColor(w, nullptr), mortar.color.r, mortar.color.g,
                mortar.color.b, 1);
    // The lengths unit scaling rescales.
    const auto& layout = TileMap::Data::getDefinition()->getLayout();
    for (const char16_t* key : {u"tileSize", u"gapThickness", u"gapBlur", u"cornerRadius"}) {
        EXPECT_TRUE(isSceneLength(*layout.lookupProperty(key)));
    }
    EXPECT_FALSE(isSceneLength(*layout.lookupProperty(u"tileOffset")));
    // A zero tile size shows the gap (a negative one is held at the declared
    // minimum 0 by the data); a NaN one is refused when the evaluator is built.
    for (const float x : {0.0f, -1.0f}) {
        const EntityHolder<IMap> zero = Entity::makeEntityByClassName<IMap>(u"Pellam.TileMap");
        MapEntity::write(*zero->getData(), u"tileSize", Vector2{x, 2.0f});
        const ColorOrMap gap = MapEntity::readColorOrMap(*zero->getData(), u"gapColor");
        expectColor(zero->getEvaluator().evaluator->evalColor(c, nullptr), gap.color.r, gap.color.g, gap.color.b, 1);
    }
    const EntityHolder<IMap> nan = Entity::makeEntityByClassName<IMap>(u"Pellam.TileMap");
    MapEntity::write(*nan->getData(), u"tileSize", Vector2{std::nanf(""), 2.0f});
    EXPECT_THROW((void)nan->getEvaluator(), Exception);
}


} // namespace
