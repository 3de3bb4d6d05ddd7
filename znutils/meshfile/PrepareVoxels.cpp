/*
 * Lists the channels of a batch of voxels as work items and runs prepareChannel on them through
 * MultiThreadedFor. beginPrepare has to succeed for a voxel before its channels are listed, and
 * the list is complete before the job starts because the workers read it by reference.
 */
#include "znutils/meshfile/PrepareVoxels.h"

#include <new>
#include <utility>
#include <vector>

#include "znutils/core/MultiThreadedFor.h"
#include "znutils/meshfile/MeshVoxel.h"

namespace ZnUtils {

namespace {

class PrepareChannels : public MultiThreadedFor {
public:
  explicit PrepareChannels(std::vector<std::pair<MeshVoxel *, int32_t>> &items) : items_(items) {}
  void processItem(int index, StopCode *, int, int) override {
    items_[static_cast<size_t>(index)].first->prepareChannel(items_[static_cast<size_t>(index)].second);
  }

private:
  std::vector<std::pair<MeshVoxel *, int32_t>> &items_;
};

} // namespace

void prepareVoxels(MeshVoxel *const *voxels, int32_t count, ThreadManager *manager, int threads) {
  std::vector<std::pair<MeshVoxel *, int32_t>> items;
  try {
    for (int32_t v = 0; v < count; ++v) {
      MeshVoxel *voxel = voxels[v];
      // A voxel whose table cannot be sized is simply saved unprepared.
      if (!voxel || !voxel->beginPrepare())
        continue;
      for (int32_t c = 0; c < voxel->numChannels; ++c)
        items.emplace_back(voxel, c);
    }
  } catch (const std::bad_alloc &) {
    return; // what was not listed is compressed by save itself
  }
  if (items.empty())
    return;
  PrepareChannels job(items);
  // A single item gets no manager even if one was given, since there is nothing to share out among
  // workers.
  job.run(items.size() > 1 ? manager : nullptr, static_cast<int>(items.size()), threads, nullptr, 0);
}

} // namespace ZnUtils
