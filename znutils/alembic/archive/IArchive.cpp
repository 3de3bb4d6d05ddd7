#include "znutils/alembic/archive/IArchive.h"

#include "znutils/alembic/archive/IObject.h"
#include "znutils/alembic/archive/detail/Readers.h"

namespace ZnAbc {
namespace {

const char *kHdf5Message = "HDF5-based Alembic archives are not supported; re-export as Ogawa";

const MetaData &emptyMetaData() {
  static const MetaData md;
  return md;
}

}  // namespace

IArchive IArchive::open(const std::string &name, ErrorHandler::Policy policy, bool fromMemory,
                        std::vector<uint8_t> bytes) {
  IArchive a;
  a.errorHandler_ = ErrorHandler(policy);
  a.name_ = name;
  try {
    std::shared_ptr<detail::ByteSource> src =
        fromMemory ? detail::memorySource(std::move(bytes), name) : detail::openFileSource(name);
    if (!detail::OgawaFile::hasOgawaMagic(*src) && detail::OgawaFile::looksLikeHdf5(*src)) {
      a.refusedHdf5_ = true;
      throw Exception("\"" + name + "\": " + kHdf5Message);
    }
    a.reader_ = detail::ArchiveReader::open(std::move(src));
  } catch (const Exception &e) {
    a.reader_.reset();
    a.errorHandler_(e.what());
  } catch (const std::bad_alloc &) {
    a.reader_.reset();
    a.errorHandler_("\"" + name + "\": out of memory while opening");
  }
  return a;
}

IArchive::IArchive(const std::string &fileName, ErrorHandler::Policy policy) {
  *this = open(fileName, policy, false, {});
}

IArchive IArchive::fromMemory(std::vector<uint8_t> bytes, const std::string &name, ErrorHandler::Policy policy) {
  return open(name, policy, true, std::move(bytes));
}

IObject IArchive::getTop() const {
  try {
    if (!reader_) throw Exception("top object requested from an invalid archive");
    return IObject(reader_->top(), getPolicy());
  } catch (const Exception &e) {
    errorHandler_(e.what());
  }
  return IObject();
}

bool IArchive::lostBytes() const { return reader_ && reader_->lostBytes(); }

int32_t IArchive::getArchiveVersion() const { return reader_ ? reader_->libraryVersion() : 0; }

const MetaData &IArchive::getMetaData() const { return reader_ ? reader_->metaData() : emptyMetaData(); }

uint32_t IArchive::getNumTimeSamplings() const {
  return reader_ ? static_cast<uint32_t>(reader_->numTimeSamplings()) : 0;
}

TimeSamplingPtr IArchive::getTimeSampling(uint32_t index) const {
  try {
    if (!reader_) throw Exception("time sampling requested from an invalid archive");
    return reader_->timeSampling(index);
  } catch (const Exception &e) {
    errorHandler_(e.what());
  }
  return nullptr;
}

index_t IArchive::getMaxNumSamplesForTimeSamplingIndex(uint32_t index) const {
  return reader_ ? reader_->maxNumSamples(index) : index_t(0x7FFFFFFFFFFFFFFFll);
}

IArchive IFactory::getArchive(const std::string &fileName) {
  CoreType unused;
  return getArchive(fileName, unused);
}

IArchive IFactory::getArchive(const std::string &fileName, CoreType &coreType) {
  return getArchive(std::vector<std::string>{fileName}, coreType);
}

IArchive IFactory::getArchive(const std::vector<std::string> &fileNames, CoreType &coreType) {
  coreType = kUnknown;
  if (fileNames.empty()) {
    IArchive a;
    a.errorHandler_ = ErrorHandler(policy_);
    a.errorHandler_("no archive file given");
    return a;
  }
  IArchive a = IArchive::open(fileNames[0], policy_, false, {});
  if (!a.valid()) {
    if (a.isRefusedHdf5()) coreType = kHDF5;
    return a;
  }
  coreType = kOgawa;
  for (size_t i = 1; i < fileNames.size(); ++i) {
    IArchive layer = IArchive::open(fileNames[i], policy_, false, {});
    if (!layer.valid()) {
      coreType = kUnknown;
      IArchive failed;
      failed.errorHandler_ = ErrorHandler(policy_);
      failed.errorHandler_("layer " + std::to_string(i + 1) + " of the archive: " + layer.getErrorText());
      return failed;
    }
    a.reader_->addLayer(layer.reader_);
    coreType = kLayer;
  }
  return a;
}

}  // namespace ZnAbc
