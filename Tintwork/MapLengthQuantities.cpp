// The length settings of the colour-edge and curvature maps, marked for unit
// scaling: each a length in scene units. The other map classes mark their
// own with a Tintwork::PropertyNotes of their Data beside their other notes
// (one per Data type: a second would replace the first).

#include "Tintwork/PropertyMetadata.h"
#include "Tintwork/maps/ColorEdgeMapEntity.h"
#include "Tintwork/maps/CurvatureMapEntity.h"

namespace Norix {
namespace {

using Tintwork::PropertyNote;
using Tintwork::PropertyNotes;

constexpr PropertyNote kColorEdgeLengths[] = {{u"nearDistance", &noteSceneLength}, {u"farDistance", &noteSceneLength}};
constexpr PropertyNote kCurvatureLengths[] = {{u"distanceMultiplier", &noteSceneLength}};

const PropertyNotes<ColorEdgeMap::Data> g_colorEdge(kColorEdgeLengths);
const PropertyNotes<CurvatureMap::Data> g_curvature(kCurvatureLengths);

} // namespace
} // namespace Norix
