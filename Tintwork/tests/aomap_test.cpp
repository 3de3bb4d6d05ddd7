// The ambient-occlusion map on scripted hits: none, opaque, half
// transparent, beyond the reach; which hits the occlusion sources ignore
// (exclude and include lists, the same object, other objects) and how an
// ignored hit lets the ray go on; the number of ray groups by quality and
// weight, bounded whatever the data asks; both sides; the preview, other
// contexts, weak rays and no reach; a host that answers the same hit again;
// the exponents; and the entity's refusal of values outside the items.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "LibraryEnvironment.h"
#include "MapTestSupport.h"
#include "NorixLib/common/Exception.h"
#include "Tintwork/maps/AoMapEntity.h"
#include "Tintwork/maps/GeometricMaps.h"

namespace {

using namespace Norix;
using Hit = Zuno::HostShadeContext::ScriptedHit;
using MapTest::expectColor;

// Two distinct ids are all the tests need: Point is shaded as kShaded, so a hit on kShaded counts
// as the same object and a hit on kOther as another.
constexpr IShadeContext::NodeId kShaded{{7, 1}};
constexpr IShadeContext::NodeId kOther{{9, 1}};

// Transparency is equal in all three channels, 0 being opaque and 1 clear. Without a node the hit
// belongs to another object.
Hit hit(float distance, float transparency, IShadeContext::NodeId node = kOther) {
    Hit h;
    h.distance = distance;
    h.transparency = Rgb{transparency, transparency, transparency};
    h.node = node;
    return h;
}

// A surface hit at the origin facing +z on the object kShaded. With this normal, the sign of a
// ray's z tells which side it was sent to.
struct Point : MapTest::Context {
    Point() {
        setPosition(PrecisePos{0, 0, 0}, PrecisePos{});
        setNormal(Dir(0, 0, 1));
        setSourceNode(kShaded);
    }
};

// Occluded is black and unoccluded white, so the colour output is simply 1 - occlusion. The reach
// defaults to 1, against which the scripted hit distances are to be read. The settings are taken
// by value, so a test may change its own copy and make another map.
SharedPtr<AoMapEvaluator> make(AoMapSettings settings = {}, float reach = 1.0f) {
    AoMapEvaluator::Inputs inputs{ColorOrMapEvaluator(Rgb{0, 0, 0}), ColorOrMapEvaluator(Rgb{1, 1, 1}),
                                  MapTest::grey(reach)};
    Expected<SharedPtr<AoMapEvaluator>, String> e = AoMapEvaluator::create(std::move(settings), std::move(inputs));
    EXPECT_TRUE(e.hasValue());
    return e.value();
}

// The flag turns the meaning of the list around: with `include` false the listed nodes are
// ignored, with true only the listed ones can occlude.
ExcludedNodes listOf(std::vector<IShadeContext::NodeId> nodes, bool include) {
    ExcludedNodes list;
    list.include = include;
    for (const IShadeContext::NodeId& n : nodes)
        list.nodes.add(ExcludedNodes::Node{n.words[0], n.words[1]});
    return list;
}

TEST(TintworkAoMap, ScriptedHits) {
    struct Case {
        const char* name;
        std::vector<Hit> hits;
        AoOcclusionSource source;
        ExcludedNodes list;
        float occlusion;
    };
    // The transparencies of counted hits multiply: two halves let 0.5 x 0.5 = 0.25 through, which
    // is an occlusion of 0.75. An ignored hit contributes nothing, even when opaque, and the ray
    // continues to the next. An empty include list therefore ignores everything.
    const Case cases[] = {
        {"none", {}, AoOcclusionSource::Everything, {}, 0},
        {"opaque", {hit(0.5f, 0)}, AoOcclusionSource::Everything, {}, 1},
        {"half transparent", {hit(0.5f, 0.5f)}, AoOcclusionSource::Everything, {}, 0.5f},
        {"two halves", {hit(0.3f, 0.5f), hit(0.6f, 0.5f)}, AoOcclusionSource::Everything, {}, 0.75f},
        {"fully transparent", {hit(0.5f, 1)}, AoOcclusionSource::Everything, {}, 0},
        {"beyond the reach", {hit(1.5f, 0)}, AoOcclusionSource::Everything, {}, 0},
        {"excluded, opaque: on behind it", {hit(0.2f, 0), hit(0.5f, 0.5f, kShaded)}, AoOcclusionSource::ExcludeList,
         listOf({kOther}, false), 0.5f},
        {"excluded, transparent: passed over", {hit(0.2f, 0.5f)}, AoOcclusionSource::ExcludeList,
         listOf({kOther}, false), 0},
        {"not excluded", {hit(0.2f, 0)}, AoOcclusionSource::ExcludeList, listOf({kShaded}, false), 1},
        {"include list of nothing", {hit(0.2f, 0), hit(0.4f, 0, kShaded)}, AoOcclusionSource::ExcludeList,
         listOf({}, true), 0},
        {"included", {hit(0.2f, 0)}, AoOcclusionSource::ExcludeList, listOf({kOther}, true), 1},
        {"only other objects", {hit(0.2f, 0, kShaded), hit(0.4f, 0.5f)}, AoOcclusionSource::OnlyOtherObjects, {},
         0.5f},
        {"only the same object", {hit(0.2f, 0), hit(0.4f, 0.5f, kShaded)}, AoOcclusionSource::OnlyTheSameObject, {},
         0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AoMapSettings settings;
        settings.occlusionSource = c.source;
        settings.excludeList = c.list;
        const SharedPtr<AoMapEvaluator> map = make(settings);
        Point point;
        point.setScriptedHits(c.hits);
        EXPECT_NEAR(map->occlusion(point, nullptr), c.occlusion, 1e-6f);
        // Follows from the black and white inputs of make(); a half-transparent hit gives a grey
        // of 0.5 in the colour and the mono output alike.
        const float g = 1.0f - c.occlusion;
        expectColor(map->evalColor(point, nullptr), g, g, g, 1, 1e-6f);
        EXPECT_NEAR(map->evalMono(point, nullptr).value, g, 1e-6f);
    }
}

TEST(TintworkAoMap, RayGroupsFollowQualityAndWeightWithinTheirBound) {
    struct Case {
        int32_t quality;
        IShadeContext::Float3 weight;
        int32_t groups;
    };
    // Quality is scaled by the ray weight and kept within bounds: 10 at weight 0.5 gives 5 groups,
    // a weight of 2 gains nothing over 1, a quality of 0 still gives one group, and a million is
    // cut to kMaxQuality.
    const Case cases[] = {
        {2, {1, 1, 1}, 2}, {2, {0.5f, 0.5f, 0.5f}, 1}, {10, {0.5f, 0.5f, 0.5f}, 5}, {4, {2, 2, 2}, 4},
        {1000000, {1, 1, 1}, AoMapEvaluator::kMaxQuality}, {0, {1, 1, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        AoMapSettings settings;
        settings.quality = c.quality;
        const SharedPtr<AoMapEvaluator> map = make(settings);
        // Asks for the count directly first; the traced rays below then show that occlusion()
        // takes the same weight from the context.
        EXPECT_EQ(map->groupCount(c.weight), c.groups);
        Point point;
        point.setRayWeight(c.weight);
        (void)map->occlusion(point, nullptr);
        // Holds only because nothing is hit; an ignored opaque hit would add a further query to
        // its ray.
        EXPECT_EQ(point.traceRayCalls(), 6 * c.groups) << "six rays a group, one query each without hits";
    }
}

TEST(TintworkAoMap, BothSidesTakeHalfTheRaysEach) {
    AoMapSettings settings;
    settings.normalMode = AoNormalMode::Both;
    const SharedPtr<AoMapEvaluator> map = make(settings);
    Point point;
    point.setRandomSequence({{0.2f, 0.1f}, {0.7f, 0.6f}});
    int32_t up = 0, down = 0;
    // Only counts and leaves the result untouched, so each ray ends after one query and the
    // counters equal the rays sent. They are captured by reference, which lets the second half of
    // the test reset and reuse them.
    point.setTracer([&](const IShadeContext::TraceRayRecord& ray, IShadeContext::TraceResultRecord&) {
        (ray.direction[2] > 0 ? up : down) += 1;
    });
    (void)map->occlusion(point, nullptr);
    EXPECT_EQ(up, 6);
    EXPECT_EQ(down, 6);

    // The first map keeps the settings it was made with, so a new one is made for this mode. All
    // 12 rays, two groups of six, must now go below the surface.
    settings.normalMode = AoNormalMode::Inside;
    up = down = 0;
    (void)make(settings)->occlusion(point, nullptr);
    EXPECT_EQ(down, 12);
}

TEST(TintworkAoMap, PreviewOtherContextsWeakRaysAndNoReach) {
    const SharedPtr<AoMapEvaluator> map = make();
    Point preview;
    preview.uvwOnly = true;
    preview.uv(0.75f, 0.5f);
    // With only uvw to go by, the answer depends on the position in the uv square: 0 at its centre
    // and 0.5 a quarter away from it.
    EXPECT_NEAR(map->occlusion(preview, nullptr), 0.5f, 1e-6f);
    preview.uv(0.5f, 0.5f);
    EXPECT_EQ(map->occlusion(preview, nullptr), 0.0f);

    Point environment;
    environment.setContextType(IShadeContext::kEnvironmentLookup);
    // An opaque hit is in the script, so tracing would turn the result black; white with no trace
    // calls shows that the map answered before sending a ray.
    environment.setScriptedHits({hit(0.5f, 0)});
    expectColor(map->evalColor(environment, nullptr), 1, 1, 1, 1);
    EXPECT_EQ(environment.traceRayCalls(), 0);

    Point weak;
    weak.setRayWeight({0.001f, 0.001f, 0.001f});
    // A ray too faint to be worth tracing gets the fixed middle value 0.5, neither open nor
    // occluded.
    EXPECT_EQ(map->occlusion(weak, nullptr), 0.5f);
    Point deep;
    // The weight 0.04 is skipped here at level 2, and unlike the 0.001 above it is traced once
    // accuracy is asked for.
    deep.setRayLevel(2);
    deep.setRayWeight({0.04f, 0.04f, 0.04f});
    EXPECT_EQ(map->occlusion(deep, nullptr), 0.5f);
    EXPECT_EQ(deep.traceRayCalls(), 0);
    // A host that asks for accuracy gets the deep faint ray traced (every sample
    // ray meets the near hit: fully occluded); a negligible ray stays untraced.
    deep.setAccuracyRequired(true);
    deep.setScriptedHits({hit(0.01f, 0)});
    EXPECT_EQ(map->occlusion(deep, nullptr), 1.0f);
    EXPECT_GT(deep.traceRayCalls(), 0);
    weak.setAccuracyRequired(true);
    EXPECT_EQ(map->occlusion(weak, nullptr), 0.5f);
    EXPECT_EQ(weak.traceRayCalls(), 0);

    Point noReach;
    noReach.setScriptedHits({hit(0.5f, 0)});
    // No reach means unoccluded, not the 0.5 of a skipped ray, although a hit is scripted.
    EXPECT_EQ(make({}, 0.0f)->occlusion(noReach, nullptr), 0.0f);
}

TEST(TintworkAoMap, AHostAnsweringTheSameHitAgainDoesNotHoldThePoint) {
    AoMapSettings settings;
    settings.occlusionSource = AoOcclusionSource::OnlyTheSameObject;
    const SharedPtr<AoMapEvaluator> map = make(settings);
    Point point;
    point.setTracer([](const IShadeContext::TraceRayRecord&, IShadeContext::TraceResultRecord& result) {
        result.count = 1;
        // The start of the ray is disregarded, so continuing behind the ignored hit meets it again
        // at the same distance. Without a check for progress the ray would never end.
        result.hits[0].distance = 0.25f; // ignored and opaque, whatever the start
        result.hits[0].node = kOther;
    });
    EXPECT_EQ(map->occlusion(point, nullptr), 0.0f);
    // Two groups of six rays with two queries each, 24 in all.
    EXPECT_EQ(point.traceRayCalls(), 2 * 6 * 2) << "a second query answering no farther ends the ray";
}

TEST(TintworkAoMap, Exponents) {
    EXPECT_EQ(GeometricMaps::spreadExponent(0), 1.0f);
    // Opposite settings give reciprocal exponents, 1/21 and 21, and 0 gives 1, which leaves the
    // occlusion unchanged.
    EXPECT_NEAR(GeometricMaps::spreadExponent(1), 1.0f / 21.0f, 1e-7f);
    EXPECT_EQ(GeometricMaps::spreadExponent(-1), 21.0f);
    EXPECT_EQ(GeometricMaps::lobeExponent(0), 0.0f);
    EXPECT_EQ(GeometricMaps::lobeExponent(1), 999.0f);
    // The lobe of exponent 0: cos theta uniform in the hemisphere.
    EXPECT_NEAR(GeometricMaps::lobePolar(0.25f, 0).cosTheta, 0.75f, 1e-6f);
    // A high exponent gathers the rays round the axis: 0.5 to the power 1/1000 is about 0.9993,
    // within the tolerance of 1.
    EXPECT_NEAR(GeometricMaps::lobePolar(0.5f, 999).cosTheta, 1.0f, 1e-3f);
}

TEST(TintworkAoMap, LegacySpreadSumsEveryGroupTheOtherAveragesThem) {
    // The first group of six rays meets an opaque hit, the second nothing.
    const auto firstGroupBlocked = [](Point& point) {
        int32_t rays = 0;
        // The counter is captured by value in a mutable lambda, so it outlives this helper and
        // each point starts from 0. Rays 0 to 5 are the first group, since an opaque hit that
        // counts ends its ray after one query.
        point.setTracer([rays](const IShadeContext::TraceRayRecord&, IShadeContext::TraceResultRecord& result) mutable {
            if (rays++ < 6) {
                result.count = 1;
                result.hits[0].distance = 0.5f;
            }
        });
    };
    AoMapSettings settings;
    settings.colorSpread = -1; // s = 21
    Point averaged;
    firstGroupBlocked(averaged);
    // The exponent is applied to each group before averaging: 1 and 0 stay 1 and 0 when raised to
    // 21, so their mean is 0.5.
    EXPECT_NEAR(make(settings)->occlusion(averaged, nullptr), 0.5f, 1e-6f);
    settings.useLegacyColorSpread = true;
    Point summed;
    firstGroupBlocked(summed);
    // Here all 12 rays are pooled first, giving 6/12 = 0.5, and the exponent comes last. The
    // result is only about 4.8e-7, hence the tight tolerance.
    EXPECT_NEAR(make(settings)->occlusion(summed, nullptr), std::pow(0.5f, 21.0f), 1e-9f);
}

TEST(TintworkAoMap, EntityRefusesValuesOutsideTheItems) {
    const EntityHolder<AoMap> map = AoMap::makeNew();
    EXPECT_STREQ(String(map->getClassName()).toUtf8('?').text(), "Pellam.AoMap");
    EXPECT_EQ(MapEntity::read<int32_t>(*map->getData(), u"quality"), 2);
    ASSERT_TRUE(map->getEvaluator().evaluator);
    Point point;
    point.setScriptedHits({hit(0.5f, 0)});
    // The untouched entity must already work: its default reach covers a hit at 0.5 and its
    // occluded colour is black.
    expectColor(map->getEvaluator().evaluator->evalColor(point, nullptr), 0, 0, 0, 1);

    const EntityHolder<AoMap> badMode = AoMap::makeNew();
    // Writing the bad value succeeds; the refusal comes only when the evaluator is asked for. Each
    // bad value gets its own entity, so that one refusal cannot stand in for the other.
    MapEntity::write(*badMode->getData(), u"normalMode", AoNormalMode(3));
    EXPECT_THROW(badMode->getEvaluator(), Exception);
    const EntityHolder<AoMap> badSource = AoMap::makeNew();
    MapEntity::write(*badSource->getData(), u"occlusionSource", AoOcclusionSource(-1));
    EXPECT_THROW(badSource->getEvaluator(), Exception);
}

} // namespace
