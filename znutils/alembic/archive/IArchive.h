#pragma once
// An opened archive: its versions, metadata, time samplings and top object.
// Copies share the reader; objects opened from it keep it alive.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "znutils/alembic/archive/ErrorHandler.h"
#include "znutils/alembic/archive/MetaData.h"
#include "znutils/alembic/archive/TimeSampling.h"

namespace ZnAbc {

namespace detail {
class ArchiveReader;
}
class IObject;

class IArchive {
public:
  IArchive() = default;  ///< invalid, empty error text
  /// Opens an Ogawa archive file. Failures throw (kThrowPolicy) or leave an
  /// invalid archive whose error text says why.
  explicit IArchive(const std::string &fileName, ErrorHandler::Policy policy = ErrorHandler::kThrowPolicy);
  /// The same over bytes in memory (tests, fuzzing).
  static IArchive fromMemory(std::vector<uint8_t> bytes, const std::string &name,
                             ErrorHandler::Policy policy = ErrorHandler::kThrowPolicy);

  bool valid() const { return reader_ != nullptr; }
  explicit operator bool() const { return valid(); }
  const std::string &getErrorText() const { return errorHandler_.getErrorText(); }
  ErrorHandler &getErrorHandler() { return errorHandler_; }
  ErrorHandler::Policy getPolicy() const { return errorHandler_.getPolicy(); }
  const std::string &getName() const { return name_; }
  /// True when the file was refused for its HDF5 signature (the error text
  /// then says so).
  bool isRefusedHdf5() const { return refusedHdf5_; }

  /// True once values read in place from the mapped file were lost because
  /// the file was truncated while it was read: they read as zeros, so
  /// whatever was built from samples of this archive since it was opened
  /// is to be refused. Always false for archives in memory.
  bool lostBytes() const;

  /// The top object (name "ABC", full name "/").
  IObject getTop() const;
  /// Library version of the writer, major * 10000 + minor * 100 + patch.
  int32_t getArchiveVersion() const;
  const MetaData &getMetaData() const;
  /// Time samplings of the (base) file; properties carry their own.
  uint32_t getNumTimeSamplings() const;
  /// Time sampling i (0 is the default uniform one); null in quiet mode when absent.
  TimeSamplingPtr getTimeSampling(uint32_t index) const;
  /// Largest sample count written with time sampling i (0x7FFFFFFFFFFFFFFF when unknown).
  index_t getMaxNumSamplesForTimeSamplingIndex(uint32_t index) const;

  /// The reader shared by every object of this archive; null when invalid.
  const std::shared_ptr<detail::ArchiveReader> &getPtr() const { return reader_; }

private:
  std::shared_ptr<detail::ArchiveReader> reader_;
  mutable ErrorHandler errorHandler_;
  std::string name_;
  bool refusedHdf5_ = false;

  friend class IFactory;
  friend class IObject;
  static IArchive open(const std::string &name, ErrorHandler::Policy policy, bool fromMemory,
                       std::vector<uint8_t> bytes);
};

/// Opens archives by file name. A list of several names is a layered
/// archive: the first file is the base and each later one a layer over it
/// (objects and compounds merged by name, later properties and metadata
/// keys winning, "prune=1" and "replace=1" metadata honoured). HDF5-based
/// archives are recognised by their signature and refused.
class IFactory {
public:
  enum CoreType { kHDF5 = 0, kOgawa = 1, kLayer = 2, kUnknown = 3 };

  void setPolicy(ErrorHandler::Policy policy) { policy_ = policy; }
  ErrorHandler::Policy getPolicy() const { return policy_; }

  IArchive getArchive(const std::string &fileName);
  IArchive getArchive(const std::string &fileName, CoreType &coreType);
  IArchive getArchive(const std::vector<std::string> &fileNames, CoreType &coreType);

private:
  ErrorHandler::Policy policy_ = ErrorHandler::kThrowPolicy;
};

}  // namespace ZnAbc
