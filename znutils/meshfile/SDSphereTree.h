#pragma once
// Axis-aligned split tree over the spheres and disks of particle systems.
// Every inner node cuts its box by one plane chosen by a surface-area cost;
// straddling particles go to both halves with the box of their part.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "znutils/core/SequenceST.h"
#include "znutils/core/ThreadProcedure.h"

namespace ZnUtils {

class ProgressCallback;
class ThreadManager;

class GeomTreeBase {
public:
  virtual ~GeomTreeBase() = default;
  virtual void clear() = 0;
  virtual uint64_t getMemUsage() = 0;
  /// flags bit 0: quiet.
  virtual void build(ProgressCallback *progress, ThreadManager *threads, int reserved, int flags) = 0;
};

/// One particle system as the owner fills it.
struct SDParticleSystem {
  int32_t numParticles = 0;
  int32_t kind = 0;               ///< 2: disks, anything else: spheres
  const float *positions = nullptr; ///< 3 floats each
  const float *radii = nullptr;
  const float *normals = nullptr;   ///< disks: unit normals, 3 floats each
};

struct SDSphereItem {
  int32_t particle;
  uint16_t system;
  uint16_t zero;
};

/// Build sphere: item index, box, radius.
struct SDBuildSphere {
  uint32_t item;
  float bmin[3];
  float bmax[3];
  float radius;
};

/// Node: inner nodes hold the cut position and a link to their child pair
/// with the axis in its two low bits; leaves the item count and a link to
/// their list tagged 3.
struct SDNode {
  union {
    float cut;
    int32_t count;
  } value;
  uint64_t link;
};

class SDSphereTree;

class SDSphereBuildThread : public ThreadProcedure {
public:
  void run(void *data) override;
  const char *getName() override { return "SDSphereBuildThread"; }

  SDSphereTree *tree = nullptr;
  int32_t busy = 0;
  ProgressCallback *progress = nullptr;
  std::vector<SDBuildSphere> data;
  float box[6] = {};
  SDNode *node = nullptr;
  int32_t level = 0;
  int32_t depth = 0;
  int32_t verbose = 0;
};

class SDSphereTree : public GeomTreeBase {
public:
  /// The tree's two further parameters: nodes and leaf-list entries per block.
  static constexpr int32_t kNodeBlockSize = 20000;
  static constexpr int32_t kLeafBlockSize = 20000;

  SDSphereTree();
  ~SDSphereTree() override;

  void clear() override;
  uint64_t getMemUsage() override;
  void build(ProgressCallback *progress, ThreadManager *threads, int reserved, int flags) override;

  // Node access for queries.
  static bool isLeaf(const SDNode *n) { return (n->link & 3) == 3; }
  static int axisOf(const SDNode *n) { return static_cast<int>(n->link & 3); }
  static SDNode *childrenOf(const SDNode *n) { return reinterpret_cast<SDNode *>(n->link & ~uint64_t(3)); }
  static const int32_t *leafItemsOf(const SDNode *n) {
    return reinterpret_cast<const int32_t *>(n->link & ~uint64_t(3));
  }
  size_t nodeCount();
  size_t leafItemCount();

  float lowerFactor = 1.0f;
  float upperFactor = 1.0f;
  float leafSizeFactor = 1.0f;
  float minNodeSize = 0.0f;
  int32_t maxDepth = 32;
  int32_t useThreads = 0;
  float bounds[6];
  SDNode *root = nullptr;
  uint32_t numItems = 0;
  uint32_t totalParticles = 0;
  std::vector<SDSphereItem> items;
  int32_t maxLevel = 0;
  int32_t numLeaves = 0;
  int32_t levelSum = 0;
  int32_t numThreads = 0;
  std::vector<SDParticleSystem> systems;

private:
  friend class SDSphereBuildThread;
  using Spheres = std::vector<SDBuildSphere>;

  /// n empty leaves, contiguous, from the node blocks.
  SDNode *newNodes(int32_t n);
  void makeLeaf(SDNode *node, const Spheres &data, size_t count, int level);
  /// data and spare may be the same sequence: right-hand spheres are
  /// appended to spare and taken back off its end.
  void split(SDNode *node, const float *box, Spheres &data, size_t count, int level,
             ProgressCallback *progress, Spheres &spare, int depth, int verbose);
  void cut(const SDBuildSphere &sphere, int axis, float p, SDBuildSphere &left,
           SDBuildSphere &right) const;
  SDSphereBuildThread *takeIdleThread();
  bool aborted(ProgressCallback *progress, int verbose) const;
  void threadFinished(SDSphereBuildThread *thread);

  std::mutex nodeLock_;
  SequenceST<SDNode> nodes_{kNodeBlockSize}; ///< root, then child pairs; never move
  std::mutex leafLock_;
  SequenceST<int32_t> leafItems_{kLeafBlockSize}; ///< leaf lists, one after another
  std::mutex treeLock_;
  std::condition_variable doneEvent_;
  int32_t activeThreads_ = 0;
  std::vector<std::unique_ptr<SDSphereBuildThread>> threads_;
  ThreadManager *threadManager_ = nullptr;
};

} // namespace ZnUtils
