#pragma once
// What an evaluator may ask about the shading point it works on. The renderer
// host implements it; the library's evaluators only read it. Contexts live on
// the caller's stack, so the interface has no virtual destructor. The slot
// order is shared with the host and fixed; the hostReserved slots are the
// host's own queries, which this library never calls.

#include <cstdint>

#include "NorixLib/base/Flags.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/StaticArray.h"
#include "NorixLib/geometry/BoundingBox.h"
#include "NorixLib/geometry/Color.h"
#include "NorixLib/geometry/Pixel.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/Curve.h"
#include "Tintwork/ColorMappingExclude.h"
#include "Tintwork/MathTypes.h"

namespace Norix {

namespace Irrin {
class IGeometryObject;
}

class IShadeContext {
public:
    /// The ray being shaded.
    struct Ray {
        PrecisePos origin;
        Dir direction;
    };
    /// Three floats: a ray weight, or the barycentric weights of vertices 0, 1, 2.
    struct Float3 {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
    };
    /// A host value of a reserved slot, and a host record of one.
    using HostValue = uint64_t;
    struct HostRecord {
        uint64_t words[4] = {};
    };
    /// The scene node that produced the hit, in the host's form.
    struct NodeId {
        uint64_t words[2] = {};
        bool operator==(const NodeId&) const = default;
    };
    /// The records of traceRay; their layouts are the host's.
    struct TraceRayRecord;
    struct TraceResultRecord;
    /// The entry of a user property: the first word points to the value's
    /// bytes, null when the property has no value; `size` is how many bytes
    /// the value holds, and readers read no further.
    struct UserPropertyEntry {
        const void* value = nullptr;
        uint64_t size = 0;
    };
    /// The value the library passes; the other enumerators are the host's.
    enum class BoundingBoxType : int32_t { Standard = 1 };
    enum class UnprojectPoint : int32_t { Standard = 1 };

    /// Context types of getContextType.
    static constexpr uint8_t kSurfaceHit = 38;
    static constexpr uint8_t kEnvironmentLookup = 93;

    virtual HostValue hostReserved1() const = 0;
    virtual Ray getRay() const = 0;
    /// The host's ray kind: 0 global illumination, 1 reflection, 2
    /// refraction, 3 direct visibility (the ray switch, the text map and
    /// the occlusion and rounded-edge gates read it).
    virtual uint8_t hostReserved2() const = 0;
    /// The host's depth of the current ray (the occlusion and rounded-edge
    /// gates read it).
    virtual int32_t hostReserved3() const = 0;
    virtual Float3 getRayWeight() const = 0;
    /// The point is given by its uvw alone, without geometry (a preview).
    virtual bool isUvwOnly() const = 0;
    virtual HostValue hostReserved4() const = 0;
    virtual uint8_t getContextType() const = 0;
    virtual bool isBacksideHit() const = 0;
    virtual PrecisePos getPosition(bool objectSpace) const = 0;
    virtual Pos getContextUvw() const = 0;
    /// 0 geometric normal, 1 shading normal, 2 a kind the host defines.
    virtual Dir getNormal(int32_t selector) const = 0;
    virtual Float3 getBarycentricCoords() const = 0;
    /// Kinds: 0 primitive, 1 sub-primitive, 2 mesh component, 3 n-gon,
    /// 4 material id, 5 material G-buffer id, 6 decal, 7 material type,
    /// 8 primitive type, 9 tile.
    virtual Optional<uint64_t> getIdentifier(int32_t kind) const = 0;
    virtual Optional<StaticArray<PrecisePos, 3>> getTriangleVertices() const = 0;
    virtual HostRecord hostReserved5() const = 0;
    /// Columns tangent (growing u), bitangent (growing v), normal.
    virtual Matrix33 getBumpBase(int32_t channel) const = 0;
    virtual Pos getUvw(int32_t channel) const = 0;
    /// Every component non-negative.
    virtual Dir getDUvw(int32_t channel) const = 0;
    virtual float getMaterialIor() const = 0;
    virtual HostValue traceRay(const TraceRayRecord& ray, TraceResultRecord& result) const = 0;
    virtual HostRecord hostReserved6() const = 0;
    virtual uint8_t getBumpFlag() const = 0;
    /// The image-plane position in pixels.
    virtual Vector2 unprojectPoint(const Optional<PrecisePos>& position, UnprojectPoint mode) const = 0;
    /// The world-space size of one pixel at the point (or the position), times the factor.
    virtual float getPixelToWorld(const Optional<PrecisePos>& position, float factor) const = 0;
    virtual const String& getMaterialName() const = 0;
    virtual HostRecord hostReserved7() const = 0;
    /// Carries a world-space point into the hit object's space.
    virtual AffineTm getObjectTransform() const = 0;
    /// The linear part of the hit object's object-to-world transform (its
    /// rows' lengths are the object's scale; directions turn by it).
    virtual Matrix33 getObjectMatrix() const = 0;
    virtual BoundingBox<Pos> getObjectBbox(BoundingBoxType type) const = 0;
    virtual NodeId getSourceNode() const = 0;
    virtual const Irrin::IGeometryObject* getGeometryObject() const = 0;
    virtual const void* getGeometryInstance() const = 0;
    virtual float getCircleOfConfusion() const = 0;
    /// World to camera.
    virtual AffineTm getCameraTransform() const = 0;
    virtual HostRecord hostReserved8() const = 0;
    virtual HostValue hostReserved9() const = 0;
    virtual PrecisePos getViewPosition() const = 0;
    virtual HostValue hostReserved10() const = 0;
    virtual Vector2 generateRandom2() const = 0;
    virtual Pixel getImageSize() const = 0;
    virtual BoundingBox<Pos> getSceneBbox() const = 0;
    virtual Rgb colorUnMap(const Rgb& color, Flags<ColorMappingExclude> exclude) const = 0;
    /// The property whose name hashes (hashUserPropertyName) to the value;
    /// null when the object has none.
    virtual const UserPropertyEntry* findUserProperty(int32_t selector, uint64_t nameHash) const = 0;
    /// Whether the host wants accurate answers for weak or deep rays too
    /// (the occlusion map samples them, the clouds march finely). The last
    /// slot, so the ones before keep their places.
    virtual bool isAccuracyRequired() const = 0;

protected:
    IShadeContext() = default;
    IShadeContext(const IShadeContext&) = default;
    IShadeContext& operator=(const IShadeContext&) = default;
    ~IShadeContext() = default;
};

} // namespace Norix
