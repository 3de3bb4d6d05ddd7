#pragma once
// Template bodies of GASimpleBase; included by the two reader sources only.

#include <cstdio>
#include <cstring>
#include <new>

#include "znutils/core/CountedPtr.h"
#include "znutils/core/ProgressCallback.h"
#include "znutils/readers/geo/GADecode.h"
#include "znutils/readers/geo/GASimpleBase.h"

namespace ZnUtils {

namespace GADetail {

/// The three triangle lists built in parallel, with their index ranges so
/// that each copy can be checked against the attribute it serves.
struct GAFaceLists {
  std::vector<FaceIndices> vertexFaces, pointFaces, primitiveFaces;
  int64_t maxIndex[3] = {-1, -1, -1}; ///< vertex, point, primitive
  int64_t minIndex[3] = {0, 0, 0};

  void note(int list, const FaceIndices &f) {
    for (int i = 0; i < 3; ++i) {
      maxIndex[list] = std::max<int64_t>(maxIndex[list], f[i]);
      minIndex[list] = std::min<int64_t>(minIndex[list], f[i]);
    }
  }
};

/// Appends the face list matching the attribute's owner, after checking that
/// every index lies below the attribute's element count.
template <class Doc>
void copyElementSequence(const GAFaceLists &lists, std::vector<FaceIndices> &target, const GAAttribute<Doc> &attr) {
  const int list = attr.owner == OwnerPrimitive ? 2 : attr.owner == OwnerVertex ? 0 : 1;
  const std::vector<FaceIndices> &src =
      list == 2 ? lists.primitiveFaces : list == 0 ? lists.vertexFaces : lists.pointFaces;
  if (!src.empty() && (lists.minIndex[list] < 0 || lists.maxIndex[list] >= attr.count))
    throw FileFormatError("Attribute '%s' has fewer elements (%d) than its faces index", attr.name, attr.count);
  target.insert(target.end(), src.begin(), src.end());
}

} // namespace GADetail

template <class Body>
ErrorCode GASimpleBase::runRead(const char *context, bool text, Body &&body) {
  // The text form names the line; the binary form has none.
  const auto failure = [&](const char *what) {
    return text ? ErrorCode(context, 2, "Error reading .geo file at line %i: %s", lineNumber, what)
                : ErrorCode(context, 2, "Error reading .bgeo file: %s", what);
  };
  if (progress) {
    progress->setProgressText("Reading .geo file");
    progress->setTotal(static_cast<int>(this->stream().getSize() / 10000));
    progress->progressStart();
  }
  ErrorCode result;
  try {
    body();
  } catch (const FileFormatError &e) {
    result = failure(e.what());
  } catch (const std::bad_alloc &) {
    throw; // reported by the caller's out-of-memory boundary
  } catch (const std::exception &e) {
    // Library errors (the JSON parser's own) end the read the same way.
    result = failure(e.what());
  }
  if (progress)
    progress->progressEnd();
  return result;
}

template <class Doc>
void GASimpleBase::readDocument(const typename Doc::Value *root, int64_t fileSize) {
  using namespace GADetail;
  using V = typename Doc::Value;
  std::vector<CountedPtr<GAAttribute<Doc>>> attributes;
  std::vector<CountedPtr<GAPrimitiveRun<Doc>>> runs;
  std::vector<CountedPtr<GAGroup<Doc>>> primitiveGroups, pointGroups;
  int pointCount = 0, vertexCount = 0, primitiveCount = 0;
  const V *pointRef = nullptr;
  int nextGroupId = 0;
  uint64_t budget = kBaseRealBudget + kRealsPerFileByte * static_cast<uint64_t>(fileSize > 0 ? fileSize : 0);

  auto addShaderName = [this](int id, const char *name) {
    ShaderNameEntry e;
    e.id = id;
    if (name)
      std::strncpy(e.name, name, sizeof e.name - 1);
    shaderNames.push_back(e);
  };
  auto readGroups = [&](const V *list, GAOwner owner, std::vector<CountedPtr<GAGroup<Doc>>> &out) {
    const uint64_t n = Doc::size(list);
    for (uint64_t g = 0; g < n; ++g) {
      const V *entry = Doc::entry(list, g);
      const V *ordered = lookupPath<Doc>(entry, "#1>selection>ordered.");
      const V *unordered = lookupPath<Doc>(entry, "#1>selection>unordered.");
      if (!ordered && !unordered)
        continue;
      CountedPtr<GAGroup<Doc>> group(new GAGroup<Doc>());
      group->selection = ordered ? ordered : unordered;
      group->ordered = ordered != nullptr;
      group->name = CharString(textAt<Doc>(entry, "#0>name."));
      group->owner = owner;
      group->id = nextGroupId++;
      addShaderName(group->id, group->name.ptr());
      out.push_back(group);
    }
  };

  const uint64_t top = Doc::size(root);
  for (uint64_t i = 0; i < top;) {
    const V *key = Doc::entry(root, i);
    const V *value = i + 1 < top ? Doc::entry(root, i + 1) : nullptr;
    auto is = [&](const char *k) { return Doc::isString(key, k); };
    if (is("fileversion") || is("info")) {
    } else if (is("pointcount")) {
      pointCount = Doc::intOf(value);
    } else if (is("primitivecount")) {
      primitiveCount = Doc::intOf(value);
    } else if (is("vertexcount")) {
      vertexCount = Doc::intOf(value);
    } else if (is("topology")) {
      pointRef = lookupPath<Doc>(value, ">pointref>indices.");
    } else if (is("attributes")) {
      const struct {
        const char *path;
        GAOwner owner;
        int count;
      } lists[] = {{">pointattributes.", OwnerPoint, pointCount},
                   {">vertexattributes.", OwnerVertex, vertexCount},
                   {">primitiveattributes.", OwnerPrimitive, primitiveCount}};
      for (const auto &l : lists) {
        const V *list = l.count != 0 ? lookupPath<Doc>(value, l.path) : nullptr;
        const uint64_t n = Doc::size(list);
        for (uint64_t a = 0; a < n; ++a) {
          CountedPtr<GAAttribute<Doc>> attr(new GAAttribute<Doc>());
          if (attr->decode(Doc::entry(list, a), l.owner, l.count, &budget))
            attributes.push_back(attr);
        }
      }
    } else if (is("primitives")) {
      const uint64_t n = Doc::size(value);
      for (uint64_t r = 0; r < n; ++r) {
        CountedPtr<GAPrimitiveRun<Doc>> run(new GAPrimitiveRun<Doc>());
        run->decode(Doc::entry(value, r));
        runs.push_back(run);
      }
    } else if (materialIdsMode != 0 && is("primitivegroups")) {
      readGroups(value, OwnerPrimitive, primitiveGroups);
    } else if (is("pointgroups")) {
      readGroups(value, OwnerPoint, pointGroups);
    } else {
      i += 1;
      continue;
    }
    i += 2;
  }

  hasMaterialIds = 1;
  const int defaultId = nextGroupId;

  // Material ids of all primitives: the first group (file order) wins.
  uint64_t totalPrimitives = 0;
  for (const auto &run : runs)
    totalPrimitives += Doc::size(run->primitives);
  std::vector<int32_t> primitiveMaterial(static_cast<size_t>(totalPrimitives), -1);
  uint64_t undecided = totalPrimitives;
  for (const auto &group : primitiveGroups) {
    // A group is asked only about primitives that no earlier group holds, so
    // once every primitive has its group the later ones are not read.
    if (undecided == 0)
      break;
    const Membership m = group->membership(totalPrimitives);
    for (size_t p = 0; p < m.size(); ++p)
      if (m[p] && primitiveMaterial[p] < 0) {
        primitiveMaterial[p] = group->id;
        --undecided;
      }
  }

  GAFaceLists lists;
  bool usedDefault = false;
  const uint64_t refCount = Doc::size(pointRef);
  uint64_t P = 0;
  int64_t S = 0;
  for (const auto &run : runs) {
    const uint64_t n = Doc::size(run->primitives);
    for (uint64_t q = 0; q < n; ++q, ++P) {
      const V *verts = Doc::entry(Doc::entry(run->primitives, q), 0);
      const uint64_t nv = Doc::size(verts);
      int32_t m = primitiveMaterial[static_cast<size_t>(P)];
      if (m < 0) {
        m = defaultId;
        usedDefault = true;
      }
      auto point = [&](uint64_t k) {
        const int32_t v = Doc::intAt(verts, k);
        if (v < 0 || static_cast<uint64_t>(v) >= refCount)
          throw FileFormatError("Vertex number %d of primitive %llu is out of range", v,
                                static_cast<unsigned long long>(P));
        return Doc::intAt(pointRef, static_cast<uint64_t>(v));
      };
      if (S + static_cast<int64_t>(nv) > INT32_MAX || P > static_cast<uint64_t>(INT32_MAX))
        throw FileFormatError("Too many vertices or primitives");
      for (uint64_t k = 0; k + 2 < nv; ++k) {
        materialIds.push_back(m);
        const int32_t s = static_cast<int32_t>(S);
        const int32_t kk = static_cast<int32_t>(k);
        FaceIndices pf{{point(0), point(k + 2), point(k + 1)}};
        FaceIndices vf{{s, s + kk + 2, s + kk + 1}};
        FaceIndices rf{{static_cast<int32_t>(P), static_cast<int32_t>(P), static_cast<int32_t>(P)}};
        lists.pointFaces.push_back(pf);
        lists.vertexFaces.push_back(vf);
        lists.primitiveFaces.push_back(rf);
        lists.note(1, pf);
        lists.note(0, vf);
        lists.note(2, rf);
      }
      S += static_cast<int64_t>(nv);
    }
  }
  if (usedDefault)
    addShaderName(defaultId, "zn_default_material");

  int positionOwner = 0, uvOwner = 0, colorOwner = 0;
  for (const auto &attr : attributes) {
    const char *name = attr->name;
    if (!std::strcmp(name, "P")) {
      positionOwner = attr->owner;
      attr->appendVectors(vertices, nullptr, false, 1.0f);
      copyElementSequence(lists, faces, *attr);
    } else if (!std::strcmp(name, "N")) {
      hasNormals = 1;
      normalsHaveOwnFaces = 1;
      attr->appendVectors(normals, nullptr, false, 1.0f);
      copyElementSequence(lists, normalFaces, *attr);
    } else if (!velocityAttrName.empty() && velocityAttrName == name) {
      if (attr->owner != positionOwner)
        throw FileFormatError("%s (used as velocity) must use the same attribute type as 'P' (position) channel!", name);
      hasVelocities = 1;
      attr->appendVectors(velocities, nullptr, true, velocityScale());
    } else if (attr->tupleSize == 3) {
      const bool uv = !std::strcmp(name, "uv");
      int &owner = uv ? uvOwner : colorOwner;
      if (owner == 0)
        owner = attr->owner;
      if (owner != attr->owner) {
        std::printf("Mixed attribute types! Skipping Channel: %s\n", name);
        continue;
      }
      std::printf(uv ? "Found UVW Channel: %s\n" : "Found Color Channel: %s\n", name);
      std::vector<GeoChannel> &channels = uv ? mapChannels : colorSets;
      std::vector<FaceIndices> &shared = uv ? mapFaces : colorFaces;
      if (uv)
        hasMapChannels = 1;
      GeoChannel channel;
      attr->appendVectors(channel.values, nullptr, false, 1.0f);
      channel.hasOwnFaces = 1;
      channel.name = CharString(name);
      if (shared.empty())
        copyElementSequence(lists, shared, *attr);
      channels.push_back(std::move(channel));
    }
  }

  // Only elements of the point attributes read as particles can become
  // particles; a group is asked about them alone.
  const auto particleTarget = [&](const auto &attr) -> std::vector<Vector> * {
    if (attr.owner != OwnerPoint)
      return nullptr;
    if (!std::strcmp(attr.name, "P"))
      return &particles.positions;
    if (!std::strcmp(attr.name, "Cd"))
      return &particles.colors;
    if (!velocityAttrName.empty() && velocityAttrName == attr.name)
      return &particles.velocities;
    return nullptr;
  };
  int particleElements = 0;
  for (const auto &attr : attributes)
    if (particleTarget(*attr))
      particleElements = std::max(particleElements, attr->count);
  for (const auto &group : pointGroups) {
    const size_t before = particles.positions.size();
    const Membership m = group->membership(static_cast<uint64_t>(particleElements));
    for (const auto &attr : attributes)
      if (std::vector<Vector> *target = particleTarget(*attr))
        attr->appendVectors(*target, &m, false, 1.0f);
    const size_t added = particles.positions.size() - before;
    particles.sizes.insert(particles.sizes.end(), added, particleWidthMultiplier);
    particles.ids.insert(particles.ids.end(), added, group->id);
    if (!particles.valid())
      throw FileFormatError("Unknown particle group data topology!");
  }
}

} // namespace ZnUtils
