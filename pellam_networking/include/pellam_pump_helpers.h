#pragma once
// Small pieces of the message pump that stand alone: the sort of one group
// of message codes, and the start state of an outgoing attachment's
// fragment plan and of the reader of one incoming fragment.

#include <cstdint>

#include "pellam_export.h"

namespace Pellam::Networking {

using MessageCode = uint32_t;
struct IncomingChunk;

class PELLAM_API MessageCodeSet {
public:
  /// Sorts codes[first..last] (inclusive) ascending in place, unsigned
  /// comparison (a top-bit mark sorts last). Recursion goes into the smaller
  /// side only, so its depth stays near log2 of the range.
  static void sortCodes(MessageCode *codes, int32_t first, int32_t last);
};

struct PELLAM_API AttachmentFragmentPlan {
  struct Fragment {
    uint32_t length;
    uint32_t sequence;
  };
  AttachmentFragmentPlan() = default;
  ~AttachmentFragmentPlan();
  AttachmentFragmentPlan(const AttachmentFragmentPlan &) = delete;
  AttachmentFragmentPlan &operator=(const AttachmentFragmentPlan &) = delete;
  uint64_t totalLength;            ///< set by the pump right after construction
  void *fileDescriptor = nullptr;  ///< owned (freed with free)
  uint32_t fragmentSize = 0;
  Fragment *fragments = nullptr;   ///< owned (freed with free)
  uint32_t fragmentCount = 0;
};

struct PELLAM_API ChunkReader {
  explicit ChunkReader(IncomingChunk *chunk) : chunk(chunk) {}
  IncomingChunk *chunk;
  int32_t failureKind = -1;
  uint32_t headerWord = 0;
  uint32_t priority = 0;
  MessageCode messageCode = 0;
  uint64_t messageId = 0;
  uint32_t fragmentNumber = 0;
  uint32_t fragmentTotalCount = 0;
  int32_t bodyLength = -1;
};

} // namespace Pellam::Networking
