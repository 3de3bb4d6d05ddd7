// Building and searching the sample tree of a 3D inverse.

#include "Tintwork/colorMappingOperators/LutSampleTree.h"

#include <algorithm>
#include <cmath>

namespace Norix {
namespace {

/// The axis of the largest extent; ties go to the later axis.
int32_t largestAxis(const float extent[3]) {
    if (extent[0] > extent[1]) {
        return extent[2] >= extent[0] ? 2 : 0;
    }
    return extent[2] >= extent[1] ? 2 : 1;
}

// The heap keeps the largest distance at index 0, so the worst result kept is found at once. This
// restores that order after an entry was appended at i.
void siftUp(LutSampleTree::Found* heap, int32_t i) {
    while (i > 0) {
        const int32_t parent = (i - 1) / 2;
        if (heap[parent].distance2 >= heap[i].distance2) {
            break;
        }
        std::swap(heap[parent], heap[i]);
        i = parent;
    }
}

// Restores the order after the root was replaced, swapping with the larger child so that the new
// parent is not below its sibling.
void siftDown(LutSampleTree::Found* heap, int32_t count) {
    int32_t i = 0;
    for (;;) {
        const int32_t l = 2 * i + 1, r = l + 1;
        int32_t largest = i;
        if (l < count && heap[l].distance2 > heap[largest].distance2) largest = l;
        if (r < count && heap[r].distance2 > heap[largest].distance2) largest = r;
        if (largest == i) {
            return;
        }
        std::swap(heap[i], heap[largest]);
        i = largest;
    }
}

} // namespace

// Copies the samples with their original index, because build reorders the points and findNearest
// must answer in the caller's numbering. A count of zero or less builds no node, and searches then
// find nothing.
LutSampleTree::LutSampleTree(const Rgb* samples, int32_t count) {
    m_points.resize(size_t(std::max(count, 0)));
    for (int32_t k = 0; k < count; ++k) {
        m_points[size_t(k)] = Point{{samples[k].r, samples[k].g, samples[k].b}, k};
    }
    for (int a = 0; a < 3; ++a) {
        m_min[a] = INFINITY;
        m_max[a] = -INFINITY;
        for (const Point& p : m_points) {
            m_min[a] = std::min(m_min[a], p.c[a]);
            m_max[a] = std::max(m_max[a], p.c[a]);
        }
    }
    if (!m_points.empty()) {
        float boxMin[3] = {m_min[0], m_min[1], m_min[2]}, boxMax[3] = {m_max[0], m_max[1], m_max[2]};
        build(0, count, boxMin, boxMax, 0, 0);
    }
}

// Appends the subtree of the points from start up to end in preorder: a node, its whole left
// subtree, then its right one. The left child thus sits right after its parent, and only second
// has to be stored. run counts the peeled splits directly above.
void LutSampleTree::build(int32_t start, int32_t end, float boxMin[3], float boxMax[3], int32_t run, int32_t depth) {
    const int32_t n = end - start;
    float extent[3] = {boxMax[0] - boxMin[0], boxMax[1] - boxMin[1], boxMax[2] - boxMin[2]};
    int32_t axis = largestAxis(extent);
    bool identical = false;
    if (n > kMaxLeafSize) {
        for (int attempt = 0;; ++attempt) {
            // Looks for an axis on which the points differ, largest extent first; a flat axis has
            // its extent zeroed so that another can be chosen. After three flat tries the points
            // count as identical.
            const float last = m_points[size_t(end - 1)].c[axis];
            const bool flat = std::all_of(m_points.begin() + start, m_points.begin() + end,
                                          [&](const Point& p) { return p.c[axis] == last; });
            if (!flat) {
                break;
            }
            if (attempt == 2) {
                identical = true;
                break;
            }
            extent[axis] = 0;
            axis = largestAxis(extent);
        }
    }
    // Points at one place gain nothing from a split, so up to 126 of them may share a leaf. A
    // larger pile over kMaxLeafSize is halved by position below, 200 into 100 and 100.
    if (n <= kMaxLeafSize || (identical && n < 127)) {
        Node leaf;
        leaf.first = start;
        leaf.count = n;
        for (int a = 0; a < 3; ++a) {
            leaf.lo[a] = INFINITY;
            leaf.hi[a] = -INFINITY;
            for (int32_t i = start; i < end; ++i) {
                leaf.lo[a] = std::min(leaf.lo[a], m_points[size_t(i)].c[a]);
                leaf.hi[a] = std::max(leaf.hi[a], m_points[size_t(i)].c[a]);
            }
        }
        m_nodes.push_back(leaf);
        return;
    }
    float split = (boxMin[axis] + boxMax[axis]) * 0.5f;
    int32_t p = 0;
    int32_t nextRun = 0;
    float boundary = split;
    auto coordinate = [axis](const Point& point) { return point.c[axis]; };
    // Past kMaxMidpointDepth the splits are medians, so the depth stays bounded
    // (and the search's stack with it) whatever the spacing of the points.
    if (!identical && run <= 5 && depth < kMaxMidpointDepth) {
        const auto middle = std::partition(m_points.begin() + start, m_points.begin() + end,
                                           [&](const Point& point) { return coordinate(point) <= split; });
        p = int32_t(middle - m_points.begin());
        if (p == start || p == end) {
            // Every point on one side: peel off the extreme point.
            const auto less = [&](const Point& a, const Point& b) { return coordinate(a) < coordinate(b); };
            // With a box from 0 to 10 and points from 8 to 9, the midpoint 5 leaves the left side
            // empty, so the point at 8 goes there alone and becomes the split. Either way p ends
            // strictly between start and end, without which the recursion would not stop.
            if (p == start) {
                auto lowest = std::min_element(m_points.begin() + start, m_points.begin() + end, less);
                std::iter_swap(m_points.begin() + start, lowest);
                split = coordinate(m_points[size_t(start)]);
                p = start + 1;
            } else {
                auto highest = std::max_element(m_points.begin() + start, m_points.begin() + end, less);
                std::iter_swap(m_points.begin() + (end - 1), highest);
                split = coordinate(m_points[size_t(end - 1)]);
                p = end - 1;
            }
            nextRun = run + 1;
        }
        boundary = split;
    } else {
        p = (start + end) / 2;
        if (!identical) {
            std::nth_element(m_points.begin() + start, m_points.begin() + p, m_points.begin() + end,
                             [&](const Point& a, const Point& b) { return coordinate(a) < coordinate(b); });
        }
        boundary = coordinate(m_points[size_t(p)]);
    }
    // Kept as an index because the recursive calls grow m_nodes, which may move its elements; a
    // reference is taken only after both have returned.
    const size_t self = m_nodes.size();
    Node inner;
    inner.axis = axis;
    inner.split = split;
    m_nodes.push_back(inner);
    float leftMax[3] = {boxMax[0], boxMax[1], boxMax[2]};
    leftMax[axis] = boundary;
    build(start, p, boxMin, leftMax, nextRun, depth + 1);
    m_nodes[self].second = int32_t(m_nodes.size());
    float rightMin[3] = {boxMin[0], boxMin[1], boxMin[2]};
    rightMin[axis] = boundary;
    build(p, end, rightMin, boxMax, nextRun, depth + 1);
    // An inner node's bounds enclose its children's.
    Node& built = m_nodes[self];
    const Node& left = m_nodes[self + 1];
    const Node& right = m_nodes[size_t(built.second)];
    for (int a = 0; a < 3; ++a) {
        built.lo[a] = std::min(left.lo[a], right.lo[a]);
        built.hi[a] = std::max(left.hi[a], right.hi[a]);
    }
}

// Zero for a point inside the box. For a box from 0 to 1 on each axis and q at (2, 0.5, -1) the
// axes give 1, 0 and 1, so the result is 2.
float LutSampleTree::boxDistance2(const float q[3], const float lo[3], const float hi[3]) {
    float sum = 0;
    for (int a = 0; a < 3; ++a) {
        const float d = std::max({0.0f, lo[a] - q[a], q[a] - hi[a]});
        sum += d * d;
    }
    return sum;
}

// Adds to the count results already in the array, which must be in heap order with the farthest
// first, and returns the new count; the output is in heap order too, not sorted. Only points
// strictly inside the radius count, so a radius of 0 finds nothing. capacity must be at least 1,
// since a full heap has its root overwritten.
int32_t LutSampleTree::findNearest(const Rgb& query, float radius, int32_t capacity, Found* results, int32_t count,
                                   int64_t* visited) const {
    const float q[3] = {query.r, query.g, query.b};
    float r2 = radius * radius;
    if (m_nodes.empty() || !(boxDistance2(q, m_min, m_max) < r2)) {
        return count;
    }
    struct Pending {
        int32_t node;
        float bound;
        float offset[3];
    };
    // Each inner node on the way down pushes at most one far child, so the stack needs no more
    // entries than the tree has levels.
    Pending stack[kMaxDepth];
    int32_t depth = 0;
    Pending current{0, 0, {}};
    for (int a = 0; a < 3; ++a) {
        const float d = std::max({0.0f, m_min[a] - q[a], q[a] - m_max[a]});
        current.offset[a] = d * d;
        current.bound += d * d;
    }
    for (;;) {
        const Node& node = m_nodes[size_t(current.node)];
        // No point of a node lies nearer than its bounds (in floats too:
        // subtraction, squares and sums are monotonic), so a node whose
        // bounds are not nearer than the worst point kept is passed over
        // whole. Coincident points would otherwise be visited one leaf after
        // another at every query.
        if (current.bound < r2 && boxDistance2(q, node.lo, node.hi) < r2) {
            if (visited != nullptr) {
                ++*visited;
            }
            if (node.second >= 0) {
                const int a = node.axis;
                const float d = (node.split - q[a]) * (node.split - q[a]);
                // The query's own side goes first, as near points shrink r2 and let more far sides
                // be dropped.
                const bool secondIsNear = node.split <= q[a];
                const int32_t nearChild = secondIsNear ? node.second : current.node + 1;
                const int32_t farChild = secondIsNear ? current.node + 1 : node.second;
                // Exchanges this axis's share of the bound for the squared distance to the split:
                // a bound of 4 made of 4, 0 and 0, with the split 3 away on the first axis,
                // becomes 9. It is tested here and again after popping, since r2 may have shrunk
                // by then.
                Pending far = current;
                far.node = farChild;
                far.bound = current.bound - current.offset[a] + d;
                far.offset[a] = d;
                if (far.bound < r2) {
                    stack[depth++] = far;
                }
                current.node = nearChild;
                continue;
            }
            for (int32_t i = node.first; i < node.first + node.count; ++i) {
                const Point& point = m_points[size_t(i)];
                const float d0 = point.c[0] - q[0], d1 = point.c[1] - q[1], d2 = point.c[2] - q[2];
                const float dist2 = d0 * d0 + d1 * d1 + d2 * d2;
                if (!(dist2 < r2)) {
                    continue;
                }
                // A full heap gives up its worst entry: with 1 and 4 kept, a new 2 replaces the 4
                // and r2 falls to 2. Until the heap is full r2 stays at the squared radius, as a
                // point inside it is still wanted.
                if (count == capacity) {
                    results[0] = Found{point.index, dist2};
                    siftDown(results, count);
                    r2 = std::min(r2, results[0].distance2);
                } else {
                    results[count] = Found{point.index, dist2};
                    siftUp(results, count);
                    ++count;
                    if (count == capacity) {
                        r2 = std::min(r2, results[0].distance2);
                    }
                }
            }
        }
        if (depth == 0) {
            return count;
        }
        current = stack[--depth];
    }
}

} // namespace Norix
