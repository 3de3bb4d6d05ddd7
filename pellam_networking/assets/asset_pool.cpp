// AssetFilePool: construction, the storage folder, ephemeral names, the
// regular index and the listing of live files.
#include "pellam_networking_private/AssetPoolImpl.h"

#include <cinttypes>
#include <cstdio>
#include <new>

#include "pellam_networking_private/AssetFileImpl.h"
#include "pellam_networking_private/AssetPaths.h"
#include "pellam_utils.h"
#include "znutils/core/Paths.h"

namespace {
// Hands out shared file objects and manages the folder for ephemeral ones. newAssetFile gives
// callers with the same absolute path the same object, by looking in regularIndex under the pool
// lock before making a new one; ephemeral files have an index of their own. forget takes a file
// out of its index, and listOwnedObjects walks both. Folders that the pool created itself, private
// or configured, are removed on destruction.
constexpr const char *kPnSourceFile = "asset_file";
}

namespace Pellam::Networking {

AssetFilePoolImpl::AssetFilePoolImpl() = default;

AssetFilePoolImpl::~AssetFilePoolImpl() {
  if (!privateDirectory.empty()) {
    ZnUtils::removeDirectory(privateDirectory.ptr());
    forgetFolder(privateDirectory.ptr());
  }
}

ZnUtils::CharString AssetFilePoolImpl::newEphemeralName() {
  char text[96];
  std::snprintf(text, sizeof text, ":%u-%u-%u-%u-%016" PRIX64, serviceId.machinePart, serviceId.servicePart,
                serviceId.poolPart, serviceId.processPart, ephemeralCounter++);
  return ZnUtils::CharString(text);
}

// A configured folder wins; otherwise a private temporary one is made on first need and reused. An
// empty result means that creation failed, and the next call tries again.
ZnUtils::CharString AssetFilePoolImpl::storageFolder() {
  if (!ephemeralDirectory.empty()) return ephemeralDirectory;
  if (privateDirectory.empty()) {
    const ZnUtils::CharString prefix = ZnUtils::joinPaths(ZnUtils::getTempDirectory(), "pellam_ephemeral_");
    ZnUtils::CharString made;
    if (ZnUtils::createUniqueTempDirectory(made, prefix.ptr()) != 0) return ZnUtils::CharString();
    privateDirectory = made;
    rememberFolder(privateDirectory.ptr());
  }
  return privateDirectory;
}

AssetFileImpl *AssetFilePoolImpl::makeFile(void *tag) {
  auto *file = new (std::nothrow) AssetFileImpl(owner, tag);
  if (!file) return nullptr;
  if (threadSafe) file->enableThreadSafety();
  return file;
}

void AssetFilePoolImpl::forget(AssetFile &file) {
  // The AF_Ephemeral bit has to match the index that the file was entered in, or the search runs
  // in the wrong one.
  OpenHashIndex &index = (file.state & AF_Ephemeral) ? ephemeralIndex : regularIndex;
  index.eraseValue(&file);
}

AssetFilePool::AssetFilePool() : impl_(new AssetFilePoolImpl) { impl_->owner = this; }

AssetFilePool::~AssetFilePool() {
  // The name is copied out because impl_ is deleted before the folder is removed. A folder that
  // existed beforehand leaves directoryCreated false and stays.
  ZnUtils::CharString created;
  if (impl_->directoryCreated) created = impl_->ephemeralDirectory;
  delete impl_;
  if (!created.empty()) ZnUtils::removeDirectory(created.ptr());
}

// Affects files made from now on: makeFile reads the flag at creation, so existing files are not
// switched.
void AssetFilePool::enableThreadSafety() { impl_->threadSafe = true; }

pmbool AssetFilePool::setEphemeralStorageDirectory(Err &err, const char *directory) {
  if (err.isError()) return false;
  if (!directory || !*directory) return PN_SET_ERROR(err, kErrInvalidArgument, nullptr);
  impl_->lockPool();
  pmbool ok = true;
  // The folder can be set once; a later call gets kErrAlready and changes nothing.
  if (!impl_->ephemeralDirectory.empty()) {
    ok = PN_SET_ERROR(err, kErrAlready, nullptr);
  } else {
    if (!ZnUtils::fileExists(directory)) {
      ZnUtils::ErrorCode made = ZnUtils::createPath(directory);
      if (made.isError()) {
        ok = err.setError(kErrFileIO, made);
      } else {
        impl_->directoryCreated = true;
      }
    }
    if (ok) impl_->ephemeralDirectory = directory;
  }
  impl_->unlockPool();
  return ok;
}

AssetFile::Ref AssetFilePool::newAssetFile(const ZnUtils::CharString &basePath,
                                           const ZnUtils::CharString &specificPath, void *tag) {
  if (basePath.empty() || specificPath.empty()) return {};
  ZnUtils::CharString absolute;
  if (!composeAssetPath(basePath, specificPath, absolute) || !ZnUtils::isAbsolutePath(absolute.ptr())) return {};
  impl_->lockPool();
  AssetFile::Ref result;
  // On a hit the existing object is returned and tag is ignored. addRef comes first because adopt
  // takes over a count and does not add one.
  if (AssetFile *found = impl_->regularIndex.lookupCached(absolute.ptr())) {
    AssetFileAccess::addRef(*found, 1);
    result = AssetFile::Ref::adopt(found);
  } else if (AssetFileImpl *file = impl_->makeFile(tag)) {
    AssetFile::Ref made = AssetFile::Ref::adopt(file);
    if (file->setPath(basePath, specificPath) && impl_->regularIndex.set(absolute.ptr(), file)) {
      result = std::move(made);
    } else {
      made.reset();
    }
  }
  impl_->unlockPool();
  return result;
}

void AssetFilePool::listOwnedObjects(void *tag, RefTable &out) {
  out.setCount(0);
  impl_->lockPool();
  // Counts first and fills afterwards, both under one lock so that n still fits in the second
  // pass. A null tag matches files of any tag.
  int32_t n = 0;
  auto matches = [tag](AssetFile *f) { return !tag || static_cast<AssetFileImpl *>(f)->poolTag == tag; };
  impl_->regularIndex.forEach([&](AssetFile *f) { n += matches(f) ? 1 : 0; });
  impl_->ephemeralIndex.forEach([&](AssetFile *f) { n += matches(f) ? 1 : 0; });
  if (out.setCount(n, true)) {
    int32_t i = 0;
    auto add = [&](AssetFile *f) {
      if (!matches(f)) return;
      AssetFileAccess::addRef(*f, 1);
      out.data[i++] = AssetFile::Ref::adopt(f);
    };
    impl_->regularIndex.forEach(add);
    impl_->ephemeralIndex.forEach(add);
  }
  impl_->unlockPool();
}

void *AssetFilePool::getPoolTag(const AssetFile::Ref &file) {
  // A null result can mean an empty reference or a file made with a null tag.
  return file ? static_cast<AssetFileImpl *>(file.get())->poolTag : nullptr;
}

} // namespace Pellam::Networking
