#pragma once
// The readers' preview triangle mesh: positions, faces with scratch normals,
// two optional per-corner attribute channels and optional material ids.
// A plain value owned by the reader that fills it; simplifiers rewrite its
// tables in place.

#include <cstddef> // before Table.h, which uses size_t
#include <cstdint>

#include "znutils/previewmesh/IndexTriple.h"
#include "znutils/previewmesh/PreviewVector.h"
#include "znutils/core/LargePageTable.h"

namespace ZnUtils {

/// One triangle: vertex indices, then the unnormalised face normal that the
/// simplifiers write before they read it (addFace leaves it zero).
struct FaceRecord {
  int32_t v[3] = {0, 0, 0};
  Vector normal;
};
static_assert(sizeof(FaceRecord) == 24, "face records are 3 i32 + 3 f32");
template <> inline constexpr bool kZeroBytesAreDefault<FaceRecord> = true;

class PreviewMesh {
public:
  PreviewMesh();
  ~PreviewMesh();
  PreviewMesh(const PreviewMesh &) = default;
  PreviewMesh &operator=(const PreviewMesh &) = default;
  PreviewMesh(PreviewMesh &&) noexcept = default;
  PreviewMesh &operator=(PreviewMesh &&) noexcept = default;

  /// Appends p; returns its index. Growing tables throw std::bad_alloc when
  /// memory runs out (here, in addFace and in copies).
  int addVertex(const Vector &p);
  /// Appends the face {a, b, c} + offset. A channel triple is stored (plus
  /// the offset) when given and its first index is not -1. Returns the new
  /// face's index.
  int addFace(const IndexTriple &face, const IndexTriple *channel1 = nullptr,
              const IndexTriple *channel2 = nullptr, int offset = 0);

  /// Fills two new arrays (release with delete[]). `unshared`: every face
  /// gets its own three vertices (3f+k is corner k of face f); otherwise a
  /// copy of `vertices` and the face records' indices. REQUIRES isValid()
  /// for the unshared form. Both outputs are null for an empty mesh part.
  void getArrays(Vector *&outVertices, IndexTriple *&outFaces, int32_t &vertexCount,
                 int32_t &faceCount, bool unshared) const;

  /// Empties every table and frees its storage.
  void clear();

  bool hasChannel1() const noexcept { return channel1Vertices.count > 0; }
  bool hasChannel2() const noexcept { return channel2Vertices.count > 0; }
  bool hasMaterialIds() const noexcept { return materialIds.count > 0; }

  /// True when every face index names a vertex, and every present channel
  /// has one in-range triple per face. The simplifiers require it.
  bool isValid() const;

  LargePageTable<Vector> vertices{-1};
  LargePageTable<Vector> channel1Vertices{-1};
  LargePageTable<IndexTriple> channel1Faces{-1};
  LargePageTable<Vector> channel2Vertices{-1};
  LargePageTable<IndexTriple> channel2Faces{-1};
  LargePageTable<FaceRecord> faces{-1};
  /// Entry i belongs to face i; may be shorter than `faces`.
  LargePageTable<uint32_t> materialIds{-1};
};

} // namespace ZnUtils

using ZnUtils::PreviewMesh;
