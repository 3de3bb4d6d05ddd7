#pragma once
// A shade context that answers every query with a neutral value: no hit, no
// identifiers, zero vectors, identity transforms, empty boxes, NaN where a
// number is asked for that has none.

#include <limits>

#include "Tintwork/Export.h"
#include "Tintwork/IShadeContext.h"

namespace Norix {

class TINTWORK_API NullShadeContext : public IShadeContext {
public:
    HostValue hostReserved1() const override { return 0; }
    Ray getRay() const override { return Ray{}; }
    uint8_t hostReserved2() const override { return 0; }
    int32_t hostReserved3() const override { return 0; }
    Float3 getRayWeight() const override { return Float3{}; }
    bool isUvwOnly() const override { return false; }
    HostValue hostReserved4() const override { return 0; }
    uint8_t getContextType() const override { return 0; }
    bool isBacksideHit() const override { return false; }
    PrecisePos getPosition(bool) const override { return PrecisePos{}; }
    Pos getContextUvw() const override { return Pos(); }
    Dir getNormal(int32_t) const override { return Dir(); }
    Float3 getBarycentricCoords() const override { return Float3{}; }
    Optional<uint64_t> getIdentifier(int32_t) const override { return NONE; }
    Optional<StaticArray<PrecisePos, 3>> getTriangleVertices() const override { return NONE; }
    HostRecord hostReserved5() const override { return HostRecord{}; }
    Matrix33 getBumpBase(int32_t) const override { return Matrix33(); }
    Pos getUvw(int32_t) const override { return Pos(); }
    Dir getDUvw(int32_t) const override { return Dir(); }
    float getMaterialIor() const override { return 1.0f; }
    HostValue traceRay(const TraceRayRecord&, TraceResultRecord&) const override { return 0; }
    HostRecord hostReserved6() const override { return HostRecord{}; }
    uint8_t getBumpFlag() const override { return 0; }
    /// The quiet NaN 0x7FC00001 in both components.
    Vector2 unprojectPoint(const Optional<PrecisePos>& position, UnprojectPoint mode) const override;
    float getPixelToWorld(const Optional<PrecisePos>&, float) const override { return 0.0f; }
    /// One empty string, alive until the library unloads.
    const String& getMaterialName() const override;
    HostRecord hostReserved7() const override { return HostRecord{}; }
    AffineTm getObjectTransform() const override { return AffineTm(); }
    Matrix33 getObjectMatrix() const override { return Matrix33(); }
    /// The empty box: minimum +infinity, maximum -infinity.
    BoundingBox<Pos> getObjectBbox(BoundingBoxType type) const override;
    NodeId getSourceNode() const override { return NodeId{}; }
    const Irrin::IGeometryObject* getGeometryObject() const override { return nullptr; }
    const void* getGeometryInstance() const override { return nullptr; }
    float getCircleOfConfusion() const override { return 0.0f; }
    AffineTm getCameraTransform() const override { return AffineTm(); }
    HostRecord hostReserved8() const override { return HostRecord{}; }
    HostValue hostReserved9() const override { return 0; }
    PrecisePos getViewPosition() const override { return PrecisePos{}; }
    HostValue hostReserved10() const override { return 0; }
    /// The quiet NaN 0x7FC00001 in both components.
    Vector2 generateRandom2() const override;
    /// The smallest 32-bit value in both components.
    Pixel getImageSize() const override;
    /// The empty box.
    BoundingBox<Pos> getSceneBbox() const override;
    /// A colour with every bit set in every component, whatever the input.
    Rgb colorUnMap(const Rgb& color, Flags<ColorMappingExclude> exclude) const override;
    const UserPropertyEntry* findUserProperty(int32_t, uint64_t) const override { return nullptr; }
    bool isAccuracyRequired() const override { return false; }
};

} // namespace Norix
