// libFuzzer target of Alembic input: opens the bytes as an archive and
// converts it as the tool does: every voxel of the first frames with its
// box, built, saved into memory and released, preview included.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "znutils/alembic/AlembicMeshFile.h"
#include "znutils/core/PBufStream.h"
#include "znutils/meshfile/MeshVoxel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ZnUtils::AlembicMeshFile file;
  file.setSmoothNormals(1, 30.0f);
  file.setPreviewFaces(100);
  if (file.initMemory(std::vector<uint8_t>(data, data + size), "fuzz.abc"))
    return 0;
  const int frames = file.getNumFrames() < 3 ? file.getNumFrames() : 3;
  for (int f = 0; f < frames; ++f) {
    file.setCurrentFrame(float(f));
    for (int i = 0; i < file.getNumVoxels(); ++i) {
      float box[6];
      file.getVoxelBBox(box, i);
      ZnUtils::MeshVoxel *voxel = file.getVoxel(i, nullptr);
      if (voxel) {
        ZnUtils::PBufStream out;
        (void)out.Open();
        (void)voxel->save(&out);
        (void)out.Close();
      } else {
        (void)file.voxelError(i).getText();
      }
      file.releaseVoxel(voxel, nullptr);
    }
  }
  return 0;
}
