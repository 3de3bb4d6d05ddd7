#pragma once
// Helpers shared by the readers: whole-file loading, channel construction
// for voxels, and the even sampling rule of the previews.

#include <cstdint>
#include <vector>

#include "znutils/core/CharString.h"
#include "znutils/core/ErrorCode.h"
#include "znutils/meshfile/MeshChannel.h"
#include "znutils/previewmesh/PreviewTriangles.h"

namespace ZnUtils {

class MeshVoxel;
class PFileStream;
class MeshSetsData;
class MeshObjectInfoTable;

namespace ReaderSupport {

/// Opens the file for reading: the first step of every path entry point,
/// which then reads the stream. On failure returns a record (context, code
/// 1, openFormat with the path) chained onto the stream's error.
ErrorCode openFile(const char *path, const char *context, const char *openFormat, PFileStream &file);

/// Appends a channel over `data` that the voxel does not own.
MeshChannel *addShared(MeshVoxel &voxel, uint16_t id, uint16_t dependsOn, uint32_t flags,
                       uint32_t elementSize, uint64_t count, void *data);
/// Appends an owned channel of count elements, left uninitialised; null
/// when the size does not fit or allocation fails.
MeshChannel *addOwned(MeshVoxel &voxel, uint16_t id, uint16_t dependsOn, uint32_t flags,
                      uint32_t elementSize, uint64_t count);
/// Appends an owned copy of count elements of elementSize bytes.
MeshChannel *addCopy(MeshVoxel &voxel, uint16_t id, uint16_t dependsOn, uint32_t flags,
                     uint32_t elementSize, uint64_t count, const void *data);
/// Channel 8 with the serialised sets data; false when it cannot be built.
bool addSetsData(MeshVoxel &voxel, MeshSetsData &sets);
/// A serialised object-info table as a block channel (flags 4).
bool addObjectTable(MeshVoxel &voxel, MeshObjectInfoTable &table, uint16_t id);
/// Channel 39 with the text and its zero; nothing for an empty text.
void addExportInfo(MeshVoxel &voxel, const CharString &text);

/// Frees the owned channels of a voxel built by a reader; shared channels
/// are only detached.
void releaseBuiltVoxel(MeshVoxel *voxel);

/// The previews' even sampling rule (sampledForPreview).
inline bool sampled(int64_t i, int64_t total, int64_t limit) { return sampledForPreview(i, total, limit); }

/// Copies the six floats of a box.
void copyBox(float *out, const float *box);
void emptyBox(float *box);
void growBox(float *box, float x, float y, float z);

/// Printable text of an error chain, for "Error reading file: %s".
CharString errorText(const ErrorCode &error);

} // namespace ReaderSupport
} // namespace ZnUtils
