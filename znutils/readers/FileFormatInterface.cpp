/*
 * Holds a mesh read from a file and hands it out as voxels: the mesh parts, an optional particle
 * voxel and, as the last one, a preview. init lets the reader's readFile fill the vertex, face and
 * channel lists, checks their indices, drops what is not finite, applies flips and smoothing, and
 * builds the preview. After that, getVoxel builds a voxel on request from the same lists, so init
 * has to succeed first. Face lists run parallel to the main faces, and several steps depend on
 * that. The attribute methods near the end serve readers that route file attributes into texture
 * and colour channels.
 */
#include "znutils/readers/FileFormatInterface.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "znutils/meshfile/VoxelBuilder.h"
#include "znutils/previewmesh/PreviewTriangles.h"
#include "znutils/previewmesh/SmoothNormals.h"
#include "znutils/core/CLocale.h"
#include "znutils/core/PBufferedStream.h"
#include "znutils/core/PFileStream.h"
#include "znutils/core/ProgressCallback.h"
#include "znutils/meshfile/FinitePositions.h"
#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshObjectInfo.h"
#include "znutils/meshfile/MeshSetsData.h"
#include "znutils/readers/ReaderSupport.h"

namespace ZnUtils {

namespace {
constexpr const char *kInitContext = "ZnUtils::FileFormatInterface::init";

// Negative indices are tested before the cast, which would turn them into huge unsigned values. An
// empty list passes for any limit.
bool facesBelow(const std::vector<FaceIndices> &list, size_t limit) {
  for (const FaceIndices &f : list)
    for (int k = 0; k < 3; ++k)
      if (f[k] < 0 || static_cast<size_t>(f[k]) >= limit)
        return false;
  return true;
}
} // namespace

FileFormatError::FileFormatError(const char *format, ...) {
  va_list args;
  va_start(args, format);
  // vsnprintf takes its decimal separator from the current locale, so the scope must be open
  // before the text is formatted.
  const CLocaleScope c;
  // A message longer than the buffer is cut off and still ends with a null character.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
}

FileFormatInterface::FileFormatInterface(ProgressCallback *progressCallback)
    : progress(progressCallback) {
  // The box starts empty so that the first point grown into it sets its limits.
  ReaderSupport::emptyBox(bbox);
}

// The channels' memory has to be released by an explicit freeData for each voxel.
FileFormatInterface::~FileFormatInterface() {
  for (MeshVoxel &v : voxels)
    v.freeData();
}

namespace {

// Sets up an owned channel of `count` elements, lets `fill` write them and
// only then grows the voxel's table by the finished record.
template <class Fill>
void appendOwnedChannel(MeshVoxel &voxel, uint32_t elementSize, int64_t count, uint16_t id,
                        uint16_t dependsOn, uint32_t flags, Fill fill) {
  // Testing for zero and negative counts first keeps the cast to uint32_t below meaningful.
  if (count <= 0)
    return;
  MeshChannel record;
  // The voxel has not been touched at this point, so a failed set-up leaves it as it was.
  if (!record.init(elementSize, static_cast<uint32_t>(count), id, dependsOn, flags, 1))
    return;
  fill(record.data);
  // The slot is requested after the data is written, so the table does not show a half-filled
  // channel. If no slot comes back, nothing else refers to the record, and its memory has to be
  // freed here.
  MeshChannel *slot = voxel.addChannel();
  if (!slot) {
    record.freeData();
    return;
  }
  *slot = record;
}

} // namespace

// The values are copied into memory owned by the channel, so the caller's array may go away
// afterwards.
void FileFormatInterface::appendVectorChannel(MeshVoxel &voxel, const PtrArray<Vector> &values,
                                              uint16_t id, uint16_t dependsOn, uint32_t flags) {
  if (!values.data)
    return;
  appendOwnedChannel(voxel, sizeof(Vector), values.count, id, dependsOn, flags, [&](void *out) {
    std::memcpy(out, values.data, size_t(values.count) * sizeof(Vector));
  });
}

void FileFormatInterface::appendFaceChannel(MeshVoxel &voxel, const PtrArray<int32_t> &indices,
                                            uint16_t id, uint16_t dependsOn, uint32_t flags) {
  if (!indices.data)
    return;
  // Whole triangles only: 7 indices give 2 triangles and the last index is left out.
  const int64_t triangles = indices.count / 3;
  appendOwnedChannel(voxel, sizeof(FaceIndices), triangles, id, dependsOn, flags, [&](void *out) {
    std::memcpy(out, indices.data, size_t(triangles) * sizeof(FaceIndices));
  });
}

// Formats the text here first, because the variable arguments cannot be passed on through another
// "..." call. Without a progress object the message is dropped.
void FileFormatInterface::info(const char *format, ...) {
  if (!progress)
    return;
  char text[4096];
  va_list args;
  va_start(args, format);
  const CLocaleScope c;
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The finished text goes through "%s", so a percent sign in a file or channel name is not read
  // as a format again.
  progress->print(kLevelInfo, "%s", text);
}

void FileFormatInterface::warning(const char *format, ...) {
  if (!progress)
    return;
  char text[4096];
  va_list args;
  va_start(args, format);
  const CLocaleScope c;
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  progress->print(kLevelWarning, "%s", text);
}

// Opens the file, puts a buffer in front of it and leaves the work to the stream version below. An
// open error is returned before anything of the model is changed.
ErrorCode FileFormatInterface::init(const char *fileName, float scaleArg, int smoothNormals,
                                    float smoothAngle, int flipFlags, int mapChannelArg,
                                    float fpsArg, int maxPreviewFacesArg, int axisFlip,
                                    int materialIdsModeArg, float velocityOffset,
                                    int sortMaterialIdsArg, float particleWidthMultiplierArg,
                                    int maxPreviewParticlesArg, int previewType) {
  PFileStream file;
  if (ErrorCode err = ReaderSupport::openFile(fileName, kInitContext, "Cannot open file \"%s\"", file))
    return err;
  PBufferedStream buffered;
  buffered.init(0, &file, kStreamBufferSize);
  // The result is kept until both streams are closed. The buffered stream reads through the file,
  // so it is closed first; the results of closing do not affect the outcome.
  ErrorCode err = init(buffered, scaleArg, smoothNormals, smoothAngle, flipFlags, mapChannelArg, fpsArg,
                       maxPreviewFacesArg, axisFlip, materialIdsModeArg, velocityOffset, sortMaterialIdsArg,
                       particleWidthMultiplierArg, maxPreviewParticlesArg, previewType);
  (void)buffered.Close();
  (void)file.Close();
  return err;
}

// The order of the steps matters: indices are checked before anything follows them, positions are
// cleaned before boxes and previews are made, and flips come before the preview so that it shows
// the flipped mesh. On an error from reading or checking, the later steps do not run and no voxels
// are set up.
ErrorCode FileFormatInterface::init(PStream &source, float scaleArg, int smoothNormals, float smoothAngle,
                                    int flipFlags, int mapChannelArg, float fpsArg, int maxPreviewFacesArg,
                                    int axisFlip, int materialIdsModeArg, float velocityOffset,
                                    int sortMaterialIdsArg, float particleWidthMultiplierArg,
                                    int maxPreviewParticlesArg, int previewType) {
  // The flags start at zero so that what they say afterwards comes from this read and not from an
  // earlier one.
  lineNumber = 1;
  hasMapChannels = hasNormals = normalsHaveOwnFaces = hasVelocities = hasMaterialIds = 0;
  groupFaceCount = 0;
  previewFaceInfos.clear();
  mapChannel = mapChannelArg;
  // A negative limit is treated as 0, which gives an empty preview.
  maxPreviewFaces = std::max(0, maxPreviewFacesArg);
  scale = scaleArg;
  fps = fpsArg;
  materialIdsMode = materialIdsModeArg;
  sortMaterialIds = sortMaterialIdsArg;
  maxPreviewParticles = std::max(0, maxPreviewParticlesArg);
  particleWidthMultiplier = particleWidthMultiplierArg;

  // The source belongs to the caller, so the pointer is set just for the time of readFile and
  // cleared even when reading fails.
  input_ = &source;
  ErrorCode err = readFile();
  input_ = nullptr;
  if (!err)
    err = checkModel();
  // The error goes back to the caller, which prints it: printing it here too
  // showed every error twice.
  if (err)
    return err;

  // Looks up vertices through the face indices without testing them, so it must come after
  // checkModel.
  dropNonFinitePositions();
  // A file of points alone (no primitives, no point groups) becomes an
  // empty mesh: say so, as the OBJ reader does.
  if (faces.empty() && !particles.valid())
    if (ProgressCallback *report = progress ? progress : emptyMeshReport_)
      report->print(kLevelWarning, "The input file contains no faces. The mesh is empty.");
  // Mode 2 makes one mesh voxel per shader name. Without IDs or names there is nothing to split
  // by, and the model falls back to a single mesh voxel.
  if (materialIdsMode == 2 && (materialIds.empty() || shaderNames.empty()))
    materialIdsMode = 1;
  // Mesh voxels come first, then the particles, then the preview. With 3 shaders in mode 2 and
  // particles there are 5 voxels: 0 to 2 for the mesh, 3 for the particles and 4 for the preview.
  const size_t meshVoxels = materialIdsMode == 2 ? shaderNames.size() : 1;
  voxels.clear();
  voxels.resize(meshVoxels + (particles.valid() ? 1 : 0) + 1);

  postProcess(flipFlags, smoothNormals, smoothAngle, axisFlip, velocityOffset);
  if (progress) {
    progress->setProgressText("Generating preview");
    progress->progressStart();
  }
  buildPreview(previewType);
  if (progress)
    progress->progressEnd();
  info("Preview has %i vertices, %i faces", static_cast<int>(previewVertices.size()),
       static_cast<int>(previewFaces.size()));
  // Applied only when there is a velocity for each vertex, which keeps the index in range. With an
  // offset of 0.5, a velocity of (2, 0, 0) moves a vertex by 1 along x.
  if (velocityOffset != 0.0f && velocities.size() >= vertices.size())
    for (size_t i = 0; i < vertices.size(); ++i) {
      vertices[i].x += velocities[i].x * velocityOffset;
      vertices[i].y += velocities[i].y * velocityOffset;
      vertices[i].z += velocities[i].z * velocityOffset;
    }
  // Comes after the offset, so that the box encloses the moved vertices.
  computeModelBBox();
  if (hasMaterialIds && sortMaterialIds)
    sortShaders();
  printStatistics();
  return {};
}

// The model invariants that the voxels rely on; a reader that breaks them
// gets a format error instead of out-of-bounds reads later.
ErrorCode FileFormatInterface::checkModel() const {
  const auto fail = [](const char *what) {
    return ErrorCode(kInitContext, 2, "Invalid geometry: %s", what);
  };
  // Has to hold for the main faces first, since channels without faces of their own are indexed by
  // them.
  if (!facesBelow(faces, vertices.size()))
    return fail("face index out of range");
  // Own faces must match the main faces one to one, because the group mask made for the main faces
  // is applied to them by position.
  if (hasNormals && normalsHaveOwnFaces &&
      (normalFaces.size() != faces.size() || !facesBelow(normalFaces, normals.size())))
    return fail("normal face index out of range");
  // Channels with own faces share the one list mapFaces, so its largest index must fit the
  // shortest of them.
  for (const GeoChannel &c : mapChannels)
    if (hasMapChannels && c.hasOwnFaces &&
        (mapFaces.size() != faces.size() || !facesBelow(mapFaces, c.values.size())))
      return fail("texture face index out of range");
  for (const GeoChannel &c : colorSets)
    if (c.hasOwnFaces && (colorFaces.size() != faces.size() || !facesBelow(colorFaces, c.values.size())))
      return fail("colour face index out of range");
  return {};
}

// A position that is not a finite number has no place: it stays in the
// vertex list (the file's indices stay valid), but the triangles using it,
// with the lists aligned with the triangles, and the particles at such
// positions are dropped, so that no box of the output is infinite or not a
// number.
void FileFormatInterface::dropNonFinitePositions() {
  // The count call puts the index of the first bad entry here, for the warning.
  int64_t first = -1;
  if (const int64_t bad = countNonFinitePositions(vertices.data(), vertices.size(), first)) {
    std::vector<uint8_t> keep;
    // Makes one mark per triangle while the face list is still complete. The same marks then thin
    // out the parallel lists, so entry i of each still belongs to triangle i.
    const size_t dropped = markTrianglesOnFinitePositions(
        faces.size(), [this](size_t t, int k) { return size_t(faces[t][k]); },
        [this](size_t i) { return isFinitePosition(vertices[i]); }, keep);
    keepMarked(normalFaces, keep);
    keepMarked(mapFaces, keep);
    keepMarked(colorFaces, keep);
    keepMarked(materialIds, keep);
    keepMarked(faces, keep);
    warning("Vertex %lld is not a finite number (%lld such vertices): %zu triangles using them are dropped",
            static_cast<long long>(first), static_cast<long long>(bad), dropped);
  }
  if (!particles.valid())
    return;
  first = -1;
  if (const int64_t bad = countNonFinitePositions(particles.positions.data(), particles.positions.size(), first)) {
    // The marks are worked out from the positions before any particle list is cut, so that the
    // lists lose the same entries.
    std::vector<uint8_t> keep(particles.positions.size());
    for (size_t i = 0; i < keep.size(); ++i)
      keep[i] = isFinitePosition(particles.positions[i]) ? 1 : 0;
    keepMarked(particles.velocities, keep);
    keepMarked(particles.colors, keep);
    keepMarked(particles.sizes, keep);
    keepMarked(particles.ids, keep);
    keepMarked(particles.positions, keep);
    warning("Particle %lld is not at a finite position (%lld such particles): they are dropped",
            static_cast<long long>(first), static_cast<long long>(bad));
  }
}

// Works in place on the full model lists. Axes are changed first, then winding and the file's
// normals, and smoothing comes last so that it sees the final geometry.
void FileFormatInterface::postProcess(int flipFlags, int smoothNormals, float smoothAngle,
                                      int axisFlip, float) {
  // The point (1, 2, 3) becomes (1, 3, 2) for 1, (1, 3, -2) for 2 and (3, 2, 1) for 3; other
  // values leave it alone. Normals and velocities get the same change as the positions, or they
  // would point elsewhere.
  const auto swapAxes = [axisFlip](std::vector<Vector> &list) {
    for (Vector &v : list) {
      if (axisFlip == 1)
        v = {v.x, v.z, v.y};
      else if (axisFlip == 2)
        v = {v.x, v.z, -v.y};
      else if (axisFlip == 3)
        v = {v.z, v.y, v.x};
    }
  };
  swapAxes(vertices);
  swapAxes(normals);
  swapAxes(velocities);
  // Reverses the winding, (5, 6, 7) to (7, 6, 5). The normal, texture and colour faces are swapped
  // too, so that corner k of each list still means the same corner.
  if (flipFlags & 4)
    for (auto *list : {&faces, &normalFaces, &mapFaces, &colorFaces})
      for (FaceIndices &f : *list)
        std::swap(f[0], f[2]);
  // Affects the normals from the file. Computed normals replace them below and are not negated;
  // they follow the winding of the faces instead.
  if (flipFlags & 2)
    for (Vector &n : normals)
      n = {-n.x, -n.y, -n.z};
  if (smoothNormals) {
    if (progress) {
      progress->setProgressText("Calculating vertex normals");
      progress->progressStart();
    }
    const auto start = std::chrono::steady_clock::now();
    computeSmoothNormals(smoothAngle);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (progress)
      progress->progressEnd();
    // The time was measured in milliseconds and is printed in seconds: 250 ms shows as 0.250.
    info("Smoothing normals takes: %.3lf\n", ms * 0.001);
  }
}

namespace {
// Gives the smoothing code a view of the model's lists without copying them. It keeps references,
// so both vectors must outlive it and stay unchanged while it is in use.
class MeshInfoSequences : public SmoothedNormalsMeshInfo {
public:
  MeshInfoSequences(const std::vector<Vector> &v, const std::vector<FaceIndices> &f) : v_(v), f_(f) {
    vertexCount = static_cast<uint32_t>(v.size());
    faceCount = static_cast<int32_t>(f.size());
  }
  const Vector *getVertex(int index) override { return &v_[static_cast<size_t>(index)]; }
  void getFace(IndexTriple &face, int index) override { face = f_[static_cast<size_t>(index)]; }

private:
  const std::vector<Vector> &v_;
  const std::vector<FaceIndices> &f_;
};

// Receives the result of the smoothing in one of two forms: sums per vertex through beginNormals,
// addNormal and endNormals, or a finished list with its own faces through setNormals. The normals
// go straight into the caller's vector.
class Creator : public SmoothedNormalsMeshCreator {
public:
  Creator(std::vector<Vector> &normals, std::vector<FaceIndices> &normalFaces)
      : normals_(normals), normalFaces_(normalFaces) {}
  void beginNormals(int n) override { normals_.assign(static_cast<size_t>(std::max(0, n)), Vector{}); }
  void addNormal(int i, const Vector &n) override {
    Vector &t = normals_[static_cast<size_t>(i)];
    t.x += n.x;
    t.y += n.y;
    t.z += n.z;
  }
  void endNormals() override {
    // Scales the sums to unit length. A vertex that no face added to has length 0 and keeps its
    // zero normal, which avoids a division by zero.
    for (Vector &n : normals_) {
      const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      if (len > 0.0f) {
        const float r = 1.0f / len;
        n = {n.x * r, n.y * r, n.z * r};
      }
    }
  }
  void setNormals(SequenceST<Vector> &normals, SequenceST<IndexTriple> &faces) override {
    normals_.clear();
    for (auto it = normals.iterate(); it.valid(); ++it)
      normals_.push_back(*it);
    normalFaces_.clear();
    for (auto it = faces.iterate(); it.valid(); ++it)
      normalFaces_.push_back(*it);
    // Tells computeSmoothNormals that the normals are indexed by their own faces and not by
    // vertex.
    ownFaces = true;
  }
  bool ownFaces = false;

private:
  std::vector<Vector> &normals_;
  std::vector<FaceIndices> &normalFaces_;
};
} // namespace

// Computed normals replace the file's and are flagged so that they reach
// the mesh voxel: per vertex, or with their own faces from the angle split.
void FileFormatInterface::computeSmoothNormals(float angle) {
  MeshInfoSequences meshInfo(vertices, faces);
  meshInfo.smoothAngle = angle;
  // An angle of 0 or below turns the splitting off, and the result is one normal per vertex.
  meshInfo.useAngle = angle > 0.0f ? 1 : 0;
  // The new faces are collected in a local list, so normalFaces is replaced only once their number
  // is known to match.
  std::vector<FaceIndices> ownFaces;
  Creator creator(normals, ownFaces);
  smoothNormalsByAngle(&creator, &meshInfo);
  hasNormals = 1;
  if (creator.ownFaces && ownFaces.size() == faces.size()) {
    normalFaces = std::move(ownFaces);
    normalsHaveOwnFaces = 1;
  } else {
    normalFaces.clear();
    normalsHaveOwnFaces = 0;
    // Without own faces the normals are indexed by the main faces, so there must be exactly one
    // for each vertex.
    normals.resize(vertices.size());
  }
}

// Orders the shaders by name and makes the position the new ID. If "wood" has ID 0 and "brick" ID
// 1, brick becomes 0 and wood 1, and a face with ID 0 then gets 1.
void FileFormatInterface::sortShaders() {
  std::vector<size_t> order(shaderNames.size());
  std::iota(order.begin(), order.end(), 0);
  // strcmp compares bytes, so in ASCII upper case sorts before lower case.
  std::sort(order.begin(), order.end(), [this](size_t a, size_t b) {
    return std::strcmp(shaderNames[a].name, shaderNames[b].name) < 0;
  });
  std::unordered_map<int32_t, int32_t> newIdOf;
  std::vector<ShaderNameEntry> sorted;
  for (size_t pos = 0; pos < order.size(); ++pos) {
    ShaderNameEntry e = shaderNames[order[pos]];
    // The old ID must be recorded before it is overwritten in the next line. If an ID occurs
    // twice, emplace keeps the first position.
    newIdOf.emplace(e.id, static_cast<int32_t>(pos));
    e.id = static_cast<int32_t>(pos);
    sorted.push_back(e);
  }
  shaderNames = std::move(sorted);
  // Each entry is looked up once by its old ID, so renumbering in place cannot apply twice. IDs
  // without a shader name stay as they are.
  for (int32_t &m : materialIds) {
    auto it = newIdOf.find(m);
    if (it != newIdOf.end())
      m = it->second;
  }
}

// Takes the triangles from buildPreviewTriangles and adds material infos where the preview faces
// can be traced back to model faces.
void FileFormatInterface::buildPreview(int previewType) {
  PreviewTriangles preview;
  buildPreviewTriangles(vertices.data(), vertices.size(), faces.data(), faces.size(), previewType,
                        maxPreviewFaces, preview);
  previewVertices = std::move(preview.vertices);
  previewFaces = std::move(preview.faces);
  previewFaceInfos.clear();
  // sourceFaces holds indices into the model's faces, so the IDs must match those in number. A
  // simplified preview has no source faces, and the infos then stay empty.
  if (!materialIds.empty() && materialIds.size() == faces.size())
    for (int64_t face : preview.sourceFaces)
      previewFaceInfos.push_back(FaceInfo{0, 7, materialIds[static_cast<size_t>(face)]});
}

void FileFormatInterface::computeModelBBox() {
  ReaderSupport::emptyBox(bbox);
  // Vertices that are not finite are still in the list, because removing them would shift the
  // indices of the file. They have to be skipped here or they would spoil the box.
  for (const Vector &v : vertices)
    if (isFinitePosition(v))
      ReaderSupport::growBox(bbox, v.x, v.y, v.z);
  if (!particles.valid())
    return;
  // A particle's sphere, at its position and where its velocity moves it.
  const bool moving = !particles.velocities.empty();
  // Two opposite corners are enough to enclose a sphere. At x = 1 with size 0.5 and velocity 3,
  // the box runs from 0.5 to 4.5 along x. Sizes, and velocities if present, need an entry for each
  // position.
  for (size_t i = 0; i < particles.positions.size(); ++i) {
    const Vector &p = particles.positions[i];
    const float r = particles.sizes[i];
    for (int end = 0; end < (moving ? 2 : 1); ++end) {
      const Vector d = end ? particles.velocities[i] : Vector{};
      ReaderSupport::growBox(bbox, p.x + d.x - r, p.y + d.y - r, p.z + d.z - r);
      ReaderSupport::growBox(bbox, p.x + d.x + r, p.y + d.y + r, p.z + d.z + r);
    }
  }
}

void FileFormatInterface::printStatistics() {
  if (!progress)
    return;
  // Paired with unindent at the end, so that later messages return to their former level.
  progress->indent();
  info("Number of faces: %u\n", static_cast<unsigned>(faces.size()));
  info("Number of vertices: %u\n", static_cast<unsigned>(vertices.size()));
  for (const GeoChannel &c : mapChannels)
    if (hasMapChannels)
      info("Number of texture vertices for \"%s\" channel: %u\n", c.name.c_str(),
           static_cast<unsigned>(c.values.size()));
  info("Number of vertex normals: %u\n", static_cast<unsigned>(normals.size()));
  progress->unindent();
}

// The index is not used: the box of the whole model is returned for any voxel.
float *FileFormatInterface::getVoxelBBox(float *buffer, int) {
  ReaderSupport::copyBox(buffer, bbox);
  return buffer;
}

// Counts from the end, in the layout that init sets up. The test for the preview must come first,
// since the place before it belongs to the particles only if there are some.
uint32_t FileFormatInterface::getVoxelFlags(int index) {
  const int n = getNumVoxels();
  if (index == n - 1)
    return kVoxelPreview;
  if (particles.valid() && index == n - 2)
    return kVoxelParticles;
  return kVoxelMesh;
}

// Builds the voxel anew on each call, so asking for the same index again replaces the channels of
// the earlier result. Null is returned for an index out of range and for a material group without
// faces.
MeshVoxel *FileFormatInterface::getVoxel(int index, uint64_t *) {
  const int n = getNumVoxels();
  if (index < 0 || index >= n)
    return nullptr;
  MeshVoxel &voxel = voxels[static_cast<size_t>(index)];
  // Frees the channels of an earlier call before the voxel is reset and filled again.
  voxel.freeData();
  voxel.reset();
  MeshVoxel *result = nullptr;
  if (index == n - 1)
    result = buildPreviewVoxel(voxel);
  else if (particles.valid() && index == n - 2)
    result = buildParticleVoxel(voxel);
  else
    result = buildMeshVoxel(voxel, index);
  if (result)
    result->voxelIndex = index;
  return result;
}

void FileFormatInterface::releaseVoxel(MeshVoxel *voxel, uint64_t *) {
  VoxelBuilder::release(voxel);
}

// Combines the preview triangles with what describes the whole model: set and shader names, export
// info, a sample of the particles and, in mode 2, the object table.
MeshVoxel *FileFormatInterface::buildPreviewVoxel(MeshVoxel &voxel) {
  VoxelBuilder build(voxel);
  using namespace ReaderSupport;
  // Infos are used only if there is one for each preview face; otherwise the faces go out without
  // materials.
  const bool withInfos = !previewFaceInfos.empty() && previewFaceInfos.size() == previewFaces.size();
  if (materialIdsMode == 2 && withInfos) {
    // Brings the faces of a material together in one run and keeps their order within it: IDs 2,
    // 0, 2, 1 give the order 1, 3, 0, 2. It must happen before the channels are set up, since
    // those are given the addresses of the vectors' data.
    std::vector<size_t> order(previewFaces.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
      return previewFaceInfos[a].materialId < previewFaceInfos[b].materialId;
    });
    std::vector<FaceIndices> f;
    std::vector<FaceInfo> fi;
    for (size_t i : order) {
      f.push_back(previewFaces[i]);
      fi.push_back(previewFaceInfos[i]);
    }
    previewFaces = std::move(f);
    previewFaceInfos = std::move(fi);
  }
  build.shared(kChVertices, kChFaces, kChannelPerVertex, 12, previewVertices.size(),
            previewVertices.data());
  build.shared(kChFaces, 0, kChannelFaces, 12, previewFaces.size(), previewFaces.data());
  if (withInfos)
    build.shared(kChFaceInfo, 0, kChannelPerFace, 12, previewFaceInfos.size(),
              previewFaceInfos.data());

  DefaultMeshSetsData sets;
  if (hasMapChannels) {
    sets.setNumSets(kSetUV, static_cast<int>(mapChannels.size()));
    for (size_t k = 0; k < mapChannels.size(); ++k)
      sets.setSetName(kSetUV, static_cast<int>(k), mapChannels[k].name.c_str());
  }
  if (hasMaterialIds) {
    if (shaderNames.empty()) {
      // Works on a copy, as materialIds must stay aligned with the faces. unique removes
      // neighbouring duplicates only, so the sort has to come first: 3, 1, 3 becomes 1, 3.
      std::vector<int32_t> ids(materialIds);
      std::sort(ids.begin(), ids.end());
      ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
      for (int32_t m : ids)
        sets.setShaderNameFromId(m);
    } else {
      for (const ShaderNameEntry &e : shaderNames)
        sets.setShaderName(e.id, e.name);
    }
  } else {
    sets.setDefaultShaderName();
  }
  if (!colorSets.empty()) {
    sets.setNumSets(kSetColor, static_cast<int>(colorSets.size()));
    for (size_t g = 0; g < colorSets.size(); ++g)
      sets.setSetName(kSetColor, static_cast<int>(g), colorSets[g].name.c_str());
  }
  build.setsData(sets);
  build.exportInfo(exportInfo);

  if (particles.valid()) {
    const int64_t n = static_cast<int64_t>(particles.positions.size());
    std::vector<Vector> taken;
    // Walks the particles and takes those that sampled selects, stopping once the limit is
    // reached. With a limit of 0 the loop does not start.
    for (int64_t i = 0; i < n && static_cast<int64_t>(taken.size()) < maxPreviewParticles; ++i)
      if (sampled(i, n, maxPreviewParticles))
        taken.push_back(particles.positions[static_cast<size_t>(i)]);
    // taken ends with this method, so its content is copied and not shared like the preview
    // triangles.
    build.copy(kChParticles, 0, kChannelPerParticle, 12, taken.size(), taken.data());
  }
  if (materialIdsMode == 2) {
    MeshObjectInfoTable table;
    int32_t start = 0;
    for (const ShaderNameEntry &e : shaderNames) {
      int32_t end = start;
      if (withInfos)
        while (end < static_cast<int32_t>(previewFaceInfos.size()) &&
               previewFaceInfos[static_cast<size_t>(end)].materialId == e.id)
          ++end;
      MeshObjectInfo object(e.id, CharString(e.name));
      // Without infos no preview face can be assigned to a material, and the object gets the empty
      // range 0 to 0.
      object.setPreviewRange(withInfos ? start : 0, withInfos ? end : 0);
      object.setVoxelRange(e.id, e.id + 1);
      table.addObject(object);
      start = end;
    }
    table.setPreviewPrimitives(static_cast<uint32_t>(previewFaces.size()));
    table.setPreviewVertices(static_cast<uint32_t>(previewVertices.size()));
    build.objectTable(table, kChMeshObjects);
  }
  return &voxel;
}

// Positions and sizes are written unconditionally, the other lists only if the reader filled them.
// Each list is read for n entries, so a filled one must be as long as the positions.
MeshVoxel *FileFormatInterface::buildParticleVoxel(MeshVoxel &voxel) {
  VoxelBuilder build(voxel);
  using namespace ReaderSupport;
  const size_t n = particles.positions.size();
  build.copy(kChParticles, 0, kChannelPerParticle, 12, n, particles.positions.data());
  build.copy(31, 0, kChannelPerParticle, 4, n, particles.sizes.data());
  if (!particles.velocities.empty())
    build.copy(32, 0, kChannelPerParticle, 12, n, particles.velocities.data());
  if (!particles.colors.empty())
    build.copy(33, 0, kChannelPerParticle, 12, n, particles.colors.data());
  if (!particles.ids.empty())
    build.copy(35, 0, kChannelPerParticle, 4, n, particles.ids.data());
  return &voxel;
}

// Writes a list of values and, where needed, the faces that index it. With a mask, it keeps the
// marked faces and just the values they use, numbered anew from 0.
bool FileFormatInterface::addChannelPair(MeshVoxel &voxel, const std::vector<Vector> &values,
                                         const std::vector<FaceIndices> *ownFaces,
                                         uint16_t vertexId, uint16_t faceId,
                                         const std::vector<uint8_t> *mask) {
  using namespace ReaderSupport;
  const std::vector<FaceIndices> &list = ownFaces ? *ownFaces : faces;
  // Values without own faces depend on the main face channel, whatever face ID was passed.
  if (!ownFaces)
    faceId = kChFaces;
  if (!mask) {
    if (ownFaces)
      VoxelBuilder(voxel).copy(faceId, 0, kChannelFaces, 12, list.size(), list.data());
    return VoxelBuilder(voxel).copy(vertexId, faceId, kChannelPerVertex, 12, values.size(), values.data());
  }
  // Holds the new index of each value, or -1 while it is unused. Marked faces (4, 2, 7) and (2, 4,
  // 9) become (0, 1, 2) and (1, 0, 3), and the values 4, 2, 7, 9 are kept in that order.
  std::vector<int32_t> newIndex(values.size(), -1);
  std::vector<Vector> usedValues;
  std::vector<FaceIndices> renumbered;
  for (size_t f = 0; f < list.size(); ++f) {
    if (!(*mask)[f])
      continue;
    FaceIndices out;
    for (int k = 0; k < 3; ++k) {
      const size_t v = static_cast<size_t>(list[f][k]);
      // A list without own faces may be shorter than the vertices that the faces point to. In that
      // case nothing has been written yet and the channel is left out.
      if (v >= values.size())
        return false;
      if (newIndex[v] < 0) {
        newIndex[v] = static_cast<int32_t>(usedValues.size());
        usedValues.push_back(values[v]);
      }
      out[k] = newIndex[v];
    }
    renumbered.push_back(out);
  }
  // In a group voxel the main faces are always renumbered with the values.
  if (ownFaces || vertexId == kChVertices)
    VoxelBuilder(voxel).copy(faceId, 0, kChannelFaces, 12, renumbered.size(), renumbered.data());
  return VoxelBuilder(voxel).copy(vertexId, faceId, kChannelPerVertex, 12, usedValues.size(), usedValues.data());
}

// Builds one mesh voxel: the whole mesh, or in mode 2 the faces whose material ID equals the
// voxel's index.
MeshVoxel *FileFormatInterface::buildMeshVoxel(MeshVoxel &voxel, int index) {
  VoxelBuilder build(voxel);
  using namespace ReaderSupport;
  std::vector<uint8_t> *mask = nullptr;
  if (materialIdsMode == 2) {
    // The mask is a member reused from voxel to voxel, so it is cleared to the current number of
    // faces first.
    groupFaceMask.assign(faces.size(), 0);
    groupFaceCount = 0;
    // Stops at the shorter list; a face without a material ID belongs to no group.
    for (size_t i = 0; i < faces.size() && i < materialIds.size(); ++i)
      if (materialIds[i] == index) {
        groupFaceMask[i] = 1;
        ++groupFaceCount;
      }
    // A shader that no face uses gives no voxel, and getVoxel passes the null on.
    if (groupFaceCount == 0)
      return nullptr;
    mask = &groupFaceMask;
  }
  // Lists indexed by `faces` walk the same faces in the same order, so
  // they all share the renumbering of channel 1.
  const auto pair = [&](const std::vector<Vector> &values, const std::vector<FaceIndices> *own,
                        uint16_t vid, uint16_t fid) {
    addChannelPair(voxel, values, own, vid, fid, mask);
  };
  if (mask) {
    // With a mask this call writes the renumbered faces along with the vertices; without one both
    // are copied directly below.
    addChannelPair(voxel, vertices, nullptr, kChVertices, kChFaces, mask);
  } else {
    build.copy(kChFaces, 0, kChannelFaces, 12, faces.size(), faces.data());
    build.copy(kChVertices, kChFaces, kChannelPerVertex, 12, vertices.size(), vertices.data());
  }
  // Colour sets are numbered after the texture channels. With mapChannel 1 and 2 texture channels,
  // those take 1 and 2, and the first colour set takes 3.
  const int32_t m = hasMapChannels ? static_cast<int32_t>(mapChannels.size()) : 0;
  if (hasMapChannels)
    for (int32_t k = 0; k < m; ++k) {
      const GeoChannel &c = mapChannels[static_cast<size_t>(k)];
      pair(c.values, c.hasOwnFaces ? &mapFaces : nullptr,
           static_cast<uint16_t>(kChMapVertexBase + mapChannel + k),
           static_cast<uint16_t>(kChMapFaceBase + mapChannel + k));
    }
  if (hasNormals)
    pair(normals, normalsHaveOwnFaces ? &normalFaces : nullptr, kChNormals, kChNormalFaces);
  if (hasVelocities)
    pair(velocities, nullptr, kChVelocities, kChFaces);
  if (hasMaterialIds) {
    if (materialIds.size() == faces.size()) {
      std::vector<FaceInfo> infos;
      // Infos are collected for the marked faces in face order, the same order in which
      // addChannelPair writes the faces.
      for (size_t i = 0; i < faces.size(); ++i)
        if (!mask || (*mask)[i])
          infos.push_back(FaceInfo{0, 7, mask ? index : materialIds[i]});
      build.copy(kChFaceInfo, 0, kChannelPerFace, 12, infos.size(), infos.data());
    } else {
      warning("Number of material IDs (%i) is different from number of faces (%i); will not "
              "write material IDs.\n",
              static_cast<int>(materialIds.size()), static_cast<int>(faces.size()));
    }
  }
  for (size_t g = 0; g < colorSets.size(); ++g) {
    const GeoChannel &c = colorSets[g];
    // The number is derived from g, so a colour set that is skipped leaves a gap and does not
    // shift the sets after it.
    const uint16_t vid = static_cast<uint16_t>(kChMapVertexBase + mapChannel + m + g);
    // Colours without own faces are indexed by the main faces and therefore need one value for
    // each vertex.
    if (c.values.size() == vertices.size() || c.hasOwnFaces) {
      info("Writing vertex colour channel '%s' index (%d)", c.name.c_str(), vid - kChMapVertexBase);
      pair(c.values, c.hasOwnFaces ? &colorFaces : nullptr, vid,
           static_cast<uint16_t>(kChMapFaceBase + mapChannel + m + g));
    } else {
      warning("Number of colours (%i) in the colour set '%s' is different from number of "
              "vertices (%i). Skipping this color set!",
              static_cast<int>(c.values.size()), c.name.c_str(), static_cast<int>(vertices.size()));
    }
  }
  return &voxel;
}

// The route stores the position in mapChannels, not an address, because later additions may move
// the channels in memory.
void FileFormatInterface::addMapChannel(AttributeRoutes &routes, const char *name,
                                        int32_t attrIndex, int32_t hasOwnFaces) {
  GeoChannel c;
  c.hasOwnFaces = hasOwnFaces;
  c.name = name;
  mapChannels.push_back(std::move(c));
  routes.mapRoutes.push_back({attrIndex, static_cast<int32_t>(mapChannels.size() - 1)});
}

// An attribute with 3 components gets its own colour set. With colorSetPacking, others are put
// into a set with room left: a float1 "a" followed by a float2 "b" gives one set "a_b", with b
// starting at component 1.
void FileFormatInterface::addColorAttribute(AttributeRoutes &routes, const char *name,
                                            int32_t attrIndex, int32_t count,
                                            int32_t hasOwnFaces) {
  if (count == 3)
    info("Found vertex color attribute: %s", name);
  else
    info("Found vertex color attribute: %s (float%i)", name, count);
  if (count != 3 && colorSetPacking)
    for (size_t i = 0; i < routes.createdSets.size(); ++i)
      if (routes.usedComponents[i] + count <= 3) {
        GeoChannel &set = colorSets[static_cast<size_t>(routes.createdSets[i])];
        CharString joined(set.name.empty() ? "" : set.name.c_str());
        joined += "_";
        joined += name;
        set.name = joined;
        routes.colorRoutes.push_back({attrIndex, routes.createdSets[i], routes.usedComponents[i]});
        routes.usedComponents[i] += count;
        return;
      }
  GeoChannel set;
  set.hasOwnFaces = hasOwnFaces;
  set.name = name;
  colorSets.push_back(std::move(set));
  const int32_t index = static_cast<int32_t>(colorSets.size() - 1);
  // createdSets and usedComponents grow together, so the same i describes one set in both.
  routes.createdSets.push_back(index);
  routes.usedComponents.push_back(count == 3 ? 3 : count);
  routes.colorRoutes.push_back({attrIndex, index, 0});
}

// Called with one value of one attribute, it appends that value to the channels its routes name.
// An attribute without a route has no effect.
void FileFormatInterface::storeAttributeValue(const AttributeRoutes &routes, int32_t attrIndex,
                                              const float *value, int32_t count) {
  // Components that the attribute lacks are stored as 0, so a float2 (u, v) becomes (u, v, 0).
  const auto component = [&](int k) { return k < count ? value[k] : 0.0f; };
  for (const MapChannelRoute &r : routes.mapRoutes)
    if (r.attrIndex == attrIndex)
      mapChannels[static_cast<size_t>(r.channelIndex)].values.push_back(
          Vector{component(0), component(1), component(2)});
  for (const ColorRoute &r : routes.colorRoutes) {
    if (r.attrIndex != attrIndex)
      continue;
    std::vector<Vector> &values = colorSets[static_cast<size_t>(r.setIndex)].values;
    // The attribute at offset 0 starts a new entry, and those packed behind it fill in the last
    // one. For each element it must therefore be stored before its partners.
    if (r.componentOffset == 0)
      values.push_back(Vector{});
    if (values.empty())
      continue;
    // Components are addressed by number from x onwards, which relies on x, y and z lying next to
    // each other as floats.
    float *target = &values.back().x;
    // The second condition keeps the writes inside the entry: of a float4, the first three
    // components are stored and the fourth is dropped.
    for (int k = 0; k < count && r.componentOffset + k < 3; ++k)
      target[r.componentOffset + k] = value[k];
  }
}

} // namespace ZnUtils
