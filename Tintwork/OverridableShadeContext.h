/*
 * Declares a decorator for shade contexts that stores just the address of the context it wraps. A
 * derived class overrides the queries it wants to change and reaches the unchanged answers through
 * wrapped(). Nothing is cached, so each forwarded query is answered by the wrapped context at the
 * time of the call. Being an IShadeContext itself, a wrapper can be handed to code that expects a
 * plain context.
 */
#pragma once
// A shade context that forwards every query to another context; maps derive
// from it to replace some answers while evaluating their inputs. The wrapped
// context is not owned and outlives the wrapper (both live on the caller's
// stack). Only hostReserved1 is answered here (0), not forwarded.

#include "Tintwork/Export.h"
#include "Tintwork/IShadeContext.h"

namespace Norix {

class TINTWORK_API OverridableShadeContext : public IShadeContext {
public:
    // Stores the address, so a temporary passed here would dangle once the full expression ends.
    // An argument whose static type is already OverridableShadeContext selects the copy
    // constructor instead, which adds no layer; pass it as a const IShadeContext& to wrap it.
    explicit OverridableShadeContext(const IShadeContext& wrapped) : m_wrapped(&wrapped) {}

    // Lets an override ask for the original answer; calling the overridden method on itself
    // instead would recurse.
    const IShadeContext& wrapped() const { return *m_wrapped; }

    HostValue hostReserved1() const override;
    Ray getRay() const override;
    uint8_t hostReserved2() const override;
    int32_t hostReserved3() const override;
    Float3 getRayWeight() const override;
    bool isUvwOnly() const override;
    HostValue hostReserved4() const override;
    uint8_t getContextType() const override;
    bool isBacksideHit() const override;
    PrecisePos getPosition(bool objectSpace) const override;
    Pos getContextUvw() const override;
    Dir getNormal(int32_t selector) const override;
    Float3 getBarycentricCoords() const override;
    Optional<uint64_t> getIdentifier(int32_t kind) const override;
    Optional<StaticArray<PrecisePos, 3>> getTriangleVertices() const override;
    HostRecord hostReserved5() const override;
    Matrix33 getBumpBase(int32_t channel) const override;
    Pos getUvw(int32_t channel) const override;
    Dir getDUvw(int32_t channel) const override;
    float getMaterialIor() const override;
    HostValue traceRay(const TraceRayRecord& ray, TraceResultRecord& result) const override;
    HostRecord hostReserved6() const override;
    uint8_t getBumpFlag() const override;
    Vector2 unprojectPoint(const Optional<PrecisePos>& position, UnprojectPoint mode) const override;
    float getPixelToWorld(const Optional<PrecisePos>& position, float factor) const override;
    // Returns a reference, so an override needs a String that outlives the call, such as a member,
    // not a local.
    const String& getMaterialName() const override;
    HostRecord hostReserved7() const override;
    AffineTm getObjectTransform() const override;
    Matrix33 getObjectMatrix() const override;
    BoundingBox<Pos> getObjectBbox(BoundingBoxType type) const override;
    NodeId getSourceNode() const override;
    const Irrin::IGeometryObject* getGeometryObject() const override;
    const void* getGeometryInstance() const override;
    float getCircleOfConfusion() const override;
    AffineTm getCameraTransform() const override;
    HostRecord hostReserved8() const override;
    HostValue hostReserved9() const override;
    PrecisePos getViewPosition() const override;
    HostValue hostReserved10() const override;
    Vector2 generateRandom2() const override;
    Pixel getImageSize() const override;
    BoundingBox<Pos> getSceneBbox() const override;
    Rgb colorUnMap(const Rgb& color, Flags<ColorMappingExclude> exclude) const override;
    const UserPropertyEntry* findUserProperty(int32_t selector, uint64_t nameHash) const override;
    bool isAccuracyRequired() const override;

private:
    // Set from a reference, hence not null after construction, and const, so queries through it
    // cannot use non-const methods.
    const IShadeContext* m_wrapped;
};

} // namespace Norix
