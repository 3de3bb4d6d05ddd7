#pragma once
// The topology of one mapping channel. Its polygons follow the mesh
// polygons through the one-to-one match of mesh triangles and channel
// faces, so the refined channel has one face per refined mesh face.

#include "znutils/subdivision/TopologyDescriptor.h"
#include "znutils/meshfile/views/MapChannelBase.h"

namespace ZnUtils {

class GeometryDescriptor;

class MapChannelDescriptor : public TopologyDescriptor {
public:
  MapChannelDescriptor(MeshInfoSubdiv *view, MapChannelBase *channel);

  MeshPolygon *getPolygons() override { return channelPolygons.data; }
  int32_t *getTriangles() override { return channel->getFaces(); }
  Vector *getVertices() override { return channel->getVerts(); }
  int32_t getNumPolygons() override { return channelPolygons.count; }
  int32_t getNumVertices() override { return channel->getNumVerts(); }
  int32_t getNumTriangles() override { return channel->getNumFaces(); }
  int32_t getNumExtraVertices() override { return 1; }
  void commitTopology() override;

  /// Fills channelPolygons and channelLoops from the view's polygons. False
  /// when out of memory.
  bool buildChannelPolygons();
  /// True when every corner of the channel's faces and every entry of the
  /// channel loops names one of the channel's vertices. A polygon may use
  /// one map vertex at several corners (OpenSubdiv refines it).
  bool indicesInRange();
  /// Takes the geometry's corner sharpness onto the channel vertices.
  bool transferCorners(GeometryDescriptor &geometry);
  /// Takes the geometry's crease edges onto the channel polygon edges.
  bool transferCreases(GeometryDescriptor &geometry);
  /// Pins map borders: 1 where the map is cut along an interior mesh edge,
  /// 2 on every open edge of the map topology; any other mode: nothing.
  bool preserveMapBorders(GeometryDescriptor &geometry, int32_t mode);
  /// Every channel vertex becomes a pinned crease vertex.
  bool pinAllVertices();

  Table<MeshPolygon> channelPolygons;
  Table<int32_t> channelLoops;
  MapChannelBase *channel;
  bool split = false; ///< makeManifold committed a split
};

} // namespace ZnUtils
