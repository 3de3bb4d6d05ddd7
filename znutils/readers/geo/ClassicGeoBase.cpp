/*
 * Turns the attributes, points, polygons and groups that a classic reader decodes into the output
 * arrays. The declare methods give each attribute a role once, and storePoint and addPolygon then
 * act on that role for each element. Vertex attributes have to be declared after the points are
 * stored, because stored point normals decide whether corner normals are taken. addPolygon leaves
 * one quad flag per polygon; beginPrimitiveGroups, addPrimitiveGroup and endPrimitiveGroups,
 * called in that order after the last polygon, use the flags to spread group membership over
 * triangles.
 */
#include "znutils/readers/geo/ClassicGeoBase.h"

#include <cstring>

namespace ZnUtils {

ClassicGeoBase::ClassicGeoBase(ProgressCallback *progressCallback, int colorPacking, const char *velocityName)
    : FileFormatInterface(progressCallback), velocityAttrName(velocityName ? velocityName : "") {
  colorSetPacking = colorPacking;
}

// Names are tested before the colour case, so a float N or velocity attribute does not become a
// colour set as well.
void ClassicGeoBase::declarePointAttribute(ClassicAttribute &attr, int index, bool floatOnly, int maxColorSize) {
  const bool usable = attr.isFloat || !floatOnly;
  // Values are held only for attributes whose values are read.
  attr.values.assign(usable ? static_cast<size_t>(attr.size) : 0, 0.0f);
  attr.role = Role::Ignore;
  if (attr.name == "N") {
    attr.role = usable ? Role::Normal : Role::Ignore;
  } else if (attr.name == velocityAttrName) {
    attr.role = usable ? Role::Velocity : Role::Ignore;
  } else if (attr.name.rfind("uv", 0) == 0) {
    // rfind at position 0 is a prefix test, so uv, uv2 and uvw all come here.
    if (usable) {
      // The index has to be the attribute's position in the list, since storePoint passes that
      // position along with the value.
      addMapChannel(pointRoutes, attr.name.c_str(), index, 0);
      hasMapChannels = 1;
      attr.role = Role::Routed;
    }
  } else if (attr.isFloat && attr.size <= maxColorSize) {
    addColorAttribute(pointRoutes, attr.name.c_str(), index, attr.size, 0);
    attr.role = Role::Routed;
  }
}

void ClassicGeoBase::declareVertexAttribute(ClassicAttribute &attr, int index, bool floatOnly, int maxColorSize) {
  attr.role = Role::Ignore;
  const bool usable = attr.isFloat || !floatOnly;
  if (attr.name.rfind("uv", 0) == 0) {
    if (usable) {
      addMapChannel(vertexRoutes, attr.name.c_str(), index, 1);
      hasMapChannels = 1;
      attr.role = Role::Routed;
    }
  } else if (attr.name == "N") {
    // Point normals win, so that normals holds entries per point or per corner, not a mix.
    if (!normals.empty()) {
      warning("This file has normal attributes for both the points and the primitives. Ignoring the primitive "
              "normals attributes!");
    } else if (usable && cornerNormalAttr < 0) {
      // Only the first usable N gets the role: a second would push two normals per corner and
      // break the nb + k numbering in addPolygon.
      attr.role = Role::Normal;
      cornerNormalAttr = index;
      hasNormals = 1;
      normalsHaveOwnFaces = 1;
    }
  } else if ((cornerVelocityNameIsColor || attr.name != velocityAttrName) && attr.isFloat &&
             attr.size <= maxColorSize) {
    addColorAttribute(vertexRoutes, attr.name.c_str(), index, attr.size, 1);
    attr.role = Role::Routed;
  }
}

namespace {
// Missing components become 0, so (a, b) gives (a, b, 0); those past the third are dropped.
Vector firstThree(const std::vector<float> &v, size_t offset, size_t size) {
  float c[3] = {0, 0, 0};
  for (size_t k = 0; k < 3 && k < size; ++k)
    c[k] = v[offset + k];
  return Vector{c[0], c[1], c[2]};
}
} // namespace

void ClassicGeoBase::storePoint(float x, float y, float z, const std::vector<ClassicAttribute> &attrs) {
  vertices.push_back(Vector{x, y, z});
  for (size_t a = 0; a < attrs.size(); ++a) {
    const ClassicAttribute &attr = attrs[a];
    const size_t n = static_cast<size_t>(attr.size);
    switch (attr.role) {
    case Role::Normal:
      normals.push_back(firstThree(attr.values, 0, n));
      hasNormals = 1;
      break;
    case Role::Velocity: {
      Vector v = firstThree(attr.values, 0, n);
      const float f = velocityScale();
      velocities.push_back(Vector{v.x * f, v.y * f, v.z * f});
      hasVelocities = 1;
      break;
    }
    case Role::Routed:
      storeAttributeValue(pointRoutes, static_cast<int32_t>(a), attr.values.data(), attr.size);
      break;
    case Role::Ignore:
      break;
    }
  }
}

void ClassicGeoBase::reportPointProgress(int64_t i) {
  if (i > 0 && i % 1000000 == 0) {
    // Capacity, not size, so the spare room of the vectors counts too; map and colour values are
    // not included.
    const double bytes = static_cast<double>((vertices.capacity() + normals.capacity() + velocities.capacity()) *
                                             sizeof(Vector));
    info("Read %d points (mem: %lf MB)", static_cast<int>(i), bytes / 1048576.0);
  }
}

// Appends the values of all corners, then builds the fan over them; nb, mb and cb are taken before
// that, so they point at corner 0. A quad 5 6 7 8 gives faces 5 6 7 and 5 7 8, and with nb 12 the
// normal faces 12 13 14 and 12 14 15.
void ClassicGeoBase::addPolygon(const int32_t *points, int n, const std::vector<ClassicAttribute> &vertexAttrs) {
  const int32_t nb = static_cast<int32_t>(normals.size());
  const int32_t mb = vertexRoutes.mapRoutes.empty()
                         ? 0
                         : static_cast<int32_t>(mapChannels[static_cast<size_t>(vertexRoutes.mapRoutes[0].channelIndex)].values.size());
  const int32_t cb = vertexRoutes.colorRoutes.empty()
                         ? 0
                         : static_cast<int32_t>(colorSets[static_cast<size_t>(vertexRoutes.colorRoutes[0].setIndex)].values.size());
  const bool cornerNormals = cornerNormalAttr >= 0;
  for (int c = 0; c < n; ++c) {
    for (size_t a = 0; a < vertexAttrs.size(); ++a) {
      const ClassicAttribute &attr = vertexAttrs[a];
      const size_t size = static_cast<size_t>(attr.size);
      const size_t offset = static_cast<size_t>(c) * size;
      if (attr.role == Role::Normal)
        normals.push_back(firstThree(attr.values, offset, size));
      else if (attr.role == Role::Routed)
        storeAttributeValue(vertexRoutes, static_cast<int32_t>(a), attr.values.data() + offset, attr.size);
    }
  }
  for (int k = 0; k + 2 < n; ++k) {
    faces.push_back(FaceIndices{{points[0], points[k + 1], points[k + 2]}});
    if (cornerNormals)
      normalFaces.push_back(FaceIndices{{nb, nb + k + 1, nb + k + 2}});
    if (!vertexRoutes.mapRoutes.empty())
      mapFaces.push_back(FaceIndices{{mb, mb + k + 1, mb + k + 2}});
    if (!vertexRoutes.colorRoutes.empty())
      colorFaces.push_back(FaceIndices{{cb, cb + k + 1, cb + k + 2}});
  }
  // Groups list polygons but material ids are per triangle; this flag is what links the two.
  quadFlags.push_back(n == 4 ? 1 : 0);
}

// Builds a running sum with one extra entry at the end: flags 0 1 0 give 0 1 3 4, so primitive 1
// owns triangles 1 and 2. The id -1 marks a triangle no group has claimed.
void ClassicGeoBase::beginPrimitiveGroups() {
  materialIds.assign(faces.size(), -1);
  firstTriangle.resize(quadFlags.size() + 1);
  int64_t t = 0;
  for (size_t p = 0; p < quadFlags.size(); ++p) {
    firstTriangle[p] = t;
    t += quadFlags[p] ? 2 : 1;
  }
  firstTriangle[quadFlags.size()] = t;
}

void ClassicGeoBase::addPrimitiveGroup(int index, const char *name, const std::vector<uint8_t> &members) {
  hasMaterialIds = 1;
  ShaderNameEntry e;
  e.id = index;
  std::strncpy(e.name, name ? name : "", sizeof e.name - 1);
  shaderNames.push_back(e);
  // A group may list more or fewer members than there are polygons; the shorter count bounds the
  // walk.
  const size_t prims = std::min(members.size(), quadFlags.size());
  for (size_t p = 0; p < prims; ++p)
    if (members[p])
      for (int64_t t = firstTriangle[p]; t < firstTriangle[p + 1]; ++t)
        materialIds[static_cast<size_t>(t)] = index;
}

void ClassicGeoBase::endPrimitiveGroups() {
  bool unassigned = false;
  for (int32_t m : materialIds)
    unassigned |= m < 0;
  // No default entry is added when no triangle is left over, which includes a file without faces.
  if (!unassigned)
    return;
  info("Adding default group");
  // With groups numbered from 0 and one entry each, the entry count is the next free id: groups 0
  // to 2 leave 3.
  const int32_t id = static_cast<int32_t>(shaderNames.size());
  ShaderNameEntry e;
  e.id = id;
  std::strncpy(e.name, "unassigned_shader", sizeof e.name - 1);
  shaderNames.push_back(e);
  for (int32_t &m : materialIds)
    if (m < 0)
      m = id;
}

} // namespace ZnUtils
