#pragma once
// Small pieces of the message pump that stand alone: the sort of one group
// of message codes, and the start state of an outgoing attachment's
// fragment plan and of the reader of one incoming fragment.

#include <cstddef>
#include <cstdint>

#include "pellam_err.h"
#include "pellam_export.h"

namespace Pellam::Networking {

using MessageCode = uint32_t;
struct IncomingChunk;

/// A set of message codes, included or excluded, with which receive calls
/// filter free-standing messages. Bucket (code & 7) holds a 0-terminated
/// array sorted ascending as unsigned; excluded codes carry bit 31, so they
/// sort after the included ones. Flags bit 0: every stored code is excluded.
class PELLAM_API MessageCodeSet {
public:
  enum TestResult { TR_Absent = 0, TR_Included = 1, TR_Excluded = 2 };
  static constexpr uint32_t kOnlyExcluded = 1u;

  MessageCodeSet() = default;
  MessageCodeSet(const MessageCodeSet &other) { *this = other; }
  ~MessageCodeSet() { freeMem(); }
  /// Copies the other's buckets; this set's flags word stays as it is.
  MessageCodeSet &operator=(const MessageCodeSet &other);

  /// Ignored as a whole when count < 1, codes is null or a code is below 1.
  void addCodes(const MessageCode *codes, int count, pmbool excluded);
  TestResult contains(MessageCode code) const;
  /// Arrays allocated inside the library (free with freeCodesBuffer); a
  /// count of 0 leaves its array null. Does nothing unless all four are given.
  void getCodes(MessageCode **included, int *numIncluded, MessageCode **excluded,
                int *numExcluded) const;
  static void freeCodesBuffer(MessageCode *codes);
  /// Frees every bucket; the flags word stays.
  void freeMem();

  MessageCode **buckets = nullptr; ///< 8 entries, null when the set is empty
  uint32_t flags = 0;

  /// Sorts codes[first..last] (inclusive) ascending in place, unsigned
  /// comparison (a top-bit mark sorts last). Recursion goes into the smaller
  /// side only, so its depth stays near log2 of the range.
  static void sortCodes(MessageCode *codes, int32_t first, int32_t last);
};

/// The wire header of the body fragment of a message sent whole (one
/// fragment, no barrier block) with bodyBytes of body: written to out (at
/// least 28 bytes), its length returned; encodedSize gets header plus body.
PELLAM_API size_t encodeBodyFragmentHeader(uint8_t *out, uint64_t messageId, MessageCode code, uint32_t priority,
                                           uint32_t bodyBytes, uint64_t *encodedSize);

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
