#include "tessaconv/SubdivideMeshToFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "tessaconv/HairVoxelSubdivider.h"
#include "tessaconv/PiecePipeline.h"
#include "tessaconv/ParticleVoxelSubdivider.h"
#include "tessaconv/VoxelLoadError.h"
#include "tessaconv/VoxelMerge.h"
#include "tessaconv/VoxelSubdivider.h"
#include "znutils/core/platform/FileIdentity.h"
#include "znutils/core/platform/FileSystem.h"
#include "znutils/core/platform/TemporaryFile.h"
#include "znutils/core/FileQueries.h"
#include "znutils/core/OutOfMemory.h"
#include "znutils/core/PBufferedStream.h"
#include "znutils/core/PFileStream.h"
#include "znutils/core/ProgressCallback.h"
#include "znutils/core/WinThreadManager.h"
#include "znutils/meshfile/MeshObjectInfo.h"
#include "znutils/meshfile/PrepareVoxels.h"

namespace ZnUtils {

namespace {

constexpr const char *kContext = "ZnUtils::subdivideMeshToFile";
constexpr uint32_t kWriteBufferSize = 1048576;
/// The output goes to disk in steps of this many bytes while the pieces
/// are built, not all at the final flush.
constexpr int64_t kWritebackStep = int64_t(8) << 20;
constexpr uint32_t kKindBits = kVoxelMesh | kVoxelHair | kVoxelParticles;

/// The output: a new file under a temporary name beside the target, or
/// the target itself when appending or writing to a device. A symbolic
/// link stays: the file it names is replaced, keeping its permission bits.
class OutputTarget {
public:
  OutputTarget(const char *path, bool append) : path_(path) {
    direct_ = append || isSpecialFile(path);
    if (!direct_)
      target_ = Platform::replacementTarget(path_);
  }
  ~OutputTarget() {
    if (!direct_ && !committed_ && !tempName_.empty()) {
      std::remove(tempName_.c_str());
      Platform::forgetOnInterrupt();
    }
    unlock();
  }

  ErrorCode create(PFileStream &stream, bool append) {
    if (direct_)
      return stream.Create(path_.c_str(), append ? PFileStream::kModeAppend : 0);
    if (ErrorCode err = lockExisting())
      return err;
    tempName_ = Platform::temporaryNameFor(target_);
    // A file of this name is a leftover of a killed run with the same
    // process id: nothing else can be writing it.
    (void)std::remove(tempName_.c_str());
    Platform::removeOnInterrupt(tempName_);
    ErrorCode err = stream.Create(tempName_.c_str(), PFileStream::kFlagCreateNew);
    if (err) {
      Platform::forgetOnInterrupt();
      tempName_.clear();
    }
    return err;
  }

  /// Moves the finished file into place.
  ErrorCode commit() {
    if (direct_)
      return {};
    if (Platform::replaceFile(tempName_, target_) != 0)
      return ErrorCode(kContext, -2, "Could not move \"%s\" to \"%s\"", tempName_.c_str(), target_.c_str());
    committed_ = true;
    Platform::forgetOnInterrupt();
    unlock();
    return {};
  }

private:
  /// A file being replaced is held with the lock an append takes, so neither
  /// a running append loses its frame nor a new one starts on the old file.
  ErrorCode lockExisting() {
    if (!fileExists(path_.c_str()))
      return {};
    Platform::OpenRequest request;
    request.access = 0x80000000u | 0x40000000u;
    request.share = 1;
    const int error = Platform::openFile(path_.c_str(), request, &lock_);
    if (error) {
      lock_ = Platform::kInvalidFile;
      if (Platform::isSharingConflict(error))
        return ErrorCode(kContext, -2, "File \"%s\" is being written by another process", path_.c_str());
    }
    return {}; // a file we may not open is still replaced as before
  }
  void unlock() {
    if (lock_ != Platform::kInvalidFile)
      (void)Platform::closeFile(lock_);
    lock_ = Platform::kInvalidFile;
  }

  intptr_t lock_ = Platform::kInvalidFile;
  std::string path_;
  std::string target_; ///< path_ with its links resolved
  std::string tempName_;
  bool direct_ = false;
  bool committed_ = false;
};

/// One frame of the conversion: the voxel loop, the object tables and the
/// preview, as the driver writes them.
class FrameWriter {
public:
  FrameWriter(MeshInterface *source, const SubdivideSettings &settings, ProgressCallback *progress,
              IncrementalSaveState *state, int pointClouds, float pointSize)
      : source_(source), settings_(settings), progress_(progress), state_(state), pointClouds_(pointClouds),
        pointSize_(pointSize), merge_(source, progress) {}

  ~FrameWriter() {
    for (MeshObjectInfoTable *&t : tables_)
      delete t;
  }

  ErrorCode run();

private:
  MeshInterface &list() { return settings_.mergeVoxels ? static_cast<MeshInterface &>(merge_) : *source_; }
  MeshObjectInfoTable *tableOf(int kind) { return tables_[kind]; }
  void progressText(const char *text) {
    if (progress_)
      progress_->setProgressText(text);
  }
  void write(MeshVoxel *voxel, const MeshBBox &box, uint32_t flags) {
    source_->incrementalSave_addVoxel(voxel, box, flags, state_);
    ++written_;
  }
  void findPreview();
  /// The worker count of the pool; 1 writes everything on this thread.
  int workerThreads() const { return std::max(1, getNumDefaultThreads()); }
  /// The pool that deflates channels, made on first use (null with one
  /// thread, or when no pool can be made).
  ThreadManager *pool() {
    if (!pool_ && workerThreads() > 1)
      pool_.reset(createWinThreadManager());
    return pool_.get();
  }
  /// Pieces in flight at once when cutting: deep enough that the workers
  /// keep deflating while the one whose piece is written next is held up
  /// (a machine shared with other work takes a core away for tens of
  /// milliseconds at a time; sixteen pieces a worker are about 0.2 s of
  /// deflating, some 6 MiB a worker).
  int window() const { return 16 * workerThreads(); }
  /// Deflates a voxel's channels on the pool before it is written.
  void prepare(MeshVoxel *voxel) {
    if (pool())
      prepareVoxels(&voxel, 1, pool(), workerThreads());
  }
  void collectInstanceSources();
  ErrorCode passThrough(MeshInterface &from, int i, int kind);
  ErrorCode cutMesh(MeshVoxel *voxel, uint32_t extraFlags);
  template <class Splitter> ErrorCode cutPrimitives(MeshVoxel *voxel, int kind, uint32_t extraFlags);
  void writeInstances();
  /// With merged voxels: the instance voxels and the voxels they show,
  /// which stayed out of the merge, from the source.
  ErrorCode keepInstancesOfMergedFrame();
  void writePreview();
  /// Counts of an object: the channel and the one it names as its link.
  void addCounts(int kind, const MeshVoxel &piece, uint16_t channelId, bool sameCount);
  bool isWhole(int i, uint32_t flags) const { return (flags & kVoxelInstanceSource) || referenced_.count(i) != 0; }

  struct PoolDeleter {
    void operator()(WinThreadManager *m) const { WinThreadManager::deleteManager(m); }
  };
  std::unique_ptr<WinThreadManager, PoolDeleter> pool_;
  MeshInterface *source_;
  const SubdivideSettings &settings_;
  ProgressCallback *progress_;
  IncrementalSaveState *state_;
  int pointClouds_;
  float pointSize_;
  VoxelMerge merge_;
  MeshVoxel *preview_ = nullptr;
  int previewIndex_ = -1;
  MeshBBox previewBox_;
  MeshObjectInfoTable *tables_[3] = {nullptr, nullptr, nullptr};
  int ordinal_[3] = {0, 0, 0};
  int written_ = 0;
  std::unordered_map<int, int> newIndex_;   ///< input voxel -> first voxel written for it
  std::unordered_map<int, int> referenced_; ///< voxels shown by instances
  struct PendingInstance {
    int index;
    int kind;
    int ordinal;
  };
  std::vector<PendingInstance> instances_;
};

int kindOf(uint32_t flags) {
  if (flags & kVoxelMesh)
    return 0;
  if (flags & kVoxelHair)
    return 1;
  if (flags & kVoxelParticles)
    return 2;
  return -1;
}

void FrameWriter::findPreview() {
  for (int i = source_->getNumVoxels() - 1; i >= 0; --i)
    if (source_->getVoxelFlags(i) & kVoxelPreview) {
      preview_ = source_->getVoxel(i, nullptr);
      if (preview_) {
        float b[6];
        source_->getVoxelBBox(b, i);
        previewBox_ = MeshBBox::fromFloats(b);
        previewIndex_ = i;
      }
      return;
    }
}

void FrameWriter::collectInstanceSources() {
  const int n = source_->getNumVoxels();
  for (int i = 0; i < n; ++i) {
    const uint32_t flags = source_->getVoxelFlags(i);
    if (!(flags & kVoxelInstance) || (flags & kVoxelPreview))
      continue;
    if (MeshVoxel *v = source_->getVoxel(i, nullptr)) {
      int32_t s = -1;
      if (v->getInstanceSource(&s))
        referenced_[s] = 1;
      source_->releaseVoxel(v, nullptr);
    }
  }
}

void FrameWriter::addCounts(int kind, const MeshVoxel &piece, uint16_t channelId, bool sameCount) {
  MeshObjectInfoTable *table = tableOf(kind);
  if (!table || ordinal_[kind] >= table->getNumObjects())
    return;
  const MeshChannel *c = piece.getChannel(channelId);
  if (!c)
    return;
  int32_t primitives = static_cast<int32_t>(c->numElements);
  int32_t vertices = primitives;
  if (!sameCount) {
    const MeshChannel *link = piece.getChannel(c->dependsOnChannelId);
    primitives = link ? static_cast<int32_t>(link->numElements) : 0;
  }
  table->addCounts(ordinal_[kind], vertices, primitives);
}

ErrorCode FrameWriter::passThrough(MeshInterface &from, int i, int kind) {
  MeshVoxel *voxel = from.getVoxel(i, nullptr);
  if (!voxel)
    return voxelLoadError(from, i);
  float b[6];
  from.getVoxelBBox(b, i);
  if (kind >= 0 && tableOf(kind) && ordinal_[kind] < tableOf(kind)->getNumObjects()) {
    tableOf(kind)->setVoxelRange(ordinal_[kind], written_, written_ + 1);
    addCounts(kind, *voxel, kind == 0 ? kChVertices : kind == 1 ? kChHairVertices : kChParticles, kind == 2);
  }
  if (&from == source_)
    newIndex_[i] = written_;
  prepare(voxel);
  write(voxel, MeshBBox::fromFloats(b), from.getVoxelFlags(i));
  from.releaseVoxel(voxel, nullptr);
  if (kind >= 0)
    ++ordinal_[kind];
  return {};
}

ErrorCode FrameWriter::cutMesh(MeshVoxel *voxel, uint32_t extraFlags) {
  VoxelSubdivider splitter(progress_);
  splitter.setPool(pool(), workerThreads());
  progressText("Subdividing mesh voxel");
  if (progress_)
    progress_->progressStart();
  ErrorCode err = splitter.subdivide(voxel, settings_.facesPerVoxel);
  if (progress_)
    progress_->progressEnd();
  if (err)
    return err;
  const int c = splitter.getNumPieces();
  if (MeshObjectInfoTable *table = tableOf(0))
    table->setVoxelRange(ordinal_[0], written_, written_ + c);
  progressText("Saving mesh voxel");
  if (progress_) {
    progress_->setTotal(c);
    progress_->progressStart();
  }
  const int first = written_;
  // At most a window of pieces is in memory at once.
  std::vector<std::unique_ptr<MeshVoxel>> slots;
  for (int k = 0; k < window() && k < c; ++k)
    slots.push_back(std::make_unique<MeshVoxel>());
  PieceSteps steps;
  steps.build = [&](int j, int slot) -> MeshVoxel * {
    MeshVoxel &piece = *slots[static_cast<size_t>(slot)];
    piece.freeData();
    if (!splitter.buildOutputVoxel(j, piece))
      return nullptr;
    if (pointClouds_)
      (void)piece.buildPointCloud(pointSize_);
    return &piece;
  };
  steps.write = [&](int j, MeshVoxel &piece) {
    addCounts(0, piece, kChVertices, false);
    source_->incrementalSave_addVoxel(&piece, splitter.pieces[static_cast<size_t>(j)].box, kVoxelMesh | extraFlags,
                                      state_);
    piece.freeData();
  };
  const int failed = runPieces(pool(), workerThreads(), c, window(), steps, progress_);
  written_ = first + c;
  splitter.freeFaceOrder();
  if (progress_)
    progress_->progressEnd();
  if (failed >= 0)
    return ErrorCode(kContext, -3, "Out of memory while building mesh voxel %d", failed);
  return {};
}

template <class Splitter> ErrorCode FrameWriter::cutPrimitives(MeshVoxel *voxel, int kind, uint32_t extraFlags) {
  const bool hair = kind == 1;
  Splitter splitter(progress_);
  progressText(hair ? "Subdividing hair voxel" : "Subdividing particle voxel");
  if (progress_)
    progress_->progressStart();
  ErrorCode err = splitter.subdivide(voxel, hair ? settings_.segmentsPerVoxel : settings_.particlesPerVoxel);
  if (progress_)
    progress_->progressEnd();
  if (err)
    return err;
  const int c = splitter.getNumPieces();
  if (MeshObjectInfoTable *table = tableOf(kind))
    table->setVoxelRange(ordinal_[kind], written_, written_ + c);
  progressText(hair ? "Saving hair voxel" : "Saving particle voxel");
  if (progress_) {
    progress_->setTotal(c);
    progress_->progressStart();
  }
  const int first = written_;
  // Pieces are built in place in the splitter's list, each freed once written.
  PieceSteps steps;
  steps.build = [&](int j, int) -> MeshVoxel * {
    return splitter.buildOutputVoxel(j) ? splitter.pieces[static_cast<size_t>(j)].voxel.get() : nullptr;
  };
  steps.write = [&](int j, MeshVoxel &piece) {
    if (hair)
      addCounts(1, piece, kChHairVertices, false);
    else
      addCounts(2, piece, kChParticles, true);
    source_->incrementalSave_addVoxel(&piece, splitter.pieces[static_cast<size_t>(j)].box,
                                      (hair ? kVoxelHair : kVoxelParticles) | extraFlags, state_);
    splitter.releaseVoxel(&piece, nullptr);
  };
  const int failed = runPieces(pool(), workerThreads(), c, window(), steps, progress_);
  written_ = first + c;
  if (progress_)
    progress_->progressEnd();
  if (failed >= 0)
    return ErrorCode(kContext, -3, "Out of memory while building %s voxel %d", hair ? "hair" : "particle", failed);
  return {};
}

ErrorCode FrameWriter::keepInstancesOfMergedFrame() {
  const int n = source_->getNumVoxels();
  for (int i = 0; i < n; ++i) {
    const uint32_t flags = source_->getVoxelFlags(i);
    if (flags & kVoxelPreview)
      continue;
    if (flags & kVoxelInstance)
      instances_.push_back({i, -1, 0});
    else if (isWhole(i, flags))
      if (ErrorCode err = passThrough(*source_, i, -1))
        return err;
  }
  return {};
}

void FrameWriter::writeInstances() {
  for (const PendingInstance &p : instances_) {
    MeshVoxel *voxel = source_->getVoxel(p.index, nullptr);
    if (!voxel)
      continue;
    float b[6];
    source_->getVoxelBBox(b, p.index);
    // The reference follows the voxel it shows to its new place.
    MeshChannel *ref = voxel->getChannel(kChInstanceSource);
    int32_t old = -1;
    const bool hasRef = voxel->getInstanceSource(&old);
    auto moved = newIndex_.find(old);
    if (hasRef && moved != newIndex_.end())
      std::memcpy(ref->data, &moved->second, 4);
    if (p.kind >= 0 && tableOf(p.kind))
      tableOf(p.kind)->setVoxelRange(p.ordinal, written_, written_ + 1);
    write(voxel, MeshBBox::fromFloats(b), source_->getVoxelFlags(p.index));
    if (hasRef && moved != newIndex_.end())
      std::memcpy(ref->data, &old, 4);
    source_->releaseVoxel(voxel, nullptr);
  }
}

void FrameWriter::writePreview() {
  if (!preview_)
    return;
  const uint32_t total = static_cast<uint32_t>(written_ + 1);
  const uint16_t ids[3] = {kChMeshObjects, kChHairObjects, kChParticleObjects};
  for (int k = 0; k < 3; ++k)
    if (tables_[k]) {
      tables_[k]->setNumVoxels(total);
      writeObjectInfoChannel(preview_, tables_[k], ids[k]);
      delete tables_[k];
      tables_[k] = nullptr;
    }
  prepare(preview_);
  source_->incrementalSave_addVoxel(preview_, previewBox_, kVoxelPreview, state_);
  source_->releaseVoxel(preview_, nullptr);
  preview_ = nullptr;
}

ErrorCode FrameWriter::run() {
  findPreview();
  if (settings_.subdivideVoxels && preview_) {
    const uint16_t ids[3] = {kChMeshObjects, kChHairObjects, kChParticleObjects};
    for (int k = 0; k < 3; ++k) {
      readObjectInfoChannel(preview_, tables_[k], ids[k]);
      if (tables_[k])
        tables_[k]->resetCounters();
    }
  }
  collectInstanceSources();
  if (settings_.mergeVoxels) {
    merge_.setKept([this](int i) {
      const uint32_t flags = source_->getVoxelFlags(i);
      return (flags & kVoxelInstance) || isWhole(i, flags);
    });
    const uint32_t kinds[3] = {kVoxelMesh, kVoxelHair, kVoxelParticles};
    for (int k = 0; k < 3; ++k) {
      merge_.mergeVoxels(kinds[k]);
      VoxelMerge::mergeObjectInfo(tables_[k]);
    }
  }
  MeshInterface &voxels = list();
  const int n = voxels.getNumVoxels();
  for (int i = 0; i < n; ++i) {
    if (progress_) {
      progress_->info("Processing voxel %i of %i", i + 1, n);
      progress_->setProgressText("Reading voxel");
      progress_->progressStart();
      progress_->progressEnd();
    }
    const uint32_t flags = voxels.getVoxelFlags(i);
    if (flags & kVoxelPreview)
      continue;
    const int kind = kindOf(flags);
    const bool fromSource = !settings_.mergeVoxels;
    if (fromSource && (flags & kVoxelInstance)) {
      instances_.push_back({i, kind, kind >= 0 ? ordinal_[kind]++ : 0});
      continue;
    }
    if (!settings_.subdivideVoxels || (fromSource && isWhole(i, flags))) {
      if (ErrorCode err = passThrough(voxels, i, settings_.subdivideVoxels ? kind : -1))
        return err;
      continue;
    }
    if (kind < 0)
      continue;
    MeshVoxel *voxel = voxels.getVoxel(i, nullptr);
    if (!voxel) {
      if (ErrorCode err = voxelLoadError(voxels, i))
        return err;
      continue;
    }
    if (fromSource)
      newIndex_[i] = written_;
    const uint32_t keep = flags & kVoxelHidden;
    ErrorCode err = kind == 0   ? cutMesh(voxel, keep)
                    : kind == 1 ? cutPrimitives<HairVoxelSubdivider>(voxel, 1, keep)
                                : cutPrimitives<ParticleVoxelSubdivider>(voxel, 2, keep);
    voxels.releaseVoxel(voxel, nullptr);
    if (err)
      return ErrorCode::chain(err, kContext, -3, "Cannot subdivide voxel %i", i);
    ++ordinal_[kind];
  }
  if (settings_.mergeVoxels)
    if (ErrorCode err = keepInstancesOfMergedFrame())
      return err;
  writeInstances();
  writePreview();
  return {};
}

} // namespace

ErrorCode subdivideMeshToFile(MeshInterface *source, const char *path, const SubdivideSettings &settings,
                              ProgressCallback *progress, int append, int pointClouds, float pointSize) {
  if (append && !fileExists(path))
    append = 0;
  OutputTarget target(path, append != 0);
  PFileStream file;
  if (ErrorCode err = target.create(file, append != 0))
    return ErrorCode::chain(err, kContext, err.getCode(), "Cannot create file \"%s\"", path);
  file.setWritebackStep(kWritebackStep);
  std::unique_ptr<PBufferedStream> buffered;
  PStream *stream = &file;
  if (!append) {
    buffered = std::make_unique<PBufferedStream>(PBufferedStream::kModeWrite, &file, kWriteBufferSize);
    stream = buffered.get();
  }
  IncrementalSaveState *state = nullptr;
  ErrorCode failure;
  try { // an append reads the file's frame table first
    state = source->incrementalSave_begin(stream, append);
  } catch (const std::bad_alloc &) {
    failure = outOfMemoryError(kContext, "writing", path);
  }
  if (!state) {
    (void)stream->Close(); // the buffered stream closes the file with it
    return failure ? failure : ErrorCode(kContext, -1, "incrementalSave_begin() failed");
  }
  if (progress) {
    progress->info("Subdividing mesh to file \"%s\"", path);
    progress->setAbort(0);
  }

  const int frames = settings.singleFrame ? 1 : source->getNumFrames();
  try {
    for (int f = 0; f < frames && !failure; ++f) {
      if (progress)
        progress->info("Subdividing frame %i of %i", f + 1, frames);
      if (f > 0)
        source->incrementalSave_nextFrame(state);
      if (!settings.singleFrame)
        source->setCurrentFrame(static_cast<float>(f));
      FrameWriter writer(source, settings, progress, state, pointClouds, pointSize);
      failure = writer.run();
      if (failure)
        failure = ErrorCode::chain(failure, kContext, failure.getCode(), "Cannot write frame %i", f);
    }
  } catch (const std::bad_alloc &) {
    failure = outOfMemoryError(kContext, "writing", path);
  } catch (const ExceptionMsg &e) { // a sequence block that cannot be allocated
    failure = outOfMemoryError(kContext, "writing", path, ErrorCode(nullptr, kOutOfMemoryCode, "%s", e.getMessage()));
  }
  if (failure)
    source->incrementalSave_abandon(state); // a failed frame is never published
  else if (!source->incrementalSave_end(state))
    failure = ErrorCode(kContext, -2, "Could not write the voxel table of \"%s\"", path);

  ErrorCode closeError = stream->Close(); // the buffered stream closes the file with it
  if (failure)
    return failure;
  if (closeError)
    return ErrorCode::chain(closeError, kContext, -2, "Could not close stream for file \"%s\"", path);
  if (ErrorCode err = target.commit())
    return err;
  if (progress)
    progress->info("Mesh successfully subdivided to file \"%s\"", path);
  return {};
}

} // namespace ZnUtils
