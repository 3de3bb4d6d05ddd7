#pragma once
// Channels an Alembic voxel takes from its arbitrary geometry parameters
// and schema properties rather than from its geometry: velocities, material
// ids (".materialids" or face sets), material-path and string-parameter
// indices, object id, user attributes, crease and corner sharpness.

#include <functional>
#include <string>
#include <vector>

#include "znutils/alembic/AlembicVoxel.h"
#include "znutils/alembic/FaceData.h"
#include "znutils/alembic/archive/TypedProperties.h"

namespace ZnUtils {

/// Velocities (displacement over one step, times the file's multiplier)
/// from the velocity attribute or the schema's velocities; `out` stays
/// empty when none fits the vertex count. NaN and infinite values become 0.
void readVelocities(const AlembicVoxel &voxel, const ZnAbc::IV3fArrayProperty &velocities,
                    const ZnAbc::ICompoundProperty &arbGeomParams, double time, float step, int interpolate,
                    std::vector<float> &out);

/// The material id of every face: ".materialids" when it has one per face,
/// else the face sets (when used) over the base id.
std::vector<int32_t> readMaterialIds(const AlembicVoxel &voxel, const ZnAbc::ICompoundProperty &schema,
                                     const ZnAbc::ISampleSelector &selector, const FaceTopology &faces,
                                     const std::vector<std::string> &faceSetNames,
                                     const std::function<ZnAbc::Int32ArraySamplePtr(const std::string &)> &faceSetFaces);
/// The id a face-set name gives (digits at its end), with whether it counts
/// from 1; -1 when the name carries none.
int64_t faceSetId(const std::string &name, const std::string &fullName, const std::string &shortName,
                  bool &oneBased);

/// The material id each face set gives its faces, in face-set order: the
/// number its name carries (less one when it counts from 1 and no set
/// carries 0), else materialIdBase + its position.
std::vector<int32_t> faceSetMaterialIds(const std::vector<std::string> &names, const std::string &fullName,
                                        const std::string &shortName, int32_t materialIdBase);

/// Channels 53 and 4000 + k (per-triangle indices into the string values).
void writeStringChannels(const AlembicVoxel &voxel, ChannelList &list, const ZnAbc::ICompoundProperty &arbGeomParams,
                         const ZnAbc::ISampleSelector &selector, const FaceTopology &faces, int32_t numTriangles);
/// Channel 9: "zunoObjectID"'s first value, else the object index.
void writeObjectIdChannel(const AlembicVoxel &voxel, ChannelList &list, const ZnAbc::ICompoundProperty &arbGeomParams,
                          double time);
/// The user attributes text ("name=value;" ...), empty when there is none.
std::string userAttributesText(const AlembicVoxel &voxel, const ZnAbc::ICompoundProperty &arbGeomParams, double time,
                               int interpolate);
/// Channel 13 from userAttributesText when it is not empty.
void writeUserAttributesChannel(const AlembicVoxel &voxel, ChannelList &list,
                                const ZnAbc::ICompoundProperty &arbGeomParams, double time, int interpolate);
/// Index and sharpness channels when both exist and every index is a vertex.
void writeSharpness(ChannelList &list, uint16_t indexId, uint16_t valueId, const ZnAbc::Int32ArraySamplePtr &indices,
                    const ZnAbc::FloatArraySamplePtr &values, uint32_t numVertices);
/// "%g" formatting (six significant digits, like a default output stream).
std::string formatFloat(float value);

} // namespace ZnUtils
