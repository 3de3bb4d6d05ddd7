// The sphere tree of particles: valid items, leaf rule, straddling
// particles, aborts and threaded builds.
#include <cmath>
#include <limits>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "znutils/core/DefaultProgress.h"
#include "znutils/core/WinThreadManager.h"
#include "znutils/meshfile/SDSphereTree.h"

using namespace ZnUtils;

namespace {

// Owns the arrays that a particle system points into: three floats per particle for positions and
// normals, one for radii.
struct Particles {
  std::vector<float> positions, radii, normals;
  void add(float x, float y, float z, float r) {
    positions.insert(positions.end(), {x, y, z});
    radii.push_back(r);
    normals.insert(normals.end(), {0, 0, 1});
  }
  // The result borrows this object's arrays. Call it after the last add, since growing a vector
  // may move its storage, and keep the object alive while the system is in use.
  SDParticleSystem system(int kind = 0) const {
    SDParticleSystem s;
    s.numParticles = int32_t(radii.size());
    s.kind = kind;
    s.positions = positions.data();
    s.radii = radii.data();
    s.normals = normals.data();
    return s;
  }
};

// The seed makes a run repeatable, but the order in which the arguments of add are evaluated is
// unspecified, so another compiler may build another cloud. Tests should check properties, not
// exact positions.
Particles randomCloud(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> pos(-10, 10), rad(0.01f, 0.3f);
  Particles p;
  for (int i = 0; i < n; ++i)
    p.add(pos(rng), pos(rng), pos(rng), rad(rng));
  return p;
}

/// Every leaf reached by descending with a particle's centre must list it.
void expectEveryItemFound(SDSphereTree &tree, const Particles &p) {
  // Walks the tree with an explicit stack and stops at the first reached leaf that lists the item.
  // Positions are looked up in one particle set only, so the tree must hold just that system.
  for (uint32_t item = 0; item < tree.numItems; ++item) {
    const float *c = &p.positions[3 * size_t(tree.items[item].particle)];
    std::vector<const SDNode *> stack = {tree.root};
    bool found = false;
    while (!stack.empty() && !found) {
      const SDNode *n = stack.back();
      stack.pop_back();
      if (SDSphereTree::isLeaf(n)) {
        const int32_t *list = SDSphereTree::leafItemsOf(n);
        for (int32_t i = 0; i < n->value.count; ++i)
          found = found || list[i] == int32_t(item);
        continue;
      }
      const SDNode *kids = SDSphereTree::childrenOf(n);
      const int axis = SDSphereTree::axisOf(n);
      // Both comparisons include equality, so a centre exactly on the cut searches both children.
      if (c[axis] <= n->value.cut)
        stack.push_back(&kids[0]);
      if (c[axis] >= n->value.cut)
        stack.push_back(&kids[1]);
    }
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(found) << "item " << item;
  }
}

// Collects messages instead of printing them. The finished text serves checks on wording, and the
// raw format with its level serves checks that must not depend on the numbers filled in.
struct QuietProgress : DefaultProgress {
  QuietProgress() : DefaultProgress(0) {}
  std::vector<std::string> lines;
  std::vector<std::pair<int, std::string>> formats; ///< level and format of each line
  void vprint(int level, const char *format, va_list args) override {
    char buffer[512];
    // Text beyond 511 characters is cut off; the stored format is not affected.
    vsnprintf(buffer, sizeof buffer, format, args);
    lines.emplace_back(buffer);
    formats.emplace_back(level, format);
  }
};

} // namespace

TEST(SphereTree, OnlyValidParticlesBecomeItems) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  Particles p;
  p.add(0, 0, 0, 1);
  p.add(0, 0, 0, 1e-16f);
  p.add(0, 0, 0, inf);
  p.add(nan, 0, 0, 1);
  p.add(0, inf, 0, 1);
  p.add(1, 1, 1, 0.5f);
  SDSphereTree tree;
  tree.systems.push_back(p.system());
  tree.build(nullptr, nullptr, 0, 1);
  EXPECT_EQ(tree.totalParticles, 6u);
  EXPECT_EQ(tree.numItems, 2u);
  // Items keep the original particle index: of the six, only numbers 0 and 5 pass, the others
  // having a tiny or infinite radius or a position that is not finite.
  EXPECT_EQ(tree.items[1].particle, 5);
  // The item storage is counted for all six particles, at 8 bytes each, although only two became
  // items.
  EXPECT_EQ(tree.getMemUsage() >= 8u * 6, true);
  EXPECT_FLOAT_EQ(tree.upperFactor, 1.0f + 1.0f / 4096);

  SDSphereTree empty;
  Particles none;
  // A zero radius is not valid either, so this tree has no items at all. It must still get a root,
  // an empty leaf, so that callers can descend without a special case.
  none.add(0, 0, 0, 0);
  empty.systems.push_back(none.system());
  empty.build(nullptr, nullptr, 0, 1);
  ASSERT_NE(empty.root, nullptr);
  EXPECT_TRUE(SDSphereTree::isLeaf(empty.root));
  EXPECT_EQ(empty.root->value.count, 0);
  EXPECT_EQ(empty.lowerFactor, 1.0f) << "factors keep their values";
}

TEST(SphereTree, LeafSizeRule) {
  // Level 1 with leafSizeFactor 12 allows 13 spheres in a leaf.
  for (int n : {13, 14}) {
    SCOPED_TRACE(n);
    Particles p;
    for (int i = 0; i < n; ++i)
      p.add(float(i) * 3, 0, 0, 0.5f);
    SDSphereTree tree;
    tree.leafSizeFactor = 12;
    tree.maxDepth = 20;
    tree.systems.push_back(p.system());
    tree.build(nullptr, nullptr, 0, 1);
    EXPECT_EQ(SDSphereTree::isLeaf(tree.root), n == 13);
    expectEveryItemFound(tree, p);
  }
}

TEST(SphereTree, StraddlingParticlesGoToBothHalves) {
  Particles p = randomCloud(800, 3);
  SDSphereTree tree;
  tree.leafSizeFactor = 1;
  tree.maxDepth = 16;
  tree.systems.push_back(p.system());
  tree.build(nullptr, nullptr, 0, 1);
  ASSERT_FALSE(SDSphereTree::isLeaf(tree.root));
  expectEveryItemFound(tree, p);
  // A multiset keeps repeated entries; a plain set would hide the particles listed in two leaves.
  std::multiset<int32_t> listed;
  std::vector<const SDNode *> stack = {tree.root};
  int leaves = 0;
  while (!stack.empty()) {
    const SDNode *n = stack.back();
    stack.pop_back();
    if (SDSphereTree::isLeaf(n)) {
      // Adds one for a leaf with items and nothing for an empty one, to match what numLeaves
      // counts.
      leaves += n->value.count > 0;
      for (int32_t i = 0; i < n->value.count; ++i)
        listed.insert(SDSphereTree::leafItemsOf(n)[i]);
    } else {
      stack.push_back(&SDSphereTree::childrenOf(n)[0]);
      stack.push_back(&SDSphereTree::childrenOf(n)[1]);
    }
  }
  EXPECT_GT(listed.size(), size_t(tree.numItems)) << "some particles sit in two leaves";
  EXPECT_EQ(leaves, tree.numLeaves) << "statistics count only non-empty leaves";
  // leafItemCount counts list entries, so a particle in two leaves counts twice.
  EXPECT_EQ(listed.size(), tree.leafItemCount());
}

TEST(SphereTree, NodesAndLeafListsLiveInBlocksOf20000) {
  Particles p = randomCloud(800, 3);
  SDSphereTree tree;
  tree.leafSizeFactor = 1;
  tree.maxDepth = 16;
  tree.systems.push_back(p.system());
  tree.build(nullptr, nullptr, 0, 1);
  ASSERT_FALSE(SDSphereTree::isLeaf(tree.root));
  // Each split adds two nodes to the single root, which keeps the total odd.
  EXPECT_EQ(tree.nodeCount() % 2, 1u) << "the root alone, then pairs of children";
  // The memory formula below assumes one block of each kind, so both counts must stay under the
  // block size.
  ASSERT_LT(tree.nodeCount(), 20000u);
  ASSERT_LT(tree.leafItemCount(), 20000u);
  // One block of each, whole: storage bytes, not the entries in use.
  const uint64_t blocks = 20000 * sizeof(SDNode) + 32 + 20000 * sizeof(int32_t) + 32;
  // Each block costs 32 bytes beyond its entries, and the items add 8 bytes per particle.
  EXPECT_EQ(tree.getMemUsage(), blocks + 8u * tree.totalParticles);
}

TEST(SphereTree, AbortFlags) {
  Particles p = randomCloud(500, 1);
  struct Case {
    int flag, buildFlags;
    bool stops;
  } cases[] = {{1, 1, true}, {3, 1, true}, {2, 1, false}, {2, 0, true}, {0, 0, false}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.flag);
    QuietProgress progress;
    progress.setAbort(k.flag);
    SDSphereTree tree;
    tree.leafSizeFactor = 2;
    tree.systems.push_back(p.system());
    tree.build(&progress, nullptr, 0, k.buildFlags);
    // A stopped build still leaves a usable root, a leaf. With 500 particles and a small leaf
    // factor a build that runs on must split, so the root's kind tells the two apart.
    EXPECT_EQ(SDSphereTree::isLeaf(tree.root), k.stops);
    if (k.buildFlags == 0 && !k.stops) {
      bool stats = false;
      for (const auto &l : progress.lines)
        stats = stats || l == "SDSphereTree statistics:\n";
      EXPECT_TRUE(stats);
    }
  }
}

TEST(SphereTree, ThreadedBuildFindsEveryItem) {
  Particles spheres = randomCloud(6000, 7), disks = randomCloud(3000, 9);
  // One pool serves all builds of the test. Its threads are ended after the last build, before the
  // pointer destroys the manager.
  std::unique_ptr<WinThreadManager> pool(createWinThreadManager());
  for (bool threaded : {false, true}) {
    SCOPED_TRACE(threaded);
    SDSphereTree tree;
    tree.leafSizeFactor = 2;
    tree.maxDepth = 24;
    tree.useThreads = threaded;
    tree.systems.push_back(spheres.system());
    tree.systems.push_back(disks.system(2));
    tree.build(nullptr, threaded ? pool.get() : nullptr, 0, 1);
    // 6000 spheres and 3000 disks; all radii are at least 0.01, so none is dropped.
    EXPECT_EQ(tree.numItems, 9000u);
    EXPECT_GT(tree.numLeaves, 1);
    // Items of the first system only: positions come from it.
    SDSphereTree first;
    // A second tree with the same settings is needed because the search helper cannot tell which
    // system an item came from.
    first.leafSizeFactor = 2;
    first.maxDepth = 24;
    first.useThreads = threaded;
    first.systems.push_back(spheres.system());
    first.build(nullptr, threaded ? pool.get() : nullptr, 0, 1);
    expectEveryItemFound(first, spheres);
  }
  pool->terminateThreads(0);
}

// A verbose build reports its steps at 30000 and its statistics at 20000,
// in this order and with these texts.
TEST(SphereTree, MessagesOfAVerboseBuild) {
  Particles p = randomCloud(3000, 5);
  std::unique_ptr<WinThreadManager> pool(createWinThreadManager());
  using Lines = std::vector<std::pair<int, std::string>>;
  // These lines close the build in both modes, so they are kept once and appended to each list of
  // steps.
  const Lines statistics = {
      {20000, "SDSphereTree statistics:\n"},
      {20000, "  Bounding box: (%f, %f, %f)-(%f, %f, %f)"},
      {20000, "  Memory usage: %u MB"},
      {20000, "  Number of particle systems : %i"},
      {20000, "  Total number of spheres stored: %i (%u MB)"},
      {20000, "  Max tree depth: %i"},
      {20000, "  Average tree depth: %g"},
      {20000, "  Number of tree nodes: %i (%u MB)"},
      {20000, "  Number of leaf spheres: %i (%u MB)"},
      {20000, "  Number of tree leaves: %i"},
      {20000, "  Average spheres/leaf: %g"},
  };
  for (bool threaded : {false, true}) {
    SCOPED_TRACE(threaded);
    QuietProgress progress;
    SDSphereTree tree;
    tree.leafSizeFactor = 2;
    tree.maxDepth = 24;
    tree.useThreads = threaded;
    tree.systems.push_back(p.system());
    // The last argument, 0, is the value under which the messages are expected; most tests here
    // pass 1.
    tree.build(&progress, threaded ? pool.get() : nullptr, 0, 0);
    Lines expected;
    if (threaded)
      expected = {{30000, "Creating and initializing %i thread(s)."},
                  {30000, "Allocating memory for build data of %i spheres (%i bytes, %.1f MB)."},
                  {30000, "Initializing sphere build data."},
                  {30000, "Creating 'done' event."},
                  {30000, "Starting first thread."},
                  {30000, "Waiting for thread completion."},
                  {30000, "Releasing thread resources."}};
    else
      expected = {{30000, "Initializing sphere build data."}};
    expected.insert(expected.end(), statistics.begin(), statistics.end());
    // Compares level, raw format and order in one go. Values such as memory use and depth stay
    // out, so they may change without breaking the test.
    EXPECT_EQ(progress.formats, expected);
  }
  pool->terminateThreads(0);
}
