// Memory running out inside the edge collapse: every allocation of a run is
// made to fail in turn (this binary replaces the global operator new), and
// each failure must end the run with the out-of-memory error and an empty
// mesh, never a crash or a half-simplified mesh reported as success.

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "znutils/previewmesh/EdgeCollapseSimplifier.h"
#include "znutils/previewmesh/PreviewMesh.h"
#include "znutils/previewmesh/SimplifyPreviewMesh.h"
#include "znutils/previewmesh/tests/FailingAllocator.h"
#include "znutils/previewmesh/tests/TestMeshes.h"

namespace {

/// Lets `allowed` allocations through, then fails all others until the
/// scope ends.
class AllocationLimit {
public:
  explicit AllocationLimit(long allowed) { ZnUtils::Testing::allocationsLeft = allowed; }
  ~AllocationLimit() { ZnUtils::Testing::allocationsLeft = -1; }
  AllocationLimit(const AllocationLimit &) = delete;
  AllocationLimit &operator=(const AllocationLimit &) = delete;
};

} // namespace

namespace ZnUtils {
namespace {

/// Two components, both channels and material ids: every allocating step
/// of a run (adjacency, heaps, maps, channel maps, compaction) is reached.
PreviewMesh fullMesh() {
  PreviewMesh m = Testing::makeSphere(8, 10);
  const PreviewMesh small = Testing::makeSphere(4, 5, 0.3f);
  const int32_t offset = m.vertices.count;
  for (const Vector &p : small.vertices)
    m.addVertex(Vector{p.x + 3, p.y, p.z});
  for (const FaceRecord &f : small.faces)
    m.addFace(IndexTriple{{f.v[0], f.v[1], f.v[2]}}, nullptr, nullptr, offset);
  for (const Vector &p : m.vertices) {
    m.channel1Vertices.append(Vector{p.x, p.y, 0});
    m.channel2Vertices.append(Vector{p.z, 0, 0});
  }
  for (int32_t f = 0; f < m.faces.count; ++f) {
    const FaceRecord &face = m.faces[f];
    m.channel1Faces.append(IndexTriple{{face.v[0], face.v[1], face.v[2]}});
    m.channel2Faces.append(IndexTriple{{face.v[0], face.v[1], face.v[2]}});
    m.materialIds.append(m.vertices[face.v[0]].z > 0 ? 1u : 0u);
  }
  return m;
}

bool sameMesh(const PreviewMesh &a, const PreviewMesh &b) {
  if (a.vertices.count != b.vertices.count || a.faces.count != b.faces.count ||
      a.channel1Faces.count != b.channel1Faces.count || a.materialIds.count != b.materialIds.count)
    return false;
  for (int32_t v = 0; v < a.vertices.count; ++v)
    if (distanceSquared(a.vertices[v], b.vertices[v]) != 0.0f)
      return false;
  for (int32_t f = 0; f < a.faces.count; ++f)
    for (int k = 0; k < 3; ++k)
      if (a.faces[f].v[k] != b.faces[f].v[k] ||
          (a.channel1Faces.count > 0 && a.channel1Faces[f].v[k] != b.channel1Faces[f].v[k]))
        return false;
  return true;
}

TEST(EdgeCollapseMemory, EveryFailedAllocationBecomesTheError) {
  const PreviewMesh input = fullMesh();
  const int target = 40;
  PreviewMesh expected = input;
  EdgeCollapseSimplifier(&expected).simplify(target);
  ASSERT_GT(expected.faces.count, 0);

  long failures = 0;
  bool succeeded = false;
  for (long allowed = 0; allowed < 200000 && !succeeded; ++allowed) {
    PreviewMesh m = input;
    EdgeCollapseSimplifier s(&m);
    {
      AllocationLimit limit(allowed);
      s.simplify(target);
    }
    if (!s.error) {
      succeeded = true;
      EXPECT_TRUE(sameMesh(m, expected)) << "success after " << allowed << " allocations";
      continue;
    }
    ++failures;
    const std::string text = s.error.getText().c_str();
    ASSERT_NE(text.find("Out of memory"), std::string::npos) << text;
    ASSERT_EQ(m.faces.count, 0) << allowed;
    ASSERT_EQ(m.vertices.count, 0) << allowed;
  }
  EXPECT_TRUE(succeeded);
  EXPECT_GT(failures, 20) << "the run allocates at many places";
}

TEST(EdgeCollapseMemory, PreviewTypesReportTheFailure) {
  // Through the readers' entry, for the edge collapse alone and as the last
  // stage of the combined type (four times the target exceeds the faces, so
  // the clustering stage leaves the faces as they are): running out of memory
  // throws std::bad_alloc and leaves the mesh unsimplified (no simplifier
  // made) or empty; success gives the full result.
  const PreviewMesh input = Testing::makeSphere(12, 20);
  const int target = input.faces.count / 3;
  for (const int type : {kPreviewEdgeCollapse, kPreviewCombined}) {
    SCOPED_TRACE(type);
    PreviewMesh expected = input;
    ASSERT_TRUE(simplifyPreviewMesh(&expected, type, target));
    long failures = 0;
    bool succeeded = false;
    for (long allowed = 0; allowed < 200000 && !succeeded; ++allowed) {
      PreviewMesh m = input;
      bool ok = false;
      {
        AllocationLimit limit(allowed);
        try {
          ok = simplifyPreviewMesh(&m, type, target);
        } catch (const std::bad_alloc &) {
          ok = false;
        }
      }
      if (ok) {
        succeeded = true;
        EXPECT_TRUE(sameMesh(m, expected)) << allowed;
      } else {
        ++failures;
        // Not simplified: the clustering stage's round trip through the unit
        // box may have moved positions by a rounding step, nothing more.
        ASSERT_TRUE(m.faces.count == 0 || (m.faces.count == input.faces.count && m.isValid())) << allowed;
      }
    }
    EXPECT_TRUE(succeeded);
    EXPECT_GT(failures, 20);
  }
}

} // namespace
} // namespace ZnUtils
