// The length settings of the library's maps, marked for unit scaling: each
// a length in scene units (lengths with a named unit, such as the sky's
// metres, are not listed). A map class not listed here marks its own with
// a Tintwork::PropertyNotes of its Data.

#include "Tintwork/PropertyMetadata.h"
#include "Tintwork/maps/ColorEdgeMapEntity.h"
#include "Tintwork/maps/CurvatureMapEntity.h"
#include "Tintwork/maps/DistanceMapEntity.h"
#include "Tintwork/maps/TileMap.h"
#include "Tintwork/maps/TriplanarMap.h"

namespace Norix {
namespace {

using Tintwork::PropertyNote;
using Tintwork::PropertyNotes;

// "tileSize" is a Vector2, which has no handler: marked, and left as it is.
constexpr PropertyNote kTileLengths[] = {{u"gapThickness", &noteSceneLength},
                                         {u"gapBlur", &noteSceneLength},
                                         {u"cornerRadius", &noteSceneLength},
                                         {u"tileSize", &noteSceneLength}};
constexpr PropertyNote kTriplanarLengths[] = {{u"uvwScale", &noteSceneLength}, {u"uvwOffset", &noteSceneLength}};
constexpr PropertyNote kColorEdgeLengths[] = {{u"nearDistance", &noteSceneLength}, {u"farDistance", &noteSceneLength}};
constexpr PropertyNote kDistanceLengths[] = {{u"distanceNear", &noteSceneLength}, {u"distanceFar", &noteSceneLength}};
constexpr PropertyNote kCurvatureLengths[] = {{u"distanceMultiplier", &noteSceneLength}};

const PropertyNotes<TileMap::Data> g_tile(kTileLengths);
const PropertyNotes<TriplanarMap::Data> g_triplanar(kTriplanarLengths);
const PropertyNotes<ColorEdgeMap::Data> g_colorEdge(kColorEdgeLengths);
const PropertyNotes<DistanceMap::Data> g_distance(kDistanceLengths);
const PropertyNotes<CurvatureMap::Data> g_curvature(kCurvatureLengths);

} // namespace
} // namespace Norix
