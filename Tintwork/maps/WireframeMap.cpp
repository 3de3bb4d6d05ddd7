/*
 * Draws lines and dots over a base input by weighting three inputs at the shading point.
 * getEvaluatorImpl reads the properties into Settings, taking the widths of the chosen space, and
 * the evaluator keeps that copy with its inputs. At a point weights() measures the distances, and
 * the colour, mono and bump evaluations mix by its result, so they agree on where a line lies. The
 * vertex weight is found first and limits the edge weight, which keeps their sum from passing 1.
 */
#include "Tintwork/maps/WireframeMap.h"

#include <cmath>
#include <limits>

#include "NorixLib/model/dataObjects/native/ObjectRegistration.h"
#include "Tintwork/ClassRegistration.h"
#include "Tintwork/EnumRegistration.h"
#include "Tintwork/PropertyMetadata.h"
#include "Tintwork/geometryObjects/TriangleMesh.h"
#include "Tintwork/maps/MapEntity.h"
#include "Tintwork/maps/UiConditions.h"

namespace Norix {
namespace {

using Tintwork::Detail::NamedEnum;
using WidthSpace = WireframeMap::WidthSpace;

// The numbers are the values of WidthSpace, so an item added to one has to be added to the other.
const GenericEnumItem kWidthSpaceItems[] = {{0, u"screen"}, {1, u"world"}};
const NamedEnum kWidthSpace{u"Pellam.WireframeMap.WidthSpace", TypeIndex::of<WidthSpace>(), 4, kWidthSpaceItems};
const Tintwork::Detail::NamedEnumRegistration g_widthSpace(&Tintwork::Detail::registerNamedEnumCallback<kWidthSpace>,
                                                           kWidthSpace.type);
const DataObjects::ObjectRegistration<WireframeMap::Data> g_data;
// The world widths are lengths in scene units, which unit scaling rescales.
// Each setting of edges or vertices is enabled by its switch, the widths
// also by their space.
bool showsEdges(const GenericObject& data) { return MapEntity::read<bool>(data, u"showEdges"); }
bool showsVertices(const GenericObject& data) { return MapEntity::read<bool>(data, u"showVertices"); }
// Space and switch are template arguments, so each combination is a plain function whose address
// kNotes can take: two spaces by two switches.
template <WidthSpace Space, bool (*Shows)(const GenericObject&)>
bool widthEnabled(const GenericObject& data) {
    return MapEntity::read<WidthSpace>(data, u"widthSpace") == Space && Shows(data);
}
using MapEntity::noteAll;
using MapEntity::noteEnabledIf;
constexpr Tintwork::PropertyNote kNotes[] = {
    {u"allEdges", &noteEnabledIf<&showsEdges>},
    {u"edgeMap", &noteEnabledIf<&showsEdges>},
    {u"edgeWidthWorld",
     &noteAll<&noteSceneLength, &MapEntity::noteUiFlags<1>, &noteEnabledIf<&widthEnabled<WidthSpace::World, &showsEdges>>>},
    {u"edgeWidthScreen", &noteEnabledIf<&widthEnabled<WidthSpace::Screen, &showsEdges>>},
    {u"verticesMap", &noteEnabledIf<&showsVertices>},
    {u"vertexWidthWorld", &noteAll<&noteSceneLength, &MapEntity::noteUiFlags<1>,
                                   &noteEnabledIf<&widthEnabled<WidthSpace::World, &showsVertices>>>},
    {u"vertexWidthScreen", &noteEnabledIf<&widthEnabled<WidthSpace::Screen, &showsVertices>>},
};
const Tintwork::PropertyNotes<WireframeMap::Data> g_notes(kNotes);
const StringView g_name = Tintwork::registerEntityClass<WireframeMap>(&WireframeMap::makeNew);

// In the order of the edges array in weights(), whose index picks the flag: entry i is the edge
// that starts at corner i.
constexpr uint8_t kEdgeFlags[3] = {Irrin::TriangleEdgeVisibility::kEdge01, Irrin::TriangleEdgeVisibility::kEdge12,
                                   Irrin::TriangleEdgeVisibility::kEdge20};

/// 1 up to the ratio 1 - f, falling linearly to 0 at 1.
float falloffWeight(float r, float f) {
    // A fall-off of 0 would divide by zero below, so it becomes a hard step: 1 under the ratio 1,
    // else 0. A NaN ratio counts as inside.
    if (f == 0.0f || f != f) {
        return r < 1.0f || r != r ? 1.0f : 0.0f;
    }
    // With f = 0.25 a ratio of 0.75 still gives 1, and 0.9 gives 1 - 0.15 / 0.25 = 0.4. The
    // constant has to stay the first argument of the inner std::max: for a NaN ratio it then
    // returns 0 and the weight is 1, as in the branch above.
    return std::max(0.0f, 1.0f - std::max(0.0f, f - (1.0f - r)) / f);
}

// Narrows to float after the subtraction, so that close points far from the origin keep their
// small difference.
Float4 minus(const PrecisePos& a, const PrecisePos& b) {
    return Float4(float(a.x - b.x), float(a.y - b.y), float(a.z - b.z), 0.0f);
}

/// The edge bits of the hit triangle: all visible unless the hit object is
/// a triangle mesh whose visibility list holds the triangle.
uint8_t edgeVisibility(const IShadeContext& context) {
    const Irrin::IGeometryObject* object = context.getGeometryObject();
    if (object == nullptr || object->getGeometryType() != 0) {
        return Irrin::TriangleEdgeVisibility::kAll;
    }
    const auto* triangles = dynamic_cast<const Irrin::TriangleObject*>(object);
    if (triangles == nullptr) {
        return Irrin::TriangleEdgeVisibility::kAll;
    }
    const Optional<uint64_t> primitive = context.getIdentifier(0);
    // A hit without an identifier is looked up as triangle 0.
    const uint64_t index = primitive ? *primitive : 0;
    // A larger index would turn negative in the cast below.
    if (index > uint64_t(std::numeric_limits<int64_t>::max())) {
        return Irrin::TriangleEdgeVisibility::kAll;
    }
    return triangles->getMesh()->getEdgeVisibility(int64_t(index));
}

} // namespace

Expected<SharedPtr<WireframeMap::Evaluator>, String> WireframeMap::Evaluator::create(const Settings& settings,
                                                                                     ColorOrMapEvaluator baseMap,
                                                                                     ColorOrMapEvaluator verticesMap,
                                                                                     ColorOrMapEvaluator edgeMap) {
    // A width space outside the items takes the screen widths as they are:
    // only world reads the world widths, and only screen scales by the pixel.
    return makeSharedPtr<Evaluator>(settings, std::move(baseMap), std::move(verticesMap), std::move(edgeMap));
}

WireframeMap::Evaluator::Weights WireframeMap::Evaluator::weights(const IShadeContext& context) const {
    Weights out;
    // Off a surface, or on a hit without triangle corners, both weights stay 0 and the base input
    // shows alone.
    if (context.getContextType() != IShadeContext::kSurfaceHit) {
        return out;
    }
    const Optional<StaticArray<PrecisePos, 3>> corners = context.getTriangleVertices();
    if (!corners) {
        return out;
    }
    const Settings& s = m_settings;
    // The mesh is asked only when hidden edges can matter; with no edges drawn or all of them
    // wanted, kAll stands in.
    const uint8_t visible = s.drawEdges && !s.allEdges ? edgeVisibility(context) : Irrin::TriangleEdgeVisibility::kAll;
    float edgeWidth = s.edgeWidth, vertexWidth = s.vertexWidth;
    if (s.widthSpace == WidthSpace::Screen) {
        // Turns both screen widths into lengths at this point, since the distances below are
        // lengths: with a factor of 0.02 a width of 0.3 becomes 0.006.
        const float pixel = context.getPixelToWorld(NONE, 1.0f);
        edgeWidth *= pixel;
        vertexWidth *= pixel;
    }
    const StaticArray<PrecisePos, 3>& a = *corners;
    const PrecisePos p = context.getPosition(false);
    // Edge i runs from corner i to the next one and offset i starts at that same corner, so the
    // two can be paired by index below.
    const Float4 edges[3] = {minus(a[1], a[0]), minus(a[2], a[1]), minus(a[0], a[2])};
    const Float4 offsets[3] = {minus(p, a[0]), minus(p, a[1]), minus(p, a[2])};
    if (s.drawVertices) {
        // Squared distances are enough to find the nearest corner; the root is taken for that one
        // alone.
        const float d0 = dot3(offsets[0], offsets[0]), d1 = dot3(offsets[1], offsets[1]),
                    d2 = dot3(offsets[2], offsets[2]);
        // Among equally near vertices the higher index wins.
        const int nearest = d0 >= d1 ? (d2 <= d1 ? 2 : 1) : (d2 > d0 ? 0 : 2);
        const float squared[3] = {d0, d1, d2};
        const float d = std::sqrt(squared[nearest]);
        // The width acts as a radius: the weight reaches 0 at this distance from the corner, not
        // at half of it.
        out.vertex = falloffWeight(d / vertexWidth, s.falloff);
        out.fromVertex = Dir(offsets[nearest] / Float4(d));
    }
    if (s.drawEdges && (s.allEdges || visible != 0)) {
        int chosen = -1;
        float best = std::numeric_limits<float>::infinity();
        for (int i = 0; i < 3; ++i) {
            const float length2 = dot3(edges[i], edges[i]);
            const Float4 c = cross3(offsets[i], edges[i]);
            // The squared cross product over the squared edge length is the squared distance to
            // the edge's line: edge (2, 0, 0) and offset (1, 0.5, 0) give 1 / 4 = 0.25, so a
            // distance of 0.5. An edge of zero length gives NaN, which fails the comparison and is
            // never chosen. On a tie the lower index stays.
            const float distance2 = dot3(c, c) / length2;
            if (distance2 < best && (s.allEdges || (visible & kEdgeFlags[i]) != 0)) {
                chosen = i;
                best = distance2;
            }
        }
        // If no edge passed the test, edge 0 keeps the index within the arrays.
        const int i = chosen < 0 ? 0 : chosen;
        // Takes away the part of the offset that runs along the edge, which leaves the
        // perpendicular from the line to the point. In the example above that is (1, 0.5, 0) - 0.5
        // * (2, 0, 0) = (0, 0.5, 0).
        const Float4 q = offsets[i] - Float4(dot3(offsets[i], edges[i]) / dot3(edges[i], edges[i])) * edges[i];
        const float length = length3(q);
        // Vertices go before edges: with a vertex weight of 0.7 an edge weight of 0.5 is cut to
        // 0.3.
        out.edge = std::min(1.0f - out.vertex, falloffWeight(length / edgeWidth, s.falloff));
        out.fromEdge = Dir(q / Float4(length));
    }
    return out;
}

RgbAlpha WireframeMap::Evaluator::evalColor(const IShadeContext& context, MapCache* cache) const {
    const Weights w = weights(context);
    const RgbAlpha base = m_baseMap.color(context, cache);
    const RgbAlpha vertex = m_verticesMap.color(context, cache);
    const RgbAlpha edge = m_edgeMap.color(context, cache);
    // The base takes what the other two leave, so the three weights add up to 1. The inputs' alpha
    // is dropped for a fixed 1.
    const float k = 1.0f - (w.edge + w.vertex);
    return RgbAlpha{k * base.r + w.vertex * vertex.r + w.edge * edge.r,
                    k * base.g + w.vertex * vertex.g + w.edge * edge.g,
                    k * base.b + w.vertex * vertex.b + w.edge * edge.b, 1.0f};
}

// Mixes the inputs' own mono values rather than reducing the mixed colour to mono.
MonoAlpha WireframeMap::Evaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    const Weights w = weights(context);
    const float base = m_baseMap.mono(context, cache).value;
    const float vertex = m_verticesMap.mono(context, cache).value;
    const float edge = m_edgeMap.mono(context, cache).value;
    return MonoAlpha{w.vertex * vertex + (1.0f - (w.edge + w.vertex)) * base + w.edge * edge, 1.0f};
}

Dir WireframeMap::Evaluator::evalBump(const IShadeContext& context, MapCache* cache) const {
    const Weights w = weights(context);
    const float m = w.edge + w.vertex;
    // A point fully covered by line or dot is flat, and the inputs' own bumps are not asked for. A
    // NaN sum ends here too.
    if (m == 1.0f || m != m) {
        return Dir();
    }
    // Outside lines and dots the base bump passes through; a plain colour has none.
    if (m == 0.0f) {
        return m_baseMap.map() != nullptr ? m_baseMap.bump(context, cache) : Dir();
    }
    const float base = m_baseMap.mono(context, cache).value;
    Float4 sum;
    if (w.vertex > 0.0f) {
        // The stored direction points away from the corner or line. It is turned round where the
        // base is brighter than the drawn input, so the bump follows which of the two is higher.
        const float sign = base > m_verticesMap.mono(context, cache).value ? -1.0f : 1.0f;
        sum = sum + Float4(w.vertex * sign) * w.fromVertex;
    }
    if (w.edge > 0.0f) {
        const float sign = base > m_edgeMap.mono(context, cache).value ? -1.0f : 1.0f;
        sum = sum + Float4(w.edge * sign) * w.fromEdge;
    }
    // The sum is divided by m to make a weighted mean; m is neither 0 nor 1 here because of the
    // returns above. A fall-off of 0.25 takes off 0.75 of the normal, a fall-off of 1 nothing.
    return Dir(sum / Float4(m) - Float4(1.0f - m_settings.falloff) * context.getNormal(2));
}

EntityHolder<WireframeMap> WireframeMap::makeNew() {
    return Entity::create<WireframeMap>(&MapEntity::makeData<Data>);
}

StringView WireframeMap::getClassName() const { return g_name; }

EntityHolder<Entity> WireframeMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

IMap::OptimizedResult WireframeMap::getEvaluatorImpl() const {
    using MapEntity::read;
    const GenericObject& data = *getData();
    ColorOrMapEvaluator baseMap = MapEntity::readSlot(data, u"baseMap");
    ColorOrMapEvaluator edgeMap = MapEntity::readSlot(data, u"edgeMap");
    ColorOrMapEvaluator verticesMap = MapEntity::readSlot(data, u"verticesMap");
    Settings s;
    s.widthSpace = read<WidthSpace>(data, u"widthSpace");
    s.allEdges = read<bool>(data, u"allEdges");
    s.falloff = read<float>(data, u"falloff");
    // Any value other than World reads the screen widths.
    const bool world = s.widthSpace == WidthSpace::World;
    s.edgeWidth = read<float>(data, world ? u"edgeWidthWorld" : u"edgeWidthScreen");
    s.vertexWidth = read<float>(data, world ? u"vertexWidthWorld" : u"vertexWidthScreen");
    // A NaN width counts as greater than 0.
    s.drawVertices = read<bool>(data, u"showVertices") && !(s.vertexWidth <= 0.0f);
    // A width of 0 or less switches its drawing off, so weights() does not divide by a width set
    // to 0.
    s.drawEdges = read<bool>(data, u"showEdges") && !(s.edgeWidth <= 0.0f);
    return MapEntity::builtOrRefused(
        Evaluator::create(s, std::move(baseMap), std::move(verticesMap), std::move(edgeMap)));
}

} // namespace Norix
