// The curvature map on scripted hits: a flat surface, convex and concave
// bends with their weights worked out, no hit and hits on other nodes, the
// side each pass accepts, the colour spread, the gate on weak, deep and
// non-surface points and on no sampling distance, the sample count
// bounded whatever the data asks, and hosts whose hits do not advance.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "LibraryEnvironment.h"
#include "MapTestSupport.h"
#include "Tintwork/maps/CurvatureMapEntity.h"
#include "Tintwork/maps/RayHits.h"

namespace {

using namespace Norix;
using Hit = Zuno::HostShadeContext::ScriptedHit;
using MapTest::expectColor;

constexpr IShadeContext::NodeId kShaded{{7, 0}};

// Uniform directions (directionality 0) with u = (0.5, 0): from the outer
// origin (0, 0, 1) the ray runs along (sqrt(3)/2, 0, -1/2), so a hit at
// distance 2 lies at (sqrt(3), 0, 0): |v| = sqrt(3) of R = 5, along +x.
Hit bend(Dir normal, IShadeContext::NodeId node = kShaded, bool backside = false) {
    Hit h;
    h.distance = 2.0f;
    h.shadingNormal = normal;
    h.node = node;
    h.backside = backside;
    return h;
}

struct Point : MapTest::Context {
    Point() {
        setPosition(PrecisePos{0, 0, 0}, PrecisePos{});
        setNormal(Dir(0, 0, 1));
        setSourceNode(kShaded);
        setRandomSequence({{0.5f, 0.0f}});
    }
};

SharedPtr<CurvatureMapEvaluator> make(CurvatureMapSettings settings = {}, float distance = 1.0f) {
    settings.rayDirectionality = 0.0f;
    CurvatureMapEvaluator::Inputs inputs{ColorOrMapEvaluator(Rgb{0, 0, 0}), ColorOrMapEvaluator(Rgb{1, 0, 0}),
                                         ColorOrMapEvaluator(Rgb{0, 1, 0}), MapTest::grey(distance)};
    return makeSharedPtr<CurvatureMapEvaluator>(settings, std::move(inputs));
}

// (1 - |v| / R) 2 sin(alpha / 2) with alpha 45 degrees.
const float kLean = (1.0f - std::sqrt(3.0f) / 5.0f) * 2.0f * std::sin(0.3926991f);

TEST(TintworkCurvatureMap, ScriptedHits) {
    const float r = std::sqrt(0.5f);
    struct Case {
        const char* name;
        std::vector<Hit> hits;
        float convex, concave;
    };
    const Case cases[] = {
        {"no hit", {}, 0, 0},
        {"flat", {bend(Dir(0, 0, 1))}, 0, 0},
        {"convex", {bend(Dir(r, 0, r))}, kLean, 0},
        {"concave", {bend(Dir(-r, 0, r))}, 0, kLean},
        {"another node only", {bend(Dir(r, 0, r), IShadeContext::NodeId{{8, 0}})}, 0, 0},
        {"another node, then this one", {Hit(bend(Dir(-r, 0, r), IShadeContext::NodeId{{8, 0}})), bend(Dir(r, 0, r))},
         kLean, 0},
        {"the same id of another kind class", {bend(Dir(r, 0, r), IShadeContext::NodeId{{7, 2}})}, 0, 0},
        {"a kind outside 1 and 2 counts as 0", {bend(Dir(r, 0, r), IShadeContext::NodeId{{7, 5}})}, kLean, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Hit> hits = c.hits;
        if (hits.size() == 2)
            hits[0].distance = 1.0f;
        Point point;
        point.setScriptedHits(hits);
        const CurvatureMapEvaluator::Weights w = make()->weights(point, nullptr);
        EXPECT_NEAR(w.convex, c.convex, 1e-5f);
        EXPECT_NEAR(w.concave, c.concave, 1e-5f);
        expectColor(make()->evalColor(point, nullptr), c.convex, c.concave, 0, 1, 1e-5f);
        EXPECT_EQ(make()->evalMono(point, nullptr).alpha, 1.0f);
    }
}

TEST(TintworkCurvatureMap, TheInnerPassAcceptsBackSideHits) {
    const float r = std::sqrt(0.5f);
    // From the inner origin (0, 0, -1) the ray runs along (sqrt(3)/2, 0, 1/2)
    // to (sqrt(3), 0, 0) at distance 2; a back-side hit there counts, with its
    // normal turned over.
    Point point;
    point.setScriptedHits({bend(Dir(r, 0, -r), kShaded, true)});
    const CurvatureMapEvaluator::Weights w = make()->weights(point, nullptr);
    EXPECT_GT(w.convex + w.concave, 0.0f);
}

TEST(TintworkCurvatureMap, SpreadExponentShapesTheWeights) {
    const float r = std::sqrt(0.5f);
    CurvatureMapSettings settings;
    settings.colorSpread = 1.0f;
    Point point;
    point.setScriptedHits({bend(Dir(r, 0, r))});
    EXPECT_NEAR(make(settings)->weights(point, nullptr).convex, std::pow(kLean, 1.0f / 21.0f), 1e-5f);
    settings.colorSpread = -1.0f;
    EXPECT_NEAR(make(settings)->weights(point, nullptr).convex, std::pow(kLean, 21.0f), 1e-7f);
}

TEST(TintworkCurvatureMap, GatesAndBounds) {
    const float r = std::sqrt(0.5f);
    struct Case {
        const char* name;
        IShadeContext::Float3 weight;
        int32_t level;
        uint8_t type;
        float distance;
    };
    const Case cases[] = {
        {"weak", {0.001f, 0.001f, 0.001f}, 0, IShadeContext::kSurfaceHit, 1},
        {"deep and faint", {0.04f, 0.04f, 0.04f}, 2, IShadeContext::kSurfaceHit, 1},
        {"environment", {1, 1, 1}, 0, IShadeContext::kEnvironmentLookup, 1},
        {"no distance", {1, 1, 1}, 0, IShadeContext::kSurfaceHit, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Point point;
        point.setRayWeight(c.weight);
        point.setRayLevel(c.level);
        point.setContextType(c.type);
        point.setScriptedHits({bend(Dir(r, 0, r))});
        expectColor(make({}, c.distance)->evalColor(point, nullptr), 0, 0, 0, 1);
        EXPECT_EQ(point.traceRayCalls(), 0);
    }
    Point deepButStrong;
    deepButStrong.setRayLevel(3);
    deepButStrong.setRayWeight({0.5f, 0.5f, 0.5f});
    deepButStrong.setScriptedHits({bend(Dir(r, 0, r))});
    EXPECT_GT(make()->weights(deepButStrong, nullptr).convex, 0.0f);

    CurvatureMapSettings many;
    many.maxSamplesCount = 5000000;
    Point point;
    (void)make(many)->weights(point, nullptr);
    EXPECT_EQ(point.traceRayCalls(), 2 * CurvatureMapEvaluator::kMaxSamples);
}

// A host whose batches begin no farther along, or a float step farther each
// time, ends each sample ray: at once, or after the walk's query limit.
TEST(TintworkCurvatureMap, HitsThatDoNotAdvanceEndTheRay) {
    const auto otherNodeAt = [](float distance, IShadeContext::TraceResultRecord& result) {
        result.count = 1;
        result.hits[0] = TraceHit{};
        result.hits[0].distance = distance;
        result.hits[0].node = IShadeContext::NodeId{{8, 0}};
    };
    const int32_t rays = 2 * CurvatureMapSettings().maxSamplesCount;
    Point stuck;
    stuck.setTracer([&](const IShadeContext::TraceRayRecord& ray, IShadeContext::TraceResultRecord& result) {
        otherNodeAt(ray.start, result);
    });
    EXPECT_EQ(make()->weights(stuck, nullptr).convex, 0.0f);
    EXPECT_EQ(stuck.traceRayCalls(), rays);
    Point creeping;
    creeping.setTracer([&](const IShadeContext::TraceRayRecord& ray, IShadeContext::TraceResultRecord& result) {
        otherNodeAt(std::nextafter(ray.start, ray.end), result);
    });
    EXPECT_EQ(make()->weights(creeping, nullptr).convex, 0.0f);
    EXPECT_EQ(creeping.traceRayCalls(), rays * GeometricMaps::kMaxQueries);
}

// A host that claims more hits than the result record holds has only the
// record's hits read.
struct Overclaiming : Point {
    HostValue traceRay(const TraceRayRecord& ray, TraceResultRecord& result) const override {
        ++calls;
        result.count = TraceResultRecord::kCapacity + 5;
        for (int32_t i = 0; i < TraceResultRecord::kCapacity; ++i) {
            result.hits[i] = TraceHit{};
            result.hits[i].distance = ray.start + 1.0f + float(i);
        }
        return HostValue(result.count);
    }
    mutable int32_t calls = 0;
};

TEST(TintworkCurvatureMap, AHostCountBeyondTheRecordReadsOnlyItsHits) {
    Overclaiming point;
    IShadeContext::TraceRayRecord ray;
    ray.start = 0.0f;
    ray.end = 1000.0f;
    int32_t visits = 0;
    GeometricMaps::walkRayHits(point, ray, false, [&](const TraceHit&) {
        ++visits;
        return GeometricMaps::HitAction::Pass;
    });
    EXPECT_EQ(visits, IShadeContext::TraceResultRecord::kCapacity);
    EXPECT_EQ(point.calls, 1);
}

TEST(TintworkCurvatureMap, Entity) {
    const EntityHolder<CurvatureMap> map = CurvatureMap::makeNew();
    EXPECT_STREQ(String(map->getClassName()).toUtf8('?').text(), "Pellam.CurvatureMap");
    EXPECT_EQ(MapEntity::read<int32_t>(*map->getData(), u"maxSamplesCount"), 16);
    const IMap::OptimizedResult built = map->getEvaluator();
    ASSERT_TRUE(built.evaluator);
    Point point;
    expectColor(built.evaluator->evalColor(point, nullptr), 0, 0, 0, 1); // the base without hits
    EXPECT_EQ(point.traceRayCalls(), 2 * 16);
}

} // namespace
