#pragma once
// Helpers shared by the readers: opening the input file, the even sampling
// rule of the previews, boxes and error texts. Voxels are built with
// VoxelBuilder (znutils/meshfile).

#include <cstdint>
#include <vector>

#include "znutils/core/CharString.h"
#include "znutils/core/ErrorCode.h"
#include "znutils/meshfile/MeshChannel.h"
#include "znutils/previewmesh/PreviewTriangles.h"

namespace ZnUtils {

class PFileStream;

namespace ReaderSupport {

/// Opens the file for reading: the first step of every path entry point,
/// which then reads the stream. On failure returns a record (context, code
/// 1, openFormat with the path) chained onto the stream's error.
ErrorCode openFile(const char *path, const char *context, const char *openFormat, PFileStream &file);

/// The previews' even sampling rule (sampledForPreview).
inline bool sampled(int64_t i, int64_t total, int64_t limit) { return sampledForPreview(i, total, limit); }

/// Copies the six floats of a box.
void copyBox(float *out, const float *box);
void emptyBox(float *box);
void growBox(float *box, float x, float y, float z);

} // namespace ReaderSupport
} // namespace ZnUtils
