#pragma once
// A bounding-volume hierarchy over primitives in 3-D space, two children per
// interior node, split at the median of the box centres on the longest
// axis. Built once (triangles in parallel on the task scheduler, edges on
// the calling thread), then only read, by any number of threads at once.
// It answers the nearest primitive to a point under a caller's squared
// distance, and the leaves whose boxes a limited ray crosses.
//
// The median split keeps every leaf at most ceil(log2 n) <= 31 levels below
// the root, so the queries' fixed stacks (kStackSize entries on the caller's
// frame, no allocation) can never fill. A hierarchy over no primitives
// answers every query as "none".

#include <cstdint>

#include "NorixLib/base/Stack.h"
#include "NorixLib/geometry/BoundingBox.h"
#include "NorixLib/geometry/Vector3.h"
#include "Tintwork/Export.h"
#include "Tintwork/maps/BvhPrimitives.h"

namespace Norix {

class Scheduler;

/// A ray limited to [tMin, tMax]; the direction need not be normalised.
struct LimitedRay {
    Pos origin;
    Dir direction;
    float tMin = 0.0f;
    float tMax = 0.0f;
};

template <class P>
class Bvh;

template <>
class TINTWORK_API Bvh<Pos> {
public:
    /// Set on the index word that ends a leaf, and on a leaf's node code.
    static constexpr uint32_t kLastInLeaf = 0x80000000u;
    static constexpr int32_t kStackSize = 300;

    /// One per primitive while the tree is built: its index in the caller's list and its box.
    struct Record {
        uint32_t index;
        BoundingBox<Pos> box;
    };
    /// Code >= 0: interior, children at code and code + 1. Code < 0: a leaf
    /// whose first index word is at (code & 0x7fffffff).
    struct Node {
        int32_t code;
        BoundingBox<Pos> box;
    };
    /// The nearest primitive's squared distance and index (-1: none).
    struct Nearest {
        float distance2;
        int32_t index;
    };

    /// The leaves a ray crosses, one at a time: next() gives the leaf's first
    /// index word (walk until the word with kLastInLeaf), null at the end.
    class TINTWORK_API Intersections {
    public:
        Intersections(const Bvh& bvh, const LimitedRay& ray);
        const uint32_t* next();

    private:
        const Bvh& m_bvh;
        LimitedRay m_ray;
        Dir m_inverse;
        int32_t m_stack[kStackSize];
        int32_t m_count = 0;
    };

    /// The parallel form over triangles, on the calling worker's scheduler
    /// or the high-priority one.
    void build(const Stack<TriangleGeometry>& triangles, int32_t maxLeafSize);
    void build(const Stack<TriangleGeometry>& triangles, int32_t maxLeafSize, Scheduler& scheduler);
    /// The serial form over edges.
    void build(const Stack<EdgeGeometry>& edges, int32_t maxLeafSize);

    /// The two forms over prepared records (index words 0 to n - 1). A
    /// maximum leaf size below 1 counts as 1.
    void buildSerial(Stack<Record> records, int32_t maxLeafSize);
    void buildParallel(Stack<Record> records, int32_t maxLeafSize, Scheduler& scheduler);

    /// The primitive nearest to the point by distance2(index, point), closer
    /// than maxDistance2; returns {earlyExit2, index} at once for one no
    /// farther than earlyExit2, and {maxDistance2, -1} when none is closer.
    /// Among equally distant primitives the first one met wins.
    template <class Distance2>
    Nearest findNearestRecord(const Pos& point, const Distance2& distance2, float earlyExit2,
                              float maxDistance2) const;

    Intersections getIntersectingRecords(const LimitedRay& ray) const { return Intersections(*this, ray); }

    const Stack<uint32_t>& indices() const { return m_indices; }
    const Stack<Node>& nodes() const { return m_nodes; }

    /// Squared distance from the point to the box (0 inside).
    static float boxDistance2(const BoundingBox<Pos>& box, const Pos& point) {
        const Float4 d = max(max(box.min - point, point - box.max), Float4(0.0f));
        return dot3(d, d);
    }
    /// Whether a ray crosses the box within [tMin, tMax]; inverse = 1 / direction.
    static bool crosses(const BoundingBox<Pos>& box, const LimitedRay& ray, const Dir& inverse);

private:
    void finish(const Stack<Record>& records);

    Stack<uint32_t> m_indices;
    Stack<Node> m_nodes;
};

template <class Distance2>
Bvh<Pos>::Nearest Bvh<Pos>::findNearestRecord(const Pos& point, const Distance2& distance2, float earlyExit2,
                                              float maxDistance2) const {
    if (m_indices.isEmpty())
        return {maxDistance2, -1};
    struct Pending {
        int32_t code;
        float distance2;
    };
    Pending stack[kStackSize];
    int32_t count = 0;
    float best = maxDistance2;
    int32_t bestIndex = -1;
    Pending current{m_nodes[0].code, 0.0f};
    for (;;) {
        if (current.distance2 < best) {
            if (current.code >= 0) {
                const Node& first = m_nodes[current.code];
                const Node& second = m_nodes[current.code + 1];
                const float d0 = boxDistance2(first.box, point);
                const float d1 = boxDistance2(second.box, point);
                Pending later;
                if (d0 >= d1) {
                    later = {first.code, d0};
                    current = {second.code, d1};
                } else {
                    later = {second.code, d1};
                    current = {first.code, d0};
                }
                // The depth bound keeps this from ever failing; see the file comment.
                if (count < kStackSize)
                    stack[count++] = later;
                continue;
            }
            const uint32_t* word = m_indices.data() + (uint32_t(current.code) & ~kLastInLeaf);
            for (;; ++word) {
                const int32_t primitive = int32_t(*word & ~kLastInLeaf);
                const float d2 = distance2(primitive, point);
                if (d2 < best) {
                    best = d2;
                    bestIndex = primitive;
                    if (d2 <= earlyExit2)
                        return {earlyExit2, primitive};
                }
                if (*word & kLastInLeaf)
                    break;
            }
        }
        if (count == 0)
            return {best, bestIndex};
        current = stack[--count];
    }
}

} // namespace Norix
