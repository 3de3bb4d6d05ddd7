// The bounding-volume hierarchy: the shape of small trees, serial and
// parallel builds giving the same tree, the nearest query against a brute
// force over random triangles, the early exit, the ray-leaf iterator
// against every box the ray crosses, and trees over no primitives or
// degenerate ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <set>

#include "NorixLib/thread/Scheduler.h"
#include "Tintwork/maps/Bvh.h"

namespace Norix {
namespace {

using Tree = Bvh<Pos>;

// The same seed gives the same triangles on every call within one build, so a test needs to name
// no more than a seed. Edge components stay within 0.5 while corners spread over 20 units by
// default, which keeps the boxes small against the scene.
Stack<TriangleGeometry> randomTriangles(int32_t n, uint32_t seed, float spread = 10.0f) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> at(-spread, spread), edge(-0.5f, 0.5f);
    Stack<TriangleGeometry> triangles;
    for (int32_t i = 0; i < n; ++i) {
        triangles.add(TriangleGeometry{Pos(at(random), at(random), at(random)),
                                       Dir(edge(random), edge(random), edge(random)),
                                       Dir(edge(random), edge(random), edge(random))});
    }
    return triangles;
}

// The squared distance to the nearest vertex, from the same vertex values
// as the boxes, so never below the box distance.
struct VertexDistance {
    // Held by reference, so the triangles must outlive the functor and keep the order the tree was
    // built from.
    const Stack<TriangleGeometry>& triangles;
    float operator()(int32_t i, const Pos& p) const {
        const TriangleGeometry& t = triangles[i];
        const Float4 a = t.point - p, b = (t.point + t.dir1) - p, c = (t.point + t.dir2) - p;
        // std::min keeps its first argument when the comparison fails, so a triangle with a NaN
        // corner gives NaN, which is not below any running best. An overflowing edge gives
        // infinity and loses to a finite vertex.
        return std::min(std::min(dot3(a, a), dot3(b, b)), dot3(c, c));
    }
};

// Two trees are the same when they hold the same leaves in the same places.
bool sameSubtree(const Tree& a, int32_t na, const Tree& b, int32_t nb) {
    const Tree::Node& x = a.nodes()[na];
    const Tree::Node& y = b.nodes()[nb];
    if (!(x.box.min == y.box.min) || !(x.box.max == y.box.max))
        return false;
    // A negative code marks a leaf. Settling this first keeps the recursion from following a leaf
    // code as a node number.
    if ((x.code < 0) != (y.code < 0))
        return false;
    if (x.code < 0)
        return x.code == y.code;
    // An inner code is the number of the first child, with the second right after it. The numbers
    // themselves are not compared, so two builds may store their nodes in different orders and
    // still match.
    return sameSubtree(a, x.code, b, y.code) && sameSubtree(a, x.code + 1, b, y.code + 1);
}

// The first call starts all three schedulers, whatever count it asks for, and the tests share them
// until the program ends. A count other than 1 or 4 gets the eight workers.
Scheduler& schedulerOf(int32_t workers) {
    static Scheduler four(String(u"bvh test 4"), SchedulerWorkerThreadPriority::Normal, 4);
    static Scheduler eight(String(u"bvh test 8"), SchedulerWorkerThreadPriority::Normal, 8);
    static Scheduler one(String(u"bvh test 1"), SchedulerWorkerThreadPriority::Normal, 1);
    return workers == 1 ? one : (workers == 4 ? four : eight);
}

TEST(Bvh, OnePrimitiveIsARootLeaf) {
    Tree tree;
    tree.build(randomTriangles(1, 1), 1, schedulerOf(4));
    ASSERT_EQ(tree.nodes().size(), 1);
    EXPECT_EQ(uint32_t(tree.nodes()[0].code), Tree::kLastInLeaf);
    ASSERT_EQ(tree.indices().size(), 1);
    // Primitive 0 with the flag set: a leaf's run of words stores no length, its last word carries
    // the flag instead.
    EXPECT_EQ(tree.indices()[0], Tree::kLastInLeaf);
}

TEST(Bvh, NoPrimitivesAnswerNone) {
    Tree tree;
    tree.build(Stack<EdgeGeometry>(), 3);
    ASSERT_EQ(tree.nodes().size(), 1);
    EXPECT_EQ(uint32_t(tree.nodes()[0].code), Tree::kLastInLeaf);
    // A box that starts at infinity lies beyond any finite limit, so a query has no reason to open
    // this leaf, which has no index word to read.
    EXPECT_EQ(tree.nodes()[0].box.min[0], std::numeric_limits<float>::infinity());
    EXPECT_TRUE(tree.indices().isEmpty());
    // The functor answers 0 for whatever it is asked, so a single visit would show. The limit of 5
    // coming back with index -1 means nothing was visited.
    const Tree::Nearest nearest =
        tree.findNearestRecord(Pos(0, 0, 0), [](int32_t, const Pos&) { return 0.0f; }, 0.0f, 5.0f);
    EXPECT_EQ(nearest.distance2, 5.0f);
    EXPECT_EQ(nearest.index, -1);
    Tree::Intersections leaves = tree.getIntersectingRecords(LimitedRay{Pos(0, 0, 0), Dir(1, 0, 0), 0.0f, 1e30f});
    EXPECT_EQ(leaves.next(), nullptr);
    Tree parallel;
    parallel.build(Stack<TriangleGeometry>(), 1, schedulerOf(4));
    EXPECT_EQ(parallel.findNearestRecord(Pos(0, 0, 0), [](int32_t, const Pos&) { return 0.0f; }, 0.0f, 5.0f).index,
              -1);
}

TEST(Bvh, TwoPrimitivesOnEightWorkersFinishBreadthFirst) {
    Tree tree;
    tree.build(randomTriangles(2, 2), 1, schedulerOf(8));
    ASSERT_EQ(tree.nodes().size(), 3);
    // The children are nodes 1 and 2. With one primitive in each, both index words below end a
    // leaf and carry the flag.
    EXPECT_EQ(tree.nodes()[0].code, 1);
    EXPECT_LT(tree.nodes()[1].code, 0);
    EXPECT_LT(tree.nodes()[2].code, 0);
    EXPECT_EQ(tree.indices()[0] & Tree::kLastInLeaf, Tree::kLastInLeaf);
    EXPECT_EQ(tree.indices()[1] & Tree::kLastInLeaf, Tree::kLastInLeaf);
}

TEST(Bvh, SerialAndParallelBuildsGiveTheSameTree) {
    const Stack<TriangleGeometry> triangles = randomTriangles(5000, 3);
    for (int32_t workers : {1, 4, 8}) {
        for (int32_t leafSize : {1, 3}) {
            Stack<Tree::Record> records;
            for (int32_t i = 0; i < triangles.size(); ++i)
                records.add(Tree::Record{uint32_t(i), boundingBoxOf(triangles[i])});
            Tree serial, parallel;
            serial.buildSerial(records, leafSize);
            parallel.buildParallel(records, leafSize, schedulerOf(workers));
            ASSERT_EQ(serial.nodes().size(), parallel.nodes().size());
            ASSERT_EQ(serial.indices().size(), parallel.indices().size());
            // The words are compared with their flags, so leaves must also end at the same
            // positions.
            for (int32_t i = 0; i < serial.indices().size(); ++i)
                ASSERT_EQ(serial.indices()[i], parallel.indices()[i]) << i;
            EXPECT_TRUE(sameSubtree(serial, 0, parallel, 0)) << workers << " workers, leaves of " << leafSize;
        }
    }
}

TEST(Bvh, EveryPrimitiveInExactlyOneLeafWithinTheDepthBound) {
    const Stack<TriangleGeometry> triangles = randomTriangles(3001, 4);
    Tree tree;
    tree.build(triangles, 1, schedulerOf(4));
    std::multiset<uint32_t> seen;
    for (uint32_t word : tree.indices())
        seen.insert(word & ~Tree::kLastInLeaf);
    // The multiset counts all words and the set counts distinct ones; both at 3001 means no index
    // is listed twice.
    EXPECT_EQ(seen.size(), 3001u);
    EXPECT_EQ(std::set<uint32_t>(seen.begin(), seen.end()).size(), 3001u);
    // ceil(log2 3001) = 12 levels at most.
    const std::function<int(int32_t)> depth = [&](int32_t node) -> int {
        const int32_t code = tree.nodes()[node].code;
        return code < 0 ? 0 : 1 + std::max(depth(code), depth(code + 1));
    };
    // Halving by count, rounding up, goes 1501, 751, 376, 188, 94, 47, 24, 12, 6, 3, 2, 1: twelve
    // splits.
    EXPECT_LE(depth(0), 12);
}

TEST(Bvh, NearestMatchesBruteForce) {
    for (uint32_t seed : {5u, 6u}) {
        const Stack<TriangleGeometry> triangles = randomTriangles(2000, seed);
        Tree tree;
        tree.build(triangles, 1, schedulerOf(4));
        const VertexDistance distance{triangles};
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> at(-14.0f, 14.0f);
        for (int32_t q = 0; q < 300; ++q) {
            const Pos p(at(random), at(random), at(random));
            // The same squared limit as the query gets, so both ignore triangles 2 units away or
            // farther.
            float best = 4.0f;
            int32_t bestIndex = -1;
            for (int32_t i = 0; i < triangles.size(); ++i) {
                if (distance(i, p) < best) {
                    best = distance(i, p);
                    bestIndex = i;
                }
            }
            // A squared distance cannot reach -1, so the early exit stays out of play and the
            // search runs to its end.
            const Tree::Nearest got = tree.findNearestRecord(p, distance, -1.0f, 4.0f);
            EXPECT_EQ(got.distance2, best);
            // Triangles may tie, and the tree may meet them in another order than the loop, so the
            // index is judged by its distance.
            if (bestIndex < 0)
                EXPECT_EQ(got.index, -1);
            else
                EXPECT_EQ(distance(got.index, p), best);
        }
    }
}

TEST(Bvh, EarlyExitReturnsAtOnce) {
    const Stack<TriangleGeometry> triangles = randomTriangles(100, 8);
    Tree tree;
    tree.build(triangles, 1, schedulerOf(4));
    int32_t calls = 0;
    const VertexDistance distance{triangles};
    const auto counting = [&](int32_t i, const Pos& p) {
        ++calls;
        return distance(i, p);
    };
    // The query point is a corner of triangle 42, so its distance is exactly 0 and meets the exit
    // threshold.
    const Tree::Nearest got = tree.findNearestRecord(triangles[42].point, counting, 0.0f, 1e30f);
    EXPECT_EQ(got.index, 42);
    EXPECT_EQ(got.distance2, 0.0f);
    EXPECT_LT(calls, 100);
}

TEST(Bvh, RayLeavesAreTheBoxesTheRayCrosses) {
    const Stack<TriangleGeometry> triangles = randomTriangles(2000, 9);
    Tree tree;
    tree.build(triangles, 1, schedulerOf(4));
    std::mt19937 random(9);
    std::uniform_real_distribution<float> at(-12.0f, 12.0f);
    for (int32_t r = 0; r < 100; ++r) {
        // The zero z makes the inverse direction infinite on that axis. Odd rays end at 0.5, so
        // their length rejects boxes too.
        const LimitedRay ray{Pos(at(random), at(random), at(random)), Dir(at(random), at(random), 0.0f), 0.1f,
                             r % 2 ? 0.5f : 1e30f};
        const Dir inverse(Float4(1.0f) / ray.direction);
        std::set<int32_t> expected, got;
        for (int32_t i = 0; i < triangles.size(); ++i) {
            // With one primitive per leaf, the leaf box is the triangle's box. Larger leaves would
            // also return neighbours the ray misses.
            if (Tree::crosses(boundingBoxOf(triangles[i]), ray, inverse))
                expected.insert(i);
        }
        Tree::Intersections leaves = tree.getIntersectingRecords(ray);
        while (const uint32_t* word = leaves.next()) {
            // The flag is the loop's one way out, so each leaf returned must end in a flagged
            // word.
            for (;; ++word) {
                got.insert(int32_t(*word & ~Tree::kLastInLeaf));
                if (*word & Tree::kLastInLeaf)
                    break;
            }
        }
        EXPECT_EQ(got, expected) << r;
    }
}

TEST(Bvh, RayOnAPlaneOfAZeroDirectionNeverRejected) {
    const BoundingBox<Pos> box{Pos(0, 0, 0), Pos(1, 1, 1)};
    // x is 0 on the box's own face, so the slab test multiplies 0 by infinity and gets NaN, which
    // must not count as a miss.
    const LimitedRay onPlane{Pos(0, -1, 0.5f), Dir(0, 1, 0), 0.0f, 10.0f};
    EXPECT_TRUE(Tree::crosses(box, onPlane, Dir(Float4(1.0f) / onPlane.direction)));
    const LimitedRay beside{Pos(-0.5f, -1, 0.5f), Dir(0, 1, 0), 0.0f, 10.0f};
    EXPECT_FALSE(Tree::crosses(box, beside, Dir(Float4(1.0f) / beside.direction)));
    // The ray needs t = 1 to climb from y = -1 to the box but ends at 0.5.
    const LimitedRay tooShort{Pos(0.5f, -1, 0.5f), Dir(0, 1, 0), 0.0f, 0.5f};
    EXPECT_FALSE(Tree::crosses(box, tooShort, Dir(Float4(1.0f) / tooShort.direction)));
}

TEST(Bvh, DegenerateInputBuildsAndAnswers) {
    Stack<TriangleGeometry> triangles = randomTriangles(64, 10);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    triangles[3].point = Pos(nan, 0, 0);
    triangles[7].dir1 = Dir(3e38f, -3e38f, 0);
    // Twenty identical boxes leave no position that could separate them, so the build has to split
    // them by some other means or order.
    for (int32_t i = 10; i < 30; ++i)
        triangles[i] = TriangleGeometry{Pos(1, 1, 1), Dir(), Dir()}; // all in one point
    Tree tree;
    tree.build(triangles, 0, schedulerOf(4)); // a leaf size below 1 counts as 1
    EXPECT_EQ(tree.indices().size(), 64);
    const Tree::Nearest got = tree.findNearestRecord(Pos(1, 1, 1), VertexDistance{triangles}, 0.0f, 1e30f);
    EXPECT_EQ(got.distance2, 0.0f);
    // All twenty collapsed triangles tie at distance 0, so any index from 10 to 29 is right.
    EXPECT_GE(got.index, 10);
    EXPECT_LT(got.index, 30);
}

} // namespace
} // namespace Norix
