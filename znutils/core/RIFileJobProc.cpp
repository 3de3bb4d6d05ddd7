/*
 * Loads one image channel per job: the file prepares it, the stream fills a paged table, and the
 * file takes that table over. A stage that fails ends the job with its own status.
 */
#include "znutils/core/RIFileJobProc.h"

namespace ZnUtils {

int32_t RIFileJobProc::elementSize(int32_t type) {
  switch (type) {
  case 258: return 12;
  case 259: return 8;
  case 260:
  case 261: return 4;
  case 270: return 16;
  default: return -1;
  }
}

int32_t RIFileJobProc::run(int32_t jobIndex) {
  if (!file_ || !channels_ || jobIndex < 0 || jobIndex >= channelCount_) return kStatusBadChannel;
  const int32_t prepared = file_->prepareChannel(jobIndex);
  if (prepared == ChannelFile::kPrepareFailed) return kStatusPrepareFailed;
  if (prepared == ChannelFile::kNothingToLoad) return 0;
  const ChannelDescriptor &channel = channels_[jobIndex];
  // Widened before multiplying, so 100000 x 50000 gives 5000000000 instead of overflowing 32 bits.
  const int64_t n = static_cast<int64_t>(channel.width) * channel.height;
  const int32_t size = elementSize(channel.type);
  // An unknown type or a bad size cannot be read: report it as a read error.
  MBVTable table;
  if (size <= 0 || n < 0 || !channel.stream ||
      !table.init(n, size, MBVTable::kDefaultMaxBlockBytes, channel.width))
    return kStatusReadError;
  ErrorCode error;
  int64_t elementsRead = 0;
  // Held for the read alone, and released before the results are checked so that no return leaves
  // the stream locked.
  if (channel.lock) channel.lock->lock();
  table.read(error, *channel.stream, 0, n, &elementsRead);
  if (channel.lock) channel.lock->unlock();
  if (error) return kStatusReadError;
  if (elementsRead < n) return kStatusShortRead;
  return file_->storeChannel(jobIndex, table, channel) ? 0 : kStatusStoreFailed;
}

} // namespace ZnUtils
