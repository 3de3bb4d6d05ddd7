/*
 * Answers asset hash requests from a table filled by setHash, or else computes eight bytes from
 * the file: the modification time for kind 0, a hash of the contents for kinds 1 and 2. It also
 * stores one result for collection through getDRResult. One mutex guards both stores, and the byte
 * pointers handed out refer to member buffers that later calls overwrite.
 */
#include <sys/stat.h>

#include <cstdio>

#include "zuno/dr/Services.h"

namespace Zuno {

namespace {

std::string keyOf(const char *path, int kind) { return std::to_string(kind) + ":" + path; }

// 64-bit FNV-1a of the file's bytes: the stand-in's content hash.
bool contentHash(const char *path, uint64_t *hash) {
  FILE *f = std::fopen(path, "rb");
  if (!f)
    return false;
  uint64_t h = 1469598103934665603ull;
  unsigned char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    for (size_t i = 0; i < n; ++i)
      h = (h ^ buffer[i]) * 1099511628211ull;
  // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart.
  const bool ok = !std::ferror(f);
  std::fclose(f);
  *hash = h;
  return ok;
}

} // namespace

AssetHashManager::AssetHashManager() = default;
AssetHashManager::~AssetHashManager() = default;

int AssetHashManager::getHash(const char *path, int kind, int *length, const uint8_t **bytes,
                              bool useCache) {
  if (!path || !length || !bytes || kind < 0 || kind > 2)
    return 1;
  std::lock_guard<std::mutex> guard(lock_);
  if (useCache) {
    auto it = hashes_.find(keyOf(path, kind));
    if (it != hashes_.end()) {
      // Copied out of the table, so a later setHash for this path does not disturb the returned
      // pointer.
      answer_ = it->second;
      *length = static_cast<int>(answer_.size());
      *bytes = answer_.data();
      return 0;
    }
  }
  uint64_t value = 0;
  if (kind == 0) {
    struct stat st;
    if (stat(path, &st) != 0)
      return 2;
    value = static_cast<uint64_t>(st.st_mtime);
  } else if (!contentHash(path, &value)) {
    return 2;
  }
  // Lowest byte first on any machine: 0x0102 gives 02 01 and six zero bytes.
  answer_.resize(8);
  for (int i = 0; i < 8; ++i)
    answer_[static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
  *length = 8;
  *bytes = answer_.data();
  return 0;
}

int AssetHashManager::setHash(const char *path, int kind, int length, const uint8_t *bytes) {
  if (!path || length < 0 || (length > 0 && !bytes))
    return 1;
  std::lock_guard<std::mutex> guard(lock_);
  hashes_[keyOf(path, kind)].assign(bytes, bytes + length);
  return 0;
}

void AssetHashManager::setDRResult(int result, int length, const uint8_t *bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  drResult_ = result;
  if (length > 0 && bytes)
    drAnswer_.assign(bytes, bytes + length);
  else
    drAnswer_.clear();
}

void AssetHashManager::getDRResult(int *result, int *length, const uint8_t **bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  *result = drResult_;
  *length = static_cast<int>(drAnswer_.size());
  *bytes = drAnswer_.empty() ? nullptr : drAnswer_.data();
}

} // namespace Zuno
