// buildPreviewTriangles: the one call of the readers' previews.

#include <gtest/gtest.h>

#include <vector>

#include "znutils/previewmesh/PreviewTriangles.h"
#include "znutils/previewmesh/SimplifyPreviewMesh.h"

namespace ZnUtils {
namespace {

// A strip of n triangles over n + 2 vertices.
struct Strip {
  // Together the lists form a flat zigzag in the plane z = 0, with no vertex left unused: 10
  // triangles need 12 vertices.
  std::vector<Vector> vertices;
  std::vector<IndexTriple> faces;
  explicit Strip(int n) {
    // Integer division pairs the vertices by column, so i = 5 lands at (2, 1, 0).
    for (int i = 0; i < n + 2; ++i)
      vertices.push_back({float(i / 2), float(i % 2), 0.0f});
    for (int i = 0; i < n; ++i)
      faces.push_back(IndexTriple{{i, i + 1, i + 2}});
  }
};

TEST(PreviewTriangles, FaceSamplingPicksEvenlyAndUnshares) {
  const Strip strip(10);
  PreviewTriangles out;
  buildPreviewTriangles(strip.vertices.data(), strip.vertices.size(), strip.faces.data(), strip.faces.size(),
                        kPreviewFaceSampling, 4, out);
  ASSERT_EQ(out.faces.size(), 4u);
  EXPECT_EQ(out.vertices.size(), 12u);
  // Face i is expected where (i + 1) * 4 / 10, rounded down, rises above i * 4 / 10: for i = 2 it
  // goes from 0 to 1, for i = 4 from 1 to 2.
  EXPECT_EQ(out.sourceFaces, (std::vector<int64_t>{2, 4, 7, 9}));
  for (size_t f = 0; f < out.faces.size(); ++f)
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(out.faces[f][k], int32_t(3 * f) + k);
      const Vector &src = strip.vertices[size_t(strip.faces[size_t(out.sourceFaces[f])][k])];
      EXPECT_EQ(out.vertices[3 * f + size_t(k)].x, src.x);
    }
}

TEST(PreviewTriangles, SimplifiesOrLeavesNothing) {
  const Strip strip(200);
  PreviewTriangles out;
  buildPreviewTriangles(strip.vertices.data(), strip.vertices.size(), strip.faces.data(), strip.faces.size(),
                        kPreviewClustering, 50, out);
  EXPECT_FALSE(out.faces.empty());
  EXPECT_LE(out.faces.size(), 200u);
  EXPECT_EQ(out.vertices.size(), 3 * out.faces.size());
  // Source faces are reported by sampling alone; a simplified triangle has no single face it came
  // from.
  EXPECT_TRUE(out.sourceFaces.empty());
  // A limit of 0 is an empty preview with every type: no simplifier runs.
  for (const auto &[type, limit] : {std::pair<int, int>{7, 50}, std::pair<int, int>{kPreviewClustering, 0},
                                    std::pair<int, int>{kPreviewEdgeCollapse, 0}, std::pair<int, int>{kPreviewCombined, 0}}) {
    // On the first pass out still holds the triangles of the clustering run, so an empty result
    // also shows that old contents are cleared.
    buildPreviewTriangles(strip.vertices.data(), strip.vertices.size(), strip.faces.data(), strip.faces.size(),
                          type, limit, out);
    EXPECT_TRUE(out.faces.empty() && out.vertices.empty()) << type << " " << limit;
  }
}

} // namespace
} // namespace ZnUtils
