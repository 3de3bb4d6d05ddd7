#pragma once
// The distance map's evaluator: a shading point coloured by its distance to
// a fixed set of triangles (near colour within the near distance, far colour
// beyond the far one, a blend between), both distances scaled per point by
// a mono input, and optionally an inside colour for points within the
// closed surface the triangles form. The triangles' hierarchy is built once
// when the evaluator is made (in parallel on the scheduler); evaluation only
// reads it and allocates nothing.

#include <cstdint>

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/string/String.h"
#include "Tintwork/Export.h"
#include "Tintwork/maps/Bvh.h"
#include "Tintwork/maps/MapEvaluator.h"

namespace Norix {

/// Item names "fast", "precise".
enum class DistanceInsideDetection : int32_t { Fast = 0, Precise = 1 };

struct DistanceMapSettings {
    float distanceNear = 0.0f;
    float distanceFar = 1.0f;
    bool useColorInside = false;
    DistanceInsideDetection normalInsideDetection = DistanceInsideDetection::Precise;
};

/// The closest point of the triangle to p, by Voronoi regions (vertex A,
/// vertex B, edge AB, vertex C, edge AC, edge BC, face), after the
/// degenerate cases: both edges zero gives A; one edge zero, or the two
/// equal, gives the closest point of the remaining segment.
TINTWORK_API Pos closestPointOnTriangle(const TriangleGeometry& triangle, const Pos& p);

/// Where a ray from `origin` along `direction` crosses the triangle: the
/// ray distance, and whether the crossing lies on the triangle's border
/// (within the tolerance of 1e-6 on its edge weights). Empty when the ray
/// misses it, runs parallel to its plane or meets it behind the origin.
struct TriangleCrossing {
    float distance;
    bool onBorder;
};
TINTWORK_API Optional<TriangleCrossing> crossTriangle(const TriangleGeometry& triangle, const Pos& origin,
                                                      const Dir& direction);

class TINTWORK_API DistanceMapEvaluator final : public IMapEvaluator {
public:
    struct Inputs {
        ColorOrMapEvaluator distanceScale;
        ColorOrMapEvaluator colorNear;
        ColorOrMapEvaluator colorFar;
        /// Only when "useColorInside" is set.
        Optional<ColorOrMapEvaluator> colorInside;
        /// What an empty triangle list shows; without one such a map
        /// answers as though no triangle lay within reach (the far input).
        SharedPtr<const IMapEvaluator> noObjects;
    };

    /// Builds the hierarchy over the triangles (on the calling worker's
    /// scheduler, or the high-priority one); refuses an inside-detection
    /// value that names no item.
    static Expected<SharedPtr<DistanceMapEvaluator>, String> create(Stack<TriangleGeometry> triangles,
                                                                    const DistanceMapSettings& settings,
                                                                    Inputs inputs);

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;
    Dir evalBump(const IShadeContext& context, MapCache* cache) const override;

    /// Whether p lies inside the closed surface, judged on the triangle
    /// nearest to it: fast by the side of that triangle's plane, precise
    /// by a majority of three ray-parity votes over every triangle.
    bool isInside(int32_t nearest, const Pos& p) const;

    const Bvh<Pos>& hierarchy() const { return m_bvh; }

    DistanceMapEvaluator(Stack<TriangleGeometry> triangles, const DistanceMapSettings& settings, Inputs inputs);

private:
    /// Where the query stands for one point: the scaled distances and the
    /// nearest triangle (index -1: none within reach).
    struct Query {
        Pos p;
        float nearS;
        float farS;
        Bvh<Pos>::Nearest nearest;
    };
    Query query(const IShadeContext& context, MapCache* cache) const;
    /// The blend weight of the far input, or empty when the answer is one
    /// input outright (then `pickFar` tells which).
    Optional<float> farWeight(const Query& q, bool& pickFar) const;
    /// Whether the point lies within the surface and shows the inside colour.
    bool showsInside(const Query& q) const;
    int32_t crossingParity(const Pos& p, const Dir& direction) const;
    /// The cases colour and mono share: `read` asks an input, `noObjects`
    /// the evaluator an empty list shows.
    template <class Result, class Read, class NoObjects>
    Result evaluate(const IShadeContext& context, MapCache* cache, const Read& read,
                    const NoObjects& noObjects) const;

    Stack<TriangleGeometry> m_triangles;
    Bvh<Pos> m_bvh;
    Inputs m_inputs;
    float m_near;
    float m_far;
    bool m_useInside;
    bool m_fast;
};

} // namespace Norix
