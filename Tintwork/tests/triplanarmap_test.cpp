// The triplanar map: plane weights from the projected normal (sharp and
// blended, ties), each plane's uvw with its u mirrored on the far side, the
// footprint made non-negative, the projected triangle, the single-map
// setting, previews and contexts without a surface, back sides, memoising
// all four results, refusals when built, and the entity.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "LibraryEnvironment.h"
#include "MapTestSupport.h"
#include "NorixLib/common/Exception.h"
#include "Tintwork/PropertyMetadata.h"
#include "Tintwork/maps/MapEntity.h"
#include "Tintwork/maps/TriplanarMap.h"

namespace {

using namespace Norix;
using MapTest::expectColor;

/// Colour: the uvw the input was given; bump: its footprint.
class UvwProbe final : public IMapEvaluator {
public:
    RgbAlpha evalColor(const IShadeContext& c, MapCache*) const override {
        const Pos p = c.getUvw(0);
        return RgbAlpha{p[0], p[1], p[2], 1.0f};
    }
    MonoAlpha evalMono(const IShadeContext& c, MapCache*) const override { return MonoAlpha{c.getUvw(0)[0], 1.0f}; }
    Dir evalBump(const IShadeContext& c, MapCache*) const override { return c.getDUvw(0); }
};

// Can report a hit triangle. Until a test assigns the vertices the optional is empty, which means
// no triangle.
class TriangleContext : public MapTest::Context {
public:
    Optional<StaticArray<PrecisePos, 3>> getTriangleVertices() const override { return vertices; }
    Optional<StaticArray<PrecisePos, 3>> vertices;
};

// World space needs no object transform from the context, and turning useOnlyMap0 off lets each
// plane use its own input.
TriplanarMapSettings world() {
    TriplanarMapSettings s;
    s.space = TriplanarSpace::World;
    s.useOnlyMap0 = false;
    return s;
}

// Red, green and blue stand for planes 0, 1 and 2, so with the default inputs the resulting colour
// can be read directly as the three plane weights. The blending amount is passed as an evaluator
// too, like any other input.
SharedPtr<TriplanarMapEvaluator> make(const TriplanarMapSettings& s, float blending = 0.0f,
                                      ColorOrMapEvaluator x = ColorOrMapEvaluator(Rgb{1, 0, 0}),
                                      ColorOrMapEvaluator y = ColorOrMapEvaluator(Rgb{0, 1, 0}),
                                      ColorOrMapEvaluator z = ColorOrMapEvaluator(Rgb{0, 0, 1})) {
    Expected<SharedPtr<TriplanarMapEvaluator>, String> e =
        TriplanarMapEvaluator::create(s, x, y, z, MapTest::grey(blending));
    EXPECT_TRUE(e.hasValue());
    return *e;
}

// Gives both position arguments the same coordinates, so a test need not care which of them the
// projection reads.
MapTest::Context surface(const Dir& normal, float x = 0.0f, float y = 0.0f, float z = 0.0f) {
    MapTest::Context c;
    c.setNormal(normal);
    c.setPosition(PrecisePos{x, y, z}, PrecisePos{x, y, z});
    return c;
}

TEST(TintworkTriplanarMap, WeightsSharpBlendedAndOnTies) {
    float w[3];
    // Full blending weighs each plane by the size of its normal component, divided by their sum:
    // 0.6 + 0.8 = 1.4.
    TriplanarMapEvaluator::planeWeights(Dir(0.6f, 0.8f, 0.0f), 1.0f, w);
    EXPECT_NEAR(w[0], 0.6f / 1.4f, 1e-6f);
    EXPECT_NEAR(w[1], 0.8f / 1.4f, 1e-6f);
    EXPECT_EQ(w[2], 0.0f);
    struct Case {
        Dir normal;
        int plane;
    };
    // Sharp weights go to the largest component by magnitude, so -0.9 selects plane 0. On a tie
    // the later plane wins: x = y gives plane 1, x = z gives plane 2. The zero normal is the
    // exception and gives plane 0.
    for (const Case& c : {Case{Dir(0.6f, 0.8f, 0.0f), 1}, Case{Dir(0.0f, 0.0f, 1.0f), 2},
                          Case{Dir(0.6f, 0.6f, 0.2f), 1}, Case{Dir(0.6f, 0.2f, 0.6f), 2},
                          Case{Dir(-0.9f, 0.1f, 0.1f), 0}, Case{Dir(0.0f, 0.0f, 0.0f), 0}}) {
        TriplanarMapEvaluator::planeWeights(c.normal, 0.0f, w);
        // Compared exactly: the chosen plane has weight 1 and the others a true 0.
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(w[k], k == c.plane ? 1.0f : 0.0f) << c.normal[0] << "," << c.normal[1] << "," << c.normal[2];
        }
    }
    // Half blending keeps the planes within half the largest component.
    TriplanarMapEvaluator::planeWeights(Dir(0.2f, 0.6f, 0.8f), 0.5f, w);
    // The limit is 0.5 × 0.8 = 0.4. The 0.2 falls below it and drops out; the others count by
    // their excess, 0.2 against 0.4, a ratio of 0.5 rather than the 0.75 of the raw components.
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_NEAR(w[1] / w[2], (0.6f - 0.4f) / (0.8f - 0.4f), 1e-4f);
}

TEST(TintworkTriplanarMap, OnlyThePlaneFacingTheNormalIsEvaluatedAtItsUvw) {
    const auto probe = makeSharedPtr<UvwProbe>();
    const auto x = MapTest::fixed(RgbAlpha{1, 0, 0, 1}), y = MapTest::fixed(RgbAlpha{0, 1, 0, 1});
    // The probe sits in the z slot, so the colour that comes back is the uvw handed to plane 2's
    // input.
    const auto e = make(world(), 0.0f, MapTest::slotOf(x), MapTest::slotOf(y), ColorOrMapEvaluator(Rgb{}, probe));
    const MapTest::Context c = surface(Dir(0, 0, 1), 0.25f, -0.5f, 2.0f);
    // Each coordinate is the point shifted by 0.5: 0.25 becomes 0.75, -0.5 becomes 0 and 2 becomes
    // 2.5.
    expectColor(e->evalColor(c, nullptr), 0.75f, 0.0f, 2.5f, 1.0f);
    // Inputs of planes with zero weight are not called at all, which matters because an input may
    // be a costly map tree.
    EXPECT_EQ(x->queries.load(), 0);
    EXPECT_EQ(y->queries.load(), 0);
    // Blending 1 over (0.6, 0.8, 0): both side planes, in proportion.
    const auto blended = make(world(), 1.0f, MapTest::slotOf(x), MapTest::slotOf(y));
    expectColor(blended->evalColor(surface(Dir(0.6f, 0.8f, 0.0f)), nullptr), 0.6f / 1.4f, 0.8f / 1.4f, 0.0f, 1.0f,
                1e-6f);
}

TEST(TintworkTriplanarMap, FarSidesMirrorUAndAZeroComponentCentresIt) {
    const auto e = make(world());
    // Plane 0 (axes y, z, x) on the faces x = +1 and x = -1 at the same (y, z).
    const TriplanarPoint front = e->project(surface(Dir(1, 0, 0), 1.0f, 0.25f, 0.125f), 0.0f);
    const TriplanarPoint back = e->project(surface(Dir(-1, 0, 0), -1.0f, 0.25f, 0.125f), 0.0f);
    // Plane 0 takes u from y: on the near side 0.25 + 0.5 = 0.75, on the far side -0.25 + 0.5 =
    // 0.25. Only u is mirrored; v, taken from z, agrees on both sides.
    EXPECT_FLOAT_EQ(front.uvw[0][0], 0.75f);
    EXPECT_FLOAT_EQ(back.uvw[0][0], 0.25f);
    EXPECT_FLOAT_EQ(front.uvw[0][1], back.uvw[0][1]);
    EXPECT_FLOAT_EQ(front.uvw[0][3], 0.5f);
    // The normal has no z: plane 2's u sits at 0.5 whatever the point.
    EXPECT_FLOAT_EQ(front.uvw[2][0], 0.5f);
    // Plane 1 (axes minusX, z, y) mirrors x itself.
    const TriplanarPoint top = e->project(surface(Dir(0, 1, 0), 0.25f, 1.0f, 0.0f), 0.0f);
    // The axis is minus x, so u is -0.25 + 0.5 = 0.25 although this side faces the normal.
    EXPECT_FLOAT_EQ(top.uvw[1][0], 0.25f);
    // The footprint's mirrored u is handed on non-negative.
    const auto probe = makeSharedPtr<UvwProbe>();
    const auto footprint = make(world(), 0.0f, ColorOrMapEvaluator(Rgb{}, probe));
    // The projected point keeps the sign of the mirrored footprint, while the probe below sees
    // what the input receives, with the sign removed. Code that reads duvw directly must expect
    // negative values.
    EXPECT_FLOAT_EQ(back.duvw[0][0], -1.0f);
    const Dir d = footprint->evalBump(surface(Dir(-1, 0, 0), -1.0f, 0.25f, 0.125f), nullptr);
    EXPECT_FLOAT_EQ(d[0], 1.0f);
    EXPECT_FLOAT_EQ(d[1], 1.0f);
}

TEST(TintworkTriplanarMap, BackSidesFlipUnlessTheMappingFlips) {
    MapTest::Context c = surface(Dir(1, 0, 0), 1.0f, 0.25f, 0.0f);
    c.setBacksideHit(true);
    // The back-side hit negates the normal, so plane 0 is seen from its far side and u becomes
    // 0.25. With flipMappingOnBackside the normal stays as it is and u is 0.75.
    EXPECT_FLOAT_EQ(make(world())->project(c, 0.0f).uvw[0][0], 0.25f);
    TriplanarMapSettings s = world();
    s.flipMappingOnBackside = true;
    EXPECT_FLOAT_EQ(make(s)->project(c, 0.0f).uvw[0][0], 0.75f);
}

TEST(TintworkTriplanarMap, TheHitTriangleIsProjectedForTheBumpBase) {
    TriplanarMapSettings s = world();
    s.uvwScale = 2.0f;
    const auto e = make(s);
    TriangleContext c;
    c.setNormal(Dir(0, 0, 1));
    c.vertices = StaticArray<PrecisePos, 3>{PrecisePos{0, 0, 0}, PrecisePos{2, 0, 0}, PrecisePos{0, 2, 0}};
    const TriplanarPoint p = e->project(c, 0.0f);
    ASSERT_TRUE(p.hasTriangle);
    // The triangle holds the projected corners before the shift: x = 2 divided by the scale 2
    // gives 1. The uvw adds 0.5, hence 1.5. triangleUvw is indexed by plane, then corner, then
    // coordinate.
    EXPECT_FLOAT_EQ(p.triangle[1][0], 1.0f);
    EXPECT_FLOAT_EQ(p.triangleUvw[2][1][0], 1.5f);
    EXPECT_FLOAT_EQ(p.triangleUvw[2][2][1], 1.5f);
    // A context that reports no triangle leaves the flag false, so it must be tested before the
    // corners are used.
    EXPECT_FALSE(e->project(surface(Dir(0, 0, 1)), 0.0f).hasTriangle);
}

TEST(TintworkTriplanarMap, UseOnlyMap0IgnoresTheOtherInputs) {
    TriplanarMapSettings s = world();
    s.useOnlyMap0 = true;
    const auto e = make(s);
    // These normals face planes 1 and 2, whose own inputs are green and blue; red shows that the x
    // input serves them as well.
    expectColor(e->evalColor(surface(Dir(0, 1, 0)), nullptr), 1, 0, 0, 1);
    expectColor(e->evalColor(surface(Dir(0, 0, 1)), nullptr), 1, 0, 0, 1);
}

TEST(TintworkTriplanarMap, PreviewsWeighTheUntransformedNormalAndOtherContextsShowRed) {
    TriplanarMapSettings s = world();
    s.uvwRotation = Dir(0.0f, 0.0f, 1.5707964f); // would turn x into y
    const auto e = make(s);
    MapTest::Context preview = surface(Dir(1, 0, 0));
    // For a uvw-only preview the weights use the normal before rotation, so +x selects the red
    // plane. The ordinary context below turns the same normal to +y and gets green.
    preview.uvwOnly = true;
    expectColor(e->evalColor(preview, nullptr), 1, 0, 0, 1);
    expectColor(e->evalColor(surface(Dir(1, 0, 0)), nullptr), 0, 1, 0, 1);
    MapTest::Context enviro = surface(Dir(0, 0, 1));
    // An environment lookup has no surface to project. The normal set here would select blue, but
    // the result is a constant red, with mono 0 at alpha 1 and no bump.
    enviro.setContextType(IShadeContext::kEnvironmentLookup);
    expectColor(e->evalColor(enviro, nullptr), 1, 0, 0, 1);
    EXPECT_EQ(e->evalMono(enviro, nullptr).value, 0.0f);
    EXPECT_EQ(e->evalMono(enviro, nullptr).alpha, 1.0f);
    EXPECT_EQ(e->evalBump(enviro, nullptr)[0], 0.0f);
}

TEST(TintworkTriplanarMap, AllFourResultsAreMemoised) {
    const auto e = make(world());
    const MapTest::Context c = surface(Dir(0, 0, 1));
    // Starts empty so that the entries can be counted. The calls below are made in the order of
    // their tags, which is why entry k can be compared with tag k.
    MapCache cache{};
    (void)e->evalColor(c, &cache);
    (void)e->evalMono(c, &cache);
    (void)e->evalBump(c, &cache);
    (void)e->evalSlopeMoments(c, &cache);
    ASSERT_EQ(cache.count, 4);
    for (int k = 0; k < 4; ++k) {
        // Each tag is the evaluator's address plus the kind of result: 0 colour, 1 mono, 2 bump, 3
        // slope moments. The offset keeps the four results of one evaluator apart within the same
        // cache.
        EXPECT_EQ(cache.tags[k], reinterpret_cast<uintptr_t>(e.get()) + uintptr_t(k));
    }
    const MonoAlpha stored{0.125f, 1.0f};
    // Plants a value in the mono entry. Getting 0.125 back proves that evalMono reads the cache
    // instead of evaluating the inputs again.
    std::memcpy(cache.entries[1].bytes, &stored, sizeof stored);
    EXPECT_EQ(e->evalMono(c, &cache).value, 0.125f);
}

TEST(TintworkTriplanarMap, SpaceAndAxesOutsideTheirItemsAreRefused) {
    TriplanarMapSettings s = world();
    // Bad settings are reported in two ways: an unknown space comes back as an Expected without a
    // value, while a bad axis throws. A caller has to be ready for both.
    s.space = TriplanarSpace(7);
    const ColorOrMapEvaluator black = MapTest::grey(0);
    EXPECT_FALSE(TriplanarMapEvaluator::create(s, black, black, black, black));
    s = world();
    // An axis outside its items stops the build itself.
    s.planes[1][2] = 6;
    EXPECT_ANY_THROW((void)TriplanarMapEvaluator::create(s, black, black, black, black));
}

TEST(TintworkTriplanarMap, EntityDefaultsAndInputsByPath) {
    const EntityHolder<IMap> map = Entity::makeEntityByClassName<IMap>(u"Pellam.TriplanarMap");
    ASSERT_TRUE(map);
    EXPECT_EQ(String(map->getClassName()), String(u"Pellam.TriplanarMap"));
    const TriplanarMapSettings defaults = dynamic_cast<const TriplanarMap&>(*map).getSettings();
    EXPECT_EQ(defaults.space, TriplanarSpace::Local);
    EXPECT_TRUE(defaults.useOnlyMap0);
    EXPECT_EQ(defaults.uvwScale, 1.0f);
    // The two slots get different colours because the defaults use only the x input: a normal
    // facing plane 1 must show the x colour and not the white of y.
    MapEntity::setSlotColor(*map->getData(), u"inputMaps.x", 0.25f, 0.5f, 1.0f);
    MapEntity::setSlotColor(*map->getData(), u"inputMaps.y", 1.0f, 1.0f, 1.0f);
    const IMap::OptimizedResult built = map->getEvaluator();
    expectColor(built.evaluator->evalColor(surface(Dir(0, 1, 0)), nullptr), 0.25f, 0.5f, 1.0f, 1);

    const EntityHolder<IMap> three = Entity::makeEntityByClassName<IMap>(u"Pellam.TriplanarMap");
    // With the setting off, the same normal picks up the y slot, whose green is then expected.
    MapEntity::write(*three->getData(), u"useOnlyMap0", false);
    MapEntity::setSlotColor(*three->getData(), u"inputMaps.y", 0.0f, 1.0f, 0.0f);
    expectColor(three->getEvaluator().evaluator->evalColor(surface(Dir(0, 1, 0)), nullptr), 0, 1, 0, 1);
}



TEST(TintworkTriplanarMap, EntityPlanesMetadataAndDefaults) {
    const EntityHolder<IMap> map = Entity::makeEntityByClassName<IMap>(u"Pellam.TriplanarMap");
    const TriplanarPlanes planes = MapEntity::read<TriplanarPlanes>(*map->getData(), u"planes");
    EXPECT_EQ(planes, TriplanarMap::Data::kDefaultPlanes);
    EXPECT_EQ(planes[1][0], TriplanarAxis::MinusX);
    // Plane 2 as (y, x, z): the facing plane reads the point's y as u.
    TriplanarPlanes swapped = planes;
    swapped[2] = TriplanarAxisRow{TriplanarAxis::Y, TriplanarAxis::X, TriplanarAxis::Z};
    MapEntity::write(*map->getData(), u"planes", swapped);
    MapEntity::write(*map->getData(), u"space", TriplanarSpace::World);
    // The settings hold the axes as plain integers, so Y reads back as 1 and X as 0.
    const TriplanarMapSettings settings = dynamic_cast<const TriplanarMap&>(*map).getSettings();
    EXPECT_EQ(settings.planes[2][0], 1);
    EXPECT_EQ(settings.planes[2][1], 0);
    const TriplanarPoint p = make(settings)->project(surface(Dir(0, 0, 1), -0.25f, 0.125f), 0.0f);
    // With the axes swapped, u comes from y as 0.125 + 0.5 = 0.625 and v from x as -0.25 + 0.5 =
    // 0.25. The normal points along +z, so u is not mirrored.
    EXPECT_FLOAT_EQ(p.uvw[2][0], 0.625f);
    EXPECT_FLOAT_EQ(p.uvw[2][1], 0.25f);

    // Lengths for unit scaling; the custom transform is editable in custom space only.
    const auto& layout = TriplanarMap::Data::getDefinition()->getLayout();
    EXPECT_TRUE(isSceneLength(*layout.lookupProperty(u"uvwScale")));
    EXPECT_TRUE(isSceneLength(*layout.lookupProperty(u"uvwOffset")));
    // A rotation is an angle and must not change when scene units are rescaled, unlike the scale
    // and the offset.
    EXPECT_FALSE(isSceneLength(*layout.lookupProperty(u"uvwRotation")));
    // The condition is stored with the property and evaluated against the entity's current data.
    // The space was set to World above, so the predicate is false until Custom is written.
    const UiEnabledIf* condition =
        layout.lookupProperty(u"customTransform")->getUserData().getEntry<UiEnabledIf>(kUiEnabledIfKey);
    ASSERT_NE(condition, nullptr);
    EXPECT_FALSE(condition->predicate(*map->getData()));
    MapEntity::write(*map->getData(), u"space", TriplanarSpace::Custom);
    EXPECT_TRUE(condition->predicate(*map->getData()));
}

} // namespace
