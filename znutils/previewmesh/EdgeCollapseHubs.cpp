// Hubs of the edge collapse: vertices of very high degree (a fan's centre,
// the pole of a fine sphere, a vertex that absorbed a flat region), kept out
// of collapses while they are hubs. Their records need no cost, so a
// collapse beside one leaves all of its edges as they are; a face the
// collapse deletes leaves the hub's list through the index of its places,
// the list's last entry moving into its place as in any list.

#include "znutils/previewmesh/EdgeCollapseSimplifier.h"

#include "znutils/previewmesh/PreviewMesh.h"

namespace ZnUtils {

namespace {

bool distinct(const FaceRecord &f) { return f.v[0] != f.v[1] && f.v[0] != f.v[2] && f.v[1] != f.v[2]; }

} // namespace

void EdgeCollapseSimplifier::makeInitialHubs(bool anyHub) {
  hubIndex_.release();
  if (!anyHub)
    return;
  size_t entries = 0;
  for (int32_t v = 0; v < hubs_.count; ++v)
    if (hubs_[v])
      entries += static_cast<size_t>(vertexFaces[v].count);
  hubIndex_.reserve(entries);
  for (int32_t v = 0; v < hubs_.count; ++v)
    if (hubs_[v])
      makeHub(v);
}

void EdgeCollapseSimplifier::makeHub(int32_t v) {
  hubs_[v] = 1;
  const EdgeCollapseFaceList &list = vertexFaces[v];
  for (int32_t i = 0; i < list.count; ++i)
    if (distinct(mesh->faces[list[i]]))
      hubIndex_.set(v, list[i], i);
}

void EdgeCollapseSimplifier::releaseHub(int32_t v) {
  hubs_[v] = 0;
  for (const int32_t f : vertexFaces[v])
    if (distinct(mesh->faces[f]))
      hubIndex_.erase(v, f);
}

void EdgeCollapseSimplifier::removeFromList(int32_t v, int32_t face) {
  EdgeCollapseFaceList &list = vertexFaces[v];
  if (!hubs_[v]) {
    for (int32_t i = 0; i < list.count; ++i)
      if (list[i] == face) {
        list.removeAt(i);
        return;
      }
    return;
  }
  const int32_t i = hubIndex_.find(v, face);
  if (i < 0)
    return;
  hubIndex_.erase(v, face);
  list.removeAt(i);
  if (i < list.count && distinct(mesh->faces[list[i]]))
    hubIndex_.set(v, list[i], i);
}

bool EdgeCollapseSimplifier::hubIndexConsistent() const {
  size_t entries = 0;
  for (int32_t v = 0; v < hubs_.count; ++v) {
    if (!hubs_[v])
      continue;
    const EdgeCollapseFaceList &list = vertexFaces[v];
    for (int32_t i = 0; i < list.count; ++i) {
      if (!distinct(mesh->faces[list[i]]))
        continue;
      if (hubIndex_.find(v, list[i]) != i)
        return false;
      ++entries;
    }
  }
  return entries == hubIndex_.size();
}

} // namespace ZnUtils
