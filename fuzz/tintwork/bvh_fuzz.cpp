// Builds the hierarchy over arbitrary triangles (degenerate, huge, not a
// number), serially or on two workers, then asks nearest and ray queries.
// Input: one control byte (leaf size 0 to 3, form), then nine floats per
// triangle, at most 4096 triangles. With finite input the nearest query
// must agree with a scan, and every primitive must sit in exactly one leaf.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "NorixLib/thread/Scheduler.h"
#include "Tintwork/maps/Bvh.h"

using namespace Norix;

namespace {

constexpr size_t kMaxTriangles = 4096;

float readFloat(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

Scheduler& workers() {
    static Scheduler scheduler(String(u"bvh fuzz"), SchedulerWorkerThreadPriority::Normal, 2);
    return scheduler;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    ++data;
    --size;
    const size_t count = std::min(size / 36, kMaxTriangles);
    Stack<TriangleGeometry> triangles;
    bool finite = true;
    for (size_t i = 0; i < count; ++i) {
        float v[9];
        for (int k = 0; k < 9; ++k) {
            v[k] = readFloat(data + i * 36 + size_t(k) * 4);
            finite = finite && std::isfinite(v[k]) && std::fabs(v[k]) < 1e15f;
        }
        triangles.add(TriangleGeometry{Pos(v[0], v[1], v[2]), Dir(v[3], v[4], v[5]), Dir(v[6], v[7], v[8])});
    }
    Bvh<Pos> tree;
    const int32_t leafSize = control & 3;
    if (control & 4) {
        tree.build(triangles, leafSize, workers());
    } else {
        Stack<Bvh<Pos>::Record> records;
        for (int32_t i = 0; i < triangles.size(); ++i)
            records.add(Bvh<Pos>::Record{uint32_t(i), boundingBoxOf(triangles[i])});
        tree.buildSerial(records, leafSize);
    }

    std::vector<int> seen(size_t(triangles.size()), 0);
    for (uint32_t word : tree.indices())
        ++seen[word & ~Bvh<Pos>::kLastInLeaf];
    for (int n : seen) {
        if (n != 1)
            std::abort();
    }

    const auto distance = [&](int32_t i, const Pos& p) {
        const TriangleGeometry& t = triangles[i];
        const Float4 a = t.point - p, b = (t.point + t.dir1) - p, c = (t.point + t.dir2) - p;
        return std::min(std::min(dot3(a, a), dot3(b, b)), dot3(c, c));
    };
    for (int32_t q = 0; q < std::min<int32_t>(triangles.size(), 8); ++q) {
        const Pos p(Float4(triangles[q].point + triangles[q].dir1));
        const Bvh<Pos>::Nearest got = tree.findNearestRecord(p, distance, -1.0f, 1e30f);
        if (finite) {
            float best = 1e30f;
            for (int32_t i = 0; i < triangles.size(); ++i)
                best = std::min(best, distance(i, p));
            if (got.distance2 != best)
                std::abort();
        }
        const LimitedRay ray{triangles[q].point, triangles[q].dir2, 0.0f, 1e30f};
        Bvh<Pos>::Intersections leaves = tree.getIntersectingRecords(ray);
        int32_t visited = 0;
        while (const uint32_t* word = leaves.next()) {
            while (!(*word & Bvh<Pos>::kLastInLeaf))
                ++word;
            if (++visited > triangles.size())
                std::abort();
        }
    }
    return 0;
}
