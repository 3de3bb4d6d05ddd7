// The receiving side of an asset transfer fed with what a peer controls:
// the file's name, announced size, block size and modification time, the
// writeNew option, and a sequence of block writes, reads, closes and
// delivery marks at arbitrary indexes; also ephemeral files received by
// name. Checked: no crash or sanitizer report, a composed path never leaves
// the receiving folder, the final name appears only with every block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "pellam_asset_file.h"
#include "pellam_asset_pool.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {

struct Input {
  const uint8_t *p;
  size_t n;
  size_t i = 0;
  uint64_t take(size_t bytes) {
    uint64_t v = 0;
    for (size_t k = 0; k < bytes; ++k) v |= static_cast<uint64_t>(i < n ? p[i++] : 0) << (8 * k);
    return v;
  }
  std::string text(size_t length) {
    std::string s;
    while (length-- && i < n) s += static_cast<char>(p[i++]);
    return s;
  }
  bool more() const { return i < n; }
};

const std::string &folder() {
  // Never destroyed, so that the exit handler may still read it.
  static const std::string *made = [] {
    std::string t = (std::filesystem::temp_directory_path() / "pn_asset_fuzz_XXXXXX").string();
    const char *d = ::mkdtemp(t.data());
    if (!d) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder(), ec);
    });
    return new std::string(d);
  }();
  return *made;
}

void emptyFolder() {
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(folder(), ec)) std::filesystem::remove_all(e.path(), ec);
}

bool exists(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Blocks longer than this are not written (the caller supplies the bytes).
constexpr uint32_t kMaxBlockBytes = 1u << 16;

void runOps(Input &in, AssetFile &file, bool checkFinalName) {
  static std::vector<uint8_t> block(kMaxBlockBytes, 0x5A);
  static std::vector<uint8_t> out(kMaxBlockBytes);
  for (int ops = 0; ops < 64 && in.more(); ++ops) {
    const uint8_t op = static_cast<uint8_t>(in.take(1));
    // Mostly indexes near the layout, sometimes anything.
    uint32_t index = static_cast<uint32_t>(in.take(2));
    if (op & 0x80) index = static_cast<uint32_t>(in.take(4));
    const uint32_t bs = file.getBlockSize();
    const bool fits = bs != 0xFFFFFFFFu && bs <= kMaxBlockBytes;
    switch (op % 6) {
    case 0:
    case 1:
      if (fits) {
        const int32_t r = file.writeBlock(index, block.data());
        if (r == kBlockCompletedFile && checkFinalName) {
          const char *path = file.getCurrentAbsolutePath();
          if (!path || !exists(path) || exists(std::string(path) + AssetFile::kInProgressSuffix)) std::abort();
        }
        if (r > 2 || r < -5) std::abort();
      }
      break;
    case 2:
      if (fits) {
        const int32_t r = file.readBlock(index, out.data());
        if (r > static_cast<int32_t>(bs)) std::abort();
      }
      break;
    case 3:
      file.markBlocksDelivered(index, static_cast<uint32_t>(in.take(2)));
      break;
    case 4:
      file.startDeliveryTracking();
      (void)file.getNumPresentBlocksFromStart(op & 1);
      (void)file.allDataBlocksDelivered();
      break;
    default:
      if (op & 0x40) file.close();
      break;
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in{data, size};
  emptyFolder();
  const uint8_t mode = static_cast<uint8_t>(in.take(1));
  uint32_t blockSize = static_cast<uint32_t>(in.take(4));
  if (!(mode & 0x20)) blockSize %= 4096; // mostly small blocks
  FileStatInfo info;
  info.size = in.take(8);
  if (!(mode & 0x10)) info.size %= 1u << 20;
  info.modTime = static_cast<int64_t>(in.take(4)) - 1;
  const std::string name = in.text(in.take(1));

  if (mode & 0x40) {
    static AssetFilePool *pool = [] {
      auto *p = new AssetFilePool;
      p->enableEphemeralAndSpillBufferSupport(3);
      Err err;
      p->setEphemeralStorageDirectory(err, folder().c_str());
      return p;
    }();
    Err err;
    const int32_t threshold = static_cast<int32_t>(static_cast<int8_t>(in.take(1)));
    // Sizes the library would hold in memory stay small enough for the
    // sanitizers; larger announced sizes are still offered (and refused).
    if (info.size > (8u << 20) && info.size <= (512u << 20)) info.size %= 8u << 20;
    AssetFile::Ref f = pool->openEphemeralAssetFile(err, blockSize, info.size, name.c_str(), threshold, nullptr,
                                                    nullptr);
    if (f) runOps(in, *f, false);
    return 0;
  }

  AssetFile::Ref f = AssetFile::New();
  if (!f->setPath(folder().c_str(), name.c_str())) return 0;
  const char *path = f->getCurrentAbsolutePath();
  if (!path || std::strncmp(path, folder().c_str(), folder().size()) != 0 || path[folder().size()] != '/')
    std::abort();
  Err err;
  const uint32_t options[] = {0, 4, 8, mode};
  if (f->writeNew(err, blockSize, info, options[mode & 3])) runOps(in, *f, true);
  return 0;
}
