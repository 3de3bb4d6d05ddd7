/*
 * Turns the preview geometry of scene objects into voxel channels of placed vertices, faces, hair
 * and particles. The voxel of one node sends its geometry's lists through the node's world
 * transform and writes them directly. The whole-scene voxel first walks the visible objects,
 * expands instancers and collects items that share one record per geometry. It then sorts, counts
 * and merges the items into channels, or writes a single box when they exceed the limit. The
 * collection lives in members and serves one build at a time, so it is cleared before and after.
 */
#include "znutils/znscene/preview/PreviewVoxels.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "znutils/previewmesh/PreviewMesh.h"
#include "znutils/previewmesh/SimplifyPreviewMesh.h"
#include "znutils/core/MiddleQuickSort.h"
#include "znutils/core/ProgressCallback.h"
#include "znutils/meshfile/MeshObjectInfo.h"
#include "znutils/znscene/preview/PreviewObjects.h"
#include "znutils/znscene/preview/ZnsceneDesc.h"

namespace ZnUtils {

using namespace Znscene::Preview;

namespace {

void widen(Box &box, const Vector &p) {
  const float f[3] = {p.x, p.y, p.z};
  box.extend(f);
}

// Vertices and faces that the preview stores: every face index names a
// vertex (the preview lists are built that way).
struct MeshOut {
  // Three consecutive entries of `faces` make one triangle.
  std::vector<Vector> vertices;
  std::vector<int32_t> faces;
};

// Simplifies a mesh to `limit` faces with the tool's simplifier of the
// type; false (mesh unchanged) for face sampling, which has none.
bool simplify(MeshOut &m, int previewType, int limit) {
  PreviewMesh mesh;
  for (const Vector &v : m.vertices)
    mesh.addVertex(v);
  for (size_t i = 0; i + 2 < m.faces.size(); i += 3) {
    IndexTriple t;
    t.v[0] = m.faces[i];
    t.v[1] = m.faces[i + 1];
    t.v[2] = m.faces[i + 2];
    mesh.addFace(t);
  }
  // Up to here only the copy in `mesh` has been touched, which is why m is still whole when this
  // returns false.
  if (!simplifyPreviewMesh(&mesh, previewType, limit))
    return false;
  Vector *vertices = nullptr;
  IndexTriple *faces = nullptr;
  int32_t nv = 0, nf = 0;
  mesh.getArrays(vertices, faces, nv, nf, true);
  // The arrays belong to this function from here on; holding them at once frees them even if an
  // assign below throws.
  std::unique_ptr<Vector[]> ownV(vertices);
  std::unique_ptr<IndexTriple[]> ownF(faces);
  m.vertices.assign(vertices, vertices + nv);
  m.faces.clear();
  for (int32_t i = 0; i < nf; ++i)
    m.faces.insert(m.faces.end(), faces[i].v, faces[i].v + 3);
  return true;
}

void boxMesh(const Box &box, MeshOut &m) {
  PtrArray<Vector> v;
  PtrArray<int32_t> f;
  makeBoxMesh(box, v, f);
  m.vertices.assign(v.begin(), v.end());
  m.faces.assign(f.begin(), f.end());
}

} // namespace

// ---- one node ----

ZnscenePreviewVoxel::ZnscenePreviewVoxel(ZnsceneObjectNode *n, ZnsceneObjectDataBase *g, ZnsceneVoxelSet *set)
    : ZnsceneVoxel(nullptr), voxelSet(set) {
  node = n;
  geometry = g;
}

// A voxel that is already built is left alone, even when another time is asked for.
void ZnscenePreviewVoxel::build(double time) {
  if (built)
    return;
  resetVoxel();
  flags = kVoxelPreview;
  // The node's world transform acts first, then the voxel's own `transform`.
  const TraceTransform T = compose(transform, node->getWorldTransform(time));
  const int g = geometry ? geometry->getGeometryType() : -1;
  auto *mesh = dynamic_cast<ZnsceneObjectDataMesh *>(geometry);
  // A type of -1 means no geometry but has every bit set, so it must be ruled out before the bit
  // tests below. The cast gives null for instancers, which have no lists of their own.
  if (g > 0 && mesh) {
    // Every point passes through here before any simplifying, so the boxes cover the full preview
    // geometry and not just the vertices that remain.
    auto place = [&](const Vector &v) {
      const Vector p = applyTransform(T, v);
      widen(localBox, p);
      widen(worldBox, p);
      return p;
    };
    if (g & (kGeomFaces | kGeomPlane)) {
      PtrArray<Vector> points = mesh->getPoints(time);
      PtrArray<int32_t> faces = mesh->getFaces(time);
      MeshOut m;
      m.vertices.reserve(size_t(points.count));
      for (const Vector &v : points)
        m.vertices.push_back(place(v));
      // An incomplete last triangle is dropped: 8 indices give 6, that is two faces.
      m.faces.assign(faces.begin(), faces.begin() + faces.count / 3 * 3);
      // The return value can be ignored: when no simplifier applies, m keeps all its faces and is
      // written that way.
      if (previewFaceLimit > 0)
        simplify(m, previewType, previewFaceLimit);
      addCopy(kChVertices, m.vertices.data(), int64_t(m.vertices.size()), kChFaces, kChannelPerVertex);
      addTriples(kChFaces, m.faces.data(), static_cast<int32_t>(m.faces.size() / 3), kChVertices, kChannelFaces);
    }
    if (g & kGeomHair) {
      PtrArray<Vector> hv = mesh->getHairVertices(time);
      PtrArray<int32_t> hc = mesh->getHairVertexCounts(time);
      std::vector<Vector> placed;
      placed.reserve(size_t(hv.count));
      for (const Vector &v : hv)
        placed.push_back(place(v));
      addCopy(kChHairVertices, placed.data(), int64_t(placed.size()), kChHairStrands, kChannelPerVertex);
      addCopy(kChHairStrands, hc.data, hc.count, 0, kChannelStrandCounts);
    }
    if (g & kGeomParticles) {
      PtrArray<Vector> points = mesh->getPoints(time);
      if (points.count > 0) {
        std::vector<Vector> placed;
        placed.reserve(size_t(points.count));
        for (const Vector &v : points)
          placed.push_back(place(v));
        addCopy(kChParticles, placed.data(), int64_t(placed.size()), 0, kChannelPerParticle);
        PtrArray<float> radii = mesh->getRadii(time);
        // Radii are used one by one only when there is one per particle. Otherwise all particles
        // get the first radius, or 1.0 when there is none: 500 points with the single radius 0.2
        // give 500 times 0.2.
        if (radii.count == points.count) {
          addCopy(uint16_t(31), radii.data, radii.count, 0, kChannelPerParticle);
        } else if (MeshChannel *c = newChannel(31, 4, uint32_t(points.count), 0, kChannelPerParticle)) {
          std::fill(c->as<float>(), c->as<float>() + points.count, radii.empty() ? 1.0f : radii[0]);
        }
      }
    }
  }
  writeMaterialChannel();
}

// ---- the whole scene ----

ZnsceneWholeScenePreviewVoxel::ZnsceneWholeScenePreviewVoxel(ZnsceneDesc *d, ZnsceneVoxelSet *set)
    : ZnsceneVoxel(nullptr), desc(d), voxelSet(set), limit(d->settings.previewFaceLimit) {}

void ZnsceneWholeScenePreviewVoxel::clearCollection() {
  items_.clear();
  records_.clear();
  expanding_.clear();
  overflow_ = false;
  currentObject_ = nullptr;
  time_ = 0.0;
}

// t is the complete placement of the object, its own world transform included, so nothing is added
// here. Objects other than nodes and instancers contribute nothing.
void ZnsceneWholeScenePreviewVoxel::collect(ZnsceneNodeBase *object, const TraceTransform &t) {
  if (object->getObjectType() == kObjectNode) {
    ZnsceneObjectDataBase *g = static_cast<ZnsceneObjectNode *>(object)->geometry;
    if (!g)
      return;
    // The type alone does not decide, as -1 passes any bit test; asInstancer must also return an
    // instancer.
    if ((g->getGeometryType() & (kGeomObjectInstancer | kGeomRayserverInstancer)) && g->asInstancer())
      collectInstances(g->asInstancer(), t);
    else
      addItem(g, t);
  } else if (object->getObjectType() == kObjectInstancer && object->asInstancer()) {
    collectInstances(object->asInstancer(), t);
  }
}

void ZnsceneWholeScenePreviewVoxel::collectInstances(ZnsceneInstancer *instancer, const TraceTransform &t) {
  // expanding_ holds only the instancers on the current path, since each is popped when done. Two
  // instancers placing the same third one are therefore no cycle.
  const bool cycle = std::find(expanding_.begin(), expanding_.end(), instancer) != expanding_.end();
  if (cycle || expanding_.size() >= size_t(kMaxPreviewDepth)) {
    if (desc->log())
      desc->log()->error("ZunoScene: Instancer \"%s\" %s; its instances are left out of the preview.\n",
                         instancer->fullName.c_str(),
                         cycle ? "places itself through its instances" : "lies more than 32 instancers deep");
    return;
  }
  expanding_.push_back(instancer);
  std::vector<PreviewInstance> records;
  instancer->getInstancesAt(time_, records, true);
  for (const PreviewInstance &r : records) {
    // After an overflow the scene ends up as a box, so expanding further would be wasted work.
    if (overflow_)
      break;
    // A point goes through the source's world transform, then the instance's, then the instancer's
    // placement. With plain shifts of 1, 10 and 100 along x, a point at 0 lands at 111.
    if (r.node)
      collect(r.node, compose(compose(t, r.tm), r.node->getWorldTransform(time_)));
  }
  expanding_.pop_back();
}

void ZnsceneWholeScenePreviewVoxel::addItem(ZnsceneObjectDataBase *g, const TraceTransform &t) {
  // The lists are fetched once per geometry, and later instances only add an item. Geometry that
  // cannot be used leaves a record of kind 0, so meeting it again ends at the kind test below.
  auto [it, inserted] = records_.try_emplace(g);
  if (inserted) {
    it->second = std::make_unique<Record>();
    Record &r = *it->second;
    auto *mesh = dynamic_cast<ZnsceneObjectDataMesh *>(g);
    const int type = g->getGeometryType();
    if (!mesh || type <= 0)
      return;
    // The first matching kind wins: geometry with both faces and hair is collected as faces only.
    if (type & (kGeomFaces | kGeomPlane)) {
      r.kind = 1;
      r.points = mesh->getPoints(time_);
      r.counts = mesh->getFaces(time_);
    } else if (type & kGeomHair) {
      r.kind = 2;
      r.points = mesh->getHairVertices(time_);
      r.counts = mesh->getHairVertexCounts(time_);
    } else if (type & kGeomParticles) {
      r.kind = 3;
      r.points = mesh->getPoints(time_);
      r.radii = mesh->getRadii(time_);
    } else {
      return;
    }
    const int64_t size = r.kind == 1 ? r.counts.count / 3 : r.kind == 2 ? r.counts.count : r.points.count;
    // Applies when one geometry alone is over the limit in preview type 0: with a limit of 10000,
    // a mesh of 50000 triangles shrinks to one and then counts as one. Particles have no counts
    // and are not reduced, so they push the total over the limit and lead to the box.
    if (previewType == 0 && limit < size && r.counts.count >= 3) {
      // Reduced to its first triangle or its first hair.
      if (r.kind == 1) {
        PtrArray<Vector> v = PtrArray<Vector>::allocate(3);
        PtrArray<int32_t> f = PtrArray<int32_t>::allocate(3);
        // The count tests skip the copy when an allocation came back short. Reading points through
        // counts relies on every face index naming a vertex.
        for (int k = 0; k < 3 && v.count == 3 && f.count == 3; ++k) {
          v[k] = r.points[r.counts[k]];
          f[k] = k;
        }
        r.points = v;
        r.counts = f;
      } else if (r.kind == 2) {
        // m is the first hair's vertex count, raised to at least 3 and cut to the vertices there
        // are. Storing m as the count keeps it in step with the vertices copied.
        const int32_t m = std::min(std::max(3, r.counts[0]), r.points.count);
        PtrArray<Vector> v = PtrArray<Vector>::allocate(m);
        PtrArray<int32_t> c = PtrArray<int32_t>::allocate(1);
        if (v.count == m && c.count == 1) {
          std::copy(r.points.data, r.points.data + m, v.data);
          c[0] = m;
        }
        r.points = v;
        r.counts = c;
      }
    }
  }
  if (it->second->kind == 0)
    return;
  if (int64_t(items_.size()) >= maxItems) {
    overflow_ = true;
    return;
  }
  // The name is that of the scene's object being walked, not of the geometry, so everything an
  // instancer places shares the instancer's name.
  Item item;
  if (currentObject_)
    currentObject_->getSceneName(item.name);
  item.record = it->second.get();
  item.tm = t;
  items_.push_back(std::move(item));
}

void ZnsceneWholeScenePreviewVoxel::build(double time) {
  if (built)
    return;
  resetVoxel();
  flags = kVoxelPreview;
  clearCollection();
  time_ = time;
  // Visibility is tested for the description's objects only; sources reached through an instancer
  // are collected without a test.
  for (ZnsceneNodeBase *o : desc->objects.items()) {
    if (!o->isVisible(time))
      continue;
    currentObject_ = o;
    // The box comes from the objects and not from the collected lists, so it stays complete when
    // records are reduced or collecting stops early.
    localBox.extend(o->getBBox(time));
    collect(o, o->getWorldTransform(time));
    currentObject_ = nullptr;
  }
  worldBox = localBox;
  if (!items_.empty())
    writeChannels();
  writeMaterialChannel();
  clearCollection();
}

void ZnsceneWholeScenePreviewVoxel::writeChannels() {
  // Items of one name end up side by side, and within a name those of one kind. The face range
  // kept per object below needs this, as it is a single first and end.
  middleQuickSort(items_.data(), 0, static_cast<int>(items_.size()) - 1, [](const Item &a, const Item &b) {
    if (voxelNameLess(a.name, b.name))
      return true;
    if (voxelNameLess(b.name, a.name))
      return false;
    return a.record->kind < b.record->kind;
  });
  int64_t V = 0, F = 0, S = 0, P = 0;
  for (const Item &i : items_) {
    const Record &r = *i.record;
    if (r.kind == 1) {
      V += r.points.count;
      F += r.counts.count / 3;
    } else if (r.kind == 2) {
      S += r.counts.count;
    } else if (r.kind == 3) {
      P += r.points.count;
    }
  }
  // Faces count only in preview type 0, since the other types can be simplified afterwards. With a
  // limit of 10000, 9000 triangles and 2000 hairs give 11000 and a box in type 0, but only 2000 in
  // the others.
  const int64_t needed = P + S + (previewType == 0 ? F : 0);
  if (needed > limit || overflow_) {
    MeshOut box;
    boxMesh(worldBox, box);
    addCopy(kChVertices, box.vertices.data(), int64_t(box.vertices.size()), kChFaces, kChannelPerVertex);
    addTriples(kChFaces, box.faces.data(), static_cast<int32_t>(box.faces.size() / 3), kChVertices, kChannelFaces);
    return;
  }

  MeshOut mesh;
  std::vector<Vector> hairVertices, positions;
  std::vector<int32_t> hairCounts;
  std::vector<float> radii;
  for (const Item &i : items_) {
    const Record &r = *i.record;
    if (r.kind == 1) {
      // Indices are shifted by the vertices already merged: after a mesh of 8 vertices, index 2
      // becomes 10.
      const int32_t base = static_cast<int32_t>(mesh.vertices.size());
      const int64_t firstFace = int64_t(mesh.faces.size() / 3);
      for (const Vector &v : r.points)
        mesh.vertices.push_back(applyTransform(i.tm, v));
      for (int32_t k = 0; k < r.counts.count / 3 * 3; ++k)
        mesh.faces.push_back(r.counts[k] + base);
      if (previewType == 0)
        if (MeshObjectInfo *info = voxelSet->findObjectInfo(i.name.c_str())) {
          // The first item of a name sets the start and later ones only move the end: two items of
          // 12 triangles at the front give the range 0 to 24.
          if (info->previewFirst == -1)
            info->previewFirst = static_cast<int32_t>(firstFace);
          info->previewEnd = static_cast<int32_t>(mesh.faces.size() / 3);
          info->addCounts(r.points.count, r.counts.count / 3);
        }
    } else if (r.kind == 2) {
      for (const Vector &v : r.points)
        hairVertices.push_back(applyTransform(i.tm, v));
      hairCounts.insert(hairCounts.end(), r.counts.begin(), r.counts.end());
    } else if (r.kind == 3) {
      for (int32_t k = 0; k < r.points.count; ++k) {
        positions.push_back(applyTransform(i.tm, r.points[k]));
        // Falls back to the first radius, or 1.0 without any, so that radii and positions stay
        // equally long.
        radii.push_back(k < r.radii.count ? r.radii[k] : (r.radii.empty() ? 1.0f : r.radii[0]));
      }
    }
  }
  // Simplifying waits until all meshes are merged, so that the limit is applied to the scene as a
  // whole.
  if (previewType != 0 && !mesh.faces.empty())
    simplify(mesh, previewType, limit);
  addCopy(kChVertices, mesh.vertices.data(), int64_t(mesh.vertices.size()), kChFaces, kChannelPerVertex);
  addTriples(kChFaces, mesh.faces.data(), static_cast<int32_t>(mesh.faces.size() / 3), kChVertices, kChannelFaces);
  addCopy(kChHairVertices, hairVertices.data(), int64_t(hairVertices.size()), kChHairStrands, kChannelPerVertex);
  addCopy(kChHairStrands, hairCounts.data(), int64_t(hairCounts.size()), 0, kChannelStrandCounts);
  addCopy(kChParticles, positions.data(), int64_t(positions.size()), 0, kChannelPerParticle);
  addCopy(uint16_t(31), radii.data(), int64_t(radii.size()), 0, kChannelPerParticle);

  MeshObjectInfoTable table;
  voxelSet->makeObjectInfoTable(table);
  // V and F were counted before simplifying, so they can be larger than what the channels hold.
  table.setPreviewVertices(static_cast<uint32_t>(std::min<int64_t>(V, UINT32_MAX)));
  table.setPreviewPrimitives(static_cast<uint32_t>(std::min<int64_t>(F, UINT32_MAX)));
  table.setNumVoxels(static_cast<uint32_t>(voxelSet->size()));
  uint32_t size = 0;
  // save returns zero on success. The first call has no buffer and only yields the size, the
  // second fills the channel; if that fails, the channel just added is the last one, so freeing
  // its data and lowering numChannels takes it out again.
  if (!table.save(nullptr, &size) && size > 0)
    if (MeshChannel *c = newChannel(kChMeshObjects, size, 1, 0, kChannelBlock))
      if (table.save(c->data, &size)) {
        c->freeData();
        --numChannels;
      }
}

} // namespace ZnUtils
