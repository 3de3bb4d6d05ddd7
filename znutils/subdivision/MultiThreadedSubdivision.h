#pragma once
// The parallel job of one subdivision: items 0 .. n-1 are the view's map
// channels, item n the geometry. Each item touches only its own
// descriptor, result and channel; the view and the geometry descriptor are
// read only while the job runs.

#include <cstdint>
#include <vector>

#include "znutils/subdivision/RefinementResult.h"
#include "znutils/core/MultiThreadedFor.h"

namespace ZnUtils {

class GeometryDescriptor;
class MeshInfoSubdividerImpl;
class MapChannelBase;

class MultiThreadedSubdivision : public MultiThreadedFor {
public:
  /// The refined data of one map channel, handed to it once the geometry
  /// is known to be refined.
  struct ChannelResult {
    bool refined = false;
    PtrArray<Vector> verts;
    PtrArray<int32_t> faces;
  };

  MultiThreadedSubdivision(MeshInfoSubdividerImpl &subdivider, GeometryDescriptor &geometry,
                           RefinementResult &geometryResult, int32_t numMapChannels);

  void processItem(int index, StopCode *stopCode, int threadIndex, int threadCount) override;

  MeshInfoSubdividerImpl &subdivider;
  GeometryDescriptor &geometry;
  RefinementResult &geometryResult;
  bool geometryRefined = false;
  std::vector<ChannelResult> channelResults;

private:
  void refineMapChannel(int32_t index);
};

} // namespace ZnUtils
