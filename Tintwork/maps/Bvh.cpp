/*
 * Builds the tree by reordering a list of records in place, and finds the leaves a ray reaches.
 * Both build forms put a root over all records, split ranges with splitEntry and end with finish,
 * which copies the reordered index words out. The parallel form opens the top of the tree on the
 * calling thread, gives each worker one open range, then joins the private node lists. Nodes name
 * their children and records by position, so a growing list breaks no link. A ray query keeps its
 * own stack and only reads the tree.
 */
#include "Tintwork/maps/Bvh.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "NorixLib/thread/ParallelFor.h"
#include "NorixLib/thread/Scheduler.h"

namespace Norix {
namespace {

using Record = Bvh<Pos>::Record;
using Node = Bvh<Pos>::Node;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A range of records still to split, and the node it belongs to.
struct SplitEntry {
    int32_t node;
    int32_t begin;
    int32_t end;
};

// Inside out on purpose: the first box merged in replaces both corners, so enclose needs no
// special case for its first record.
BoundingBox<Pos> emptyBox() { return {Pos(Float4(kInfinity)), Pos(Float4(-kInfinity))}; }

BoundingBox<Pos> enclose(const Record* records, int32_t begin, int32_t end) {
    BoundingBox<Pos> box = emptyBox();
    for (int32_t i = begin; i < end; ++i) {
        box.min = Pos(min(box.min, records[i].box.min));
        box.max = Pos(max(box.max, records[i].box.max));
    }
    return box;
}

// Equal extents favour the later axis.
int32_t longestAxis(const BoundingBox<Pos>& box) {
    const Float4 e = box.max - box.min;
    const float ex = e[0], ey = e[1], ez = e[2];
    if (ex > ey)
        return ex > ez ? 0 : 2;
    return ey > ez ? 1 : 2;
}

// Twice the box centre on the axis.
float splitKey(const Record& r, int32_t axis) { return r.box.min[axis] + r.box.max[axis]; }

// Splits one entry at the median, or makes its node a leaf; the two halves
// are handed to `emit`, first half first.
template <class Emit>
void splitEntry(Record* records, Stack<Node>& nodes, const SplitEntry& entry, int32_t maxLeafSize, Emit emit) {
    const int32_t begin = entry.begin;
    const int32_t end = entry.end;
    if (end - begin > maxLeafSize) {
        const int32_t axis = longestAxis(nodes[entry.node].box);
        // The range holds at least two records here, so neither half is empty, even when all
        // centres coincide. With a leaf size of 2, five records split into 2 and 3, and the 3 into
        // 1 and 2.
        const int32_t mid = begin + (end - begin) / 2;
        std::nth_element(records + begin, records + mid, records + end, [axis](const Record& a, const Record& b) {
            return splitKey(a, axis) < splitKey(b, axis);
        });
        // Taken before the two adds, so it is the first child's position; the second must follow
        // directly, as only one position is stored.
        const int32_t t = nodes.size();
        nodes[entry.node].code = t;
        nodes.add(Node{0, enclose(records, begin, mid)});
        nodes.add(Node{0, enclose(records, mid, end)});
        emit(SplitEntry{t, begin, mid});
        emit(SplitEntry{t + 1, mid, end});
    } else {
        // The top bit makes the code negative, which marks a leaf: a range starting at 6 gives
        // 0x80000006.
        nodes[entry.node].code = int32_t(uint32_t(begin) | Bvh<Pos>::kLastInLeaf);
        // Only a root over no records has an empty range, and then there is no last record to
        // mark. The mark shares the word with the primitive's index, which must therefore stay
        // below 2^31.
        if (end > begin)
            records[end - 1].index |= Bvh<Pos>::kLastInLeaf;
    }
}

// Splits until no entry is left, second halves first.
void splitSerially(Record* records, Stack<Node>& nodes, const SplitEntry& root, int32_t maxLeafSize) {
    Stack<SplitEntry> pending;
    pending.add(root);
    while (!pending.isEmpty()) {
        // A copy, because the pop and the adds during the split change the storage it came from.
        const SplitEntry entry = pending.back();
        pending.pop();
        splitEntry(records, nodes, entry, maxLeafSize, [&pending](const SplitEntry& e) { pending.add(e); });
    }
}

// The root node over all records, with a box enclosing them.
void startTree(const Stack<Record>& records, Stack<Node>& nodes) {
    nodes.clear();
    nodes.add(Node{0, enclose(records.data(), 0, records.size())});
}

template <class Primitive>
Stack<Record> recordsOf(const Stack<Primitive>& primitives) {
    Stack<Record> records;
    records.reserve(primitives.size());
    for (int32_t i = 0; i < primitives.size(); ++i)
        records.add(Record{uint32_t(i), boundingBoxOf(primitives[i])});
    return records;
}

} // namespace

void Bvh<Pos>::finish(const Stack<Record>& records) {
    // Must run after all splitting: only then does the record order match the positions stored in
    // the leaves, and only then are the end marks set.
    m_indices.resize(records.size());
    for (int32_t i = 0; i < records.size(); ++i)
        m_indices[i] = records[i].index;
}

void Bvh<Pos>::buildSerial(Stack<Record> records, int32_t maxLeafSize) {
    // With a limit of 0, a single record would be split into none and one again and again, without
    // end.
    maxLeafSize = std::max(maxLeafSize, int32_t(1));
    startTree(records, m_nodes);
    splitSerially(records.data(), m_nodes, SplitEntry{0, 0, records.size()}, maxLeafSize);
    finish(records);
}

void Bvh<Pos>::buildParallel(Stack<Record> records, int32_t maxLeafSize, Scheduler& scheduler) {
    maxLeafSize = std::max(maxLeafSize, int32_t(1));
    startTree(records, m_nodes);
    const int32_t workers = std::max(scheduler.parallelWorkerThreadsCount(), int32_t(1));

    // Breadth first on this thread until there is one subtree per worker.
    Stack<SplitEntry> queue;
    queue.add(SplitEntry{0, 0, records.size()});
    int32_t head = 0;
    // A split takes one entry and adds two, a leaf takes one and adds none, so the open count
    // moves by one and cannot jump past the worker count. With 4 workers it may go 1, 2, 3, 4; a
    // small tree drains to 0 instead and is then already complete.
    while (queue.size() - head >= 1 && queue.size() - head < workers) {
        const SplitEntry entry = queue[head++];
        splitEntry(records.data(), m_nodes, entry, maxLeafSize, [&queue](const SplitEntry& e) { queue.add(e); });
    }
    if (queue.size() - head == workers) {
        // Each job builds its subtree into a private node list over its own record range.
        Stack<Stack<Node>> subtrees;
        subtrees.resize(workers);
        Record* shared = records.data();
        // These pointers hold only while the queue and m_nodes do not grow, so nodes are appended
        // only after the jobs have ended. The jobs' record ranges do not overlap, which lets them
        // reorder the shared array without locks.
        const SplitEntry* entries = queue.data() + head;
        const Node* globalNodes = m_nodes.data();
        const auto job = [&](int32_t i) {
            Stack<Node>& local = subtrees[i];
            local.add(globalNodes[entries[i].node]);
            splitSerially(shared, local, SplitEntry{0, entries[i].begin, entries[i].end}, maxLeafSize);
        };
        if (workers == 1)
            job(0);
        else
            Detail::parallelFor<int32_t>(0, workers, 1, TaskPriority::Normal, scheduler, job);

        for (int32_t i = 0; i < workers; ++i) {
            Stack<Node>& local = subtrees[i];
            const int32_t g = m_nodes.size();
            for (Node& node : local) {
                // Local node 0 goes into the slot its parent already refers to, so local node k
                // lands at g + k - 1: with g = 7, child code 1 becomes 7. Leaf codes are positions
                // in the shared records and stay as they are.
                if (node.code >= 0)
                    node.code += g - 1;
            }
            m_nodes[entries[i].node] = local[0];
            for (int32_t k = 1; k < local.size(); ++k)
                m_nodes.add(local[k]);
        }
    }
    finish(records);
}

void Bvh<Pos>::build(const Stack<TriangleGeometry>& triangles, int32_t maxLeafSize) {
    Scheduler* worker = Scheduler::getWorkerThreadScheduler();
    build(triangles, maxLeafSize, worker ? *worker : Scheduler::highPriorityInstance());
}

void Bvh<Pos>::build(const Stack<TriangleGeometry>& triangles, int32_t maxLeafSize, Scheduler& scheduler) {
    buildParallel(recordsOf(triangles), maxLeafSize, scheduler);
}

void Bvh<Pos>::build(const Stack<EdgeGeometry>& edges, int32_t maxLeafSize) {
    buildSerial(recordsOf(edges), maxLeafSize);
}

bool Bvh<Pos>::crosses(const BoundingBox<Pos>& box, const LimitedRay& ray, const Dir& inverse) {
    float exit = kInfinity;
    float entry = -kInfinity;
    for (int32_t axis = 0; axis < 3; ++axis) {
        // A negative direction meets the max plane first, hence the min and max of the pair below.
        // For a box from 1 to 3, origin 0 and direction 2, the inverse 0.5 gives 0.5 and 1.5.
        const float t1 = (box.min[axis] - ray.origin[axis]) * inverse[axis];
        const float t2 = (box.max[axis] - ray.origin[axis]) * inverse[axis];
        // 0 times infinity (an origin on a plane of a zero direction
        // component) never rejects: +inf for the exit, -inf for the entry.
        const bool undefined = std::isnan(t1) || std::isnan(t2);
        exit = std::min(exit, undefined ? kInfinity : std::max(t1, t2));
        entry = std::max(entry, undefined ? -kInfinity : std::min(t1, t2));
    }
    return exit >= entry && entry <= ray.tMax && exit >= ray.tMin;
}

Bvh<Pos>::Intersections::Intersections(const Bvh& bvh, const LimitedRay& ray)
    : m_bvh(bvh), m_ray(ray),
      m_inverse(Float4(1.0f) / ray.direction) {
    // The index list is tested rather than the nodes, since a build over no records still leaves a
    // root node. Nodes are pushed only once their box has passed the test, so next need not repeat
    // it.
    if (!bvh.m_indices.isEmpty() && crosses(bvh.m_nodes[0].box, m_ray, m_inverse))
        m_stack[m_count++] = 0;
}

const uint32_t* Bvh<Pos>::Intersections::next() {
    // The stack keeps its state between calls, so each call resumes where the last one stopped.
    // The second child is popped first, and leaves come in tree order, not sorted along the ray.
    while (m_count > 0) {
        const Node& node = m_bvh.m_nodes[m_stack[--m_count]];
        if (node.code < 0)
            return m_bvh.m_indices.data() + (uint32_t(node.code) & ~kLastInLeaf);
        // The depth bound keeps these pushes within the stack; see the header.
        for (int32_t child = node.code; child <= node.code + 1; ++child) {
            if (m_count < kStackSize && crosses(m_bvh.m_nodes[child].box, m_ray, m_inverse))
                m_stack[m_count++] = child;
        }
    }
    return nullptr;
}

} // namespace Norix
