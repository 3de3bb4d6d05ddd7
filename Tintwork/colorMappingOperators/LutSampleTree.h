#pragma once
// A k-d tree over the output colours of a forward 3D table, alive only while
// its inverse is built: leaves of at most 20 points (identical points up to
// 126), splits at the box midpoint while that separates the points, else at
// the median; searches keep the nearest points within a shrinking radius
// and pass over nodes whose bounds lie no nearer than the worst point kept.

#include <cstdint>
#include <vector>

#include "NorixLib/geometry/Color.h"

namespace Norix {

class LutSampleTree {
public:
    struct Found {
        int32_t index;     ///< the sample's index in the forward table
        float distance2;   ///< squared distance over red, green and blue
    };

    explicit LutSampleTree(const Rgb* samples, int32_t count);

    /// Up to `capacity` nearest points strictly within `radius` of q, appended
    /// to a max-heap on distance2 of `count` entries; answers the new count.
    /// `visited`, when given, grows by the number of nodes searched.
    int32_t findNearest(const Rgb& q, float radius, int32_t capacity, Found* results, int32_t count,
                        int64_t* visited = nullptr) const;

private:
    struct Point {
        float c[3];
        int32_t index;
    };
    struct Node {
        float split = 0;      ///< inner: split value
        int32_t second = -1;  ///< inner: index of the second child; leaf: -1
        int32_t axis = 0;     ///< inner: 0 red, 1 green, 2 blue
        int32_t first = 0;    ///< leaf: first point
        int32_t count = 0;    ///< leaf: number of points
        float lo[3] = {}, hi[3] = {}; ///< bounds of its points
    };

    void build(int32_t start, int32_t end, float boxMin[3], float boxMax[3], int32_t run, int32_t depth);
    static float boxDistance2(const float q[3], const float lo[3], const float hi[3]);

    std::vector<Point> m_points;
    std::vector<Node> m_nodes;
    float m_min[3] = {}, m_max[3] = {};
    static constexpr int32_t kMaxLeafSize = 20;
    static constexpr int32_t kMaxMidpointDepth = 48;
    /// Midpoint levels plus median levels of at most 2^31 points.
    static constexpr int32_t kMaxDepth = kMaxMidpointDepth + 34;
};

} // namespace Norix
