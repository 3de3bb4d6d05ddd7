// Feeds arbitrary bytes, as a stream of logical chunks, to a receiving
// network side whose OnIncomingFileAttachment receives files into a
// private folder through an asset file pool: fragment numbering and
// duplicates, reassembly limits, file descriptors (names, sizes, block
// ranges) and block writes. Files are removed after each input.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "FuzzMessage.h"
#include "pellam_asset_pool.h"
#include "pellam_networking_private/PumpRegularCommon.h"
#include "pellam_utils.h"

using namespace Pellam;
using namespace Pellam::Networking;
using PumpFuzz::FuzzMessage;

namespace {

// A receiving side without a transport (fuzz targets do not reach into
// the tests' folder, which has one of its own).
class Side final : public PumpRegularCommon {
public:
  explicit Side(const PumpCallbacks *cb) : PumpRegularCommon(cb, nullptr, false) {
    sessionId = 7;
    stateFlags = SF_FiniPending;
  }
  ~Side() override { discardFragments(out, nullptr); }
  FragmentQueues out;
  void queueOutgoingFragment(Fragment *f) override {
    std::lock_guard<std::recursive_mutex> guard(sessionLock);
    out.appendWithAging(f, false);
  }
  void finishTeardown() override {
    deliverSessionFini();
    stateFlags |= SF_Finished;
  }

protected:
  FragmentQueues &outgoingQueue() override { return out; }
  pmbool sendImpl(Err &err, SendMessageOptions &o) override { return sendCommon(err, o, out); }
};

std::string &folder() {
  static std::string path = [] {
    ZnUtils::CharString made;
    ZnUtils::createUniqueTempDirectory(made, nullptr);
    return std::string(made.c_str());
  }();
  return path;
}

AssetFilePool &pool() {
  static AssetFilePool p;
  return p;
}

void receiveFile(PumpSession *, void *opaque, void *) {
  auto &info = *static_cast<PumpCallbacks::IncomingFileAttachmentInfo *>(opaque);
  if (info.fileSize > (16u << 20)) return; // keeps the fuzzer's disk use small
  AssetFile::Ref file = pool().newAssetFile(ZnUtils::CharString(folder().c_str()), ZnUtils::CharString(info.path), nullptr);
  if (!file) return;
  if (file->state & AF_Receiving) {
    info.file = std::move(file);
    return;
  }
  FileStatInfo stat;
  stat.size = info.fileSize;
  stat.modTime = static_cast<int64_t>(info.fileTime);
  uint32_t blockSize = info.blockSize;
  Err err;
  if (file->writeNew(err, blockSize, stat, AssetFile::Option_Truncate)) info.file = std::move(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  PumpCallbacks cb;
  cb.MessageFactory = [](const PumpSession *, void *, MessageCode c) -> Message * { return new FuzzMessage(c); };
  cb.OnIncomingFileAttachment = receiveFile;
  {
    auto *side = new Side(&cb);
    side->limits.maxMemoryAttachmentBytes = 1 << 20;
    side->limits.maxReassemblyBytes = 4 << 20;
    side->limits.maxMessagesInReassembly = 16;
    PumpSessionRef ref;
    ref.set(side);
    Buffer rx;
    rx.append(data, size);
    for (int chunks = 0; chunks < 64; ++chunks) {
      IncomingChunk chunk;
      if (chunk.readHeader(rx, 1 << 20) != LogicalChunkHeader::kComplete) break;
      if (!side->processChunkPayload(chunk)) break;
    }
    for (;;) { // what completed is taken as an application would
      Err err;
      ReceiveMessageOptions r;
      if (!side->receive(err, r) || !r.message) break;
      r.message->release();
    }
    side->abort();
  }
  std::error_code ignored;
  for (const auto &entry : std::filesystem::directory_iterator(folder(), ignored))
    std::filesystem::remove_all(entry.path(), ignored);
  return 0;
}
