#pragma once
// Job that loads one channel of an image file into a paged array.

#include <cstdint>

#include "znutils/core/MBVTable.h"
#include "znutils/core/PStream.h"

namespace ZnUtils {

/// A job procedure: one operation taking the job index.
class JobProc {
public:
  virtual ~JobProc() = default;
  virtual int32_t run(int32_t jobIndex) = 0;
};

/// Lock of a stream shared by the channels of one file.
class ChannelStreamLock {
public:
  virtual ~ChannelStreamLock() = default;
  virtual void lock() = 0;
  virtual void unlock() = 0;
};

struct ChannelDescriptor {
  int32_t type = 0; ///< 258: 12-byte, 259: 8, 260/261: 4, 270: 16 elements
  int32_t width = 0;
  int32_t height = 0;
  PStream *stream = nullptr;
  ChannelStreamLock *lock = nullptr;
};

/// The file whose channels the job loads.
class ChannelFile {
public:
  static constexpr int32_t kPrepareFailed = 0;
  static constexpr int32_t kNothingToLoad = 2;
  virtual ~ChannelFile() = default;
  /// kPrepareFailed, kNothingToLoad, or any other value to load.
  virtual int32_t prepareChannel(int32_t index) = 0;
  /// True when the loaded channel was taken over.
  virtual bool storeChannel(int32_t index, MBVTable &table, const ChannelDescriptor &channel) = 0;
};

class RIFileJobProc : public JobProc {
public:
  static constexpr int32_t kStatusPrepareFailed = -101;
  static constexpr int32_t kStatusReadError = -102;
  static constexpr int32_t kStatusShortRead = -103;
  static constexpr int32_t kStatusBadChannel = -104;
  static constexpr int32_t kStatusStoreFailed = -105;

  /// Both borrowed; channels holds one descriptor per job index.
  RIFileJobProc(ChannelFile *file, const ChannelDescriptor *channels, int32_t channelCount)
      : file_(file), channels_(channels), channelCount_(channelCount) {}

  /// 0 on success or when there was nothing to load, else a status above.
  int32_t run(int32_t jobIndex) override;

  /// Element size of a type code, -1 for unknown codes.
  static int32_t elementSize(int32_t type);

private:
  ChannelFile *file_;
  const ChannelDescriptor *channels_;
  int32_t channelCount_;
};

} // namespace ZnUtils
