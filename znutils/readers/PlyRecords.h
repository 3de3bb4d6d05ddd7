#pragma once
// Binary PLY elements whose records all have one size, decoded in chunks of
// records on the reader's workers. Each chunk writes its own slice of the
// destination arrays; results are those of reading the records one by one.
// The records are in memory, or read from the file by each chunk as it goes
// (a few hundred KiB at a time, into a buffer of the worker's own).

#include <cstddef>
#include <cstdint>

#include "znutils/core/ByteOrder.h"
#include "znutils/core/ErrorCode.h"
#include "znutils/core/VectorTypes.h"
#include "znutils/previewmesh/IndexTriple.h"

namespace ZnUtils {

class PartlyReadFile;
class ReaderWorkers;

/// Where an element's records are: in memory from `first` on, or, when
/// `file` is set, in that file from byte `offset` on.
struct PlyRecordPlace {
  const uint8_t *first = nullptr;
  const PartlyReadFile *file = nullptr;
  uint64_t offset = 0;
};

/// What reading records from their file found: a read that failed, or a
/// file that ends before them (a file shorter than when it was opened).
struct PlyFileOutcome {
  bool shortFile = false;
  ErrorCode error;
  bool complete() const { return !shortFile && !error; }
};

/// One binary value of a known type code (1 to 8) as a double.
inline double loadPlyScalar(int32_t type, const uint8_t *b, bool big) {
  switch (type) {
  case 1: return static_cast<int8_t>(b[0]);
  case 2: return b[0];
  case 3: return loadOrdered<int16_t>(b, big);
  case 4: return loadOrdered<uint16_t>(b, big);
  case 5: return loadOrdered<int32_t>(b, big);
  case 6: return loadOrdered<uint32_t>(b, big);
  case 7: return loadOrdered<float>(b, big);
  default: return loadOrdered<double>(b, big);
  }
}

/// Where a vertex goes: the axis flip and scale of positions, the 0-255
/// scale of byte colours.
struct PlyVertexPlacement {
  int32_t axisFlip = 0;
  float scale = 1.0f;

  Vector position(float x, float y, float z) const {
    Vector p{x, y, z};
    if (axisFlip == 2)
      p = {x, z, -y};
    else if (axisFlip != 0)
      p = {x, z, y};
    return {p.x * scale, p.y * scale, p.z * scale};
  }
  static Vector color(const float *rgb) {
    return {rgb[0] * 0.003921569f, rgb[1] * 0.003921569f, rgb[2] * 0.003921569f};
  }
};

/// Vertex records of scalars: byte offsets in a record of the x, y, z (of
/// any known type, read as floats) and of the byte red, green, blue used
/// (-1 when absent).
struct PlyVertexRecords {
  PlyRecordPlace place;
  int64_t count = 0;
  size_t size = 0;
  bool bigEndian = false;
  int64_t xyz[3] = {-1, -1, -1};
  int32_t xyzType[3] = {7, 7, 7};
  int64_t rgb[3] = {-1, -1, -1};
};

/// Fills positions[0, count) and, when `colors` is not null, colors. Not
/// complete: the arrays are partly filled.
PlyFileOutcome decodeVertices(const PlyVertexRecords &records, const PlyVertexPlacement &placement, Vector *positions,
                    Vector *colors, ReaderWorkers &workers, int64_t recordsPerChunk);

/// Face records whose one list is the 32-bit index list: scalars, the count
/// at `countOffset` (`countWidth` bytes), `corners` indices at
/// `countOffset + countWidth`, scalars; every record as long as one whose
/// count is that of the first record.
struct PlyFaceRecords {
  PlyRecordPlace place;
  int64_t count = 0;
  size_t size = 0;
  bool bigEndian = false;
  size_t countOffset = 0;
  size_t countWidth = 1;
  int32_t corners = 3;    ///< at least 3
  int64_t vertexCount = 0;
};

/// What decoding faces found first in file order.
struct PlyFaceOutcome {
  enum Kind {
    Done,      ///< all records decoded
    Irregular, ///< a record's count differs from the first: the layout is not fixed
    BadIndex,  ///< record `record` refers to vertex `index`, outside the vertices
    Unread,    ///< the file did not give every record (`file` says why)
  } kind = Done;
  int64_t record = -1;
  int64_t index = 0;
  PlyFileOutcome file;
};

/// Writes the fan of every record (corners - 2 triangles each, record r's
/// from triangle r * (corners - 2)) while checking counts and indices.
/// `firstCount` holds the bytes of the first record's count. Records read
/// from a file that fail to come are Unread, whatever else was found.
PlyFaceOutcome decodeFaces(const PlyFaceRecords &records, const uint8_t *firstCount, IndexTriple *triangles,
                           ReaderWorkers &workers, int64_t recordsPerChunk);

/// The box of the finite points, as growing the empty box point by point
/// makes it; returns how many points are not finite (the first one's index
/// in `firstNonFinite`, unchanged when there is none).
int64_t boundingBox(const Vector *points, int64_t count, float box[6], ReaderWorkers &workers,
                    int64_t pointsPerChunk, int64_t &firstNonFinite);

} // namespace ZnUtils
