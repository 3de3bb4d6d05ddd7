// The length settings of the colour-edge map, marked for unit scaling: each a
// length in scene units. The other map classes mark their
// own with a Tintwork::PropertyNotes of their Data beside their other notes
// (one per Data type: a second would replace the first).

#include "Tintwork/PropertyMetadata.h"
#include "Tintwork/maps/ColorEdgeMapEntity.h"

namespace Norix {
namespace {

using Tintwork::PropertyNote;
using Tintwork::PropertyNotes;

constexpr PropertyNote kColorEdgeLengths[] = {{u"nearDistance", &noteSceneLength}, {u"farDistance", &noteSceneLength}};

const PropertyNotes<ColorEdgeMap::Data> g_colorEdge(kColorEdgeLengths);

} // namespace
} // namespace Norix
