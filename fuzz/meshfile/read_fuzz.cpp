// Fuzz target: opens arbitrary bytes as a znmesh file and walks everything a
// host reads from one: the frame table, every voxel of every frame with all
// of its channel bytes, instance data, disk levels, sets data and the
// object tables. Any crash, hang or sanitizer report is a fault.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "znutils/core/PMemoryStream.h"
#include "znutils/meshfile/DefMeshFile.h"
#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshObjectInfo.h"
#include "znutils/meshfile/MeshVoxel.h"

namespace {

using namespace ZnUtils;

/// Reads every byte of every channel so that the sanitizers see any channel
/// whose stated size overruns its storage.
volatile uint8_t gSink;
void touchChannels(const MeshVoxel &voxel) {
  uint8_t acc = 0;
  for (int32_t c = 0; c < voxel.numChannels; ++c) {
    const MeshChannel &ch = voxel.channels[c];
    if (!ch.data)
      continue;
    const auto *p = static_cast<const uint8_t *>(ch.data);
    for (uint64_t i = 0, n = ch.dataSize(); i < n; ++i)
      acc = static_cast<uint8_t>(acc + p[i]);
  }
  gSink = acc;
}

void inspectVoxel(MeshVoxel *voxel) {
  touchChannels(*voxel);
  voxel->sortChannels();
  (void)voxel->getNumFaces();
  (void)voxel->getNumHairStrands();
  (void)voxel->getNumParticles();
  (void)voxel->getMemUsage();
  int32_t source = 0;
  (void)voxel->getInstanceSource(&source);
  float transform[12];
  (void)voxel->getInstanceTransformFloat(transform, 0.5f);
  for (uint16_t id : {uint16_t(kChMeshObjects), uint16_t(kChHairObjects), uint16_t(kChParticleObjects)}) {
    MeshObjectInfoTable *table = nullptr;
    readObjectInfoChannel(voxel, table, id);
    if (table)
      (void)table->getNumObjects();
    delete table;
  }
  // Disk levels, as a host asks for them on a voxel with a point size.
  if (voxel->getChannel(kChFaces) && voxel->getChannel(kChVertices))
    (void)voxel->buildPointCloud(0.25f);
}

void walkFrame(DefMeshFile &file) {
  const int n = file.getNumVoxels();
  for (int i = 0; i < n; ++i) {
    float box[6];
    (void)file.getVoxelBBox(box, i);
    (void)file.getVoxelFlags(i);
    int32_t visible = 0;
    (void)file.getVoxelPrimitiveCount(i, &visible);
    uint64_t used = 0;
    MeshVoxel *voxel = file.getVoxel(i, &used);
    if (!voxel)
      continue;
    inspectVoxel(voxel);
    // Instances are followed to the voxel they show, as hosts do.
    if (resolveInstanceVoxel(&file, &voxel, &used, nullptr) && voxel)
      touchChannels(*voxel);
    if (voxel)
      file.releaseVoxel(voxel, &used);
  }
  for (const char *name : {"", "m", "map1", "colorSet1"}) {
    (void)file.findSetByName(name);
    for (int type = 0; type < 3; ++type)
      (void)file.getSetIndex(type, name);
  }
  for (int set = -1; set < 4; ++set)
    (void)file.resolveSet(set);
  (void)file.getTotalPrimitiveCount(~0u);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  auto file = std::make_unique<DefMeshFile>();
  if (!file->init(std::make_unique<PMemoryStream>(data, size), "fuzz.znmesh")) {
    // Every frame (bounded: a table may name many tiny frames), the first
    // one again with a fraction.
    const int frames = file->getNumFrames();
    for (int f = 0; f < frames && f < 16; ++f) {
      file->setCurrentFrame(static_cast<float>(f));
      walkFrame(*file);
    }
    file->setCurrentFrame(0.5f);
    walkFrame(*file);
    file->close();
  }
  return 0;
}
