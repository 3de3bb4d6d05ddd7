#include "znutils/meshfile/MeshInterface.h"

#include <memory>

#include "znutils/core/PFileStream.h"
#include "znutils/meshfile/MeshFileHeader.h"
#include "znutils/meshfile/MeshVoxel.h"
#include "znutils/core/StreamIO.h"

namespace ZnUtils {

MeshBBox MeshInterface::getVoxelBBox(int) { return MeshBBox{}; }

MeshVoxel *MeshInterface::getVoxelEx(int, uint32_t, uint64_t *, DecodeContext *) { return nullptr; }

MeshVoxel *MeshInterface::getVoxel(int index, uint64_t *memoryUsed, DecodeContext *) {
  return getVoxel(index, memoryUsed);
}

void MeshInterface::releaseVoxelByIndex(int, uint64_t *) {}

SetResolution MeshInterface::resolveSet(int) { return {}; }
int MeshInterface::findSetByName(const char *) { return -1; }
int MeshInterface::getSetIndex(int, const char *) { return -1; }

MeshBBox MeshInterface::computeBBox() {
  MeshBBox box;
  int n = getNumVoxels();
  for (int i = 0; i < n; ++i) {
    if (getVoxelFlags(i) & (kVoxelHidden | kVoxelPreview))
      continue;
    float b[6];
    getVoxelBBox(b, i);
    box.extend(MeshBBox::fromFloats(b));
  }
  return box;
}

namespace {

/// One voxel table entry as stored.
ErrorCode writeTableEntry(PStream *stream, uint64_t offset, const float *box, uint32_t flags) {
  uint8_t b[kVoxelTableEntrySize];
  storeU64(b, offset);
  for (int k = 0; k < 6; ++k)
    storeF32(b + 8 + 4 * k, box[k]);
  storeU32(b + 32, flags);
  return stream->WriteBuffer(b, kVoxelTableEntrySize);
}

} // namespace

int MeshInterface::save(PStream *stream) {
  // Errors are dropped here; the stream keeps the first write failure and
  // reports it again when it is closed.
  (void)writeHeader(stream);
  int64_t p0 = stream->getPosition();
  (void)writeU64(stream, 0);
  int n = getNumVoxels();
  std::vector<uint64_t> offsets(n > 0 ? static_cast<size_t>(n) : 0);
  for (int i = 0; i < n; ++i) {
    offsets[i] = static_cast<uint64_t>(stream->getPosition());
    uint64_t used = 0;
    if (MeshVoxel *voxel = getVoxel(i, &used)) {
      (void)voxel->save(stream);
      releaseVoxel(voxel, nullptr);
    } else {
      MeshVoxel empty; // a voxel the source cannot give still gets its own record
      (void)empty.save(stream);
    }
  }
  int64_t t = stream->getPosition();
  (void)writeU32(stream, static_cast<uint32_t>(n > 0 ? n : 0));
  for (int i = 0; i < n; ++i) {
    float box[6];
    getVoxelBBox(box, i);
    (void)writeTableEntry(stream, offsets[i], box, getVoxelFlags(i));
  }
  if (!stream->Seek(p0))
    (void)writeU64(stream, static_cast<uint64_t>(t));
  return 1;
}

bool MeshInterface::saveToFile(const char *fileName) {
  PFileStream stream;
  if (stream.Create(fileName, 0))
    return false;
  (void)save(&stream);
  return !stream.Close();
}

IncrementalSaveState *MeshInterface::incrementalSave_begin(PStream *stream, int append) {
  auto state = std::make_unique<IncrementalSaveState>();
  state->stream = stream;
  if (!append) {
    (void)writeHeader(stream);
    state->tableOffsetPosition = static_cast<uint64_t>(stream->getPosition());
    (void)writeU64(stream, 0);
    state->frames.emplace_back();
    return state.release();
  }

  if (stream->Seek(0) || readHeader(stream))
    return nullptr;
  state->tableOffsetPosition = static_cast<uint64_t>(stream->getPosition());
  uint64_t tableOffset = 0;
  if (readTableOffsetAndSeekTo(&tableOffset, stream))
    return nullptr;
  if (int64_t size = stream->getSize(); size >= 0 && tableOffset >= uint64_t(size))
    return nullptr; // the table lies beyond the end: the file is truncated
  state->frames.emplace_back();
  for (bool first = true;; first = false) {
    uint32_t count = 0;
    if (readU32(stream, &count)) {
      if (first)
        return nullptr; // not even one frame: the table is damaged
      break; // a whole-file save has no closing 0: the append joins its frame
    }
    if (!first)
      state->frames.emplace_back();
    if (count == 0)
      break;
    int64_t left = streamBytesLeft(stream);
    if (left >= 0 && uint64_t(count) * kVoxelTableEntrySize > uint64_t(left))
      return nullptr; // a count the file cannot hold: the table is damaged
    std::vector<uint8_t> bytes(size_t(count) * kVoxelTableEntrySize);
    if (stream->ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size())))
      return nullptr;
    auto &frame = state->frames.back();
    frame.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      ByteCursor cur(bytes.data() + size_t(i) * kVoxelTableEntrySize, kVoxelTableEntrySize);
      frame[i].offset = cur.u64();
      float box[6];
      for (float &v : box)
        v = cur.f32();
      frame[i].bbox = MeshBBox::fromFloats(box);
      frame[i].flags = cur.u32();
    }
  }
  // New voxel records go right after the current table, so the old table
  // stays intact until the header points at the new one, and whatever a
  // failed or killed append left behind it is reused.
  const int64_t end = stream->getPosition();
  if (end <= 0 || stream->Seek(end))
    return nullptr;
  state->append = true;
  state->appendStart = static_cast<uint64_t>(end);
  return state.release();
}

int MeshInterface::incrementalSave_addVoxel(MeshVoxel *voxel, const MeshBBox &bbox, uint32_t flags,
                                            IncrementalSaveState *state) {
  SavedVoxelInfo info;
  info.bbox = bbox;
  info.flags = flags;
  info.offset = static_cast<uint64_t>(state->stream->getPosition());
  state->frames.back().push_back(info);
  if (voxel->save(state->stream))
    state->failed = true;
  return 1;
}

int MeshInterface::incrementalSave_nextFrame(IncrementalSaveState *state) {
  state->frames.emplace_back();
  return 1;
}

namespace {

/// Cuts an append back to the file as it was before it.
void cutBackAppend(const IncrementalSaveState &state) {
  if (!state.append)
    return;
  PStream *stream = state.stream;
  if (!stream->Seek(static_cast<int64_t>(state.appendStart)))
    (void)stream->Truncate();
  (void)stream->Flush();
}

} // namespace

int MeshInterface::incrementalSave_end(IncrementalSaveState *state) {
  std::unique_ptr<IncrementalSaveState> owned(state);
  PStream *stream = state->stream;
  if (state->failed) {
    cutBackAppend(*state);
    return 0;
  }
  // An empty frame keeps its place as one empty preview voxel.
  for (auto &frame : state->frames)
    if (frame.empty()) {
      SavedVoxelInfo info;
      info.flags = kVoxelPreview;
      info.offset = static_cast<uint64_t>(stream->getPosition());
      MeshVoxel empty;
      (void)empty.save(stream);
      frame.push_back(info);
    }
  int64_t t = stream->getPosition();
  bool ok = t > 0;
  for (const auto &frame : state->frames) {
    ok = ok && !writeU32(stream, static_cast<uint32_t>(frame.size()));
    for (const SavedVoxelInfo &v : frame) {
      float box[6];
      v.bbox.toFloats(box);
      ok = ok && !writeTableEntry(stream, v.offset, box, v.flags);
    }
  }
  ok = ok && !writeU32(stream, 0);
  // What a failed or killed append left behind the new table goes (where
  // the stream can be cut; the bytes are harmless otherwise).
  if (ok && state->append)
    (void)stream->Truncate();
  // An append points the header at the new table only once the table is on
  // disk. A new file is not read by anyone before it is complete (it is
  // written under a temporary name and moved into place after the last
  // flush), so it is flushed to disk once, at the end.
  ok = ok && (!state->append || !stream->Flush());
  ok = ok && !stream->Seek(static_cast<int64_t>(state->tableOffsetPosition)) &&
       !writeU64(stream, static_cast<uint64_t>(t));
  if (ok && stream->Flush())
    return 0; // the header names the new table: nothing may be cut any more
  if (!ok) {
    cutBackAppend(*state);
    return 0;
  }
  (void)stream->SeekEnd(0);
  return 1;
}

void MeshInterface::incrementalSave_abandon(IncrementalSaveState *state) {
  std::unique_ptr<IncrementalSaveState> owned(state);
  cutBackAppend(*state);
}

} // namespace ZnUtils
