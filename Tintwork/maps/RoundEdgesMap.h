#pragma once
// Makes sharp edges and corners look rounded by bending the shading normal
// near them; the result is a bump, the bent normal minus the shading normal.
// The raytraced algorithm casts short rays from the point and bends towards
// the surfaces they meet (all, the object itself, a node list, the same
// material); the geometry algorithm rounds from the hit mesh's triangles and
// their neighbours through a per-evaluator geometry cache, and falls back to
// the raytraced one where the mesh gives nothing.

#include <cstdint>
#include <limits>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "Tintwork/Export.h"
#include "Tintwork/IMap.h"
#include "Tintwork/IncludeExcludeSet.h"
#include "Tintwork/maps/MapEntity.h"

namespace Norix {

namespace Irrin {
class TriangleMesh;
}

class TINTWORK_API RoundEdgesMap : public IMap {
public:
    /// Items "raytraced", "geometry".
    enum class Algorithm : int32_t { Raytraced = 0, Geometry = 1 };
    /// Items "none", "otherObjects", "list", "otherMaterials".
    enum class ExcludeMode : uint8_t { None = 0, OtherObjects = 1, List = 2, OtherMaterials = 3 };

    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<Algorithm> algorithm{"algorithm", Algorithm::Raytraced};
        DataObjects::PropertyDeclaration<float> radius{"radius", 0.01f, 1e-6f, std::numeric_limits<float>::infinity()};
        DataObjects::PropertyDeclaration<ColorOrMap> radiusMultiplier{
            "radiusMultiplier", MapEntity::colorSlot(1, 1, 1)};
        DataObjects::PropertyDeclaration<float> overallBumpMultiplier{"overallBumpMultiplier", 1.0f};
        DataObjects::PropertyDeclaration<ExcludeMode> excludeMode{"excludeMode", ExcludeMode::None};
        DataObjects::ObjectPropertyDeclaration<IncludeExcludeSet> excludeList{"excludeList"};
        DataObjects::PropertyDeclaration<ColorOrMap> additionalBump{"additionalBump"};
        DataObjects::PropertyDeclaration<float> additionalBumpStrength{"additionalBumpStrength", 1.0f, -999.0f, 999.0f};
        DataObjects::PropertyDeclaration<int32_t> samplesCount{"raytraced_samplesCount", 10, 1, 99};
        DataObjects::PropertyDeclaration<bool> legacyMode{"raytraced_legacyMode", false};
    };

    /// The rounded normals of the triangle meshes an evaluator meets, one
    /// cached mesh per geometry object. The cache holds a reference to every
    /// object it keys, so no new object can take a cached one's address, and
    /// stops caching once its meshes reach a memory budget (the objects
    /// beyond it are rounded by no mesh). Safe from any number of threads.
    class TINTWORK_API GeometryCache {
    public:
        static constexpr size_t kDefaultBudgetBytes = size_t(1) << 30;
        static constexpr size_t kMaxObjects = 65536;

        explicit GeometryCache(size_t budgetBytes = kDefaultBudgetBytes);
        ~GeometryCache();
        GeometryCache(const GeometryCache&) = delete;
        GeometryCache& operator=(const GeometryCache&) = delete;

        /// The unit object-space normal of the rounded surface at the hit,
        /// from the hit triangle and its neighbours within the radius; empty
        /// when the hit object is no usable triangle mesh.
        Optional<Dir> getOrCreate(const IShadeContext& context, float radius) const;

        /// How many objects the cache keys, and the bytes its meshes take.
        size_t getObjectCount() const;
        size_t getMemoryUsage() const;

        class CachedMesh;

    private:
        struct Entry;
        const CachedMesh* find(const Irrin::IGeometryObject* object, bool& found) const;

        mutable std::shared_mutex m_lock;
        mutable std::vector<Entry> m_index; ///< sorted by object address
        mutable std::vector<std::unique_ptr<CachedMesh>> m_meshes;
        mutable size_t m_usedBytes = 0;
        size_t m_budgetBytes;
    };

    struct Settings {
        float additionalBumpStrength = 1.0f;
        float radius = 0.01f;
        float overallBumpMultiplier = 1.0f;
        ExcludeMode excludeMode = ExcludeMode::None;
        ExcludedNodes excludedNodes;
        bool isRaytraced = true;
        bool legacyMode = false;
        int32_t samplesCount = 10;
    };

    class TINTWORK_API Evaluator final : public IMapEvaluator {
    public:
        /// The most rays one hit filtering traces, however the host answers.
        static constexpr int32_t kMaxTracesPerFilter = 64;

        /// Refuses an exclude mode that names no item.
        static Expected<SharedPtr<Evaluator>, String> create(Settings settings, ColorOrMapEvaluator additionalBump,
                                                             ColorOrMapEvaluator radiusMultiplier);
        Evaluator(Settings settings, ColorOrMapEvaluator additionalBump, ColorOrMapEvaluator radiusMultiplier);

        /// The unscaled bump b (zero off surfaces).
        Dir bump(const IShadeContext& context, MapCache* cache) const;

        RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
        MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;
        Dir evalBump(const IShadeContext& context, MapCache* cache) const override;

        const GeometryCache& geometryCache() const { return m_geometryCache; }

    private:
        struct Tracer;
        Dir raytracedBump(const IShadeContext& context, float radius) const;
        Dir currentBump(const IShadeContext& context, float radius) const;
        Dir legacyBump(const IShadeContext& context, float radius) const;
        Dir geometryBump(const IShadeContext& context, float radius) const;

        Settings m_settings;
        ColorOrMapEvaluator m_additionalBump;
        ColorOrMapEvaluator m_radiusMultiplier;
        GeometryCache m_geometryCache;
    };

    static EntityHolder<RoundEdgesMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

} // namespace Norix
