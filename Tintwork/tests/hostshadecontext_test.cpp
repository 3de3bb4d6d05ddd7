// The host's shade context beyond the plain point: the scripted traceRay
// (start and end of the ray, order, batch size, a caller's tracer), random
// numbers, ray state, normals, the geometry object and the scripted hits'
// text form.

#include <gtest/gtest.h>

#include <string>

#include "LibraryEnvironment.h"
#include "Tintwork/geometryObjects/SphereObject.h"
#include "zuno/shade/HostShadeContext.h"
#include "zuno/shade/ScriptedHits.h"

namespace {

using namespace Norix;
using Zuno::HostShadeContext;
using Hit = HostShadeContext::ScriptedHit;

// Exercises the host's shade context by giving it scripted surroundings and reading them back
// through the calls a shader makes. Hits come from a list set in advance or from a tracer
// function, and traceRay fills a result record of fixed capacity that the tests use again from
// call to call. The rays made here start at (1, 2, 3) and run along x, so a hit at distance d has
// to lie at x = 1 + d. The last test parses hits from text, which gives the same kind of list that
// setScriptedHits takes.
IShadeContext::TraceRayRecord rayAlongX(float start, float end) {
    IShadeContext::TraceRayRecord ray;
    ray.origin = PrecisePos{1, 2, 3};
    ray.direction = Dir(1, 0, 0);
    ray.start = start;
    ray.end = end;
    return ray;
}

TEST(TintworkHostShadeContext, ScriptedHitsAfterTheStartUpToTheEnd) {
    HostShadeContext context;
    std::vector<Hit> hits;
    // The distances are deliberately out of order, so that the nearest-first result shows sorting.
    for (const float d : {3.0f, 1.0f, 2.0f}) {
        Hit hit;
        hit.distance = d;
        hit.materialName = String(u"m");
        // The node carries the distance as a tag, which later shows that a hit's other data moves
        // with it when the hits are ordered.
        hit.node.words[0] = uint64_t(d);
        hits.push_back(hit);
    }
    context.setScriptedHits(std::move(hits));
    IShadeContext::TraceResultRecord result;
    context.traceRay(rayAlongX(0.0f, 10.0f), result);
    ASSERT_EQ(result.count, 3);
    EXPECT_EQ(result.hits[0].distance, 1.0f) << "nearest first";
    EXPECT_EQ(result.hits[2].node.words[0], 3u);
    // The second nearest hit is at distance 2, so x is 1 + 2 = 3, while z keeps the origin's 3.
    EXPECT_EQ(result.hits[1].position.x, 3.0);
    EXPECT_EQ(result.hits[1].position.z, 3.0);
    EXPECT_EQ(*result.hits[0].materialName, String(u"m"));

    // Of the distances 1, 2 and 3, the first equals the start and the last lies beyond 2.5, which
    // leaves one. The record still held three hits, so the count must be set anew.
    context.traceRay(rayAlongX(1.0f, 2.5f), result);
    ASSERT_EQ(result.count, 1) << "a hit at the start is behind the ray";
    EXPECT_EQ(result.hits[0].distance, 2.0f);
    context.traceRay(rayAlongX(3.0f, 10.0f), result);
    EXPECT_EQ(result.count, 0);
    // A trace that finds nothing is counted as well.
    EXPECT_EQ(context.traceRayCalls(), 3);

    std::vector<Hit> many(20);
    for (size_t i = 0; i < many.size(); ++i) {
        many[i].distance = float(i + 1);
    }
    context.setScriptedHits(std::move(many));
    context.traceRay(rayAlongX(0.0f, 100.0f), result);
    EXPECT_EQ(result.count, IShadeContext::TraceResultRecord::kCapacity);
    // Distances run from 1 to 20, so the last kept distance equals the capacity only if the
    // nearest hits were kept.
    EXPECT_EQ(result.hits[result.count - 1].distance, float(IShadeContext::TraceResultRecord::kCapacity));
}

TEST(TintworkHostShadeContext, TracerIsAskedAndItsCountBounded) {
    HostShadeContext context;
    context.setTracer([](const IShadeContext::TraceRayRecord& ray, IShadeContext::TraceResultRecord& result) {
        // The tracer claims far more hits than the record can hold; the context must cut the
        // count, or a reader would run past the array.
        result.count = 1000;
        // Passing the ray's end back as a distance shows that the tracer received the caller's
        // ray.
        result.hits[0].distance = ray.end;
    });
    IShadeContext::TraceResultRecord result;
    context.traceRay(rayAlongX(0.0f, 4.0f), result);
    EXPECT_EQ(result.count, IShadeContext::TraceResultRecord::kCapacity);
    EXPECT_EQ(result.hits[0].distance, 4.0f);
}

TEST(TintworkHostShadeContext, RandomNumbersAndRayState) {
    HostShadeContext context;
    for (int i = 0; i < 1000; ++i) {
        const Vector2 r = context.generateRandom2();
        ASSERT_TRUE(r.x >= 0.0f && r.x < 1.0f && r.y >= 0.0f && r.y < 1.0f);
    }
    HostShadeContext same;
    HostShadeContext other;
    other.setRandomSeed(7);
    EXPECT_EQ(same.generateRandom2().x, HostShadeContext().generateRandom2().x) << "seeded, not timed";
    EXPECT_NE(other.generateRandom2().x, HostShadeContext().generateRandom2().x);
    // A fixed sequence replaces the generator and starts over after its last pair, so the third
    // call returns (0.25, 0.5) again.
    context.setRandomSequence({Vector2{0.25f, 0.5f}, Vector2{0.75f, 0.0f}});
    EXPECT_EQ(context.generateRandom2().x, 0.25f);
    EXPECT_EQ(context.generateRandom2().x, 0.75f);
    EXPECT_EQ(context.generateRandom2().y, 0.5f) << "from the first again";

    EXPECT_EQ(context.getRayWeight().x, 1.0f);
    context.setRayType(2).setRayLevel(3).setUvwOnly(true).setNormal(Dir(0, 0, 1)).setGeometricNormal(Dir(1, 0, 0));
    EXPECT_EQ(context.hostReserved2(), 2);
    EXPECT_EQ(context.hostReserved3(), 3);
    EXPECT_TRUE(context.isUvwOnly());
    // Index 0 gives the geometric normal, while 1 and 2 give the shading normal. The two vectors
    // differ so that a mix-up shows.
    EXPECT_EQ(context.getNormal(0)[0], 1.0f);
    EXPECT_EQ(context.getNormal(1)[2], 1.0f);
    EXPECT_EQ(context.getNormal(2)[2], 1.0f);

    // Slot 28 is the object-to-world transform's linear part, rows as set
    // (an off-diagonal entry tells it from its transpose and its inverse).
    context.setObjectToWorld(AffineTm(Float4(2, 1, 0, 5), Float4(0, 3, 0, 0), Float4(0, 0, 4, 0)));
    EXPECT_EQ(context.getObjectMatrix().at(1, 1), 3.0f);
    EXPECT_EQ(context.getObjectMatrix().at(0, 1), 1.0f);
    EXPECT_EQ(context.getObjectMatrix().at(1, 0), 0.0f);
    // The first row was set with 5 in its last lane; that translation must not appear in the
    // matrix.
    EXPECT_EQ(context.getObjectMatrix().at(0, 3), 0.0f) << "the linear part only";
    EXPECT_EQ(context.getGeometryObject(), nullptr);
    context.setGeometryObject(EntityHolder<Irrin::IGeometryObject>(Irrin::SphereObject::makeNew()));
    ASSERT_NE(context.getGeometryObject(), nullptr);
    EXPECT_EQ(context.getGeometryObject()->getGeometryType(), 2);
}

TEST(TintworkHostShadeContext, ScriptedHitsText) {
    std::vector<Hit> hits;
    std::string error;
    ASSERT_TRUE(Zuno::parseScriptedHits("# two hits\nd=2 n=0,1,0 node=4,1 material=steel t=0.5,0.5,0.5 back=1\n"
                                        "d=0.5 g=1,0,0\n",
                                        hits, error))
        << error;
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].shadingNormal[1], 1.0f);
    EXPECT_EQ(hits[0].geometricNormal[1], 1.0f) << "the shading normal unless given";
    EXPECT_EQ(hits[0].node.words[0], 4u);
    EXPECT_EQ(hits[0].node.words[1], 1u);
    EXPECT_EQ(hits[0].materialName, String(u"steel"));
    EXPECT_EQ(hits[0].transparency.g, 0.5f);
    EXPECT_TRUE(hits[0].backside);
    EXPECT_EQ(hits[1].geometricNormal[0], 1.0f);
    // Without n= the shading normal points along z, and a given g= does not change it.
    EXPECT_EQ(hits[1].shadingNormal[2], 1.0f);

    // The second entry has a valid first line, so it checks both the line number in the message
    // and that hits already read are dropped.
    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"n=0,0,1\n", "line 1: a hit needs its distance d="}, {"d=1\nd=x\n", "line 2: bad field 'd=x'"},
        {"d=1 n=0,0\n", "line 1: bad field 'n=0,0'"},         {"d=1 node=-1\n", "line 1: bad field 'node=-1'"},
        {"d=1 back=2\n", "line 1: bad field 'back=2'"},       {"d=1 colour=1\n", "line 1: bad field 'colour=1'"},
    };
    for (const auto& c : bad) {
        EXPECT_FALSE(Zuno::parseScriptedHits(c.text, hits, error)) << c.text;
        EXPECT_EQ(error, c.error);
        // The list still holds the two hits parsed above when the loop starts, so a failed parse
        // has to empty it.
        EXPECT_TRUE(hits.empty());
    }
}

} // namespace
