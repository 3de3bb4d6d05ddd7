#pragma once
// Element types of the whole-file readers' in-memory geometry model.

#include <cstdarg>
#include <cstdint>
#include <vector>

#include "znutils/previewmesh/IndexTriple.h"
#include "znutils/core/CharString.h"
#include "znutils/core/ErrorCode.h"
#include "znutils/core/VectorTypes.h"

namespace ZnUtils {

/// Three signed indices of one triangle.
using FaceIndices = IndexTriple;

/// The 12-byte element of the face-info channel.
struct FaceInfo {
  int32_t reserved = 0;
  int32_t edgeVisibility = 7;
  int32_t materialId = 0;
};
static_assert(sizeof(FaceInfo) == 12, "face info records are three i32");

/// A mapping channel or colour set. hasOwnFaces 0: one value per vertex,
/// indexed by the mesh faces; 1: indexed per corner through the shared
/// face list of its kind.
struct GeoChannel {
  int32_t hasOwnFaces = 0;
  std::vector<Vector> values;
  CharString name;
};

struct ShaderNameEntry {
  int32_t id = 0;
  char name[256] = {};
};
static_assert(sizeof(ShaderNameEntry) == 260, "shader name entries are 260 bytes");

/// Particles read beside the mesh; valid when positions and sizes are
/// non-empty and equal in length and the other lists are empty or as long.
struct GeoParticles {
  std::vector<Vector> positions;
  std::vector<Vector> velocities;
  std::vector<Vector> colors;
  std::vector<float> sizes;
  std::vector<int32_t> ids;

  bool valid() const {
    const size_t n = positions.size();
    return n > 0 && sizes.size() == n && (velocities.empty() || velocities.size() == n) &&
           (colors.empty() || colors.size() == n) && (ids.empty() || ids.size() == n);
  }
};

/// Thrown inside readFile only; the reader turns it into an ErrorCode.
class FileFormatError {
public:
  explicit FileFormatError(const char *format, ...) ZN_PRINTF_FORMAT(2, 3);
  const char *what() const noexcept { return text; }
  char text[512];
};

/// Routing of one file attribute into a mapping channel.
struct MapChannelRoute {
  int32_t attrIndex = 0;
  int32_t channelIndex = 0;
};

/// Routing of one file attribute into (part of) a colour set.
struct ColorRoute {
  int32_t attrIndex = 0;
  int32_t setIndex = 0;
  int32_t componentOffset = 0;
};

/// The routing lists of one reader pass (point or vertex attributes).
struct AttributeRoutes {
  std::vector<MapChannelRoute> mapRoutes;
  std::vector<ColorRoute> colorRoutes;
  std::vector<int32_t> createdSets;    ///< colour sets created in this pass
  std::vector<int32_t> usedComponents; ///< per created set
};

} // namespace ZnUtils
