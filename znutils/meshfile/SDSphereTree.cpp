/*
 * Builds a kd-tree over the spheres and disks of particle systems, with leaves that list item
 * indices. build gathers the usable particles, boxes them and passes the root to split, which
 * picks a cheap plane, has cut trim the shapes that straddle it, and recurses until makeLeaf ends
 * a branch. Large right halves can go to idle SDSphereBuildThread objects, and build waits until
 * activeThreads_ is back at zero. nodeLock_ guards the nodes, leafLock_ the leaf lists, treeLock_
 * the statistics and thread states. The arrays in systems must stay in place while build runs.
 */
#include "znutils/meshfile/SDSphereTree.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "znutils/core/Console.h"
#include "znutils/core/ProgressCallback.h"
#include "znutils/core/ThreadManager.h"

namespace ZnUtils {

namespace {

constexpr float kEmptyMin = 1e20f, kEmptyMax = -1e20f;
constexpr size_t kHandOverCount = 1500;
constexpr const char *kSequenceTooShort = "[SDSphereTree] Error! Sequence too short.\n";

bool finite3(const float *p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// Moves v down by a margin that grows with its magnitude. frexp gives e = 7 for 100, so the step
// is 2^-6 and the result 99.984375.
float widenDown(float v) {
  int e;
  std::frexp(v, &e);
  return v - std::ldexp(1.0f, e - 13);
}
float widenUp(float v) {
  int e;
  std::frexp(v, &e);
  return v + std::ldexp(1.0f, e - 13);
}

} // namespace

SDSphereTree::SDSphereTree() {
  for (int k = 0; k < 3; ++k) {
    bounds[k] = kEmptyMin;
    bounds[k + 3] = kEmptyMax;
  }
}

SDSphereTree::~SDSphereTree() { clear(); }

void SDSphereTree::clear() {
  items.clear();
  numItems = 0;
  {
    std::lock_guard<std::mutex> hold(nodeLock_);
    nodes_.freeMem();
    root = nullptr;
  }
  {
    std::lock_guard<std::mutex> hold(leafLock_);
    leafItems_.freeMem();
  }
  systems.clear();
  threads_.clear();
  numThreads = 0;
}

size_t SDSphereTree::nodeCount() {
  std::lock_guard<std::mutex> hold(nodeLock_);
  return size_t(nodes_.getCount());
}

size_t SDSphereTree::leafItemCount() {
  std::lock_guard<std::mutex> hold(leafLock_);
  return size_t(leafItems_.getCount());
}

uint64_t SDSphereTree::getMemUsage() {
  uint64_t bytes = 0;
  {
    std::lock_guard<std::mutex> hold(nodeLock_);
    bytes += uint64_t(nodes_.getBytes());
  }
  {
    std::lock_guard<std::mutex> hold(leafLock_);
    bytes += uint64_t(leafItems_.getBytes());
  }
  return bytes + 8ull * totalParticles;
}

SDNode *SDSphereTree::newNodes(int32_t n) {
  std::lock_guard<std::mutex> hold(nodeLock_);
  SDNode *nodes = nodes_.allocate(n);
  // A fresh node is already a valid empty leaf, with tag 3 and no list. split can return early on
  // an abort or an empty half and leave it like this.
  for (int32_t i = 0; i < n; ++i) {
    nodes[i].value.count = 0;
    nodes[i].link = 3;
  }
  return nodes;
}

bool SDSphereTree::aborted(ProgressCallback *progress, int verbose) const {
  if (!progress)
    return false;
  int flag = progress->getAbortFlag();
  // Without verbose, flags other than 1 and 3 do not stop the build.
  return verbose ? flag != 0 : (flag == 1 || flag == 3);
}

void SDSphereTree::makeLeaf(SDNode *node, const Spheres &data, size_t count, int level) {
  if (data.size() < count) {
    debugPrint("%s", kSequenceTooShort);
    count = data.size(); // keep what is there
  }
  const int32_t *list;
  {
    std::lock_guard<std::mutex> hold(leafLock_);
    int32_t *items = leafItems_.allocate(static_cast<int32_t>(count));
    for (size_t i = 0; i < count; ++i)
      items[i] = static_cast<int32_t>(data[i].item);
    list = items;
  }
  node->value.count = static_cast<int32_t>(count);
  // The low two bits of link tell the node's kind: 3 is a leaf, 0 to 2 the axis of a cut. The
  // address shares the same word, which relies on its alignment leaving those bits zero.
  node->link = reinterpret_cast<uint64_t>(list) | 3;
  std::lock_guard<std::mutex> hold(treeLock_);
  ++numLeaves;
  levelSum += level;
}

// Uses the real shape to get tighter boxes than slicing the old one would. The side without the
// centre is bounded by the cross-section at the plane, the other side by the whole shape. Radius 5
// at the origin cut at p = 3 gives u = 4: right runs from 3 to 5 with half width 4 across, left
// from -5 to 3 with half width 5.
void SDSphereTree::cut(const SDBuildSphere &s, int axis, float p, SDBuildSphere &left,
                       SDBuildSphere &right) const {
  const SDSphereItem &item = items[s.item];
  const SDParticleSystem &sys = systems[item.system];
  const float *c = sys.positions + 3 * size_t(item.particle);
  const float r = sys.radii[item.particle];
  float full[3], part[3];
  if (sys.kind == 2 && sys.normals) {
    const float *n = sys.normals + 3 * size_t(item.particle);
    // A flat disk reaches r * sqrt(1 - n * n) along an axis. The max keeps the root valid if a
    // normal is slightly longer than one.
    for (int k = 0; k < 3; ++k)
      full[k] = r * std::sqrt(std::max(0.0f, 1.0f - n[k] * n[k]));
    const bool touches = std::fabs(p - c[axis]) < r;
    for (int k = 0; k < 3; ++k)
      part[k] = touches ? full[k] : 0.0f;
  } else {
    for (float &f : full)
      f = r;
    float d = p - c[axis];
    float u2 = r * r - d * d;
    float u = u2 > 0 ? std::sqrt(u2) : 0.0f;
    for (float &f : part)
      f = u;
  }
  SDBuildSphere whole = s, slice = s;
  for (int k = 0; k < 3; ++k) {
    whole.bmin[k] = c[k] - full[k];
    whole.bmax[k] = c[k] + full[k];
    slice.bmin[k] = c[k] - part[k];
    slice.bmax[k] = c[k] + part[k];
  }
  if (p >= c[axis]) {
    right = slice;
    right.bmin[axis] = p;
    right.bmax[axis] = c[axis] + full[axis];
    left = whole;
    left.bmax[axis] = p;
  } else {
    left = slice;
    left.bmin[axis] = c[axis] - full[axis];
    left.bmax[axis] = p;
    right = whole;
    right.bmin[axis] = p;
  }
  // s may be a piece left by earlier cuts, so both results are limited to its box. This can invert
  // a box along the cut axis, which split tests before keeping the piece.
  for (SDBuildSphere *part2 : {&left, &right})
    for (int k = 0; k < 3; ++k) {
      part2->bmin[k] = std::max(part2->bmin[k], s.bmin[k]);
      part2->bmax[k] = std::min(part2->bmax[k], s.bmax[k]);
    }
}

SDSphereBuildThread *SDSphereTree::takeIdleThread() {
  for (auto &t : threads_) {
    // Testing and claiming under one lock keeps two splitting threads from taking the same object.
    std::lock_guard<std::mutex> hold(treeLock_);
    if (!t->busy) {
      t->busy = 1;
      return t.get();
    }
  }
  return nullptr;
}

// Works in place on the first count entries of data and uses spare as a stack for pending right
// halves. Both may be the same sequence, as in run and build: the working part then lies at the
// front and the pending pieces behind it. On return spare has the size it had on entry.
void SDSphereTree::split(SDNode *node, const float *box, Spheres &data, size_t count, int level,
                         ProgressCallback *progress, Spheres &spare, int depth, int verbose) {
  {
    std::lock_guard<std::mutex> hold(treeLock_);
    maxLevel = std::max(maxLevel, level);
  }
  if (count < 1 || aborted(progress, verbose))
    return;
  if (data.size() < count) {
    debugPrint("%s", kSequenceTooShort);
    count = data.size();
  }

  float sb[6] = {kEmptyMin, kEmptyMin, kEmptyMin, kEmptyMax, kEmptyMax, kEmptyMax};
  float minRadius = 1e18f;
  for (size_t i = 0; i < count; ++i) {
    for (int k = 0; k < 3; ++k) {
      sb[k] = std::min(sb[k], data[i].bmin[k]);
      sb[k + 3] = std::max(sb[k + 3], data[i].bmax[k]);
    }
    minRadius = std::min(minRadius, data[i].radius);
  }

  // The number of shapes a leaf may hold rises with the level, and faster from half of maxDepth
  // on. With leafSizeFactor 1 and maxDepth 20, level 4 allows 5 and level 12 allows 3 * 12 + 1 =
  // 37.
  float t = static_cast<float>(level) * leafSizeFactor;
  if (2 * level >= maxDepth)
    t = static_cast<float>(level - maxDepth / 2 + 1) * t;
  const int64_t limit = static_cast<int64_t>(t + 1.0f);
  float diag2 = 0;
  for (int k = 0; k < 3; ++k)
    diag2 += (box[k + 3] - box[k]) * (box[k + 3] - box[k]);
  const float minSize = std::max(3.0f * minRadius, minNodeSize);
  bool emptyAxis = sb[3] < sb[0] || sb[4] < sb[1] || sb[5] < sb[2];
  // depth grows with each cut, while level stays put when a cut trims empty space, so depth is
  // what bounds the recursion.
  if (emptyAxis || int64_t(count) <= limit || depth > maxDepth || diag2 < minSize * minSize) {
    makeLeaf(node, data, count, level);
    return;
  }

  int axis = -1;
  float position = 0;
  int childLevel = level;
  double best = static_cast<double>(1e36f);
  for (int n = 0; n < 3; ++n) {
    if (sb[n + 3] - sb[n] < 1e-6f)
      continue;
    const float e1 = box[(n + 1) % 3 + 3] - box[(n + 1) % 3];
    const float e2 = box[(n + 2) % 3 + 3] - box[(n + 2) % 3];
    // Half the surface area of a box with length L along axis n: L = 2, e1 = 3, e2 = 4 give 6 * 3
    // + 2 * 4 = 26. The cost of a cut is this area times the number of shapes, summed over both
    // sides.
    auto A = [&](float L) { return (L + e2) * e1 + L * e2; };
    auto countSides = [&](float x, size_t &l, size_t &r) {
      l = r = 0;
      for (size_t i = 0; i < count; ++i) {
        // A box that straddles x counts on both sides, just as the partition further down cuts
        // such a shape in two.
        if (data[i].bmax[n] <= x || data[i].bmin[n] < x)
          ++l;
        if (data[i].bmax[n] > x)
          ++r;
      }
    };
    // Trimming an empty margin costs only the filled part, since the other child has no shapes.
    if (sb[n] > box[n]) {
      double cost = double(A(box[n + 3] - sb[n])) * double(count);
      if (cost < best)
        best = cost, axis = n, position = sb[n], childLevel = level;
    }
    if (sb[n + 3] < box[n + 3]) {
      double cost = double(A(sb[n + 3] - box[n])) * double(count);
      if (cost < best)
        best = cost, axis = n, position = sb[n + 3], childLevel = level;
    }
    const float c = (sb[n] + sb[n + 3]) * 0.5f;
    auto tryCut = [&](float x) {
      size_t l, r;
      countSides(x, l, r);
      double cost = double(A(x - box[n])) * double(l) + double(A(box[n + 3] - x)) * double(r);
      if (cost <= best)
        best = cost, axis = n, position = x, childLevel = level + 1;
    };
    // Tries the middle of the shapes' bounds and then the box face nearest to it. tryCut accepts
    // an equal cost, so it replaces an earlier trimming cut that ties, and the face replaces the
    // middle.
    tryCut(c);
    float nearest = data[0].bmin[n];
    for (size_t i = 0; i < count; ++i)
      for (float f : {data[i].bmin[n], data[i].bmax[n]})
        if (std::fabs(f - c) < std::fabs(nearest - c))
          nearest = f;
    tryCut(nearest);
  }
  if (axis < 0) {
    makeLeaf(node, data, count, level);
    return;
  }

  SDNode *children = newNodes(2);
  node->value.cut = position;
  node->link = reinterpret_cast<uint64_t>(children) | static_cast<uint64_t>(axis);
  float leftBox[6], rightBox[6];
  std::copy(box, box + 6, leftBox);
  std::copy(box, box + 6, rightBox);
  leftBox[axis + 3] = position;
  rightBox[axis] = position;
  ++depth;

  SDSphereBuildThread *thread = nullptr;
  if (threadManager_ && useThreads && count > kHandOverCount) {
    bool room;
    {
      std::lock_guard<std::mutex> hold(treeLock_);
      room = activeThreads_ < numThreads;
    }
    if (room && (thread = takeIdleThread())) {
      thread->node = &children[1];
      std::copy(rightBox, rightBox + 6, thread->box);
      thread->level = childLevel;
      thread->depth = depth;
      thread->verbose = verbose;
      thread->data.clear();
    }
  }
  Spheres &right = thread ? thread->data : spare;
  const size_t rightStart = right.size();

  size_t leftCount = 0;
  for (size_t i = 0; i < count; ++i) {
    // Copied by value because right can be the same sequence as data, and push_back may move its
    // storage. Left pieces go to leftCount, which does not pass i, so unread entries survive.
    const SDBuildSphere s = data[i];
    if (s.bmax[axis] <= position) {
      data[leftCount++] = s;
    } else if (s.bmin[axis] >= position) {
      right.push_back(s);
    } else {
      SDBuildSphere l, r;
      cut(s, axis, position, l, r);
      if (r.bmax[axis] >= r.bmin[axis])
        right.push_back(r);
      if (l.bmax[axis] >= l.bmin[axis])
        data[leftCount++] = l;
    }
    if (aborted(progress, verbose))
      break;
  }
  const size_t rightCount = right.size() - rightStart;

  if (thread) {
    {
      std::lock_guard<std::mutex> hold(treeLock_);
      // Counted before the start, while the thread doing this split is itself still counted, so
      // build cannot see zero with work pending. If the start fails, run does the work here and
      // gives the count back through threadFinished.
      ++activeThreads_;
    }
    if (threadManager_->startThread(thread, nullptr) != 0)
      thread->run(nullptr); // no worker could be started: do it here
    split(&children[0], leftBox, data, leftCount, childLevel, progress, spare, depth, verbose);
    return;
  }
  split(&children[0], leftBox, data, leftCount, childLevel, progress, spare, depth, verbose);
  if (aborted(progress, verbose)) {
    right.resize(rightStart);
    return;
  }
  // The right spheres come back off the end of the spare sequence.
  for (size_t i = 0; i < rightCount; ++i) {
    // A shape yields at most one right piece, so these fit into the first count entries, which the
    // finished left half no longer needs.
    data[i] = right.back();
    right.pop_back();
  }
  split(&children[1], rightBox, data, rightCount, childLevel, progress, spare, depth, verbose);
}

void SDSphereBuildThread::run(void *) {
  tree->split(node, box, data, data.size(), level, progress, data, depth, verbose);
  // Cleared before threadFinished, because from then on another split may claim this object and
  // fill its data.
  data.clear();
  tree->threadFinished(this);
}

void SDSphereTree::threadFinished(SDSphereBuildThread *thread) {
  std::lock_guard<std::mutex> hold(treeLock_);
  --activeThreads_;
  thread->busy = 0;
  if (activeThreads_ == 0)
    doneEvent_.notify_all();
}

void SDSphereTree::build(ProgressCallback *progress, ThreadManager *threadManager, int, int flags) {
  const int verbose = !(flags & 1);
  auto say = [&](int lvl, auto... args) {
    if (verbose && progress)
      progress->print(lvl, args...);
  };
  totalParticles = 0;
  for (const SDParticleSystem &s : systems)
    totalParticles += static_cast<uint32_t>(s.numParticles);
  items.assign(totalParticles, SDSphereItem{});
  numItems = 0;
  for (size_t si = 0; si < systems.size(); ++si) {
    const SDParticleSystem &s = systems[si];
    for (int32_t p = 0; p < s.numParticles; ++p) {
      float r = s.radii[p];
      // Particles with a non-finite value or a radius below 1e-15 get no item. The valid ones are
      // packed at the front of items, so numItems can be less than totalParticles.
      if (!std::isfinite(r) || !(r >= 1e-15f) || !finite3(s.positions + 3 * size_t(p)))
        continue;
      items[numItems++] = {p, static_cast<uint16_t>(si), 0};
    }
  }
  {
    std::lock_guard<std::mutex> hold(nodeLock_);
    nodes_.freeMem();
  }
  {
    std::lock_guard<std::mutex> hold(leafLock_);
    leafItems_.freeMem();
  }
  maxLevel = numLeaves = levelSum = 0;
  // The root is made before the test for no items, so an empty tree is a single empty leaf with
  // inverted bounds.
  root = newNodes(1);
  for (int k = 0; k < 3; ++k) {
    bounds[k] = kEmptyMin;
    bounds[k + 3] = kEmptyMax;
  }
  if (numItems == 0)
    return;

  activeThreads_ = 0;
  threadManager_ = threadManager;
  const bool threaded = useThreads && threadManager;
  Spheres local;
  Spheres *spheres = &local;
  if (threaded) {
    if (threads_.empty()) {
      numThreads = std::max(1, getNumDefaultThreads());
      say(30000, "Creating and initializing %i thread(s).", numThreads);
      for (int i = 0; i < numThreads; ++i)
        threads_.push_back(std::make_unique<SDSphereBuildThread>());
    }
    for (auto &t : threads_) {
      t->tree = this;
      t->progress = progress;
      t->busy = 0;
    }
    say(30000, "Allocating memory for build data of %i spheres (%i bytes, %.1f MB).", int(numItems),
        int(32 * numItems), 32.0 * numItems / (1024.0 * 1024.0));
    // The first thread is claimed by hand and its own data is filled directly, so the root split
    // can work there in place.
    threads_[0]->busy = 1;
    spheres = &threads_[0]->data;
  }
  spheres->clear();
  spheres->reserve(numItems);
  say(30000, "Initializing sphere build data.");
  for (uint32_t i = 0; i < numItems; ++i) {
    const SDSphereItem &it = items[i];
    const SDParticleSystem &s = systems[it.system];
    const float *p = s.positions + 3 * size_t(it.particle);
    const float r = s.radii[it.particle];
    SDBuildSphere b{i, {p[0] - r, p[1] - r, p[2] - r}, {p[0] + r, p[1] + r, p[2] + r}, r};
    spheres->push_back(b);
    for (int k = 0; k < 3; ++k) {
      bounds[k] = std::min(bounds[k], b.bmin[k]);
      bounds[k + 3] = std::max(bounds[k + 3], b.bmax[k]);
    }
    if (aborted(progress, verbose))
      break;
  }
  for (int k = 0; k < 3; ++k) {
    bounds[k] = widenDown(bounds[k]);
    bounds[k + 3] = widenUp(bounds[k + 3]);
  }
  if (!threaded) {
    split(root, bounds, local, local.size(), 1, progress, local, 1, verbose);
  } else {
    SDSphereBuildThread *first = threads_[0].get();
    say(30000, "Creating 'done' event.");
    say(30000, "Starting first thread.");
    std::copy(bounds, bounds + 6, first->box);
    first->node = root;
    first->level = 1;
    first->depth = 1;
    first->verbose = verbose;
    {
      std::lock_guard<std::mutex> hold(treeLock_);
      ++activeThreads_;
    }
    if (threadManager->startThread(first, nullptr) != 0)
      first->run(nullptr);
    say(30000, "Waiting for thread completion.");
    {
      // The loop tests the count again after a wake-up, so a timeout or a spurious wake-up does
      // not end the wait early.
      std::unique_lock<std::mutex> lock(treeLock_);
      while (activeThreads_ != 0)
        doneEvent_.wait_for(lock, std::chrono::milliseconds(100));
    }
    say(30000, "Releasing thread resources.");
    std::lock_guard<std::mutex> hold(treeLock_);
    // The thread objects stay in threads_ for a later build; their sphere data and their links to
    // this build are dropped.
    for (auto &t : threads_) {
      t->data = Spheres();
      t->tree = nullptr;
      t->progress = nullptr;
      t->verbose = 0;
    }
  }
  lowerFactor = 1.0f - 1.0f / 4096.0f;
  upperFactor = 1.0f + 1.0f / 4096.0f;
  if (verbose && progress) {
    size_t nodes = nodeCount(), leaves = leafItemCount();
    uint64_t nodeBytes, leafBytes;
    {
      std::lock_guard<std::mutex> hold(nodeLock_);
      nodeBytes = uint64_t(nodes_.getBytes());
    }
    {
      std::lock_guard<std::mutex> hold(leafLock_);
      leafBytes = uint64_t(leafItems_.getBytes());
    }
    progress->print(20000, "SDSphereTree statistics:\n");
    progress->print(20000, "  Bounding box: (%f, %f, %f)-(%f, %f, %f)", bounds[0], bounds[1], bounds[2],
                    bounds[3], bounds[4], bounds[5]);
    progress->print(20000, "  Memory usage: %u MB", unsigned(getMemUsage() >> 20));
    progress->print(20000, "  Number of particle systems : %i", int(systems.size()));
    progress->print(20000, "  Total number of spheres stored: %i (%u MB)", int(numItems),
                    unsigned((8ull * totalParticles) >> 20));
    progress->print(20000, "  Max tree depth: %i", maxLevel);
    progress->print(20000, "  Average tree depth: %g",
                    double(numLeaves ? float(levelSum) / float(numLeaves) : 0.0f));
    progress->print(20000, "  Number of tree nodes: %i (%u MB)", int(nodes),
                    unsigned(nodeBytes >> 20));
    progress->print(20000, "  Number of leaf spheres: %i (%u MB)", int(leaves),
                    unsigned(leafBytes >> 20));
    progress->print(20000, "  Number of tree leaves: %i", numLeaves);
    progress->print(20000, "  Average spheres/leaf: %g", double(numLeaves ? float(leaves) / float(numLeaves) : 0.0f));
  }
}

} // namespace ZnUtils
