/*
 * Converts per-object records and user attributes between memory and the byte blocks held in voxel
 * channels. Both save paths add up the exact size before they write, so the sizing code and the
 * writing code must change together. The object table is also read back, and load must take the
 * fields in the order save puts them. The channel helpers at the end tie the table to a voxel and
 * manage who owns it.
 */
#include "znutils/meshfile/MeshObjectInfo.h"

#include <cstring>

#include "znutils/core/ByteOrder.h"
#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshVoxel.h"

namespace ZnUtils {

namespace {

// Caps the length at kMaxNameLength, which keeps saved names within what load accepts; a null name
// counts as empty.
uint32_t nameLength(const CharString &name) {
  const char *p = name.ptr();
  if (!p)
    return 0;
  const void *z = std::memchr(p, 0, MeshObjectInfoTable::kMaxNameLength);
  return z ? static_cast<uint32_t>(static_cast<const char *>(z) - p) : MeshObjectInfoTable::kMaxNameLength;
}

constexpr uint32_t kHeaderBytes = 24;
constexpr uint32_t kRecordBytes = 32;

} // namespace

void MeshObjectInfoTable::resetCounters() {
  sumVertices = sumPrimitives = 0;
  for (MeshObjectInfo &o : objects) {
    o.numVertices = o.numPrimitives = 0;
    o.voxelFirst = o.voxelEnd = 0;
  }
}

void MeshObjectInfoTable::clear() {
  sumVertices = sumPrimitives = 0;
  previewVertices = previewPrimitives = 0;
  objects.setCount(0);
}

// Only records past the old count are reset here. After setCount(0), as in load, that means all of
// them.
void MeshObjectInfoTable::resize(int32_t n) {
  int32_t old = objects.count;
  objects.setCountOrThrow(n, true);
  for (int32_t i = old; i < objects.count; ++i)
    objects[i] = MeshObjectInfo();
}

// Call it with a null buffer first to learn the size, then with a buffer of at least that many
// bytes. One object named "box" takes 24 + 32 + 3 = 59 bytes, as names are stored without a
// terminator.
ErrorCode MeshObjectInfoTable::save(void *buffer, uint32_t *size) {
  uint64_t total = kHeaderBytes;
  for (const MeshObjectInfo &o : objects)
    total += kRecordBytes + nameLength(o.name);
  if (size)
    *size = static_cast<uint32_t>(total);
  if (!buffer)
    return {};
  // The totals are rebuilt from the records, so the stored sums match them whatever the members
  // held before.
  sumVertices = sumPrimitives = 0;
  for (const MeshObjectInfo &o : objects) {
    sumVertices += o.numVertices;
    sumPrimitives += o.numPrimitives;
  }
  ByteWriter out(buffer, static_cast<size_t>(total));
  out.i32(sumVertices);
  out.i32(sumPrimitives);
  out.u32(previewVertices);
  out.u32(previewPrimitives);
  out.u32(numVoxels);
  out.i32(objects.count);
  for (const MeshObjectInfo &o : objects) {
    uint32_t len = nameLength(o.name);
    out.i32(o.id);
    out.u32(len);
    out.bytes(o.name.ptr(), len);
    for (int32_t v : {o.numVertices, o.numPrimitives, o.previewFirst, o.previewEnd, o.voxelFirst, o.voxelEnd})
      out.i32(v);
  }
  return {};
}

ErrorCode MeshObjectInfoTable::load(const void *data, uint64_t size) {
  static const char *const kContext = "MeshObjectInfoTable::load";
  ByteCursor in(data, static_cast<size_t>(size));
  objects.setCount(0);
  sumVertices = in.i32();
  sumPrimitives = in.i32();
  previewVertices = in.u32();
  previewPrimitives = in.u32();
  numVoxels = in.u32();
  int32_t n = in.i32();
  // Each record needs at least 32 bytes even with an empty name, so a damaged count is refused
  // before resize allocates for it. With 35 bytes left, one object passes and two (64 bytes) do
  // not.
  if (!in.ok() || n < 0 || uint64_t(n) * kRecordBytes > in.remaining())
    return ErrorCode(kContext, -1, "Object table of %llu bytes cannot hold %d objects",
                     static_cast<unsigned long long>(size), n);
  resize(n);
  char name[kMaxNameLength + 1];
  for (int32_t i = 0; i < n; ++i) {
    MeshObjectInfo &o = objects[i];
    o.id = in.i32();
    int32_t len = in.i32();
    const uint8_t *bytes = len >= 0 ? in.take(static_cast<size_t>(len)) : nullptr;
    // This test must precede the copy, since name has room for kMaxNameLength characters and the
    // terminator only.
    if (!bytes || len > kMaxNameLength)
      return ErrorCode(kContext, -1, "Object %d: bad name length %d", i, len);
    std::memcpy(name, bytes, static_cast<size_t>(len));
    name[len] = 0;
    o.name = len > 0 ? CharString(name) : CharString();
    o.numVertices = in.i32();
    o.numPrimitives = in.i32();
    o.previewFirst = in.i32();
    o.previewEnd = in.i32();
    o.voxelFirst = in.i32();
    o.voxelEnd = in.i32();
    // These flags are not part of the stored record, so every loaded object starts with the same
    // values.
    o.flag0 = 0;
    o.flag1 = 0;
    o.flag2 = 1;
    if (!in.ok())
      return ErrorCode(kContext, -1, "Object %d runs past the end of the table", i);
  }
  return {};
}

// The caller's pointer changes only after a complete load; a missing channel or bad data leaves it
// as it was.
void readObjectInfoChannel(MeshVoxel *voxel, MeshObjectInfoTable *&table, uint16_t channelId) {
  const MeshChannel *c = voxel ? voxel->getChannel(channelId) : nullptr;
  if (!c || !c->data)
    return;
  auto *t = new MeshObjectInfoTable;
  if (t->load(c->data, c->dataSize())) {
    delete t;
    return;
  }
  table = t;
}

// Fills a channel the voxel already has and then deletes the table and nulls the caller's pointer.
// On an early return the caller still owns the table.
void writeObjectInfoChannel(MeshVoxel *voxel, MeshObjectInfoTable *&table, uint16_t channelId) {
  MeshChannel *c = voxel ? voxel->getChannel(channelId) : nullptr;
  if (!c || !table)
    return;
  uint32_t size = 0;
  (void)table->save(nullptr, &size);
  if (c->elementSize != size || c->numElements != 1 || !c->data) {
    // Freed first because init overwrites the data pointer.
    c->freeData();
    if (!c->init(size, 1, channelId, 0, kChannelBlock, 1))
      return;
  }
  (void)table->save(c->data, &size);
  delete table;
  table = nullptr;
}

// One record without names, holding attribute "id" with the single value "7", takes 8 + 16 + (16 +
// 2) + (4 + 1) = 47 bytes.
bool ObjectUserAttributes::save(MeshChannel &channel) const {
  auto len = [](const CharString &s) { return static_cast<uint64_t>(s.length()); };
  uint64_t size = 8;
  for (const ObjectAttributeRecord &r : records) {
    size += 16;
    for (const CharString &n : r.names)
      size += 4 + len(n);
    for (const ObjectAttribute &a : r.attributes) {
      size += 16 + len(a.name);
      for (const CharString &v : a.values)
        size += 4 + len(v);
    }
  }
  // The sum is kept in 64 bits so that an oversized total is caught here, before the cast to the
  // 32-bit element count.
  if (size > UINT32_MAX || !channel.init(1, static_cast<uint32_t>(size), kChObjectUserAttributes, 0, kChannelBlock, 1))
    return false;
  ByteWriter out(channel.data, static_cast<size_t>(size));
  auto text = [&](const CharString &s) {
    out.u32(static_cast<uint32_t>(len(s)));
    out.bytes(s.ptr(), static_cast<size_t>(len(s)));
  };
  out.i32(1);
  out.i32(records.count);
  for (const ObjectAttributeRecord &r : records) {
    out.i32(2);
    out.i32(1);
    out.i32(r.names.count);
    for (const CharString &n : r.names)
      text(n);
    out.i32(r.attributes.count);
    for (const ObjectAttribute &a : r.attributes) {
      out.i32(2);
      text(a.name);
      out.i32(a.values.count);
      for (const CharString &v : a.values)
        text(v);
      out.i32(a.objectIndex);
    }
  }
  return out.ok();
}

} // namespace ZnUtils
