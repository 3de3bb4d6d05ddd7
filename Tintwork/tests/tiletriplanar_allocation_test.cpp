// Per-point evaluation of the tile and triplanar maps allocates nothing from
// the library's heap: every operation over a sweep of points, with inputs,
// random variation, the tile context and the plane contexts, leaves the
// allocation count unchanged. The library is not started here, so no
// background thread allocates meanwhile.

#include <gtest/gtest.h>

#include <cmath>

#include "MapTestSupport.h"
#include "NorixLib/base/Allocator.h"
#include "Tintwork/maps/TileMapEvaluator.h"
#include "Tintwork/maps/TriplanarMapEvaluator.h"

namespace {

using namespace Norix;

// Supplies triangle vertices from a public field, so a test can set them for each point. Until it
// is assigned, the field is an empty Optional and the context reports no triangle.
class TriangleContext : public MapTest::Context {
public:
    Optional<StaticArray<PrecisePos, 3>> getTriangleVertices() const override { return vertices; }
    Optional<StaticArray<PrecisePos, 3>> vertices;
};

/// Every operation at every context `at(i)` gives, counting the allocations.
template <class MakeContext>
int64_t allocationsOver(const IMapEvaluator& e, MakeContext at) {
    // Everything from here to the return is counted, including the call to at(i). The contexts and
    // the cache must therefore stay off the library's heap too.
    const int64_t before = getNorixMemoryStats().allocationCount;
    float sink = 0.0f;
    for (int i = 0; i < 300; ++i) {
        const auto c = at(i);
        // A fresh cache for each point is shared by the four operations on that point, so nothing
        // cached for one context is reused for the next.
        MapCache cache{};
        sink += e.evalColor(c, &cache).r + e.evalMono(c, &cache).value + e.evalBump(c, &cache)[0] +
                e.evalSlopeMoments(c, &cache).slopes[0];
    }
    // The volatile store keeps the compiler from discarding the sum and, with it, the evaluations
    // being measured.
    volatile float keep = sink; // the results are used
    (void)keep;
    return getNorixMemoryStats().allocationCount - before;
}

TEST(TileTriplanarEvaluation, AllocatesNothingPerPoint) {
    const auto input = MapTest::fixed(RgbAlpha{0.2f, 0.4f, 0.6f, 1.0f}, Dir(1, 0, 0));

    // The variance, shrinking, offset, rotation, blur and corner radius are all non-zero, so the
    // evaluator cannot skip these effects as switched off.
    TileMapSettings tile;
    tile.patternType = PatternType::FlemishBond;
    tile.tileSize = Vector2{1.0f, 1.0f};
    tile.tileSizeVariance = Vector2{0.5f, 0.5f};
    tile.tileShrinking = Vector2{0.2f, 0.2f};
    tile.tileOffset = Vector2{0.3f, 0.3f};
    tile.tileRotation = 0.5f;
    tile.gapBlur = 0.2f;
    tile.cornerRadius = 0.1f;
    UvMapperSettings world;
    world.mode = UvMapperMode::World;
    // Creating the map may allocate. It happens before allocationsOver takes its first count, so
    // only evaluation is measured.
    const auto tileMap =
        TileMapEvaluator::create(UvMapperEvaluation::prepare(world).value(), tile, MapTest::slotOf(input),
                                 MapTest::grey(0.5f),
                                 ColorOrMapEvaluator(Rgb{}, MapTest::fixedMap(RgbAlpha{}, MonoAlpha{0.7f, 1})))
            .value();
    EXPECT_EQ(allocationsOver(*tileMap,
                              [](int i) {
                                  MapTest::Context c;
                                  // x runs from -3 to about 8.06 in small steps, while y cycles
                                  // through 23 values from -1 to 1.42. With tiles of size 1 the
                                  // sweep crosses many tiles, on both sides of zero.
                                  const double x = double(i) * 0.037 - 3.0, y = double(i % 23) * 0.11 - 1.0;
                                  c.setPosition(PrecisePos{x, y, 0.0}, PrecisePos{x, y, 0.0});
                                  return c;
                              }),
              0);

    TriplanarMapSettings triplanar;
    // With this off, the map is not limited to the first of its three inputs.
    triplanar.useOnlyMap0 = false;
    triplanar.uvwRotation = Dir(0.3f, 0.2f, 0.1f);
    const auto triplanarMap = TriplanarMapEvaluator::create(triplanar, MapTest::slotOf(input), MapTest::slotOf(input),
                                                            MapTest::slotOf(input), MapTest::grey(0.5f))
                                  .value();
    EXPECT_EQ(allocationsOver(*triplanarMap,
                              [](int i) {
                                  TriangleContext c;
                                  // The normal turns about the z axis as i grows. Its x and y take
                                  // both signs and trade places as the larger one, so the points
                                  // do not all favour the same plane.
                                  c.setNormal(Dir(std::sin(float(i)), std::cos(float(i)), 0.3f));
                                  // The third vertex rises with i, so the triangle changes at each
                                  // point. Its edges from the origin have the cross product (0,
                                  // -i, 1), which is never zero, so the triangle never
                                  // degenerates.
                                  c.vertices = StaticArray<PrecisePos, 3>{PrecisePos{0, 0, 0}, PrecisePos{1, 0, 0},
                                                                          PrecisePos{0, 1, double(i)}};
                                  return c;
                              }),
              0);
}

} // namespace
