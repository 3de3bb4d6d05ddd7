/*
 * Collects the voxels of a load and groups them by name. add appends in the order of arrival, then
 * finalize sorts, so that voxels of one name become neighbours and a name's entry can describe
 * them as one index range. makeObjectInfoTable relies on that neighbourhood and on the entries
 * finalize makes, so it has to run after it.
 */
#include "znutils/znscene/preview/VoxelSet.h"

#include "znutils/core/MiddleQuickSort.h"

namespace ZnUtils::Znscene::Preview {

namespace {
std::string keyOf(const char *name) { return name ? name : ""; }
} // namespace

// The comparison is on signed bytes, so byte 0xC3 counts as -61 and sorts before 'A' (65), and
// even before the end of a shorter name. Two null names are equal.
bool voxelNameLess(const CharString &a, const CharString &b) {
  const char *x = a.c_str(), *y = b.c_str();
  if (!x || !y)
    return !x && y;
  for (;; ++x, ++y) {
    const signed char cx = static_cast<signed char>(*x), cy = static_cast<signed char>(*y);
    if (cx != cy)
      return cx < cy;
    if (!cx)
      return false;
  }
}

ZnsceneVoxel *ZnsceneVoxelSet::add(const void *geometry, std::unique_ptr<ZnsceneVoxel> voxel) {
  ZnsceneVoxel *v = voxel.get();
  // emplace leaves an existing entry as it is, which keeps the first voxel of a geometry as the
  // one found.
  if (geometry)
    byGeometry_.emplace(geometry, v);
  voxels.push_back(std::move(voxel));
  return v;
}

ZnsceneVoxel *ZnsceneVoxelSet::findByGeometry(const void *geometry) const {
  auto it = byGeometry_.find(geometry);
  return it == byGeometry_.end() ? nullptr : it->second;
}

MeshObjectInfo &ZnsceneVoxelSet::objectInfo(const char *name) {
  auto [it, inserted] = objectInfos_.try_emplace(keyOf(name));
  if (inserted)
    it->second.name = CharString(name);
  return it->second;
}

MeshObjectInfo *ZnsceneVoxelSet::findObjectInfo(const char *name) {
  auto it = objectInfos_.find(keyOf(name));
  return it == objectInfos_.end() ? nullptr : &it->second;
}

int32_t ZnsceneVoxelSet::indexOf(const ZnsceneVoxel *voxel) const {
  for (size_t i = 0; i < voxels.size(); ++i)
    if (voxels[i].get() == voxel)
      return static_cast<int32_t>(i);
  return -1;
}

// Names b, a, a become a, a, b: entry a gets the range 0 to 2 and b gets 2 to 3, the end being
// exclusive. Indices are given last because sorting moves the voxels.
void ZnsceneVoxelSet::finalize() {
  middleQuickSort(voxels.data(), 0, size() - 1,
                  [](const auto &a, const auto &b) { return voxelNameLess(a->name, b->name); });
  const int32_t n = size();
  for (int32_t first = 0; first < n;) {
    int32_t end = first + 1;
    while (end < n && !voxelNameLess(voxels[size_t(first)]->name, voxels[size_t(end)]->name))
      ++end;
    MeshObjectInfo &info = objectInfo(voxels[size_t(first)]->name.c_str());
    info.clearExtra();
    info.setVoxelRange(first, end);
    info.setPreviewRange(-1, -1);
    first = end;
  }
  for (int32_t i = 0; i < n; ++i)
    voxels[size_t(i)]->index = i;
}

void ZnsceneVoxelSet::clear() {
  voxels.clear();
  // The map holds plain pointers to the voxels just deleted, so both must be emptied together.
  byGeometry_.clear();
  firstMaterial = nullptr;
}

void ZnsceneVoxelSet::makeObjectInfoTable(MeshObjectInfoTable &table) {
  table.clear();
  const CharString *previous = nullptr;
  int32_t id = 0;
  for (const auto &v : voxels) {
    // Neither name being less than the other means they are equal, so the voxel belongs to the
    // group already handled.
    if (previous && !voxelNameLess(*previous, v->name) && !voxelNameLess(v->name, *previous))
      continue;
    previous = &v->name;
    MeshObjectInfo *info = findObjectInfo(v->name.c_str());
    if (!info)
      continue;
    MeshObjectInfo copy = *info;
    copy.id = id++;
    table.addObject(copy);
  }
}

} // namespace ZnUtils::Znscene::Preview
