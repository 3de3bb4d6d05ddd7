/*
 * Turns properties of an Alembic object into data for a mesh voxel's channels. The write functions
 * append records to a ChannelList, while the read functions return plain arrays for the caller to
 * place. Material ids pass from faceSetId, which parses one name, through faceSetMaterialIds,
 * which settles the numbering across all names, to readMaterialIds, which spreads them over the
 * faces. Absent or mismatched input leaves a result empty or at its default instead of raising an
 * error here. No state is kept between calls.
 */
#include "znutils/alembic/Attributes.h"

#include <cmath>
#include <cstdio>

#include "znutils/alembic/AlembicMeshFile.h"
#include "znutils/core/CLocale.h"
#include "znutils/alembic/ParamSamplers.h"
#include "znutils/alembic/archive/GeometryScope.h"
#include "znutils/alembic/archive/IGeomParam.h"

namespace ZnUtils {

using namespace ZnAbc;

std::string formatFloat(float value) {
  char text[32];
  // %g takes its decimal separator from the current locale, and a comma there could not be told
  // from the commas userAttributesText puts between colour components, so the scope must be alive
  // when snprintf runs.
  const CLocaleScope c;
  std::snprintf(text, sizeof text, "%g", double(value));
  return text;
}

void readVelocities(const AlembicVoxel &voxel, const IV3fArrayProperty &velocities, const ICompoundProperty &arb,
                    double time, float step, int interpolate, std::vector<float> &out) {
  out.clear();
  const AlembicMeshFile &file = *voxel.meshFile;
  CountedPtr<VectorSampler> sampler;
  // A velocity attribute name set on the file makes the parameters win over the schema's own
  // velocities; without one they are searched only when the schema has none.
  if ((!velocities.valid() || !file.velocityAttrName.empty()) && arb.valid()) {
    // The order is the priority. An unset file name is an empty string, which the *name test below
    // skips.
    const char *names[] = {file.velocityAttrName.c_str(), "v", "velocities", "velocity", "Velocity",
                           "Max_Map_Channel velocity"};
    for (const char *name : names) {
      // Only float triples of vectors or colours (or colours with an alpha,
      // which is dropped) are velocities; any other parameter of the name
      // passes the search on to the next name.
      const PropertyHeader *h = *name ? arb.getPropertyHeader(name) : nullptr;
      if (!h || !(IV3fGeomParam::matches(*h) || IC3fGeomParam::matches(*h) || IC4fGeomParam::matches(*h)))
        continue;
      ParamInfo info;
      if (!openGeomParam(arb, name, info) || info.values.getNumSamples() == 0)
        continue;
      auto *made = new AbcFloatSampler<3>();
      // The counted pointer takes ownership at once; the raw pointer is kept only to call init on
      // the concrete sampler type.
      sampler = CountedPtr<VectorSampler>(made);
      made->init(voxel.sampling, time, info.values, interpolate);
      break;
    }
  }
  if (!sampler.get()) {
    if (!velocities.valid())
      return;
    sampler = createVectorSampler(voxel.sampling, time, velocities, interpolate);
  }
  const uint64_t n = sampler->getNumElements();
  // A parameter that was chosen but has the wrong element count ends here with empty output; the
  // schema's velocities are not tried after it.
  if (n == 0 || n != uint64_t(voxel.numVertices))
    return;
  out.resize(3 * n);
  for (uint64_t i = 0; i < n; ++i) {
    const auto v = sampler->getValue(int(i));
    // One bad component zeroes the whole vector, so a vertex never moves along a partly valid
    // direction.
    const bool finite = std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
    for (int c = 0; c < 3; ++c)
      out[3 * i + uint64_t(c)] = finite ? v[size_t(c)] * step * file.velocityMultiplier : 0.0f;
  }
}

// Skips the object's name at the front, full name first, then reads the digits at the end. With
// the short name "box2", "box23" gives 3, because the scan for digits stops at the prefix, and
// "box2" itself gives -1.
int64_t faceSetId(const std::string &f, const std::string &full, const std::string &shortName, bool &oneBased) {
  size_t g = 0;
  if (!full.empty() && f.compare(0, full.size(), full) == 0)
    g = full.size();
  else if (!shortName.empty() && f.compare(0, shortName.size(), shortName) == 0)
    g = shortName.size();
  const bool hasMaxTag = f.find("Max_MaterialID_") != std::string::npos;
  size_t start = f.size();
  while (start > g && start > 0 && f[start - 1] >= '0' && f[start - 1] <= '9')
    --start;
  if (start == f.size())
    return -1;
  int64_t v = 0;
  for (size_t i = start; i < f.size(); ++i) {
    v = v * 10 + (f[i] - '0');
    // Testing after every digit keeps v small enough that the next multiplication cannot overflow
    // 64 bits, however long the number is.
    if (v > INT32_MAX)
      return -1;
  }
  const size_t len = f.size() - start;
  // Digits right after the prefix count from 0, digits after other text from 1, and a leading zero
  // means from 1 in either case: with the prefix "mesh", "mesh3" is zero-based while "mesh_3" and
  // "mesh03" are one-based. The tag turns off only the first of the two tests.
  oneBased = (start != g && !hasMaxTag) || (len > 1 && f[start] == '0');
  return v;
}

// Works in two passes, since a 0 in the last name still changes the ids of the first. "mat1",
// "mat2" give 0, 1, but "mat1", "mat2", "mat0" give 1, 2, 0.
std::vector<int32_t> faceSetMaterialIds(const std::vector<std::string> &names, const std::string &full,
                                        const std::string &shortName, int32_t materialIdBase) {
  std::vector<int64_t> setIds(names.size());
  std::vector<bool> oneBased(names.size(), false);
  bool zero = false;
  for (size_t i = 0; i < names.size(); ++i) {
    bool ob = false;
    const int64_t v = faceSetId(names[i], full, shortName, ob);
    // A name without a number takes its position instead and is never lowered by one: with a base
    // of 10, the third name gets 12.
    setIds[i] = v >= 0 ? v : int64_t(materialIdBase) + int64_t(i);
    oneBased[i] = v >= 0 && ob;
    zero = zero || v == 0;
  }
  std::vector<int32_t> ids(names.size());
  for (size_t i = 0; i < names.size(); ++i)
    ids[i] = int32_t(setIds[i] - (oneBased[i] && !zero ? 1 : 0));
  return ids;
}

std::vector<int32_t> readMaterialIds(const AlembicVoxel &voxel, const ICompoundProperty &schema,
                                     const ISampleSelector &sel, const FaceTopology &faces,
                                     const std::vector<std::string> &faceSetNames,
                                     const std::function<Int32ArraySamplePtr(const std::string &)> &faceSetFaces) {
  // The base id is the default, so faces that no set lists keep it.
  std::vector<int32_t> ids(faces.numFaces, voxel.materialIdBase);
  const PropertyHeader *h = schema.getPropertyHeader(".materialids");
  if (h && IInt32ArrayProperty::matches(*h, kNoMatching)) {
    Int32ArraySamplePtr m = IInt32ArrayProperty(schema, ".materialids", kNoMatching).getValue(sel);
    // A sample of any other length cannot be matched to faces and is passed over in favour of the
    // face sets.
    if (m && m->size() == faces.numFaces) {
      for (size_t f = 0; f < faces.numFaces; ++f)
        ids[f] = (*m)[f];
      return ids;
    }
  }
  if (!voxel.meshFile->useFaceSets || faceSetNames.empty())
    return ids;
  const std::vector<int32_t> setIds =
      faceSetMaterialIds(faceSetNames, voxel.getFullName(), voxel.getName(), voxel.materialIdBase);
  // Sets are applied in order, so a face listed in several ends up with the id of the last one.
  for (size_t i = 0; i < faceSetNames.size(); ++i) {
    const int32_t id = setIds[i];
    Int32ArraySamplePtr list = faceSetFaces(faceSetNames[i]);
    if (!list)
      continue;
    for (size_t k = 0; k < list->size(); ++k) {
      const uint32_t f = uint32_t((*list)[k]); // negative indices fail the unsigned test
      // Faces with fewer than 3 vertices give no triangles and keep the base id.
      if (f < faces.numFaces && faces.counts[f] >= 3)
        ids[f] = id;
    }
  }
  return ids;
}

void writeStringChannels(const AlembicVoxel &voxel, ChannelList &list, const ICompoundProperty &arb,
                         const ISampleSelector &sel, const FaceTopology &faces, int32_t numTriangles) {
  if (!arb.valid())
    return;
  // The indices are stored as the file holds them, also one past the
  // values: the strings go to the file beside them, and the reader of the
  // voxel looks them up.
  auto perTriangle = [&](const std::string &name, bool needUniform, std::vector<int32_t> &out) {
    ParamInfo info;
    CountedPtr<StringSampler> s;
    // The sampler only proves that the parameter exists and holds strings; its values are not
    // written here.
    if (!createStringSamplerByName(voxel.sampling, 0.0, arb, name, s, &info) || s->getNumElements() == 0)
      return false;
    if (needUniform && info.scope != kUniformScope)
      return false;
    std::vector<int32_t> index;
    if (info.indices.valid() && info.indices.getNumSamples() > 0) {
      UInt32ArraySamplePtr idx = info.indices.getValue(sel);
      if (idx)
        for (size_t i = 0; i < idx->size(); ++i)
          index.push_back(int32_t((*idx)[i]));
    }
    // Without indices, a null pointer makes expandPerFaceValues use the face number as the index.
    // A length that does not fit the triangles comes back empty, and no channel is written.
    out = expandPerFaceValues(index.empty() ? nullptr : index.data(), index.size(), faces, size_t(numTriangles));
    return !out.empty();
  };
  std::vector<int32_t> ids;
  if (!voxel.materialPaths.empty() && perTriangle("shop_materialpath", true, ids))
    list.addCopy(53, 0, kChannelBlock, 4, ids.size(), ids.data());
  // The id follows the position in stringParamNames, not the number of channels written: if the
  // second name is missing, the third still gets 4002.
  for (size_t k = 0; k < voxel.stringParamNames.size(); ++k)
    if (perTriangle(voxel.stringParamNames[k], false, ids))
      list.addCopy(uint16_t(4000 + k), 0, kChannelFaces, 4, ids.size(), ids.data());
}

void writeObjectIdChannel(const AlembicVoxel &voxel, ChannelList &list, const ICompoundProperty &arb, double time) {
  int32_t id = voxel.objectIndex;
  const PropertyHeader *h = arb.valid() ? arb.getPropertyHeader("zunoObjectID") : nullptr;
  if (h && IInt32ArrayProperty::matches(*h)) {
    IInt32ArrayProperty prop(arb, "zunoObjectID");
    if (prop.getNumSamples() > 0) {
      const SampleSelection sel = selectSamplesForProperty(voxel.sampling, time, 0, prop);
      // The floor sample is read as it is, because a blend of two ids would name an unrelated
      // object.
      Int32ArraySamplePtr s = prop.getValue(sel.floor);
      if (s && s->size() > 0) // an empty sample keeps the object index
        id = (*s)[0];
    }
  }
  list.addInt(9, id);
}

std::string userAttributesText(const AlembicVoxel &voxel, const ICompoundProperty &arb, double time, int interpolate) {
  std::string text;
  if (!arb.valid())
    return text;
  for (size_t i = 0; i < arb.getNumProperties(); ++i) {
    const PropertyHeader &h = arb.getPropertyHeader(i);
    const std::string &name = h.getName();
    const size_t us = name.find('_');
    // The test for us < 8 must come before the substr calls, or us - 8 would wrap around.
    // "zunoUserScalar_gain" splits into kind "Scalar" and attribute "gain"; later underscores stay
    // in the attribute name.
    if (us == std::string::npos || us < 8 || name.compare(0, 8, "zunoUser") != 0)
      continue;
    const std::string kind = name.substr(8, us - 8), attr = name.substr(us + 1);
    // rfind with position 0 is a prefix test, so further text after "Scalar" in the kind is
    // accepted.
    if (kind.rfind("Scalar", 0) == 0) {
      float v = 0.0f;
      const PlainOldDataType pod = h.getDataType().getPod();
      // Only floating-point values are interpolated; other types are read with interpolation off.
      const int interp = (pod == kFloat32POD || pod == kFloat64POD) ? interpolate : 0;
      // Half floats are no scalar attribute type.
      if (pod != kFloat16POD && !h.isCompound() && readFirstValue(voxel.sampling, time, arb, h, interp, v))
        text += attr + "=" + formatFloat(v) + ";";
    } else if (kind.rfind("Color", 0) == 0) {
      if (!IC3fGeomParam::matches(h))
        continue;
      IC3fGeomParam param(arb, name);
      if (!param.valid() || param.getNumSamples() == 0)
        continue;
      AbcFloatSampler<3> s;
      s.init(voxel.sampling, time, param.getValueProperty(), interpolate);
      if (s.getNumElements() == 0)
        continue;
      // Only the first element counts, so a parameter with many values still gives one attribute.
      const auto c = s.getValue(0);
      text += attr + "=" + formatFloat(c[0]) + "," + formatFloat(c[1]) + "," + formatFloat(c[2]) + ";";
    } else if (kind.rfind("String", 0) == 0) {
      if (!IStringArrayProperty::matches(h, kNoMatching))
        continue;
      IStringArrayProperty prop(arb, name, kNoMatching);
      AbcStringSampler s;
      s.init(voxel.sampling, time, prop, 0);
      if (s.getNumElements() > 0)
        text += attr + "=" + s.getValue(0) + ";";
    }
  }
  return text;
}

void writeUserAttributesChannel(const AlembicVoxel &voxel, ChannelList &list, const ICompoundProperty &arb,
                                double time, int interpolate) {
  const std::string text = userAttributesText(voxel, arb, time, interpolate);
  if (text.empty())
    return;
  MeshChannel c;
  // adopt moves the data to the list and clears the pointer in c, which leaves a single owner.
  if (c.initString(kChUserAttributes, text.c_str()))
    list.adopt(c);
}

void writeSharpness(ChannelList &list, uint16_t indexId, uint16_t valueId, const Int32ArraySamplePtr &indices,
                    const FloatArraySamplePtr &values, uint32_t numVertices) {
  if (!indices || !values || indices->size() == 0 || values->size() == 0)
    return;
  // All indices are checked before the first addCopy, so one bad index drops both channels.
  // Negative ones become large unsigned numbers and fail too.
  for (size_t i = 0; i < indices->size(); ++i)
    if (uint32_t((*indices)[i]) >= numVertices)
      return;
  list.addCopy(indexId, 0, 0, 4, indices->size(), indices->get());
  list.addCopy(valueId, 0, 0, 4, values->size(), values->get());
}

} // namespace ZnUtils
