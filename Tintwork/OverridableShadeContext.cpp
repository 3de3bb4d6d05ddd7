/*
 * Supplies the forwarding bodies: arguments go unchanged to the wrapped context, and its answer
 * comes back unchanged, hostReserved1 excepted. The calls are virtual, so the wrapped context may
 * itself be a wrapper, and a query then travels down the chain to the first layer that answers it.
 * The wrapped context knows nothing of its wrapper: a value replaced in a derived class is seen by
 * callers who ask the wrapper, not by the code behind the forwarded calls.
 */
#include "Tintwork/OverridableShadeContext.h"

namespace Norix {

using C = OverridableShadeContext;

// Answered without touching m_wrapped, so in a chain the outermost wrapper's 0 hides whatever the
// inner contexts would give.
C::HostValue C::hostReserved1() const { return 0; }
C::Ray C::getRay() const { return m_wrapped->getRay(); }
uint8_t C::hostReserved2() const { return m_wrapped->hostReserved2(); }
int32_t C::hostReserved3() const { return m_wrapped->hostReserved3(); }
C::Float3 C::getRayWeight() const { return m_wrapped->getRayWeight(); }
bool C::isUvwOnly() const { return m_wrapped->isUvwOnly(); }
C::HostValue C::hostReserved4() const { return m_wrapped->hostReserved4(); }
// RandomizationEvaluator::getHash compares this with kSurfaceHit, so a wrapper around a surface
// hit counts as one too.
uint8_t C::getContextType() const { return m_wrapped->getContextType(); }
bool C::isBacksideHit() const { return m_wrapped->isBacksideHit(); }
// The wrapped context handles both values of the flag; an override in a derived class has to do
// the same.
PrecisePos C::getPosition(bool objectSpace) const { return m_wrapped->getPosition(objectSpace); }
Pos C::getContextUvw() const { return m_wrapped->getContextUvw(); }
Dir C::getNormal(int32_t selector) const { return m_wrapped->getNormal(selector); }
C::Float3 C::getBarycentricCoords() const { return m_wrapped->getBarycentricCoords(); }
// An empty result passes through as empty, which getHash takes as a source that is not there.
Optional<uint64_t> C::getIdentifier(int32_t kind) const { return m_wrapped->getIdentifier(kind); }
Optional<StaticArray<PrecisePos, 3>> C::getTriangleVertices() const { return m_wrapped->getTriangleVertices(); }
C::HostRecord C::hostReserved5() const { return m_wrapped->hostReserved5(); }
Matrix33 C::getBumpBase(int32_t channel) const { return m_wrapped->getBumpBase(channel); }
// Each per-channel query is forwarded on its own, so replacing getUvw leaves getDUvw and
// getBumpBase answering for the wrapped context.
Pos C::getUvw(int32_t channel) const { return m_wrapped->getUvw(channel); }
Dir C::getDUvw(int32_t channel) const { return m_wrapped->getDUvw(channel); }
float C::getMaterialIor() const { return m_wrapped->getMaterialIor(); }
// The wrapped context receives the caller's own result record by reference, with nothing copied or
// adjusted here.
C::HostValue C::traceRay(const TraceRayRecord& ray, TraceResultRecord& result) const {
    return m_wrapped->traceRay(ray, result);
}
C::HostRecord C::hostReserved6() const { return m_wrapped->hostReserved6(); }
uint8_t C::getBumpFlag() const { return m_wrapped->getBumpFlag(); }
Vector2 C::unprojectPoint(const Optional<PrecisePos>& position, UnprojectPoint mode) const {
    return m_wrapped->unprojectPoint(position, mode);
}
float C::getPixelToWorld(const Optional<PrecisePos>& position, float factor) const {
    return m_wrapped->getPixelToWorld(position, factor);
}
// The reference comes straight from the wrapped context, so its lifetime does not depend on this
// wrapper.
const String& C::getMaterialName() const { return m_wrapped->getMaterialName(); }
C::HostRecord C::hostReserved7() const { return m_wrapped->hostReserved7(); }
AffineTm C::getObjectTransform() const { return m_wrapped->getObjectTransform(); }
Matrix33 C::getObjectMatrix() const { return m_wrapped->getObjectMatrix(); }
BoundingBox<Pos> C::getObjectBbox(BoundingBoxType type) const { return m_wrapped->getObjectBbox(type); }
C::NodeId C::getSourceNode() const { return m_wrapped->getSourceNode(); }
const Irrin::IGeometryObject* C::getGeometryObject() const { return m_wrapped->getGeometryObject(); }
const void* C::getGeometryInstance() const { return m_wrapped->getGeometryInstance(); }
float C::getCircleOfConfusion() const { return m_wrapped->getCircleOfConfusion(); }
AffineTm C::getCameraTransform() const { return m_wrapped->getCameraTransform(); }
C::HostRecord C::hostReserved8() const { return m_wrapped->hostReserved8(); }
C::HostValue C::hostReserved9() const { return m_wrapped->hostReserved9(); }
PrecisePos C::getViewPosition() const { return m_wrapped->getViewPosition(); }
C::HostValue C::hostReserved10() const { return m_wrapped->hostReserved10(); }
Vector2 C::generateRandom2() const { return m_wrapped->generateRandom2(); }
Pixel C::getImageSize() const { return m_wrapped->getImageSize(); }
BoundingBox<Pos> C::getSceneBbox() const { return m_wrapped->getSceneBbox(); }
Rgb C::colorUnMap(const Rgb& color, Flags<ColorMappingExclude> exclude) const {
    return m_wrapped->colorUnMap(color, exclude);
}
// Null passes through, so callers have to test the entry before they read its value.
const C::UserPropertyEntry* C::findUserProperty(int32_t selector, uint64_t nameHash) const {
    return m_wrapped->findUserProperty(selector, nameHash);
}
bool C::isAccuracyRequired() const { return m_wrapped->isAccuracyRequired(); }

} // namespace Norix
