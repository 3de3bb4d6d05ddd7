#pragma once
// Draws the edges and vertices of the hit triangle over a base map: the
// distances of the shading point to the nearest vertex and to the nearest
// visible edge line, in the triangle's plane, turn into weights by a width
// (world units, or pixels of the output image) and a fall-off, which mix the
// base, edge and vertex inputs. Edges the mesh marks hidden are skipped
// unless all edges are asked for.

#include <cstdint>
#include <limits>

#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "Tintwork/Export.h"
#include "Tintwork/IMap.h"
#include "Tintwork/maps/MapEntity.h"

namespace Norix {

class TINTWORK_API WireframeMap : public IMap {
public:
    /// Items "screen", "world".
    enum class WidthSpace : int32_t { Screen = 0, World = 1 };

    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<ColorOrMap> baseMap{"baseMap"};
        DataObjects::PropertyDeclaration<WidthSpace> widthSpace{"widthSpace", WidthSpace::Screen};
        DataObjects::PropertyDeclaration<float> falloff{"falloff", 0.0f, 0.0f, 1.0f};
        DataObjects::PropertyDeclaration<bool> showEdges{"showEdges", true};
        DataObjects::PropertyDeclaration<bool> allEdges{"allEdges", false};
        DataObjects::PropertyDeclaration<ColorOrMap> edgeMap{"edgeMap", MapEntity::colorSlot(1, 0, 0)};
        DataObjects::PropertyDeclaration<float> edgeWidthWorld{"edgeWidthWorld", 0.01f, 0.0f,
                                                               std::numeric_limits<float>::infinity()};
        DataObjects::PropertyDeclaration<float> edgeWidthScreen{"edgeWidthScreen", 0.3f, 0.0f, 99.0f};
        DataObjects::PropertyDeclaration<bool> showVertices{"showVertices", false};
        DataObjects::PropertyDeclaration<ColorOrMap> verticesMap{"verticesMap", MapEntity::colorSlot(0, 1, 0)};
        DataObjects::PropertyDeclaration<float> vertexWidthWorld{"vertexWidthWorld", 0.01f, 0.0f,
                                                                 std::numeric_limits<float>::infinity()};
        DataObjects::PropertyDeclaration<float> vertexWidthScreen{"vertexWidthScreen", 0.3f, 0.0f, 99.0f};
    };

    struct Settings {
        WidthSpace widthSpace = WidthSpace::Screen;
        bool drawVertices = false;
        bool drawEdges = true;
        bool allEdges = false;
        float edgeWidth = 0.3f;
        float vertexWidth = 0.3f;
        float falloff = 0.0f;
    };

    class TINTWORK_API Evaluator final : public IMapEvaluator {
    public:
        /// Refuses a width space that names no item.
        static Expected<SharedPtr<Evaluator>, String> create(const Settings& settings, ColorOrMapEvaluator baseMap,
                                                             ColorOrMapEvaluator verticesMap,
                                                             ColorOrMapEvaluator edgeMap);
        Evaluator(const Settings& settings, ColorOrMapEvaluator baseMap, ColorOrMapEvaluator verticesMap,
                  ColorOrMapEvaluator edgeMap)
            : m_settings(settings), m_baseMap(std::move(baseMap)), m_verticesMap(std::move(verticesMap)),
              m_edgeMap(std::move(edgeMap)) {}

        /// The vertex and edge weights at the point, with the unit directions
        /// from the nearest vertex and from the chosen edge line to it.
        struct Weights {
            float vertex = 0.0f;
            float edge = 0.0f;
            Dir fromVertex;
            Dir fromEdge;
        };
        Weights weights(const IShadeContext& context) const;

        RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
        MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;
        Dir evalBump(const IShadeContext& context, MapCache* cache) const override;

    private:
        Settings m_settings;
        ColorOrMapEvaluator m_baseMap;
        ColorOrMapEvaluator m_verticesMap;
        ColorOrMapEvaluator m_edgeMap;
    };

    static EntityHolder<WireframeMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

} // namespace Norix
