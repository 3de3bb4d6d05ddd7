/*
 * Turns the frame table of a mesh file into slots and lends voxels out of them by use count. init
 * fills frames_, setCurrentFrame picks the frame that index-based calls work on, and the getVoxel
 * calls end in loadVoxel, which adds a user to a slot and reads the voxel from the stream if it is
 * not in memory. A voxel obtained this way must be given back through one of the release calls;
 * without caching, the last one frees it. The atomic useState settles races over a slot, while
 * loadLock_ guards the shared stream position and the loading itself.
 */
#include "znutils/meshfile/DefMeshFile.h"

#include <cmath>
#include <cstring>

#include "znutils/core/PFileStream.h"
#include "znutils/core/ProgressCallback.h"
#include "znutils/core/ByteOrder.h"
#include "znutils/meshfile/MeshFileHeader.h"
#include "znutils/meshfile/MeshVoxel.h"
#include "znutils/meshfile/PreviewFilters.h"
#include "znutils/core/StreamIO.h"

namespace ZnUtils {

namespace {
constexpr const char *kInitContext = "DefMeshFile::init";
} // namespace

DefMeshFile::DefMeshFile() = default;

DefMeshFile::~DefMeshFile() { close(); }

ErrorCode DefMeshFile::init(const char *fileName) {
  const char *name = fileName ? fileName : "";
  auto file = std::make_unique<PFileStream>();
  ErrorCode err = file->OpenFile(fileName, PFileStream::kGenericRead, PFileStream::kShareRead, 0);
  // Nothing of the previous file has been touched yet, so a name that cannot be opened leaves its
  // frames and stream as they were.
  if (err)
    return ErrorCode::chain(err, kInitContext, -1, "Cannot open input file \"%s\"!", name);
  return init(std::move(file), name);
}

ErrorCode DefMeshFile::init(std::unique_ptr<PStream> source, const char *fileName) {
  const char *name = fileName ? fileName : "";
  // Must come before stream_ is replaced: the old voxels go with the old frames, and the old
  // stream is still there to be closed.
  close();
  stream_ = std::move(source);
  name_ = name;
  ErrorCode err;
  if ((err = readHeader(stream_.get())))
    return ErrorCode::chain(err, kInitContext, -2, "Error reading header of input file \"%s\"!", name);
  uint64_t tableOffset = 0;
  // Continues where the header ended and leaves the stream at the first voxel count, so the offset
  // itself is not used again.
  if ((err = readTableOffsetAndSeekTo(&tableOffset, stream_.get())))
    return ErrorCode::chain(err, kInitContext, -3, "Error reading table offset of input file \"%s\"!",
                            name);
  // One pass per frame: a u32 voxel count, then that many fixed-size entries.
  for (;;) {
    uint32_t n = 0;
    if ((err = readU32(stream_.get(), &n))) {
      if (frames_.empty())
        return ErrorCode::chain(err, kInitContext, -4, "No frame information in input file \"%s\"!",
                                name);
      // After a frame, a count that cannot be read ends the table (a
      // whole-file save has no closing 0).
      break;
    }
    // A closing 0 is accepted even as the first count; init then succeeds with no frames, unlike a
    // first count that cannot be read.
    if (n == 0)
      break;
    // The entries must be in the file before anything is allocated for them.
    int64_t left = streamBytesLeft(stream_.get());
    // The first test keeps the byte size of the entries within the int32 that ReadBuffer takes.
    // The second is made in 64 bits so that the product cannot wrap, and is left out when the
    // stream cannot tell its length (left is negative).
    if (n > uint32_t(INT32_MAX / kVoxelTableEntrySize) || (left >= 0 && uint64_t(n) * kVoxelTableEntrySize > uint64_t(left))) {
      ErrorCode cause("DefMeshFile::init", -1, "%u voxel entries exceed the %lld bytes left", n,
                      static_cast<long long>(left));
      return ErrorCode::chain(cause, kInitContext, -6,
                              "Error reading voxel information from input file \"%s\" with %d number of voxels!",
                              name, static_cast<int>(n));
    }
    Frame frame;
    frame.slots.reset(new (std::nothrow) VoxelSlot[n]);
    std::vector<uint8_t> bytes;
    try {
      bytes.resize(size_t(n) * kVoxelTableEntrySize);
    } catch (const std::bad_alloc &) {
      // Dropping the slots sends a failed byte buffer down the same path as a failed slot array,
      // so one check below covers both.
      frame.slots.reset();
    }
    if (!frame.slots) {
      close();
      return ErrorCode(kInitContext, -5,
                       "Memory allocation failed for input file \"%s\" with %d number of voxels!", name,
                       static_cast<int>(n));
    }
    frame.count = n;
    if ((err = stream_->ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()))))
      return ErrorCode::chain(err, kInitContext, -6,
                              "Error reading voxel information from input file \"%s\" with %d number of voxels!",
                              name, static_cast<int>(n));
    for (uint32_t i = 0; i < n; ++i) {
      // 36 bytes are taken from each entry: a u64 offset (8), six floats for the box (24) and u32
      // flags (4). The remaining slot fields keep their defaults, so the voxel starts as not
      // loaded and not counted.
      ByteCursor cur(bytes.data() + size_t(i) * kVoxelTableEntrySize, kVoxelTableEntrySize);
      VoxelSlot &slot = frame.slots[i];
      slot.offset = cur.u64();
      float box[6];
      for (float &v : box)
        v = cur.f32();
      slot.bbox = MeshBBox::fromFloats(box);
      slot.flags = cur.u32();
    }
    // A frame joins the list only when all its entries are decoded; on an earlier return the local
    // frame frees its own slots.
    frames_.push_back(std::move(frame));
  }
  currentFrame_ = 0;
  return {};
}

// Frees the voxel without looking at useState, so the caller must make sure that nobody uses it:
// close() discards the slots right after, setVoxelCaching first takes the slot from loaded to 0.
void DefMeshFile::destroyVoxel(VoxelSlot *slot) {
  if (slot->voxel) {
    slot->voxel->freeData();
    delete slot->voxel;
    slot->voxel = nullptr;
  }
}

// Ends all voxels whatever their use counts, so pointers handed out earlier must not be used after
// it. A second call finds no frames and a closed stream and does nothing.
void DefMeshFile::close() {
  for (Frame &frame : frames_)
    for (uint32_t i = 0; i < frame.count; ++i)
      destroyVoxel(&frame.slots[i]);
  frames_.clear();
  if (stream_ && stream_->isOpen())
    (void)stream_->Close();
}

// Maps any time onto the frames as a loop and keeps the rest as a fraction for loading. With 3
// frames, 4.25 gives frame 1 and fraction 0.25, while -0.5 becomes 2.5, frame 2 and fraction 0.5.
void DefMeshFile::setCurrentFrame(float time) {
  const int F = static_cast<int>(frames_.size());
  if (F > 0) {
    double x = std::fmod(static_cast<double>(time), static_cast<double>(F));
    // fmod gives NaN for a NaN or infinite time; converting that to an integer would be undefined,
    // so frame 0 is taken.
    if (std::isnan(x))
      x = 0.0;
    if (x < 0)
      x += F; // negative times wrap around the frames
    double f = std::floor(x);
    // The remainder matters for tiny negative times: -1e-20 + 3 rounds to exactly 3.0, which has
    // to become frame 0.
    currentFrame_ = static_cast<int32_t>(f) % F;
    frameFraction_ = static_cast<float>(x - f);
  }
  std::lock_guard<std::mutex> hold(setsLock_);
  // The set data came from a voxel read for the earlier time; clearing the flag makes the next
  // resolveSet load it again.
  setsLoaded_ = false;
  setsData_.clear();
  setResolutions_.clear();
}

// Looks only in the current frame and gives null for an index outside it; callers turn that into
// an empty box, zero flags or no voxel.
VoxelSlot *DefMeshFile::slot(int index) {
  if (frames_.empty() || currentFrame_ < 0 || size_t(currentFrame_) >= frames_.size())
    return nullptr;
  Frame &f = frames_[currentFrame_];
  return (index >= 0 && uint32_t(index) < f.count) ? &f.slots[index] : nullptr;
}

int DefMeshFile::getNumVoxels() {
  if (frames_.empty() || size_t(currentFrame_) >= frames_.size())
    return 0;
  return static_cast<int>(frames_[currentFrame_].count);
}

MeshBBox DefMeshFile::getVoxelBBox(int index) {
  VoxelSlot *s = slot(index);
  return s ? s->bbox : MeshBBox{};
}

float *DefMeshFile::getVoxelBBox(float *buffer, int index) {
  getVoxelBBox(index).toFloats(buffer);
  return buffer;
}

uint32_t DefMeshFile::getVoxelFlags(int index) {
  VoxelSlot *s = slot(index);
  return s ? s->flags : 0;
}

// Adds a user to the slot and loads the voxel if needed. memoryUsed gets the voxel's size only for
// the caller that loads it or takes it up from no users, and 0 when it is already in use, so that
// sums over several users count it once. An index out of range returns null with error left unset.
MeshVoxel *DefMeshFile::loadVoxel(int index, uint64_t *memoryUsed, DecodeContext *decodeContext,
                                  ErrorCode &error) {
  VoxelSlot *s = slot(index);
  if (!s)
    return nullptr;
  uint64_t used = 0;
  // The user is added before the state is examined: release frees only a slot that is exactly
  // kLoaded, so a voxel seen as loaded here cannot disappear.
  uint32_t old = s->useState.fetch_add(1);
  if (old == VoxelSlot::kLoaded) {
    used = s->voxel->getMemUsage();
  } else if (old & VoxelSlot::kLoaded) {
    used = 0;
  } else {
    std::lock_guard<std::recursive_mutex> hold(loadLock_);
    // Another thread may have finished loading this slot while this one waited for the lock; its
    // voxel is then shared and used stays 0.
    if (!(s->useState.load() & VoxelSlot::kLoaded)) {
      ErrorCode err = stream_->Seek(static_cast<int64_t>(s->offset));
      MeshVoxel *voxel = nullptr;
      if (!err) {
        voxel = new MeshVoxel;
        // releaseVoxel finds the way back to the slot through frameIndex and voxelIndex.
        voxel->frameIndex = static_cast<uint32_t>(currentFrame_);
        voxel->pointSize = s->pointSize;
        voxel->voxelIndex = index;
        voxel->setFileData(voxelFileData_);
        voxel->decodeContext = decodeContext;
        err = voxel->load(stream_.get(), frameFraction_, &packedLevel_, &lodScale_, &decodeOption_);
      }
      if (err) {
        delete voxel;
        s->voxel = nullptr;
        // Gives back the user added at the start, so a later call can try to load the voxel again.
        s->useState.fetch_sub(1);
        error = ErrorCode::chain(err, "DefMeshFile::getVoxel", err.getCode(),
                                 "Error loading voxel %d for mesh file \"%s\"", index,
                                 name_.c_str());
        return nullptr;
      }
      if (s->flags & kVoxelPreview)
        applyPreviewMasks(voxel);
      used = voxel->getMemUsage();
      // The pointer has to be stored before the loaded bit is set, because a getter that sees the
      // bit returns the pointer without taking the lock.
      s->voxel = voxel;
      uint32_t cur = s->useState.load();
      // Other threads may add users meanwhile, so the bit is merged into the latest value: 2
      // becomes 0x80000002. A failed exchange refreshes cur.
      while (!s->useState.compare_exchange_weak(cur, cur | VoxelSlot::kLoaded)) {
      }
    }
  }
  if (memoryUsed)
    *memoryUsed = used;
  return s->voxel;
}

MeshVoxel *DefMeshFile::getVoxelEx(int index, uint32_t, uint64_t *memoryUsed,
                                   DecodeContext *decodeContext) {
  ErrorCode err;
  MeshVoxel *voxel = loadVoxel(index, memoryUsed, decodeContext, err);
  // An index out of range yields null without an error, so only real loading failures are
  // reported.
  if (!voxel && err && errorReport_)
    errorReport_->printErrorCode(err);
  return voxel;
}

MeshVoxel *DefMeshFile::getVoxel(int index, uint64_t *memoryUsed, DecodeContext *decodeContext) {
  return getVoxelEx(index, 0, memoryUsed, decodeContext);
}

MeshVoxel *DefMeshFile::getVoxel(int index, uint64_t *memoryUsed) {
  return getVoxelEx(index, 0, memoryUsed, nullptr);
}

// Takes one user off the slot and, without caching, frees the voxel when that was the last.
void DefMeshFile::release(VoxelSlot *s, uint64_t *memoryFreed) {
  uint64_t freed = 0;
  // The voxel cannot change while this caller still holds its user.
  MeshVoxel *voxel = s->voxel;
  uint32_t old = s->useState.load();
  for (;;) {
    // A slot without users is left alone: releasing more often than getting
    // must not wrap the count into the loaded bit.
    if ((old & ~VoxelSlot::kLoaded) == 0) {
      if (memoryFreed)
        *memoryFreed = 0;
      return;
    }
    // Measured before the exchange, since once the user is given up another thread may free the
    // voxel. Only the last user (kLoaded + 1) reports a size, mirroring loadVoxel; with caching
    // this happens although the voxel stays in memory.
    freed = (old == VoxelSlot::kLoaded + 1 && voxel) ? voxel->getMemUsage() : 0;
    if (s->useState.compare_exchange_weak(old, old - 1))
      break;
  }
  uint32_t expected = VoxelSlot::kLoaded;
  // Succeeds for one thread only, and only if no getter has added a user since the loop; otherwise
  // the voxel stays with its new user.
  if (!caching_ && voxel && s->useState.compare_exchange_strong(expected, 0)) {
    {
      // A getter may already be loading the slot again; it sets the
      // pointer under the load lock.
      std::lock_guard<std::recursive_mutex> hold(loadLock_);
      if (s->voxel == voxel)
        s->voxel = nullptr;
    }
    voxel->freeData();
    delete voxel;
  }
  if (memoryFreed)
    *memoryFreed = freed;
}

// The index refers to the current frame; a voxel obtained before a frame change has to go back
// through releaseVoxel, which knows its frame.
void DefMeshFile::releaseVoxelByIndex(int index, uint64_t *memoryFreed) {
  if (VoxelSlot *s = slot(index))
    release(s, memoryFreed);
  else if (memoryFreed)
    *memoryFreed = 0;
}

VoxelSlot *DefMeshFile::slotOf(const MeshVoxel *voxel) {
  if (!voxel || frames_.empty())
    return nullptr;
  // The frame noted at loading comes first, so a voxel returns to its own slot even after
  // setCurrentFrame.
  size_t f = voxel->frameIndex < frames_.size() ? voxel->frameIndex : size_t(currentFrame_);
  if (f >= frames_.size())
    return nullptr;
  Frame &frame = frames_[f];
  if (voxel->voxelIndex < 0 || uint32_t(voxel->voxelIndex) >= frame.count)
    return nullptr;
  return &frame.slots[voxel->voxelIndex];
}

void DefMeshFile::releaseVoxel(MeshVoxel *voxel, uint64_t *memoryFreed) {
  if (VoxelSlot *s = slotOf(voxel))
    release(s, memoryFreed);
  else if (memoryFreed)
    *memoryFreed = 0;
}

void DefMeshFile::setVoxelCaching(int on) {
  bool value = on != 0;
  if (value == caching_)
    return;
  caching_ = value;
  if (frames_.empty() || size_t(currentFrame_) >= frames_.size())
    return;
  Frame &frame = frames_[currentFrame_];
  for (uint32_t i = 0; i < frame.count; ++i) {
    VoxelSlot *s = &frame.slots[i];
    if (!s->voxel)
      continue;
    // Switching caching on frees the loaded voxels nobody uses; those
    // still in use keep it and are told the new value.
    uint32_t expected = VoxelSlot::kLoaded;
    if (value && s->useState.compare_exchange_strong(expected, 0)) {
      destroyVoxel(s);
      continue;
    }
    // A temporary user keeps a release elsewhere from freeing the voxel while its flag is written.
    uint32_t old = s->useState.fetch_add(1);
    if ((old & VoxelSlot::kLoaded) && s->voxel) {
      std::lock_guard<std::mutex> hold(s->voxel->getLock());
      s->voxel->caching = value;
    }
    s->useState.fetch_sub(1);
  }
}

// Runs once, while a preview voxel is being loaded and before others can see it; masks set later
// affect only voxels loaded after that.
void DefMeshFile::applyPreviewMasks(MeshVoxel *voxel) {
  filterPreviewFaces(voxel, previewFaceMask_.view());
  filterPreviewStrands(voxel, previewHairMask_.view());
  filterPreviewParticles(voxel, previewParticleMask_.view());
}

NameIdPair DefMeshFile::getNameIdPair(int32_t index) {
  if (index < 0 || index >= nameIdPairs_.count)
    return {};
  return nameIdPairs_[index];
}

// Replaces an instance voxel by the voxel it refers to, one level deep. Other voxels stay as they
// are and count as success. On a failed load *voxel is null and the caller no longer holds the
// instance.
bool resolveInstanceVoxel(MeshFile *file, MeshVoxel **voxel, uint64_t *memoryUsed,
                          DecodeContext *decodeContext) {
  if (!file || !voxel || !*voxel)
    return false;
  int32_t source = 0;
  if (!(*voxel)->getInstanceSource(&source))
    return true;
  // Copied first because the release may free the voxel.
  uint32_t timeSample = (*voxel)->timeSample;
  file->releaseVoxel(*voxel, nullptr);
  *voxel = file->getVoxelEx(source, timeSample, memoryUsed, decodeContext);
  return *voxel != nullptr;
}

bool DefMeshFile::sniff(const uint8_t *head, size_t size) noexcept {
  // Each size test comes before its memcmp, so a short head is never read past its end.
  return (size >= sizeof kMeshMagic && std::memcmp(head, kMeshMagic, sizeof kMeshMagic) == 0) ||
         (size >= sizeof kOldMeshMagic && std::memcmp(head, kOldMeshMagic, sizeof kOldMeshMagic) == 0);
}

} // namespace ZnUtils
